#pragma once
// The service number of an ECU: the number a service technician gives the
// pilot for the serial the program wrote into that ECU. Typed as the About
// box's service code, it makes the parameter editor commit the ECU's
// settings and give the ECU a new serial when it closes.
//
// The rule is (last four digits of the serial x factor + offset) mod 9999,
// plus 1. Its two constants are settings (section "Codes", "ServiceFactor"
// 1 to 9999 and "ServiceOffset" 0 to 9999) that ship unset: anyone who can
// read this program could otherwise compute every ECU's number. While either
// is unset or invalid no serial has a number, and the service step never
// runs. The program reads them, never writes or shows them.

#include <QString>

// Both constants are set to usable numbers.
bool ServiceRuleConfigured();

// 1 to 9999 for a serial that starts with digits, 0 for one that does not
// and for every serial while the rule is not configured (0 never matches: an
// empty service code box gives 0 too).
int ServiceNumber(const QString &serNo);
