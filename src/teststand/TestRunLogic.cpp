/*
 * Turns typed text into the values and ECU lines the test-stand window sends: percentage steps,
 * checked set points, set-point lines, serial-number checks and engine state numbers. Each is a
 * free function that reads or builds text through the NumberText helpers.
 */
#include "TestRunLogic.h"

#include "platform/NumberText.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

QString StepPercentText(const QString &current, const QString &step, bool up)
{
    // The current text becomes a whole number. A value RoundInt gives nothing for, as it does for
    // text outside the 16-bit range here, counts as 0.
    const double whole = RoundInt(LeadValue(current), -32768, 32767).value_or(0);
    const double moved = up ? whole + LeadValue(step) : whole - LeadValue(step);
    // The sum is clamped before rounding, so a huge step still gives a value RoundInt can take.
    // The result is then held to 0 to 100; for example, "95" stepped up by "10" gives 105, shown
    // as 100.
    const double p = RoundInt(std::clamp(moved, -1e9, 1e9)).value_or(0);
    return NumText(std::clamp(p, 0.0, 100.0));
}

std::optional<double> TypedSetPoint(const QString &text, double max, const QString &pattern)
{
    static const QRegularExpression plain(QStringLiteral("^\\s*\\+?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    // What the ECU will get: the pattern rounds, and the locale's decimal
    // point of a pattern with decimals reads back as ".".
    QString sent = PatternText(LeadValue(text), pattern);
    sent.replace(QLocale().decimalPoint(), QStringLiteral("."));
    const double v = LeadValue(sent);
    // A NaN or infinite read-back is refused along with a value below 0 or above max.
    if (!std::isfinite(v) || v < 0 || v > max)
        return std::nullopt;
    return v;
}

QString RpmSetLine(double rpm)
{
    return QLatin1String("1,WRP,") + PatternText(rpm, QStringLiteral("######"));
}

QString PercentSetLine(double percent)
{
    return QLatin1String("1,WPE,") + PatternText(percent, QStringLiteral("###0"));
}

bool SerialTextAllowed(const QString &text)
{
    if (text.isEmpty())
        return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char(',') || c.category() == QChar::Other_Control || c.unicode() < 32
            || c.unicode() == 127 || c.unicode() > 255;
    });
}

std::optional<int> EngineStateOf(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Large finite values are capped before RoundInt16, so 40000 gives 22 rather than nothing.
    if (value > 22)
        return 22;
    const std::optional<qint16> s = RoundInt16(value);
    if (!s)
        return std::nullopt;
    return int(*s);
}
