// The engine hooks that the cockpit serves: the warning-sound arbiter's
// channel poll, update, reset and clearing, around the scenario's tick,
// and the requests of the player slots and the network.
#include "engine/cockpit/WarningSounds.h"

#include "engine/core/EngineHooks.h"
#include "engine/core/MovingObject.h"

namespace sim {

void CEngineHooks::PollWarningChannels() {
    WarningSounds().PollChannels();
}
void CEngineHooks::UpdateWarningSounds() {
    WarningSounds().Update();
}
void CEngineHooks::ResetWarningSounds() {
    WarningSounds().Reset();
}
void CEngineHooks::ClearWarningRequests() {
    WarningSounds().ClearRequests();
}
void CEngineHooks::RequestSlotWarning(SlotWarning kind, const CMovingObject* vehicle) {
    if (!vehicle || static_cast<const CWorldObject*>(vehicle) != ListenedVehicle)
        return;
    CWarningSounds& w = WarningSounds();
    switch (kind) {
    case SlotWarning::Died: w.diedRequest = 1; break;
    case SlotWarning::Injured: w.injuredRequest = 1; break;
    case SlotWarning::Fainted: w.faintedRequest = 1; break;
    }
}
void CEngineHooks::RequestExclusiveSound(int16_t sound) {
    WarningSounds().exclusiveSound = sound;
}

} // namespace sim
