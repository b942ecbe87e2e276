/*
 * Answers each ECU command from in-memory state: identity, parameter menus, live engine values,
 * remote-control writes and service calls. handle() is the single entry point; it tries the bench
 * and hardware handlers first, then a fixed chain of mnemonics, and refuses anything unmatched
 * with NA. Menu, parameter and item numbers in the arguments select entries by zero-based index,
 * and the reads and the WPA write share the param() lookup. Engine limits are re-read from the
 * named parameters before each RAC step and each WRP, so a WPA to those parameters reaches the
 * engine model at the next of either.
 */
#include "SimEcuModel.h"

#include "SimBench.h"
#include "SimDefaults.h"
#include "SimGps.h"

#include <cmath>

namespace sim {

namespace {

// Menu, parameter and item numbers arrive with a leading blank (" 3").
bool toIndex(const QStringList &args, int i, int *value)
{
    // Fails on a missing field or on text that is not a whole number once trimmed; the callers
    // then refuse the command with NA.
    if (i >= args.size())
        return false;
    bool ok = false;
    *value = args[i].trimmed().toInt(&ok);
    return ok;
}

// Rounds half away from zero, so "1,WTH,1499.5" gives 1500; text that does not parse as a number
// also gives 0.
int toPulse(const QStringList &args)
{
    // "1,WTH," with nothing after the comma is a pulse of 0.
    return args.isEmpty() ? 0 : int(std::lround(args[0].trimmed().toDouble()));
}

// Rounds to the nearest whole number, halves away from zero: 2.5 prints "3", -0.4 prints "0".
QString whole(double value)
{
    return QString::number(std::lround(value));
}

// Always prints the given count of decimals: 12.6 with two prints "12.60".
QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

// Takes the engine limits from the default menus at once, so the engine's limits match the menus
// from its first step.
SimEcuModel::SimEcuModel() : menus(defaultMenus())
{
    refreshEngineLimits();
}

// Fifteen significant digits keep whole values free of a decimal point and trailing zeros, so a
// stored 1200.0 reads back as "1200".
QString SimEcuModel::number(double value)
{
    return QString::number(value, 'g', 15);
}

// Scans the menus in order and uses the first parameter with that exact name; if there is none, or
// its value is not a number, the fallback is returned.
double SimEcuModel::paramValue(const QString &name, double fallback) const
{
    for (const SimMenu &m : menus) {
        for (const SimParam &p : m.params) {
            if (p.name == name) {
                bool ok = false;
                const double v = p.value.trimmed().toDouble(&ok);
                return ok ? v : fallback;
            }
        }
    }
    return fallback;
}

// A fallback applies to any limit whose parameter is missing or not numeric, e.g. 35000 rpm idle
// when no "RPM Minimum" exists.
void SimEcuModel::refreshEngineLimits()
{
    engine.idleRpm = paramValue(QStringLiteral("RPM Minimum"), 35000);
    engine.maxRpm = paramValue(QStringLiteral("RPM Maximum"), 120000);
    engine.gearRatio = paramValue(QStringLiteral("GearRatio TShaft"), 20);
}

// The first argument picks the menu and the second the parameter in it; " 2, 5" is menu 2's sixth
// parameter. A missing, unparsable or out-of-range index gives null.
const SimParam *SimEcuModel::param(const QStringList &args) const
{
    int m = 0;
    int p = 0;
    if (!toIndex(args, 0, &m) || !toIndex(args, 1, &p))
        return nullptr;
    if (m < 0 || m >= menus.size() || p < 0 || p >= menus[m].params.size())
        return nullptr;
    return &menus[m].params[p];
}

// The const lookup returns an element of this object's own list, which is writable in this
// non-const call.
SimParam *SimEcuModel::param(const QStringList &args)
{
    return const_cast<SimParam *>(static_cast<const SimEcuModel *>(this)->param(args));
}

// The order decides who wins a mnemonic several could answer: the bench commands, then the
// hardware test, then the built-in commands below.
SimReply SimEcuModel::handle(const QString &mnemonic, const QStringList &args)
{
    const QString &c = mnemonic;
    if (const std::optional<SimReply> bench = benchCommand(*this, c, args))
        return *bench;
    if (auto r = hardware.handle(c, args, engine.live))
        return *r;
    if (c == QLatin1String("RTY"))
        return SimReply::ok({identity.typeText, identity.version, identity.lastRunTime,
                   identity.totalOpTime, identity.serNo, identity.engineType});
    if (c == QLatin1String("RSN"))
        return SimReply::ok({identity.serNo, identity.pilotName});
    if (c == QLatin1String("WSN")) {
        identity.serNo = args.value(0);
        identity.pilotName = args.value(1);
        return SimReply::ok();
    }
    // "WEE" is the hardware's (it may store a new rate).
    if (c == QLatin1String("WSA"))
        return SimReply::ok();
    if (c == QLatin1String("RMI"))
        return readMenuInfo(args);
    if (c == QLatin1String("RPL"))
        return readParam(args);
    if (c == QLatin1String("RPS"))
        return readItem(args);
    if (c == QLatin1String("RPA"))
        return readValue(args);
    if (c == QLatin1String("WPA"))
        return writeValue(args);

    SimLive &l = engine.live;
    if (c == QLatin1String("RAC"))
        return readEngine();
    if (c == QLatin1String("RS1"))
        return SimReply::ok({whole(l.setRpm), whole(l.rpm), whole(l.shaftRpm)});
    if (c == QLatin1String("RAI"))
        return SimReply::ok({fixed(l.airSpeed, 1), fixed(l.setAirSpeed, 1), whole(l.distance),
                   fixed(l.maxSpeed, 1), fixed(l.avgSpeed, 1)});
    if (c == QLatin1String("RSS"))
        return SimReply::ok({QStringLiteral("0"), QStringLiteral("0"), fixed(l.airSpeed, 1)});
    if (c == QLatin1String("RFI"))
        return SimReply::ok({whole(l.fuelFlow), whole(l.restFuel), whole(l.setRpm),
                   fixed(l.batteryVoltage, 2), whole(l.runTime)});
    // GpsReply returns a reply only for mnemonics it handles; it gets a default-constructed fix
    // and the live values.
    if (auto gpsReply = GpsReply(c, SimGpsFix(), l))
        return *gpsReply;
    if (c == QLatin1String("RSP")) {
        QStringList fields;
        for (int pulse : engine.calibration())
            fields << QString::number(pulse);
        return SimReply::ok(fields);
    }

    if (c == QLatin1String("WTH")) {
        engine.onThrottlePulse(toPulse(args));
        return SimReply::ok();
    }
    if (c == QLatin1String("WAU")) {
        engine.onAuxPulse(toPulse(args));
        return SimReply::ok();
    }
    if (c == QLatin1String("WRP")) {
        // Limits are re-read first so the setpoint meets limits that include WPA changes made
        // since the last RAC.
        refreshEngineLimits();
        engine.onRpmSetpoint(toPulse(args));
        return SimReply::ok();
    }
    if (c == QLatin1String("WSM")) {
        engine.onRemote(toPulse(args) != 0);
        return SimReply::ok();
    }
    if (c == QLatin1String("TCO")) {
        engine.onTco(toPulse(args));
        return SimReply::ok();
    }
    if (c == QLatin1String("SER")) {
        // The hardware test's outputs first; the service window's numbers
        // (calibration, keys, counters) behind them.
        if (!args.isEmpty() && args.last() == serviceGuard) {
            // Only when the guard matches and the hardware test claims the call are the arguments
            // kept as the last service command; otherwise the line goes to SimService unchecked
            // here.
            if (auto r = hardware.service(args)) {
                engine.control.service = args;
                return *r;
            }
        }
        return service.ser(*this, args);
    }
    if (c == QLatin1String("WDF"))
        return service.wdf(*this, args);
    return SimReply::refused("NA");
}

SimReply SimEcuModel::readEngine()
{
    const SimLive &l = engine.live;
    const SimReply r = SimReply::ok({whole(l.rpm), whole(l.egt), fixed(l.pumpVoltage, 2),
                           QString::number(l.state), whole(l.throttlePercent)});
    // The reply shows the values before the step, so values a test forces
    // are what the next poll reads.
    refreshEngineLimits();
    // One quarter second of engine time per reply; the values already formatted into r are not
    // changed by the step.
    engine.step();
    return r;
}

SimReply SimEcuModel::readMenuInfo(const QStringList &args) const
{
    int m = 0;
    if (!toIndex(args, 0, &m) || m < 0 || m >= menus.size())
        return SimReply::refused("NA");
    const SimMenu &menu = menus[m];
    const int count = int(menu.params.size());
    // A negative privileged count stands for all parameters: a menu of 7 parameters with the
    // default -1 answers "7,0,7".
    const int privileged = menu.privilegedCount < 0 ? count : menu.privilegedCount;
    return SimReply::ok({QString::number(count), QStringLiteral("0"), QString::number(privileged)});
}

SimReply SimEcuModel::readParam(const QStringList &args) const
{
    const SimParam *p = param(args);
    if (!p)
        return SimReply::refused("NA");
    return SimReply::ok({p->value, number(p->min), number(p->max), p->name,
               p->changeable ? QStringLiteral("1") : QStringLiteral("0"),
               p->isList ? QStringLiteral("1") : QStringLiteral("0")});
}

SimReply SimEcuModel::readItem(const QStringList &args) const
{
    const SimParam *p = param(args);
    int k = 0;
    // Item lookups apply only to list parameters; the third argument is the zero-based item index,
    // and anything outside items is refused with NA.
    if (!p || !p->isList || !toIndex(args, 2, &k) || k < 0 || k >= p->items.size())
        return SimReply::refused("NA");
    return SimReply::ok({p->items[k]});
}

SimReply SimEcuModel::readValue(const QStringList &args) const
{
    const SimParam *p = param(args);
    if (!p)
        return SimReply::refused("NA");
    return SimReply::ok({p->value});
}

SimReply SimEcuModel::writeValue(const QStringList &args)
{
    SimParam *p = param(args);
    if (!p)
        return SimReply::refused("NA");
    bool isNumber = false;
    const double v = args.value(2).trimmed().toDouble(&isNumber);
    // The range is checked before the changeable flag, with inclusive bounds, so an out-of-range
    // write to a locked parameter gets PR, not PA.
    if (!isNumber || v < p->min || v > p->max)
        return SimReply::refused("PR");
    if (!p->changeable)
        return SimReply::refused("PA");
    // Stored in number() form, so a write of " 1500.0" reads back as "1500".
    p->value = number(v);
    return SimReply::ok();
}

} // namespace sim
