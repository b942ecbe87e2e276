#pragma once
// The ECU's GPS receiver ("RG1", "RG2", "RG3") and its run-time reply of the
// ECUs without the extended telemetry ("RI1"). The model answers them from a
// fixed position; a test scripts the fix, the position and the figures
// through SimGps, which takes over the three GPS commands.

#include "SimEcu.h"

#include <memory>
#include <optional>

namespace sim {

struct SimGpsFix
{
    QString hemispheres = QStringLiteral("NE"); // RG2 3: latitude letter first, longitude letter last
    double fix = 1;                  // RG2 4
    double satellites = 8;           // RG2 5
    QString latitude = QStringLiteral("4807.038");   // RG1 3
    QString longitude = QStringLiteral("01131.000"); // RG1 4
    double altitude = 420;           // RG1 5 (m)
    double groundSpeed = 0;          // RG1 6 (km/h)
    double course = 0;               // RG1 7 (degrees)
    double time = 93015;             // RG1 8 (hhmmss as a number)
    double distance = 0;             // RG3 3
    double maxRadius = 0;            // RG3 4
    double gForce = 1;               // RG3 5
    double maxGForce = 1;            // RG3 6
};

// The reply to a GPS or "RI1" command, or nothing for any other mnemonic.
std::optional<SimReply> GpsReply(const QString &mnemonic, const SimGpsFix &fix,
                                 const SimLive &live);

// A GPS whose readings a test changes while the simulator runs.
class SimGps
{
public:
    SimGps();
    // Answers "RG1", "RG2" and "RG3" of this ECU from now on.
    void install(SimEcu &ecu);
    void setFix(const SimGpsFix &fix);
    SimGpsFix fix() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace sim
