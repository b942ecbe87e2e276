/*
 * Builds GPS and RI1 replies from a fix and live values, and lets a test change the fix while
 * installed handlers answer RG1 to RG3. The handlers share State through a shared_ptr captured by
 * value, and they read the fix under its mutex.
 */
#include "SimGps.h"

#include <mutex>

namespace sim {

namespace {
QString num(double value)
{
    // Fifteen significant digits with 'g' keep whole numbers such as 93015 free of an exponent.
    return QString::number(value, 'g', 15);
}
} // namespace

std::optional<SimReply> GpsReply(const QString &mnemonic, const SimGpsFix &g, const SimLive &live)
{
    SimReply r;
    if (mnemonic == QLatin1String("RG2"))
        r.fields = {g.hemispheres, num(g.fix), num(g.satellites)};
    else if (mnemonic == QLatin1String("RG1"))
        r.fields = {g.latitude, g.longitude, num(g.altitude), num(g.groundSpeed), num(g.course),
                    num(g.time)};
    else if (mnemonic == QLatin1String("RG3"))
        r.fields = {num(g.distance), num(g.maxRadius), num(g.gForce), num(g.maxGForce)};
    else if (mnemonic == QLatin1String("RI1"))
        // Only the run time (field 6) is read; the fields before it carry
        // the fuel figures.
        r.fields = {num(live.fuelFlow), num(live.restFuel), num(live.setRpm), num(live.runTime)};
    else
        return std::nullopt;
    return r;
}

struct SimGps::State
{
    mutable std::mutex m;
    SimGpsFix fix;
};

SimGps::SimGps() : state_(std::make_shared<State>()) {}

void SimGps::install(SimEcu &ecu)
{
    for (const char *mnemonic : {"RG1", "RG2", "RG3"}) {
        const QString name = QString::fromLatin1(mnemonic);
        ecu.setHandler(name, [state = state_, name](const QStringList &) {
            SimGpsFix fix;
            {
                std::lock_guard<std::mutex> lock(state->m);
                // Copies the fix under the lock and builds the reply after releasing it. An empty
                // SimLive suffices because RG1 to RG3 read no live values, and the dereference
                // holds because GpsReply answers all three.
                fix = state->fix;
            }
            return *GpsReply(name, fix, SimLive());
        });
    }
}

void SimGps::setFix(const SimGpsFix &fix)
{
    std::lock_guard<std::mutex> lock(state_->m);
    state_->fix = fix;
}

SimGpsFix SimGps::fix() const
{
    std::lock_guard<std::mutex> lock(state_->m);
    return state_->fix;
}

} // namespace sim
