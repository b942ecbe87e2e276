#pragma once
// What a real ECU keeps across power cycles: serial number, pilot name,
// parameter values and the modem's stored addresses. The demo program keeps
// them in a file so the program's menu cache stays valid between runs.

#include <QString>

namespace sim {

class SimEcu;

// False when the file does not exist; entries that do not fit the ECU's
// menus are skipped.
bool loadSimState(SimEcu &ecu, const QString &path);
bool saveSimState(const SimEcu &ecu, const QString &path);

} // namespace sim
