#pragma once
// What the hardware-test window's buttons ask for. Handlers only set these;
// the window's tick turns them into ECU lines in a fixed order and clears
// each as it takes it. Pressing and letting go of an output are no requests
// here: its on and off lines go to the link's keeper at once.

struct HardwareTestRequests
{
    bool SimOnRequested = false;
    bool SimOffRequested = false;
    bool SimValuesRequested = false;
    bool DirectCommandRequested = false;
    bool Baud38400Requested = false;
    bool Baud9600Requested = false;
    bool SmokerValveRequested = false;
    bool GasValveRequested = false;
    bool FuelValveRequested = false;
    bool ReadFlowCalRequested = false;
    bool ClearLoFlowRequested = false;
    bool ClearHiFlowRequested = false;
    bool SendCalRequested = false;
};
