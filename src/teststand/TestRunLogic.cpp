#include "TestRunLogic.h"

#include "platform/NumberText.h"

#include <algorithm>

QString StepPercentText(const QString &current, const QString &step, bool up)
{
    const double whole = RoundInt(LeadValue(current), -32768, 32767).value_or(0);
    const double moved = up ? whole + LeadValue(step) : whole - LeadValue(step);
    const double p = RoundInt(std::clamp(moved, -1e9, 1e9)).value_or(0);
    return NumText(std::clamp(p, 0.0, 100.0));
}

std::optional<double> TypedSetPoint(const QString &text, double max)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    std::optional<double> v = ReadLocaleNumber(t);
    if (!v) {
        bool ok = false;
        const double plain = t.toDouble(&ok);
        if (ok)
            v = plain;
    }
    if (!v || !std::isfinite(*v) || *v < 0 || *v > max)
        return std::nullopt;
    return v;
}

bool SerialTextAllowed(const QString &text)
{
    if (text.isEmpty())
        return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char(',') || c.category() == QChar::Other_Control || c.unicode() < 32
            || c.unicode() == 127;
    });
}

std::optional<int> EngineStateOf(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    if (value > 22)
        return 22;
    const std::optional<qint16> s = RoundInt16(value);
    if (!s)
        return std::nullopt;
    return int(*s);
}
