/*
 * Turns hand-typed or station-written texts into correction factors and display texts. ReadDecimal
 * is the common gate. The factor and power helpers return nothing rather than a non-finite result.
 * IsaTracker keeps the last good ISA factor across updates and reports its state through
 * StatusText. CalcCorrectionFactors and WorkFactorOf combine the ISA factor with the test-stand
 * factor and fall back to 1 when the product is not finite.
 */
#include "Corrections.h"

#include "platform/NumberText.h"

#include <QRegularExpression>
#include <cmath>

namespace Corrections {

std::optional<double> ReadDecimal(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    QString t = text.trimmed();
    // The pattern is checked before commas are replaced, so "1,2,3" or "1.000,5" is refused
    // instead of being half read.
    if (!number.match(t).hasMatch())
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString NumTextSingle(float value)
{
    if (!std::isfinite(value))
        return NumText(0);
    // Through seven significant digits, so the float's binary tail does not
    // show up as digits.
    return NumText(QString::number(double(value), 'g', 7).toDouble());
}

namespace {

std::optional<float> finiteFloat(double v)
{
    const float f = float(v);
    if (!std::isfinite(f))
        return std::nullopt;
    return f;
}

} // namespace

std::optional<float> IsaFactorOf(double pressureMbar, double temperatureC)
{
    if (!(pressureMbar > 0) || !std::isfinite(temperatureC))
        return std::nullopt;
    // Example: 1000 mbar at 20 °C gives 1.01325 x 293 / 288 ≈ 1.0308. The check below catches
    // temperatures at or below -273 °C.
    const double f = (1013.25 / pressureMbar) * ((temperatureC + 273) / 288);
    if (!(f > 0))
        return std::nullopt;
    return finiteFloat(f);
}

std::optional<double> ForcePowerOf(double rpm2, double force, double leverArm, double gearRatio)
{
    if (gearRatio == 0)
        return std::nullopt;
    // Example: 6000 rpm, force 10, lever arm 0.5, ratio 1: 30000 / 9550 x 1000 = 3141.36, floored
    // to 3141.
    const double p = std::floor(rpm2 * force * leverArm / 9550 / gearRatio * 1000);
    if (!std::isfinite(p))
        return std::nullopt;
    return p;
}

std::optional<double> TorquePowerOf(double rpm2, double torque)
{
    // Example: 6000 / 60 x torque 2 x 2 x 3.1415 = 1256.6, floored to 1256.
    const double p = std::floor(rpm2 / 60 * torque * 2 * 3.1415);
    if (!std::isfinite(p))
        return std::nullopt;
    return p;
}

int DigitColour(bool useIsa, bool useTestStand)
{
    if (useIsa && useTestStand)
        return 33023;
    if (useIsa)
        return 65535;
    if (useTestStand)
        return 16711935;
    return 65280;
}

float IsaTracker::Update(const QString &pressureText, const QString &temperatureText)
{
    const auto p = ReadDecimal(pressureText);
    const auto t = ReadDecimal(temperatureText);
    std::optional<float> f;
    // A text that does not read as a number leaves f empty, the same as a pressure or result the
    // factor refuses.
    if (p && t)
        f = IsaFactorOf(*p, *t);
    if (f) {
        factor_ = *f;
        hasValid_ = true;
        status_ = Status::Valid;
    } else {
        // factor_ stays as it was: 1 before the first valid reading, the last valid factor after
        // it.
        status_ = hasValid_ ? Status::KeptLast : Status::NoWeatherData;
    }
    return factor_;
}

QString IsaTracker::StatusText() const
{
    switch (status_) {
    case Status::Valid:
        return QString();
    case Status::NoWeatherData:
        return NoWeatherDataText();
    case Status::KeptLast:
        return QStringLiteral("last valid weather data");
    }
    return QString();
}

QString NoWeatherDataText()
{
    return QStringLiteral("no weather data");
}

QString NoValueText()
{
    return QStringLiteral("----");
}

namespace {

QString quotient(double dividend, double divisor)
{
    if (divisor == 0)
        return NoValueText();
    const double q = dividend / divisor;
    if (!std::isfinite(q))
        return NoValueText();
    return NumTextSingle(float(q));
}

} // namespace

TotalFactors CalcCorrectionFactors(bool useIsa, const QString &isaText, bool useTestStand,
                                   double testStandFactor, const QString &ratedThrustText)
{
    TotalFactors r;
    double total = 1;
    if (useIsa)
        total = total * LeadValue(isaText);
    if (useTestStand)
        total = testStandFactor * total;
    // A product that overflows a float falls back to 1.
    r.TotalFactor = std::isfinite(float(total)) ? float(total) : 1.0f;
    r.TotalFaktor_Text = NumTextSingle(r.TotalFactor);
    const double rated = LeadValue(ratedThrustText);
    // Divides by the ISA text whether or not useIsa is set; quotient gives NoValueText for a
    // divisor of 0 or a result that is not finite.
    r.RatedThrustISA_Text = quotient(rated, LeadValue(isaText));
    r.RatedThrustCor_Text = quotient(rated, r.TotalFactor);
    return r;
}

float WorkFactorOf(bool useIsa, float isaFactor, bool useTestStand, double testStandFactor)
{
    double w = useIsa ? double(isaFactor) : 1.0;
    if (useTestStand)
        w = testStandFactor * w;
    const float f = float(w);
    return std::isfinite(f) ? f : 1.0f;
}

std::optional<double> ReadTestStandFactor(const QString &text)
{
    const auto v = ReadDecimal(text);
    // Zero and negative values are refused as well as text that is not a number.
    if (!v || !(*v > 0))
        return std::nullopt;
    return v;
}

QString TestStandFactorRefusedText(const QString &text)
{
    return QStringLiteral("The test-stand factor \"%1\" is no number above 0; "
                          "the last valid factor stays in use.")
        .arg(text);
}

} // namespace Corrections
