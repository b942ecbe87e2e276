#pragma once
// What the hardware-test window's buttons ask for. Handlers only set these;
// the window's tick turns them into ECU lines in a fixed order and clears
// each once its line has gone out.

struct HardwareTestRequests
{
    bool SimOnRequested = false;
    bool SimOffRequested = false;
    bool SimValuesRequested = false;
    bool DirectCommandRequested = false;
    bool Baud38400Requested = false;
    bool Baud9600Requested = false;
    bool PumpOnRequested = false;
    bool PumpOffRequested = false;
    bool PumpLowSelected = false;
    bool PumpHighSelected = false;
    bool GlowOnRequested = false;
    bool GlowOffRequested = false;
    bool SmokerValveRequested = false;
    bool GasValveRequested = false;
    bool FuelValveRequested = false;
    bool StarterOnRequested = false;
    bool StarterOffRequested = false;
    bool ReadFlowCalRequested = false;
    bool ClearLoFlowRequested = false;
    bool ClearHiFlowRequested = false;
    bool SendCalRequested = false;
};
