#include "HardwareTestEntry.h"

// Not built yet: the hardware test returns at once.
QCoro::Task<> RunHardwareTest(MainModule &m, PatternWindow &owner)
{
    Q_UNUSED(m);
    Q_UNUSED(owner);
    co_return;
}
