#pragma once
// A small, deterministic turbine model: enough for the live window to show a
// start, a run that follows the throttle and a slow-down. One step is a
// quarter second of engine time; nothing depends on the wall clock.

#include "SimEcu.h"

#include <array>

namespace sim {

class SimEngine
{
public:
    SimEngine();

    SimLive live;
    SimControl control;
    bool frozen = false;
    bool demoCycle = false;

    // The limits come from the ECU's parameters; the owner refreshes them
    // before each step.
    double idleRpm = 35000;
    double maxRpm = 120000;
    double gearRatio = 20;

    QList<int> calibration() const;
    void setCalibration(const QList<int> &pulses);

    void onThrottlePulse(int pulse);
    void onAuxPulse(int pulse);
    void onRpmSetpoint(int rpm);
    void onRemote(bool on);
    void onTco(int value);
    // The test stand's set point (rpm) without remote control; the running
    // engine follows it and the ECU reports it at once as its set rpm.
    void onBenchSetRpm(double rpm);
    double benchSetRpm = -1; // -1: none given

    void step();

private:
    void start();
    void stop();
    void demoStep();
    double targetRpm() const;
    double throttleFraction(int pulse) const;
    bool isLowPulse(int pulse) const;
    bool isHighPulse(int pulse) const;

    std::array<int, 6> cal_;
    bool startArmed_ = false;
    bool setByRpm_ = false; // the last set point came as rpm, not as pulse
    double demoSetpoint_ = 0;
    int phaseSteps_ = 0;
    int demoTick_ = 0;
};

} // namespace sim
