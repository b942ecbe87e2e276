#pragma once
// The operating modes and the codes typed in the About box. Multiadress mode
// and its address live in the link, which applies them to every line.

struct OperatingModes
{
    int MasterMode = 0;  // bit 0 master mode, bit 1 test mode
    int MaxSlaves = 1;
    int ServiceCode = 0;
    int PrivilegeCode = 0;
    int ParamEditLocked = 1;
};
