// The engine hooks that the cockpit serves: the warning-sound arbiter's
// channel poll, update, reset and clearing, around the scenario's tick.
#include "engine/cockpit/WarningSounds.h"

#include "engine/core/EngineHooks.h"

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

} // namespace sim
