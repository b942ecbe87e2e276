#pragma once
// The steps of the test-stand window that the measurement, test-run,
// protocol and print features fill in. The window calls each at its fixed
// point; an empty hook does nothing. A feature installs its steps in
// NewTestRun (TestStandWindows.cpp) by setting the members it owns.
//
// Coroutine hooks run inside the window's procedure, which holds the ECU
// link: they may send lines (through the window's SendLine/QueryLine) and
// read the instruments, and must not take the link's lease themselves.
// Handler hooks run from a click: they change values or set request flags
// only, and never talk to the ECU. The print steps run beside the loop and
// may outlive the window: they hold it by a QPointer across their waits.

#include <QCoro/QCoroTask>
#include <functional>

class TestRun;

struct TestStandSteps
{
    using Step = std::function<QCoro::Task<>(TestRun &)>;
    using Handler = std::function<void(TestRun &)>;

    // ---- inside the tick ----
    // The ambient data: at load, when the link comes back, every 3001 ticks.
    Step getWeather;
    // The measurement cycle, run in the tick of every display refresh
    // (MeasureRequest already cleared). Unset: the window's own basic
    // measurement reads the instruments whose "Use" box is checked.
    Step measure;
    // After the rated thrust has been read: the correction factors.
    Handler calcCorrectionFactors;
    // The test-run state step, at the end of every tick before the exit.
    Step testRunStep;

    // ---- load, timers and unload ----
    // Load step 9: the protocol window's text emptied, its line count 0.
    Handler clearProtocol;
    // After the load sequence, and before the window's own unload steps.
    Handler afterLoad;
    Handler beforeUnload;
    // Every second, after the date label (the test-run countdown).
    Handler secondTick;
    // Every tick of the window's DataCollectionTimer (1000 ms; it starts
    // stopped, "0%" and "100%" stop it).
    Handler dataCollectionTick;

    // ---- buttons ----
    // "Log Data now" with a serial number: one protocol line (the window
    // advances LogSeqNo after it).
    Handler writeData2Protocol;
    Handler showProtocol;       // "Show Protocoll"
    Step print;                 // "Print"
    Step dymoPrint;             // "DymoPrint"
    Handler startTestRun;       // "Start TestRun"
    Handler collect2PointData;  // "Collect Idle/Max Data"
    Handler collectDataIncr;    // "Collect data and Incr"
    Handler sweep;              // "Sweep"
    // "0%" and "100%" (after the set point and its flag).
    Handler percentButton;
};
