#pragma once
// The test-stand window; the main window opens it through this.

class MainModule;
class PatternWindow;
class TestRun;
struct TestRunState;

// A new "Test Run" window on the program's one test-stand state, with the
// features' steps installed.
PatternWindow *NewTestRun(MainModule &m);
// The test stand's values, kept from one opening of the window to the next.
TestRunState &TestRunStateOf(MainModule &m);
