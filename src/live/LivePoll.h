#pragma once
// The live loop's reads are polls: each comes round again within a pass or
// two, so an ECU that says nothing at all to one is not asked it a second
// time (EcuLink::NextIsPoll), and the values are marked old after one echo
// time instead of after every retry.

#include "link/EcuLink.h"

// The last read got nothing of its own back: silence, a lost port, or only
// lines of other exchanges. A read cut short by the window's close says
// nothing about the ECU.
inline bool PollUnheard(const EcuLink &link)
{
    return !link.LastAnswered() && !link.LastCancelled();
}
