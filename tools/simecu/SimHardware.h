#pragma once
// The ECU's hardware-test side: raw converter values, the outputs a
// technician switches (pump, glow plug, valves, starter), the simulation
// mode, the fuel-flow sensor with its calibration, and the baud-rate switch.
// Knows nothing of the line; the model hands it the commands it serves.

#include "SimEcu.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace sim {

struct SimHardware
{
    // ---- inputs as the converters read them (RSY, RA1, RG1) ----
    int teAd = 512;          // RSY 3 (the simulation mode reports its own)
    int ktyAd = 380;         // RSY 4
    int airSpeedAd = 0;      // RSY 6
    int throttlePulse = 1500; // RSY 7 (microseconds)
    int auxPulse = 1100;     // RSY 8
    double ktyCelsius = 24.5; // RA1 4
    // RG1 8; while empty the GPS fix answers RG1.
    QString gpsTime;

    // ---- outputs (service lines) ----
    double pumpVolts = 0;    // SER 12: 0 off, "1.0" or the typed voltage
    bool glowPlug = false;   // SER 5
    bool starter = false;    // SER 11
    int lastValve = -1;      // SER 6: 1 smoker, 3 gas, 0 fuel
    bool simulation = false; // SER 18
    QString simTeAd, simKtyAd, simRpm1, simRpm2; // SER 19 to 22, as received

    // ---- fuel-flow sensor ----
    double hzPerVolt = 50;   // the sensor's frequency per pump volt
    double impulses = 0;     // counted since the last SER 36
    // The stored calibration (SER 39 to 42, read by SER 38), as received.
    QString calImp1 = QStringLiteral("10000"), calImp2 = QStringLiteral("10000");
    QString calF1 = QStringLiteral("30"), calF2 = QStringLiteral("250");

    // ---- baud rate ----
    qint32 baud = 0;         // the rate the ECU listens at now (0: as configured)
    qint32 pendingBaud = 0;  // set by WBD
    qint32 storedBaud = 0;   // WEE 2 stores the pending rate; SER 24 switches to it

    // The reply to a hardware-test command other than SER, or nothing when
    // the command is not one of them.
    std::optional<SimReply> handle(const QString &mnemonic, const QStringList &args,
                                   const SimLive &live);
    // A SER line whose guard was right: the reply, or nothing for a service
    // this side does not know.
    std::optional<SimReply> service(const QStringList &args);

    // The rate the ECU hears the line at.
    qint32 listeningBaud(qint32 configured) const { return baud != 0 ? baud : configured; }
    // The flow counter advanced to now.
    void advanceFlow();
    double flowHz() const { return pumpVolts * hzPerVolt; }

    std::chrono::steady_clock::time_point flowClock = std::chrono::steady_clock::now();
};

} // namespace sim
