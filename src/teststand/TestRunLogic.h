#pragma once
// The test-stand window's arithmetic, apart from the window.

#include <QString>
#include <cmath>
#include <optional>

// "+" and "-": the whole percentage of `current` moved by `step`, rounded
// half to even, kept within 0 to 100; as NumText (" 100").
QString StepPercentText(const QString &current, const QString &step, bool up);

// A set point typed by the user, read the way its ECU line is built: the
// whole text must be a plain number (blanks around it, an optional "+",
// digits with "." as the decimal point), and the value is what the line's
// pattern makes of it ("######" for rpm, "###0" for percent). Nothing for any
// other text (a decimal comma, an exponent, a group separator, a sign) or a
// value outside 0 to max.
std::optional<double> TypedSetPoint(const QString &text, double max, const QString &pattern);

// The set-point lines of the tick, from the values checked when they were
// asked for.
QString RpmSetLine(double rpm);
QString PercentSetLine(double percent);

// Whether a serial number may go into a comma-separated ECU line: not
// empty, no ",", no control character, and only characters the port's
// code page (Latin-1) carries, so the ECU gets what the user typed.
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
