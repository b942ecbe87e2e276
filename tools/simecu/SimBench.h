#pragma once
// The test stand's commands to the simulated ECU: "WRP" and "WPE" set the
// engine's rpm when the PC does not steer it by remote control, and the
// service "SER,51" writes the serial number.

#include "SimEcu.h"

#include <optional>

namespace sim {

class SimEcuModel;

// The reply when the command is one of the test stand's; nothing when the
// model's own handling applies.
std::optional<SimReply> benchCommand(SimEcuModel &model, const QString &mnemonic,
                                     const QStringList &args);

} // namespace sim
