/*
 * Holds the run's single warning-sound record and the pointer to the listened vehicle, with a
 * reset routine that zeroes the one and nulls the other.
 */
#include "engine/cockpit/WarningSounds.h"

#include "engine/core/EngineState.h"

namespace sim {
namespace {

constinit CWarningSounds gWarningSounds{};

void ResetWarningSounds() {
    gWarningSounds = CWarningSounds{};
    ListenedVehicle = nullptr;
}
CRunReset gWarningSoundsReset(&ResetWarningSounds);

} // namespace

constinit CWorldObject* ListenedVehicle = nullptr;

CWarningSounds& WarningSounds() {
    return gWarningSounds;
}

} // namespace sim
