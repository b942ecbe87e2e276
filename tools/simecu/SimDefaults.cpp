#include "SimDefaults.h"

namespace sim {

namespace {

SimParam number(const char *name, const char *value, double min, double max, bool changeable = true)
{
    SimParam p;
    p.name = QString::fromLatin1(name);
    p.value = QString::fromLatin1(value);
    p.min = min;
    p.max = max;
    p.changeable = changeable;
    return p;
}

SimParam list(const char *name, int value, const QStringList &items)
{
    SimParam p;
    p.name = QString::fromLatin1(name);
    p.value = QString::number(value);
    p.min = 0;
    p.max = items.size() - 1;
    p.isList = true;
    p.items = items;
    return p;
}

SimMenu menu(const QList<SimParam> &params)
{
    SimMenu m;
    m.params = params;
    return m;
}

} // namespace

// Small on purpose: a full read-out (one RMI per menu, one RPL per parameter,
// one RPS per list item) is 59 transactions. It still holds every parameter
// the program looks up by name: the live window's fuel, rpm and fail-safe
// values, the rotor values, and the test stand's rated thrust and limits.
QList<SimMenu> defaultMenus()
{
    QList<SimMenu> menus;
    // 0 "Run"
    menus << menu({number("RPM Minimum", "35000", 20000, 60000),
                   number("RPM Maximum", "120000", 80000, 160000),
                   number("Max. EGT", "750", 500, 850),
                   list("Start Mode", 0, {"Auto", "Manual", "Kero"})});
    // 1 "Fuel"
    menus << menu({number("Tank size", "2500", 100, 10000),
                   number("Rest Fuel", "2500", 0, 10000),
                   number("FuelFlow ml/min", "0", 0, 2000, false),
                   number("Pump Start (V)", "0.5", 0.1, 2)});
    // 2 "Throttle"
    menus << menu({list("Throttle Curve", 0, {"Linear", "Expo", "Soft"}),
                   number("Accel Time (s)", "2.5", 0.5, 10),
                   number("Decel Time (s)", "1.5", 0.5, 10)});
    // 3 "Start"
    menus << menu({number("Glow Power (V)", "3.2", 1, 5),
                   number("Ignition RPM", "5000", 2000, 12000),
                   number("Start Timeout (s)", "30", 10, 60)});
    // 4 "Pump"
    menus << menu({number("Pump Min (V)", "0.1", 0, 1),
                   number("Pump Max (V)", "3.5", 1, 6),
                   // The shut-down limits; ahead of the rotor menu, whose
                   // "MaxRPM LowLimit" would otherwise answer for "MaxRpm".
                   number("MaxTemp (C)", "800", 500, 950),
                   number("MaxRpm", "125000", 80000, 160000),
                   number("MaxPump (V)", "3", 1, 6)});
    // 5 "Safety"
    menus << menu({number("FailSafe Count", "0", 0, 9999, false),
                   number("FailSafeTime (s)", "1", 0.1, 10),
                   list("FailSafe Mode", 0, {"Idle", "Off"}),
                   number("Low Battery (V)", "6.4", 5, 12)});
    // 6 "Rotor"
    menus << menu({number("Turb-Ratio", "2", 0.5, 10),
                   number("GearRatio TShaft", "20", 1, 50),
                   number("MaxRPM LowLimit", "95000", 30000, 150000),
                   number("Max. Limit-RPM", "125000", 50000, 160000),
                   number("MaxLim WheelRpm", "120000", 50000, 160000)});
    // 7 "Telemetry"
    menus << menu({list("Telemetry", 1, {"Off", "On"}),
                   list("Air Speed Unit", 0, {"km/h", "mph"})});
    // 8 "Test"
    menus << menu({list("Test Mode", 0, {"Off", "Glow", "Pump", "Valves"}),
                   number("Test Pump (V)", "0.5", 0, 3),
                   number("Sim Mode", "0", 0, 1),
                   number("Max-Thrust (N)", "180", 0, 2000)});
    return menus;
}

} // namespace sim
