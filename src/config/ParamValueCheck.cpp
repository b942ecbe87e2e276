/*
 * Reads a typed parameter value as a plain decimal number, accepting either decimal point, and
 * holds it to the parameter's minimum and maximum.
 */
#include "ParamValueCheck.h"

#include <QRegularExpression>
#include <cmath>

std::optional<double> ReadTypedValue(const QString &text)
{
    // Digits with an optional point and fraction, or a point followed by digits: "5." and ".5"
    // pass, while "." alone and "1,000.5" do not.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)$"));
    QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok); // QString::toDouble reads the C locale
    // A value that does not come out finite is refused, so it can never be stored or sent.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

CheckedValue CheckParamValue(const QString &typed, double min, double max)
{
    const std::optional<double> read = ReadTypedValue(typed);
    // The default CheckedValue is NotANumber.
    if (!read)
        return {};
    CheckedValue c{CheckedValue::Outcome::InRange, *read};
    if (c.value > max) {
        c.value = max;
        c.outcome = CheckedValue::Outcome::ClampedToMax;
    }
    // The minimum is tested after the maximum, so it wins. For example, with min 10 and max 5, a
    // typed 7 first becomes 5 and then 10, and the outcome is ClampedToMin.
    if (c.value < min) {
        c.value = min;
        c.outcome = CheckedValue::Outcome::ClampedToMin;
    }
    return c;
}
