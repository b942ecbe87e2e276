#pragma once
// The four-digit guards the ECU demands at the end of service and reset
// lines. Nobody may guess them: they are settings (section "Codes", keys
// "ServiceGuard" and "ResetGuard") that ship unset, and a line that needs an
// unset guard is not sent. They never reach a display or a log in the clear.

#include <QString>

// The configured guard, or an empty text while it is unset (or not four
// digits).
QString ServiceGuard();
QString ResetGuard();

// What a user action that needs the guard says while it is unset.
QString ServiceGuardMissingText();
QString ResetGuardMissingText();

// A line as it may be shown: the guard field of a "SER" or "WDF" line is
// replaced by "****".
QString MaskSecrets(const QString &line);
