#pragma once
// The flight-log window; the main window opens it through this.

class MainModule;
class PatternWindow;

PatternWindow *NewFlightData(MainModule &m);
