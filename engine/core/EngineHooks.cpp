#include "engine/core/EngineHooks.h"

namespace sim {
namespace {

constinit CEngineHooks gDefaultHooks;
constinit CEngineHooks* gHooks = &gDefaultHooks;

} // namespace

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
