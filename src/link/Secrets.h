#pragma once
// The four-digit guards the ECU demands at the end of service and reset
// lines. They are settings (section "Codes") with the values the ECU expects
// as defaults, and they never reach a display or a log in the clear.

#include <QString>

QString ServiceGuard();
QString ResetGuard();

// A line as it may be shown: the guard field of a "SER" or "WDF" line is
// replaced by "****".
QString MaskSecrets(const QString &line);
