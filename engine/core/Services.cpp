#include "engine/core/Services.h"

#include "engine/core/MovingObject.h"
#include "engine/core/Scenario.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/core/World.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/SceneManager.h"
#include "engine/render/NestLink.h"

namespace sim {
namespace {

constinit CServices gDefaultServices;
constinit CServices* gServices = &gDefaultServices;

} // namespace

CServices& Services() {
    return *gServices;
}

CServicesScope::CServicesScope(CServices* services) : previous_(gServices) {
    gServices = services ? services : &gDefaultServices;
}

CServicesScope::~CServicesScope() {
    gServices = previous_;
}

// Scene manager and eyepoints.
int16_t CServices::CanPlaceNear(const WorldPoint* point, const DefinitionNode* definition) {
    return ::sim::CanPlaceNear(point, definition);
}
CWorldObject* CServices::ActivateNewObject(CWorldObject* object) {
    return ::sim::ActivateNewObject(object);
}

// Surfaces: the ground plane and the large objects on it.
int32_t CServices::SurfaceAt(int32_t x, int32_t z, uint16_t* colour, uint8_t* surface, ShortVector* normal,
                             uint16_t want) {
    return sim::SurfaceAt(x, z, colour, surface, normal, want);
}


} // namespace sim
