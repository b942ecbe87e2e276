#pragma once
// The hardware test is opened from the system-control window, which hides
// itself meanwhile and keeps the link's lease: the hardware test's ticks run
// inside the system-control window's step, under that lease.

#include <QCoro/QCoroTask>

class MainModule;
class PatternWindow;

// Shows the hardware-test window and returns once it has closed and sent its
// closing lines. A close asked of owner (the hidden system-control window,
// or the program's exit) closes the hardware test too.
QCoro::Task<> RunHardwareTest(MainModule &m, PatternWindow &owner);
