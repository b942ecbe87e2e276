#pragma once
// "Print" and the label button of the test-stand window. A print waits for
// the loop's current step to end, takes its snapshot and prints between two
// steps, so it never runs inside an ECU exchange; its closing messages are
// awaited beside the loop, which keeps its tick while they are open.

#include "teststand/ProtocolPrintout.h"

#include <functional>

class TestRun;

// Reads what the prints need from the window at the moment of printing.
using PrintSnapshot = std::function<ProtocolPrintInput(TestRun &)>;

// The window's texts and column boxes, the held protocol lines, the ISA
// factor and the ECU's limits, as they are now.
ProtocolPrintInput PrintInputOf(TestRun &window);

// Sets the window's print steps; the label goes to the program's label printer.
void InstallProtocolPrints(TestRun &window, PrintSnapshot snapshot = &PrintInputOf);

// Until the window's loop is between two steps: at once when no step runs,
// else at the end of the running one. False when the window went meanwhile.
QCoro::Task<bool> BetweenTicks(QPointer<TestRun> window);
