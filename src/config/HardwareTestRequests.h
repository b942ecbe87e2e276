#pragma once
// What the hardware-test window's buttons ask for. Handlers only set these;
// the window's tick turns them into ECU lines in a fixed order and clears
// each as it takes it. Letting go of an output is no request here: its off
// line is owed to the ECU at once, through the link.

struct HardwareTestRequests
{
    bool SimOnRequested = false;
    bool SimOffRequested = false;
    bool SimValuesRequested = false;
    bool DirectCommandRequested = false;
    bool Baud38400Requested = false;
    bool Baud9600Requested = false;
    bool PumpOnRequested = false;
    bool PumpLowSelected = false;
    bool PumpHighSelected = false;
    bool GlowOnRequested = false;
    bool SmokerValveRequested = false;
    bool GasValveRequested = false;
    bool FuelValveRequested = false;
    bool StarterOnRequested = false;
    bool ReadFlowCalRequested = false;
    bool ClearLoFlowRequested = false;
    bool ClearHiFlowRequested = false;
    bool SendCalRequested = false;
};
