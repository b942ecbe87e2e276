/*
 * Answers one command line against the modem's public fields; when handle() returns false the
 * caller sends nothing, for an empty or silenced command.
 */
#include "SimModem.h"

namespace sim {

namespace {

// An address argument: digits only, within 0..max; stored as the modem
// prints it, without leading zeros.
bool parseAddress(const QString &text, int max, QString *out)
{
    // Digits only, so a sign, blank or empty text is refused; e.g. "0042" with max 65535 is stored
    // as "42", and out is untouched on failure.
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (!c.isDigit())
            return false;
    }
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < 0 || v > max)
        return false;
    *out = QString::number(v);
    return true;
}

} // namespace

// A silenced entry "ATHP" matches "ATHP" and "ATHP 5" but not "ATHPX".
bool SimModem::isSilenced(const QString &command) const
{
    for (const QString &s : silenced) {
        if (command == s || command.startsWith(s + QLatin1Char(' ')))
            return true;
    }
    return false;
}

bool SimModem::handle(const QByteArray &line, QByteArray *answer)
{
    const QString command = QString::fromLatin1(line).trimmed();
    if (command.isEmpty() || isSilenced(command))
        return false;
    // The command word is compared case-insensitively; arg is the rest of the line.
    const QString word = command.section(QLatin1Char(' '), 0, 0).toUpper();
    const QString arg = command.section(QLatin1Char(' '), 1).trimmed();
    const QByteArray okText("OK");
    const QByteArray error("ERROR");

    if (word == QLatin1String("AT")) {
        *answer = okText;
    } else if (word == QLatin1String("ATHP") || word == QLatin1String("ATDT")) {
        const bool isNetwork = word == QLatin1String("ATHP");
        // A reference, so a valid argument is written into the working address at once; the
        // network allows 0..6, the module 0..65535.
        QString &address = isNetwork ? network : module;
        if (arg.isEmpty())
            *answer = address.toLatin1();
        else
            *answer = parseAddress(arg, isNetwork ? 6 : 65535, &address) ? okText : error;
    } else if (word == QLatin1String("ATSY")) {
        *answer = okText;
    } else if (word == QLatin1String("ATWR")) {
        // Only here do the working addresses become the committed ones.
        committedNetwork = network;
        committedModule = module;
        *answer = okText;
    } else if (word == QLatin1String("ATCN")) {
        commandMode = false;
        *answer = okText;
    } else {
        *answer = error;
    }
    // True even for ERROR, which is also an answer to send.
    return true;
}

} // namespace sim
