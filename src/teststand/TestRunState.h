#pragma once
// The test-stand window's values: request flags, engine values and peaks,
// the ECU's limits, the instrument readings and the loop's counters. One
// instance lives as long as the program (the window keeps its values from
// one opening to the next; its load resets what must start fresh), so the
// measurement, test-run and protocol steps read and write it freely.

#include "teststand/BenchFormats.h"

#include <QString>

struct TestRunState
{
    // ---- requests: set by handlers and timers, served by the tick ----
    bool ExitRequested = false;
    bool RefreshRequest = false;
    bool MeasureRequest = false;
    bool ReadSerialRequest = false;
    bool WriteSerialRequest = false;
    bool RpmRangeRequest = false;
    bool RatedThrustRequest = false;
    bool EcuLimitsRequest = false;
    // Set points are no flags: each is a request to the link's keeper at
    // its click, with the value checked then.

    // ---- the link ----
    bool LinkWasUp = false;
    // A transaction of the window timed out since the last link check: the
    // next tick checks the link at once.
    bool TransactionTimedOut = false;

    // ---- engine values of the last real answers ----
    float ActualRpm = 0;
    float ActualEgt = 0;
    float ActualPump = 0;
    float ActualFlow = 0;
    float ActualRpm2 = 0;
    float EcuSetRpm = 0;
    // All three engine replies of the last refresh were real answers.
    bool EngineValuesCurrent = false;
    int TurbineState = 0;
    QString TurbineStateText;

    // ---- peaks ----
    float PeakThrust = 0;
    float PeakRpm = 0;
    float PeakEgt = 0;
    float PeakPump = 0;
    float PeakFlow = 0;
    float PeakPressure = 0;

    // ---- the ECU's limits (limit reads); valid once read with an answer ----
    float EcuRpmMinimum = 0;
    float EcuRpmMaximum = 0;
    bool EcuRpmRangeKnown = false;
    float RatedThrust = 0;
    bool RatedThrustKnown = false;
    float EcuMaxTemp = 0;
    float EcuMaxRpm = 0;
    float EcuMaxPump = 0;
    bool EcuLimitsKnown = false;

    // ---- instruments: the last reading of each, with its valid mark ----
    BenchReading Force;
    BenchReading Torque;
    BenchReading Pressure;

    // ---- protocol and loop ----
    int LogSeqNo = 1;
    int LinkCheckTicks = 0;
    int WeatherTicks = 0;
    int Ticks = 0; // ticks run since the program started

    // The measurement, test-run and protocol features keep their values
    // here as well, each below its own heading, so that they too outlive
    // the window.

    // ---- measurement and corrections ----

    // ---- test-run cycle and data collection ----

    // ---- protocol ----
};
