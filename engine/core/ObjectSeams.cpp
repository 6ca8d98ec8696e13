#include "engine/core/ObjectSeams.h"

#include "engine/core/Collision.h"
#include "engine/core/EngineHooks.h"
#include "engine/core/EngineState.h"
#include "engine/core/Player.h"
#include "engine/core/Scenario.h"
#include "engine/core/MovingObject.h"
#include "engine/render/EngineView.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/SceneManager.h"
#include "engine/render/NestLink.h"
#include "engine/render/ShapeDraw.h"
#include "engine/render/Terrain.h"

namespace sim {
namespace {

constinit CObjectSeams gDefaultSeams;
constinit CObjectSeams* gSeams = &gDefaultSeams;

} // namespace

CObjectSeams& ObjectSeams() {
    return *gSeams;
}

CObjectSeamsScope::CObjectSeamsScope(CObjectSeams* seams) : previous_(gSeams) {
    gSeams = seams ? seams : &gDefaultSeams;
}

CObjectSeamsScope::~CObjectSeamsScope() {
    gSeams = previous_;
}

// Scenario.
// Scene manager.
void CObjectSeams::SceneUpdateMainEyepointRange(CMovingObject* object) {
    UpdateMainEyepointRange(object);
}
void CObjectSeams::SceneResort(CWorldObject* object) {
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
bool CObjectSeams::AircraftRouteSetAside(CMovingObject* aircraft) {
    return Hooks().IsAircraft(aircraft) && Hooks().AircraftRoutePutAside(aircraft);
}
// AircraftReleaseRunStoreGone: the computer pilot's (engine/aircraft/PilotCombat.cpp).
// The armament set-up, the cockpit actions, the seeker and the predicted
// impact of the player's type: the aircraft's (engine/aircraft/AircraftServices.cpp).
// PollInputHandler: the key sequence's (engine/aircraft/KeySequence.cpp).

// Stores and effects: the effects' spawns (engine/objects/EffectServices.cpp);
// StoreStationRelease, StoreReleaseByType and the bullets' impact effects:
// the weapons' (engine/objects/WeaponServices.cpp), as are EffectsNextDecoy,
// the spouts and the craters.
// People (the ejection seat, a pilot on foot who has touched the ground,
// his parachute cut away): engine/objects/PeopleServices.cpp.

// Outside view and cockpit view: the views' (engine/views/ExternalView.cpp,
// CockpitView.cpp).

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
