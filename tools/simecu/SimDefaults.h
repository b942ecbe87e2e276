#pragma once
// The settings an ECU fresh from the maker holds: nine small menus with the
// parameters the program looks up by name.

#include "SimEcu.h"

namespace sim {

QList<SimMenu> defaultMenus();

} // namespace sim
