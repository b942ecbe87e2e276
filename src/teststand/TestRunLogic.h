#pragma once
// The test-stand window's arithmetic, apart from the window.

#include <QString>
#include <cmath>
#include <optional>

// "+" and "-": the whole percentage of `current` moved by `step`, rounded
// half to even, kept within 0 to 100; as NumText (" 100").
QString StepPercentText(const QString &current, const QString &step, bool up);

// A set point typed by the user: a number (of the user's locale, or with
// "." as the decimal point) from 0 to max. Nothing for an empty text, a
// text that is no number or one out of range.
std::optional<double> TypedSetPoint(const QString &text, double max);

// Whether a serial number may go into a comma-separated ECU line: no ",",
// no control character, not empty.
bool SerialTextAllowed(const QString &text);

// The engine values as the window keeps them.
inline double FloorTo(double value, double step);
// An engine state number as shown: above 22 is 22; none for a value that is
// no whole 16-bit number (below the range too).
std::optional<int> EngineStateOf(double value);

inline double FloorTo(double value, double step)
{
    return std::floor(value / step) * step;
}
