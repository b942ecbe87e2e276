#pragma once
// Number formatting and reading shared by every line sent to the ECU and every
// file written. All of it goes through QLocale() (never the C locale), so a
// test can switch the user's locale with QLocale::setDefault.

#include <QDateTime>
#include <QString>
#include <optional>
#include <limits>

// One leading blank for zero and positive numbers, "-" for negative ones,
// "." as the decimal point, no zero before the point, no trailing zeros,
// never an exponent or a group separator: 0.6 -> " .6", -0.5 -> "-.5".
QString NumText(double value);

// The number spelt by the longest leading numeric part of the text (leading
// blanks skipped, optional sign, digits, "." as the decimal point); 0 when
// there is none. Never fails: "12.5abc" -> 12.5, "abc" -> 0.
double LeadValue(const QString &text);

// A number by a pattern of "#", "0" and "." (written as the locale's decimal
// separator). Halves are rounded away from zero, as the pattern formatter of
// the original platform does; a pattern of "#" alone gives "" for 0.
QString PatternText(double value, const QString &pattern);

// Without a leading blank, the locale's decimal separator, a zero before the
// separator of a fraction, no group separator: 0.5 -> "0,5" under German.
QString LocaleText(double value);
// A number as the ECU and the settings cache take it: "." as the decimal
// point, ASCII digits, "-" for negatives, no blank, whatever the locale.
QString PlainText(double value);

// Rounds halves to the even neighbour. Returns nothing when the value is not a
// number or its rounded value lies outside [lo, hi]: callers report that
// instead of overflowing.
std::optional<qint32> RoundInt(double value,
                               qint32 lo = std::numeric_limits<qint32>::min(),
                               qint32 hi = std::numeric_limits<qint32>::max());
// The same for signed 16-bit targets.
std::optional<qint16> RoundInt16(double value);

// Reads a text typed by the user as a number of the user's locale: "1,072" is
// 1.072 under a decimal-comma locale. Group separators are refused (German
// "1.072" is not 1072); nothing is returned for a text that is no number.
std::optional<double> ReadLocaleNumber(const QString &text);

// A text made fit to be (part of) a file name on every system: the
// characters Windows refuses in a name (/ \ : * ? " < > |) and control
// characters become "_".
QString FileNameText(QString text);

// The proposed name of the log and protocol save dialogs: characters 1-2, 4-5
// and the last two of the locale's short date text, "_", and the same three
// pieces of the time text (dd.mm.yyyy and hh:mm:ss give ddmmyy_hhmmss).
QString DateStampName(const QDateTime &when);
