/*
 * Works out, apart from any window, the live gauges' scales, the clamp of engine values, the
 * battery voltage, the stick calibration's steps and a set-point argument's text.
 */
#include "LiveMath.h"

#include "platform/NumberText.h"

#include <cmath>

double ClampValue(double &x, double lo, double hi)
{
    // hi is applied before lo, so when lo lies above hi the result is lo: x = 5, lo = 8, hi = 3
    // gives 8.
    if (x > hi)
        x = hi;
    if (x < lo)
        x = lo;
    return x;
}

RpmDialScale RpmScaleFor(double ecuRpmMinimum, double ecuRpmMaximum, double forcedMax)
{
    RpmDialScale s;
    // Example: rpm limits 35000 and 150000 with no forced maximum give m = 160 and l = 30, so the
    // bands are 30..155, 155..160 and 0..30.
    const double m = forcedMax > 0 ? forcedMax : ecuRpmMaximum / 1000.0 + 10.0;
    const double l = ecuRpmMinimum / 1000.0 - 5.0;
    s.scaleMax = m;
    s.bands[0] = {l, m - 5};
    s.bands[1] = {m - 5, m};
    s.bands[2] = {0, l};
    return s;
}

std::optional<RotorScale> RotorScaleFor(int engineClass, double turbRatio, double gearRatio,
                                        double rotorLowLimit, double rotorLimitRpm,
                                        double wheelRpmMax)
{
    // Class 1 reads the rotor against rotorLimitRpm alone, so its gear ratio is set to 1 before
    // the zero check.
    if (engineClass == 1)
        gearRatio = 1;
    if (!std::isfinite(turbRatio) || !std::isfinite(gearRatio) || turbRatio == 0 || gearRatio == 0)
        return std::nullopt;
    RotorScale s;
    s.scaleMax = engineClass == 1 ? rotorLimitRpm / turbRatio : wheelRpmMax / gearRatio / turbRatio;
    s.lowLimit = (rotorLowLimit - 3000) / gearRatio / turbRatio;
    // A very small ratio can still make the division overflow, so the results are checked as well.
    if (!std::isfinite(s.scaleMax) || !std::isfinite(s.lowLimit))
        return std::nullopt;
    return s;
}

double BatteryVoltageOfCount(double count)
{
    const auto whole = RoundInt(count);
    return whole ? *whole / 1023.0 * 2.51 * 57000.0 / 10000.0 : 0.0;
}

void PulseCalibration::applyDefaultsAndSteps()
{
    static const double defaults[7] = {0, 2000, 3000, 4000, 2000, 3000, 4000};
    for (int i = 1; i <= 6; ++i)
        if (RcPulseCal[i] == 0 || !std::isfinite(RcPulseCal[i]))
            RcPulseCal[i] = defaults[i];
    // With all defaults both steps are 10, from (4000-3000)/100 and (3000-2000)/100; only pulses 1
    // to 3 enter them.
    RcPulseStepHigh = (RcPulseCal[3] - RcPulseCal[2]) / 100.0;
    RcPulseStepLow = (RcPulseCal[2] - RcPulseCal[1]) / 100.0;
}

std::optional<QString> SetPointArgument(double value, const QString &pattern)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const QString text = PatternText(value, pattern);
    if (text.isEmpty() || text.startsWith(QLatin1Char('-')) || text == QLatin1String("0"))
        return std::nullopt;
    return text;
}
