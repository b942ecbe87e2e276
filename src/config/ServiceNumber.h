#pragma once
// The service number of an ECU: the number a service technician gives the
// pilot for the serial the program wrote into that ECU. Typed as the About
// box's service code, it makes the parameter editor commit the ECU's
// settings and give the ECU a new serial when it closes.
//
// The rule's two constants are settings (section "Codes", "ServiceFactor"
// and "ServiceOffset"); the program reads them, never writes or shows them.

#include <QString>

// 1 to 9999 for a serial that starts with digits, 0 for one that does not
// (0 never matches: an empty service code box gives 0 too).
int ServiceNumber(const QString &serNo);
