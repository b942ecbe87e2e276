#pragma once
// The working windows of the ECU configuration: the parameter menu editor
// and the ECU data report. The main window opens them through these.

class MainModule;
class PatternWindow;

PatternWindow *NewMenuEdit(MainModule &m);
PatternWindow *NewStatistic(MainModule &m);
