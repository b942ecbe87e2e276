/*
 * Builds the service command lines, checks a typed calibration temperature and sends a row of
 * lines over the link, turning the replies into an outcome text. Send keeps only the first
 * failure: it names that line through MaskSecrets and, when the ECU answered, adds the third field
 * of its reply.
 */
#include "ServiceCommands.h"

#include "link/EcuLink.h"
#include "link/Secrets.h"
#include "platform/NumberText.h"

#include <QRegularExpression>

namespace ServiceCommands {

QString SerLine(int service, const QString &value, const QString &guard)
{
    return QStringLiteral("1,SER,%1,").arg(service) + value + QLatin1Char(',') + guard;
}

QString ResetLine(const QString &guard)
{
    return QStringLiteral("1,WDF,1,") + guard;
}

std::optional<QString> CalibrationRefusal(const QString &typed)
{
    // Accepts "12", "-3." and "+.5", but not "1,5" or " 12", so nothing can shift the guard field.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString rule = QStringLiteral(
        "Type the calibration temperature as a number from -30 to 60 \u00B0C: digits, an optional "
        "sign and at most one \".\", nothing else. Nothing was sent.");
    if (!number.match(typed).hasMatch())
        return QStringLiteral("\"%1\" is no temperature. ").arg(typed) + rule;
    const double value = LeadValue(typed);
    // A number the pattern accepts can still be out of range: "60.5" is refused.
    if (value < -30 || value > 60)
        return QStringLiteral("%1 \u00B0C is outside the calibration range. ").arg(typed) + rule;
    return std::nullopt;
}

QCoro::Task<Outcome> Send(EcuLink &link, QString what, QStringList lines)
{
    QString failure;
    for (const QString &line : lines) {
        const bool accepted = co_await link.QueryOk(line);
        // After the first failure the later lines still go out, but their replies no longer change
        // the text.
        if (accepted || !failure.isEmpty())
            continue;
        const QString shown = QLatin1Char('"') + MaskSecrets(line) + QLatin1Char('"');
        if (!link.LastAnswered())
            failure = QStringLiteral("no answer to ") + shown;
        else
            failure = QStringLiteral("the ECU refused ") + shown + QStringLiteral(" (")
                + link.Reply.ReplyFields[2] + QLatin1Char(')');
    }
    Outcome outcome;
    // An empty list of lines counts as done.
    outcome.done = failure.isEmpty();
    outcome.text = outcome.done ? what + QStringLiteral(": done, the ECU accepted it.")
                                : what + QStringLiteral(": NOT done, ") + failure + QLatin1Char('.');
    co_return outcome;
}

QString NotSentText(const QString &what, const QString &why)
{
    return what + QStringLiteral(": NOT sent, ") + why + QLatin1Char('.');
}

} // namespace ServiceCommands
