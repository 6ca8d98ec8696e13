#include "engine/core/Services.h"

#include "engine/core/World.h"
#include "engine/render/DisplayRecord.h"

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

// Scene manager.  Without eyepoints only the always-present is placed.
int16_t CServices::CanPlaceNear(const WorldPoint*, const DefinitionNode* definition) {
    return definition && definition->farRange >= kAlwaysPresent ? 1 : 0;
}
CWorldObject* CServices::ActivateNewObject(CWorldObject* object) {
    return object;
}
void CServices::ActivateObjectInScene(CWorldObject*) {}
void CServices::RemoveObjectFromScene(CWorldObject*) {}
CWorldObject* CServices::FindNearestNamed(CWorldObject*, uint16_t, int32_t) {
    return nullptr;
}
void CServices::ActivateGroupMembers(CEyepoint*, CGroup*) {}

// Eyepoints.
WorldPoint CServices::EyepointPosition(const CEyepoint*) {
    return {0, 0, 0};
}
int16_t CServices::EyepointActive(const CEyepoint*) {
    return 0;
}

// Nesting links.
void CServices::UnnestGuests(CWorldObject*) {}
void CServices::UnnestObject(CWorldObject*) {}
void CServices::FreeNestLink(CWorldObject*) {}

// Shape instances and object drawing.
CShapeInstance* CServices::NewShapeInstance(ShapeRecord*, CWorldObject*) {
    return nullptr;
}
void CServices::DeleteShapeInstance(CShapeInstance*) {}
void CServices::BuildShapes(CWorldObject*, int16_t) {}
void CServices::DrawCollect(CWorldObject*) {}
void CServices::RelightInstance(CShapeInstance*) {}

// Sky and lighting: day.
NightState CServices::Night() {
    return {0, 0};
}

// Surfaces: the ground plane y = 0.
int32_t CServices::SurfaceAt(int32_t, int32_t, uint16_t* colour, uint8_t* surface, ShortVector* normal,
                             uint16_t) {
    if (colour)
        *colour = 0;
    if (surface)
        *surface = 0;
    if (normal)
        *normal = {0, kFix14One, 0};
    return 0;
}

// Explosions.
void CServices::DetonateOnSurface(const WorldPoint*, const ShortVector*, uint16_t, uint8_t, int16_t, int16_t,
                                  CWorldObject*, uint32_t) {}
int16_t CServices::DetonateInAir(const WorldPoint*, int16_t, int16_t, CWorldObject*, uint32_t) {
    return 0;
}

// Group spawning.
void CServices::SpawnGroup(PropertyList*, SpawnPlacementFn, void*, SpawnCreateFn) {}

// Player slots.
void CServices::CreditKill(uint32_t, CWorldObject*) {}

// Moving object.
bool CServices::PreviousPosition(const CWorldObject*, WorldPoint*) {
    return false;
}
void CServices::AddHalfVelocity(CWorldObject*, const CWorldObject*) {}

// Display records.
void CServices::ResizeColourMaps(uint32_t indexSpace) {
    sim::ResizeColourMaps(indexSpace);
}
void CServices::UpdateColourInDisplays(uint16_t index) {
    sim::UpdateColourInDisplays(index);
}
void CServices::InvalidateColourMaps() {
    sim::InvalidateColourMaps();
}

} // namespace sim
