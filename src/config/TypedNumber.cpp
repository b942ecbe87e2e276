/*
 * Three separate checks run on text before it may reach the ECU: ReadTypedNumber parses a typed
 * value, IsEcuNumberText accepts a number that is sent unchanged, and IsSendableCommand vets a
 * hand-typed line.
 */
#include "TypedNumber.h"

#include <QRegularExpression>

std::optional<double> ReadTypedNumber(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^ *([-+]?(?:[0-9]+(?:[.,][0-9]+)?|[.,][0-9]+)) *$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString digits = match.captured(1);
    // Turning "," into "." lets " 3,5 " read as 3.5.
    digits.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = digits.toDouble(&ok); // "." whatever the locale
    if (!ok)
        return std::nullopt;
    return value;
}

bool IsEcuNumberText(const QString &text)
{
    // Unlike ReadTypedNumber's form, this one refuses "+", "," and trailing blanks, so "-0.5"
    // passes but "-0.5 " fails.
    static const QRegularExpression form(
        QStringLiteral("^ *-?(?:[0-9]+(?:\\.[0-9]+)?|\\.[0-9]+)$"));
    return form.match(text).hasMatch();
}

bool IsSendableCommand(const QString &line)
{
    if (line.trimmed().isEmpty())
        return false;
    for (const QChar c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}
