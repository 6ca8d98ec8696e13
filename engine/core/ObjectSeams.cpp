/*
 * Routes the seam operations through one current CObjectSeams, at first gDefaultSeams, whose
 * methods forward to the engine's own functions. A CObjectSeamsScope puts another object in its
 * place and its destructor restores the one before, so scopes may nest if they end in reverse
 * order. The current pointer is never null, which is why ObjectSeams can answer a reference.
 */
#include "engine/core/ObjectSeams.h"

#include "engine/core/Collision.h"
#include "engine/core/MovingObject.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/SceneManager.h"
#include "engine/render/NestLink.h"
#include "engine/render/ShapeDraw.h"

namespace sim {
namespace {

constinit CObjectSeams gDefaultSeams;
constinit CObjectSeams* gSeams = &gDefaultSeams;

} // namespace

CObjectSeams& ObjectSeams() {
    return *gSeams;
}

CObjectSeamsScope::CObjectSeamsScope(CObjectSeams* seams) : previous_(gSeams) {
    // Null selects the defaults, even inside a scope that installed something else. The object
    // passed in is borrowed and must outlive the scope.
    gSeams = seams ? seams : &gDefaultSeams;
}

CObjectSeamsScope::~CObjectSeamsScope() {
    gSeams = previous_;
}

// Scene manager.
void CObjectSeams::SceneUpdateMainEyepointRange(CMovingObject* object) {
    UpdateMainEyepointRange(object);
}
void CObjectSeams::SceneResort(CWorldObject* object) {
    // The key must be fresh before the rings are re-sorted by it.
    object->sweepKey = SweepKeyOf(object);
    ResortInRings(object);
}
void CObjectSeams::SceneRebuildVisibility(CEyepoint* eyepoint) {
    eyepoint->RebuildVisibility();
}
void CObjectSeams::SceneRebuildMembership(CEyepoint* eyepoint) {
    eyepoint->RebuildMembership();
}
void CObjectSeams::SceneSortGroupsById(CEyepoint* eyepoint) {
    eyepoint->SortGroupsById();
}

// Collision pairs.
void CObjectSeams::CollisionClearPairClearance(CMovingObject* object) {
    ClearPairClearance(object);
}

// Aircraft.

// Shape drawing and nesting.
void CObjectSeams::ShapeInstanceDraw(CShapeInstance* instance) {
    DrawShapeInstance(instance);
}
void CObjectSeams::ShapeInstanceDrawWithGuests(CShapeInstance* instance) {
    DrawWithGuests(instance);
}
void CObjectSeams::NestUpdateGuestCells(CWorldObject* host) {
    UpdateGuestCells(host);
}
void CObjectSeams::NestDrawGuest(CWorldObject* guest, CShapeInstance* instance) {
    DrawNestedGuest(guest, instance);
}
} // namespace sim
