/*
 * Drives three simulated instruments beside a SimEcu from a background thread. Every 200 ms the
 * thread reads the ECU's live rpm and sets force, torque and pressure from it. The thread starts
 * in the constructor and is stopped and joined when Impl is destroyed.
 */
#include "SimBenchDemo.h"

#include "SimEcu.h"
#include "SimInstrument.h"

#include <QDir>
#include <atomic>
#include <chrono>
#include <thread>

namespace sim {

struct SimBenchDemo::Impl
{
    Impl(SimEcu &e, const QString &folder)
        : ecu(e),
          force(SimInstrument::Kind::NewForce, QDir(folder).filePath(QStringLiteral("ttyForce"))),
          pressure(SimInstrument::Kind::Pressure, QDir(folder).filePath(QStringLiteral("ttyPressure"))),
          torque(SimInstrument::Kind::Torque, QDir(folder).filePath(QStringLiteral("ttyTorque")))
    {
        // The thread starts in the body, after every member is built, so loop() never sees an
        // unbuilt instrument.
        thread = std::thread([this] { loop(); });
    }
    ~Impl()
    {
        // loop() checks the flag only between sleeps, so destruction can wait up to about 200 ms.
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    void loop()
    {
        while (!stopping) {
            const SimLive l = ecu.liveValues();
            // share is rpm as a fraction of 120000: at 60000 rpm share is 0.5, which gives 55 N,
            // 0.45 Nm and 998 mbar.
            const double share = l.rpm / 120000.0;
            force.setValue(220.0 * share * share);  // N
            torque.setValue(1.8 * share * share);   // Nm
            pressure.setValue(1013 - 30 * share);   // mbar
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    SimEcu &ecu;
    SimInstrument force;
    SimInstrument pressure;
    SimInstrument torque;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

SimBenchDemo::SimBenchDemo(SimEcu &ecu, const QString &folder)
    : d(std::make_unique<Impl>(ecu, folder))
{
}

SimBenchDemo::~SimBenchDemo() = default;

} // namespace sim
