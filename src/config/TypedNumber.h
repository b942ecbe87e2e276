#pragma once
// Numbers the technician types into the hardware test. They go to the ECU
// only when they are numbers: a half-typed value, an empty box or a word the
// window wrote ("Wait", "Error!") never reaches the ECU. What goes out as
// typed is never reformatted.

#include <QString>
#include <optional>

// A typed number, with "." or "," as the decimal point, blanks around it
// allowed; nothing for a text that is no complete number ("4.", "-", "").
std::optional<double> ReadTypedNumber(const QString &text);

// Whether a text may go into an ECU line exactly as it stands: leading
// blanks (the window's own numbers carry one), an optional "-", digits and
// an optional "." with digits after it. A "," would split the line's fields.
bool IsEcuNumberText(const QString &text);

// Whether a hand-typed command line may be sent: not empty (blanks alone
// count as empty) and no control characters, which would end or garble the
// line on the wire.
bool IsSendableCommand(const QString &line);
