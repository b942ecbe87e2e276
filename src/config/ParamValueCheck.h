#pragma once
// The editor's check of a typed parameter value: read the text as a number,
// hold it to the parameter's range. What is stored and sent is exactly the
// number that was checked.

#include <QString>
#include <optional>

// "." or "," as the decimal point, whichever the pilot's keyboard gives, an
// optional sign, no digit grouping and no exponent: "0,5" and "0.5" are both
// one half under every locale; "1.000,5", "1e3" and "" are no number.
std::optional<double> ReadTypedValue(const QString &text);

struct CheckedValue
{
    enum class Outcome { InRange, ClampedToMax, ClampedToMin, NotANumber };
    Outcome outcome = Outcome::NotANumber;
    double value = 0; // to store and send; meaningless for NotANumber
};

// Above the maximum gives the maximum; then below the minimum gives the
// minimum (so a range whose minimum lies above its maximum ends at the
// minimum, as the editor has always done).
CheckedValue CheckParamValue(const QString &typed, double min, double max);
