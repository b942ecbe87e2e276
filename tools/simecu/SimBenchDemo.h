#pragma once
// The bench instruments of the demo: a new force meter, a pressure meter and
// a torque sensor beside the simulated ECU, their readings following its
// engine. Each gets a symbolic link in the given folder (ttyForce,
// ttyPressure, ttyTorque) to enter as its COM port.

#include <QString>
#include <memory>

namespace sim {

class SimEcu;

class SimBenchDemo
{
public:
    SimBenchDemo(SimEcu &ecu, const QString &folder);
    ~SimBenchDemo();
    SimBenchDemo(const SimBenchDemo &) = delete;
    SimBenchDemo &operator=(const SimBenchDemo &) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace sim
