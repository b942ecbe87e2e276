/*
 * Steps a turbine model in quarter-second ticks through Off, Ignition, Accelerate, Running and
 * SlowDown, and derives fuel use, air speed, distance and shaft rpm from the rpm. The on-handlers
 * record remote, bench and TCO inputs and may call start() or stop(). step() takes its target from
 * targetRpm() and moves the live values toward it. With demoCycle and no remote control,
 * demoStep() repeats a start, two throttle sweeps and a stop.
 */
#include "SimEngine.h"

#include <algorithm>

namespace sim {

namespace {

constexpr double kStepSeconds = 0.25;
constexpr double kAmbient = 20;
constexpr int kDemoPauseSteps = 12;    // 3 s standing still between runs
constexpr int kDemoPeriodSteps = 120;  // one throttle sweep, 30 s
constexpr int kDemoRunSteps = 2 * kDemoPeriodSteps;

// Closes the fraction rate of the gap per call: from 0 toward 1000 at rate 0.3 gives 300, then
// 510, then 657.
double follow(double value, double target, double rate)
{
    return value + (target - value) * rate;
}

} // namespace

// Index 0 is the low end, 1 zero throttle and 2 full throttle; indices 3 to 5 are only stored and
// handed back.
SimEngine::SimEngine() : cal_{2000, 3000, 4000, 2000, 3000, 4000} {}

QList<int> SimEngine::calibration() const
{
    return QList<int>(cal_.begin(), cal_.end());
}

void SimEngine::setCalibration(const QList<int> &pulses)
{
    for (int i = 0; i < int(cal_.size()) && i < pulses.size(); ++i)
        cal_[size_t(i)] = pulses[i];
}

double SimEngine::throttleFraction(int pulse) const
{
    // With the defaults, pulse 3500 gives 0.5 and 4500 clamps to 1; an empty or inverted span
    // gives 0.
    const double span = cal_[2] - cal_[1];
    if (span <= 0)
        return 0;
    return std::clamp((pulse - cal_[1]) / span, 0.0, 1.0);
}

// A stick near its low end stops the engine and arms the pulse start; a stick
// near full throttle after that starts it.
bool SimEngine::isLowPulse(int pulse) const
{
    // With the defaults the low band ends at 2000 + 100 = 2100, and the high band in isHighPulse
    // starts at 4000 - 100 = 3900.
    return pulse <= cal_[0] + (cal_[1] - cal_[0]) / 10;
}

bool SimEngine::isHighPulse(int pulse) const
{
    return pulse >= cal_[2] - (cal_[2] - cal_[1]) / 10;
}

void SimEngine::onThrottlePulse(int pulse)
{
    control.throttlePulse = pulse;
    setByRpm_ = false;
    const double step = (cal_[2] - cal_[1]) / 100.0;
    live.throttlePercent = step != 0 ? (pulse - cal_[1]) / step : 0;
    if (!control.remote)
        return;
    // Starting needs a low pulse and later a high one while Off, and pulses in between keep the
    // arm. Ignition, Accelerate and Running stop on a low pulse.
    if (live.state == EngineState::Off) {
        if (isLowPulse(pulse))
            startArmed_ = true;
        else if (isHighPulse(pulse) && startArmed_)
            start();
    } else if (live.state != EngineState::SlowDown && isLowPulse(pulse)) {
        stop();
    }
}

void SimEngine::onAuxPulse(int pulse)
{
    control.auxPulse = pulse;
}

void SimEngine::onRpmSetpoint(int rpm)
{
    control.rpmSetpoint = rpm;
    setByRpm_ = true;
    const double span = maxRpm - idleRpm;
    // For example, 77500 rpm with the default 35000 to 120000 range shows 50%.
    live.throttlePercent = span > 0 ? std::clamp((rpm - idleRpm) / span * 100, 0.0, 100.0) : 0;
}

void SimEngine::onBenchSetRpm(double rpm)
{
    // A negative input becomes 0, which targetRpm still counts as given and clamps up to idle.
    benchSetRpm = std::max(rpm, 0.0);
    if (live.state == EngineState::Running)
        live.setRpm = std::clamp(benchSetRpm, idleRpm, std::max(idleRpm, maxRpm));
}

void SimEngine::onRemote(bool on)
{
    control.remote = on;
    startArmed_ = false;
}

void SimEngine::onTco(int value)
{
    control.tco = value;
    if (value == 1 && live.state == EngineState::Off)
        start();
    else if (value == 0 && live.state != EngineState::Off && live.state != EngineState::SlowDown)
        stop();
}

void SimEngine::start()
{
    live.state = EngineState::Ignition;
    phaseSteps_ = 0;
    demoTick_ = 0;
    startArmed_ = false;
}

void SimEngine::stop()
{
    live.state = EngineState::SlowDown;
    phaseSteps_ = 0;
    demoTick_ = 0;
}

double SimEngine::targetRpm() const
{
    double target = idleRpm;
    if (control.remote) {
        // The order is: remote rpm set point, remote pulse, bench set point, demo sweep, else
        // idle; negative values count as none given.
        if (setByRpm_ && control.rpmSetpoint >= 0)
            target = control.rpmSetpoint;
        else if (control.throttlePulse >= 0)
            target = idleRpm + (maxRpm - idleRpm) * throttleFraction(control.throttlePulse);
    } else if (benchSetRpm >= 0) {
        target = benchSetRpm;
    } else if (demoCycle) {
        target = demoSetpoint_;
    }
    // The upper bound is at least idleRpm, so std::clamp keeps lo <= hi even when maxRpm is below
    // idle.
    return std::clamp(target, idleRpm, std::max(idleRpm, maxRpm));
}

void SimEngine::demoStep()
{
    switch (live.state) {
    case EngineState::Off:
        demoSetpoint_ = idleRpm;
        if (++demoTick_ >= kDemoPauseSteps) {
            if (live.restFuel < 300)
                live.restFuel = 2500;
            start();
        }
        break;
    case EngineState::Running: {
        const int t = demoTick_++;
        // Two 120-step sweeps count from the first Running step, because Ignition and Accelerate
        // do not advance demoTick_.
        if (t >= kDemoRunSteps) {
            stop();
            break;
        }
        const double phase = double(t % kDemoPeriodSteps) / kDemoPeriodSteps;
        // Triangle wave: t = 30 gives phase 0.25 and sweep 0.5, which is 35000 + 85000 * 0.45 =
        // 73250 rpm with the defaults and 45% throttle.
        const double sweep = phase < 0.5 ? phase * 2 : (1 - phase) * 2;
        demoSetpoint_ = idleRpm + (maxRpm - idleRpm) * 0.9 * sweep;
        live.throttlePercent = 90 * sweep;
        break;
    }
    default:
        break;
    }
}

void SimEngine::step()
{
    if (frozen)
        return;
    if (!control.remote && demoCycle)
        demoStep();

    SimLive &l = live;
    const double top = std::max(maxRpm, 1.0);
    switch (l.state) {
    case EngineState::Ignition:
        l.rpm = follow(l.rpm, 9000, 0.4);
        l.egt = follow(l.egt, 380, 0.35);
        l.pumpVoltage = 0.25;
        l.setRpm = idleRpm;
        if (++phaseSteps_ >= 6) {
            l.state = EngineState::Accelerate;
            phaseSteps_ = 0;
        }
        break;
    case EngineState::Accelerate:
        // Aiming 5% above idle lets the exponential approach cross the 98% threshold instead of
        // only nearing idle.
        l.rpm = follow(l.rpm, idleRpm * 1.05, 0.3);
        l.egt = follow(l.egt, 680, 0.3);
        l.pumpVoltage = 0.3 + 0.6 * std::min(1.0, l.rpm / std::max(idleRpm, 1.0));
        l.setRpm = idleRpm;
        if (l.rpm >= idleRpm * 0.98)
            l.state = EngineState::Running;
        break;
    case EngineState::Running: {
        l.setRpm = targetRpm();
        l.rpm = follow(l.rpm, l.setRpm, 0.3);
        const double span = maxRpm - idleRpm;
        const double frac = span > 0 ? std::clamp((l.rpm - idleRpm) / span, 0.0, 1.0) : 0;
        l.egt = follow(l.egt, 480 + 220 * frac, 0.3);
        l.pumpVoltage = 0.35 + 2.4 * (l.rpm / top) * (l.rpm / top);
        break;
    }
    case EngineState::SlowDown:
        // From 35000 rpm, dropping a quarter per step falls under 1000 after 13 steps (3.25 s).
        l.rpm *= 0.75;
        l.egt = follow(l.egt, kAmbient, 0.1);
        l.pumpVoltage = 0;
        l.setRpm = 0;
        if (l.rpm < 1000) {
            l.rpm = 0;
            l.state = EngineState::Off;
        }
        break;
    default: // Off, or a state a test forced
        if (l.state == EngineState::Off) {
            l.rpm = l.rpm * 0.6 < 200 ? 0 : l.rpm * 0.6;
            l.egt = follow(l.egt, kAmbient, 0.05);
            l.pumpVoltage = 0;
            l.setRpm = 0;
        }
        break;
    }

    const bool burning = l.state == EngineState::Ignition || l.state == EngineState::Accelerate
        || l.state == EngineState::Running;
    if (burning)
        l.runTime += kStepSeconds;
    // fuelFlow is a per-minute rate: at maxRpm it is 600, which burns 600 * 0.25 / 60 = 2.5 per
    // step; restFuel stops at 0.
    l.fuelFlow = l.pumpVoltage > 0 ? 40 + 560 * (l.rpm / top) * (l.rpm / top) : 0;
    l.restFuel = std::max(0.0, l.restFuel - l.fuelFlow * kStepSeconds / 60);

    const double span = maxRpm - idleRpm;
    const double frac = span > 0 ? std::clamp((l.rpm - idleRpm) / span, 0.0, 1.0) : 0;
    l.setAirSpeed = l.state == EngineState::Running ? 30 + 220 * frac : 0;
    l.airSpeed = follow(l.airSpeed, l.setAirSpeed, 0.15);
    // follow never reaches 0 exactly, so the last half unit is snapped away.
    if (l.setAirSpeed == 0 && l.airSpeed < 0.5)
        l.airSpeed = 0;
    // Dividing km/h by 3.6 gives m/s, so distance gains metres each quarter second; avgSpeed
    // converts back to km/h over burning time.
    l.distance += l.airSpeed / 3.6 * kStepSeconds;
    l.maxSpeed = std::max(l.maxSpeed, l.airSpeed);
    l.avgSpeed = l.runTime > 0 ? l.distance / l.runTime * 3.6 : 0;
    l.shaftRpm = gearRatio > 0 ? l.rpm / gearRatio : 0;
}

} // namespace sim
