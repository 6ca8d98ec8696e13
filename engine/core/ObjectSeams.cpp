#include "engine/core/ObjectSeams.h"

#include "engine/core/Collision.h"
#include "engine/core/EngineHooks.h"
#include "engine/core/EngineState.h"
#include "engine/core/Player.h"
#include "engine/core/Scenario.h"
#include "engine/core/MovingObject.h"
#include "engine/objects/Decoy.h"
#include "engine/objects/EffectServices.h"
#include "engine/objects/GroupSpawn.h"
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
uint32_t CObjectSeams::ScenarioTick() {
    const CScenario* s = CurrentScenario();
    return s ? s->tick : 0;
}
void CObjectSeams::ScenarioScoreKill(uint32_t slotId, CWorldObject* victim) {
    if (CScenario* s = CurrentScenario())
        s->ScoreKill(slotId, victim);
}
int16_t CObjectSeams::ScenarioHandleKey(CPlayer* player) {
    CScenario* s = CurrentScenario();
    return s && player ? s->HandleKey(&player->input) : int16_t{0};
}
SceneLighting CObjectSeams::ScenarioLighting() {
    const CScenario* s = CurrentScenario();
    if (!s) {
        // Noon: the sun overhead, no dusk, no overcast, white light.
        return {{0, kFix14One, 0}, false, false, false, {{252, 63, 42}, 0, 0}, 0, {{255, 255, 255}, 0, 0}};
    }
    return {{s->sunDirection[0], s->sunDirection[1], s->sunDirection[2]},
            s->night != 0,
            s->dusk != 0,
            s->overcast != 0,
            s->sunsetColour,
            s->sunHeightWeight,
            s->currentLight};
}
int16_t CObjectSeams::ScenarioHazeFactor(int32_t distance) {
    const CScenario* s = CurrentScenario();
    return s ? s->HazeFactor(distance) : int16_t{256};
}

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
void CObjectSeams::EffectsSpawnContactSparks(CMovingObject* owner, uint8_t pointIndex, const int32_t* point,
                                             int16_t intensity, const int16_t* velocity, const Fix14* normal,
                                             uint8_t surface, uint16_t colour) {
    SpawnContactSparks(owner, pointIndex, point, intensity, velocity, normal, surface, colour);
}

// Aircraft.
bool CObjectSeams::AircraftRouteSetAside(CMovingObject* aircraft) {
    return Hooks().IsAircraft(aircraft) && Hooks().AircraftRoutePutAside(aircraft);
}
void CObjectSeams::AircraftEjectSeat(CMovingObject*, const int16_t*) {}
int16_t CObjectSeams::ArmamentReleaseSetting(CMovingObject*, int16_t) {
    return 0;
}
void CObjectSeams::ArmamentSetReleaseSetting(CMovingObject*, int16_t, int16_t) {}
void CObjectSeams::ArmamentSelectAll(CMovingObject*) {}
int16_t CObjectSeams::ArmamentNextReleaseStoreType(CMovingObject*) {
    return 0;
}
int16_t CObjectSeams::ZevCockpitAction(CMovingObject*, int16_t) {
    return 0;
}
bool CObjectSeams::ZevUsesSeeker(CMovingObject*, int16_t) {
    return false;
}
bool CObjectSeams::ZevPredictImpact(CMovingObject*, WorldPoint*) {
    return false;
}

// Stores and effects.
void CObjectSeams::StoreStationRelease(CMovingObject*, int16_t) {}
void CObjectSeams::EffectsSpawnChaff(CMovingObject* owner, const Placement* at, const WorldPoint* velocity) {
    if (at && velocity)
        SpawnChaff(owner, *at, *velocity);
}
void CObjectSeams::EffectsSpawnFlare(CMovingObject* owner, const Placement* at, const WorldPoint* velocity) {
    if (at && velocity)
        SpawnFlare(owner, *at, *velocity);
}
CWorldObject* CObjectSeams::SpawnNamedObject(const char* name, const Placement* at, const WorldPoint* velocity) {
    if (!name || !at)
        return nullptr;
    const int32_t v[3] = {velocity ? velocity->x : 0, velocity ? velocity->y : 0, velocity ? velocity->z : 0};
    return sim::SpawnNamedObject(name, *at, v);
}
void CObjectSeams::EffectsSpawnSparks(CMovingObject* owner, int16_t speed, const int32_t* point, int16_t intensity,
                                      const int16_t* velocity, const Placement* placement, int16_t mode) {
    SpawnEmittedSparks(owner, speed, point, intensity, velocity, placement, mode);
}

// Outside view: a plain view that puts the eye on the target.
CEngineView* CObjectSeams::ExternalViewCreate(int16_t) {
    return new CEngineView();
}
void CObjectSeams::ExternalViewResetAngles(CEngineView*) {}
void CObjectSeams::ExternalViewSetOrbit(CEngineView*, int32_t, BinaryAngle, BinaryAngle) {}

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
const uint16_t* CObjectSeams::TerrainSavedColours(CWorldObject* tile) {
    const auto* terrain = dynamic_cast<const CTerrain*>(tile);
    return terrain ? terrain->SavedColours() : nullptr;
}

} // namespace sim
