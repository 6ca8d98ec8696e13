/*
 * Routes scene requests through a replaceable services object whose default methods forward to the
 * scene manager's free functions.
 */
#include "engine/core/Services.h"

#include "engine/render/SceneManager.h"

namespace sim {
namespace {

constinit CServices gDefaultServices;
constinit CServices* gServices = &gDefaultServices;

} // namespace

CServices& Services() {
    return *gServices;
}

// Null installs the defaults. Nested scopes must end in reverse order, since each restores the
// pointer it found.
CServicesScope::CServicesScope(CServices* services) : previous_(gServices) {
    gServices = services ? services : &gDefaultServices;
}

CServicesScope::~CServicesScope() {
    gServices = previous_;
}

// Scene manager.
int16_t CServices::CanPlaceNear(const WorldPoint* point, const DefinitionNode* definition) {
    return ::sim::CanPlaceNear(point, definition);
}
CWorldObject* CServices::ActivateNewObject(CWorldObject* object) {
    return ::sim::ActivateNewObject(object);
}

} // namespace sim
