#pragma once
// The arithmetic of the live window, apart from any window: gauge scales,
// the stick calibration and its pulses, and the clamp of engine values.

#include <QString>
#include <array>
#include <optional>

// Limits x to hi, then to lo, writes the result back and returns it.
double ClampValue(double &x, double lo, double hi);

// The rpm dial in thousands of rpm: scale maximum and three bands
// (0 working range, 1 top end, 2 below idle).
struct RpmDialScale
{
    double scaleMax = 0;
    std::array<std::pair<double, double>, 3> bands{};
};
RpmDialScale RpmScaleFor(double ecuRpmMinimum, double ecuRpmMaximum, double forcedMax = 0);

// The rotor gauge of the shaft-output engines; nothing when a ratio of 0
// (or any value that is no number) would make it meaningless.
struct RotorScale
{
    double scaleMax = 0;
    double lowLimit = 0; // the two bands meet here
};
std::optional<RotorScale> RotorScaleFor(int engineClass, double turbRatio, double gearRatio,
                                        double rotorLowLimit, double rotorLimitRpm,
                                        double wheelRpmMax);

// The battery voltage of a raw A/D count (1023 gives 14.307 V).
double BatteryVoltageOfCount(double count);

// The six calibration pulses of the ECU's stick inputs: 1..3 throttle low,
// centre, high; 4..6 auxiliary low, centre, high.
struct PulseCalibration
{
    std::array<double, 7> RcPulseCal{}; // indices 1 to 6 used
    double RcPulseStepHigh = 0; // pulse units per throttle percent
    double RcPulseStepLow = 0;  // pulse units per trim percent

    // Values exactly 0 take the defaults 2000, 3000, 4000; then the steps.
    void applyDefaultsAndSteps();
};

// The argument of a pulse or set-point line, whole, without a blank. Nothing
// for a value of 0 or below, which the ECU must never get as an empty or
// negative argument.
std::optional<QString> SetPointArgument(double value, const QString &pattern);
