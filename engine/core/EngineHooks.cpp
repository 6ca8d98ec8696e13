#include "engine/core/EngineHooks.h"

#include "engine/cockpit/WarningSounds.h"

namespace sim {
namespace {

constinit CEngineHooks gDefaultHooks;
constinit CEngineHooks* gHooks = &gDefaultHooks;

} // namespace

void CEngineHooks::PollWarningChannels() {
    RefreshListenedVehicle();
}

CEngineHooks& Hooks() {
    return *gHooks;
}

CHooksScope::CHooksScope(CEngineHooks* hooks) : previous_(gHooks) {
    gHooks = hooks ? hooks : &gDefaultHooks;
}

CHooksScope::~CHooksScope() {
    gHooks = previous_;
}

} // namespace sim
