/*
 * Reads and replaces the model's hardware-test state under the shared mutex; a read returns a
 * copy, first advanced by advanceFlow.
 */
#include "SimEcuImpl.h"
#include "SimHardware.h"

namespace sim {

SimHardware SimEcu::hardware() const
{
    std::lock_guard<std::mutex> lock(d->m);
    SimHardware h = d->model.hardware;
    h.advanceFlow();
    return h;
}

void SimEcu::setHardware(const SimHardware &hardware)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->model.hardware = hardware;
}

} // namespace sim
