#pragma once
// What the live window keeps between its openings: the request flags, the
// values of the last polls, and the stick calibration with the positions
// computed from it.

#include "live/LiveMath.h"

struct LiveState
{
    // Tick and request flags: handlers set them, the loop serves them.
    bool DataTick = false;
    bool SlowTick = false;
    bool GpsTick = false;
    bool RemoteToggleChanged = false;
    bool AuxChanged = false;
    bool StickMoved = false;
    bool StartRequested = false;
    bool StartSequenceRunning = false; // the pulse-mode start's timed steps go on
    quint64 StopRequests = 0;          // stops owed so far: a start's steps end at a new one

    double SetAirSpeedValue = 0;
    double FlightDistance = 0;
    double MaxAirSpeed = 0;
    double AvgAirSpeed = 0;
    double FuelFlow = 0;
    double RestFuel = 0;
    double SetRpmValue = 0;
    double BatteryVoltage = 0;

    PulseCalibration cal;
    double ThrottlePercent = 0;
    double TrimPercent = 0;
    double TrimPulse = 0;
    double ThrottlePulseValue = 0;

    // The time base of the charts.
    int LiveElapsedSeconds = 0;

    // Rotor parameters of the shaft-output engines.
    double TurbRatio = 0;
    double GearRatio = 0;
    double RotorLowLimit = 0;
    double RotorLimitRpm = 0;
    double WheelRpmMax = 0;
};
