#pragma once
// The working windows of the ECU configuration: the parameter menu editor,
// the ECU data report and the system-control window. The main window opens
// them through these.

class MainModule;
class PatternWindow;

PatternWindow *NewMenuEdit(MainModule &m);
PatternWindow *NewStatistic(MainModule &m);
PatternWindow *NewSaveECU2Disk(MainModule &m);
