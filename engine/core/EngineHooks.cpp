/*
 * Routes calls through one current hooks object, by default a built-in one that forwards to the
 * engine's own functions. A scope object swaps in another and restores the previous one when it
 * ends.
 */
#include "engine/core/EngineHooks.h"

#include "engine/core/Collision.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/render/Big.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/NestLink.h"
#include "engine/render/Scenery.h"
#include "engine/render/SpanView.h"
#include "engine/render/Terrain.h"

namespace sim {
namespace {

constinit CEngineHooks gDefaultHooks;
constinit CEngineHooks* gHooks = &gDefaultHooks;

} // namespace

void CEngineHooks::AddCollisionPair(CWorldObject* a, CWorldObject* b) {
    sim::AddCollisionPair(a, b);
}
void CEngineHooks::CollideObjects(CWorldObject* a, CWorldObject* b) {
    sim::CollideObjects(a, b);
}
void CEngineHooks::CheckContactPoints(CWorldObject* object) {
    sim::CheckContactPoints(object);
}

// The arguments change places here: the hook takes the guest first, the function it calls takes
// the host first.
int16_t CEngineHooks::NestObject(CWorldObject* guest, CWorldObject* host) {
    return sim::NestObject(host, guest);
}

CEngineHooks& Hooks() {
    return *gHooks;
}

// Scopes must end in reverse order of their creation, or an outdated pointer is restored.
CHooksScope::CHooksScope(CEngineHooks* hooks) : previous_(gHooks) {
    gHooks = hooks ? hooks : &gDefaultHooks;
}

CHooksScope::~CHooksScope() {
    gHooks = previous_;
}

} // namespace sim
