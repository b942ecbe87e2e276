#pragma once
// The code words and numbers that unlock modes and privileged functions.
// They are settings (section "Codes") so that a dealer can change them; the
// values below are only the defaults. The program reads them, never writes,
// logs or shows them.

#include <QString>

namespace AccessCodes {

QString multiMode();     // Multiadress mode; a digit after it sets the highest address
QString standardMode();  // back to one ECU
QString master();        // master mode on
QString masterOff();     // master mode off
QString test();          // test mode on
QString testOff();       // test mode off
int reloadPrivileged();  // re-reads the menus with the privileged parameter count
int reloadPlain();       // re-reads the menus
int editorUnlock();      // lifts the parameter editor's changeable lock
QString editorWord();    // the parameter editor's access word

} // namespace AccessCodes
