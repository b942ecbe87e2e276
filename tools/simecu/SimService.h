#pragma once
// The simulated ECU's service lines: "SER" and "WDF" checked against their
// guards, the calibration range, the unlock by key pair verified with the
// program's own rule, and the reset of every menu to the maker's values.

#include "SimEcu.h"

namespace sim {

class SimEcuModel;

// The secret this ECU derives unlock key 2 with; tests configure the
// program with it (or with another number, to see the keys refused).
constexpr quint32 SimUnlockSecret = 40503;

struct SimService
{
    SimReply ser(SimEcuModel &model, const QStringList &args);
    SimReply wdf(SimEcuModel &model, const QStringList &args);

    bool key1Received = false;
    quint32 key1 = 0;
    bool unlocked = false; // the last key pair was right
};

} // namespace sim
