#include "engine/core/ObjectSeams.h"

#include "engine/core/Collision.h"
#include "engine/core/EngineHooks.h"
#include "engine/core/EngineState.h"
#include "engine/core/Player.h"
#include "engine/core/Scenario.h"
#include "engine/core/MovingObject.h"
#include "engine/aircraft/Armament.h"
#include "engine/objects/Decoy.h"
#include "engine/objects/Dust.h"
#include "engine/objects/Guy.h"
#include "engine/objects/Tracer.h"
#include "engine/objects/Weapon.h"
#include "engine/objects/EffectServices.h"
#include "engine/objects/GroupSpawn.h"
#include "engine/render/EngineView.h"
#include "engine/render/ExternalView.h"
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
void CObjectSeams::AircraftEjectSeat(CMovingObject* aircraft, const int16_t* offset) {
    if (aircraft && offset)
        EjectSeat(aircraft, offset);
}
// AircraftReleaseRunStoreGone: the computer pilot's (engine/aircraft/PilotCombat.cpp).
// The armament set-up, the cockpit actions, the seeker and the predicted
// impact of the player's type: the aircraft's (engine/aircraft/AircraftServices.cpp).

// Stores and effects.
// StoreStationRelease: the weapons' (engine/objects/WeaponServices.cpp).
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
// EffectsNextDecoy, the impact effects, spouts and craters: the weapons'
// (engine/objects/WeaponServices.cpp).
void CObjectSeams::GunBulletImpactEffects(const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                                          uint8_t material) {
    if (point && normal)
        BulletImpactEffects(*point, *normal, colour, material);
}
CWorldObject* CObjectSeams::StoreReleaseByType(CMovingObject* launcher, int16_t type, int16_t speed,
                                               const Placement* at, int16_t armed) {
    (void)launcher;
    return at ? ReleaseStoreByType(type, speed, *at, armed) : nullptr;
}
void CObjectSeams::EffectsSpawnSparkles(const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                                        uint8_t material) {
    if (point && normal)
        SpawnSparkles(*point, *normal, colour, material);
}
void CObjectSeams::EffectsSpawnMud(const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                                   uint8_t material) {
    if (point && normal)
        SpawnMud(*point, *normal, colour, material);
}
void CObjectSeams::EffectsSpawnDust(const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                                    uint8_t material) {
    if (point && normal)
        SpawnDust(*point, *normal, colour, material);
}

// People: a pilot on foot who has touched the ground; his parachute cut
// away.
bool CObjectSeams::PersonLanded(CWorldObject* vehicle) {
    const auto* guy = dynamic_cast<const CGuy*>(vehicle);
    return guy && guy->deathTick >= 0;
}
bool CObjectSeams::PersonDropChute(CWorldObject* vehicle) {
    auto* guy = dynamic_cast<CGuy*>(vehicle);
    if (!guy || !guy->chute)
        return false;
    CEjectChute* chute = guy->chute;
    guy->SetChute(nullptr);
    if (!chute->IsDead())
        chute->Destroy();
    return true;
}

// Outside view: the chase camera.
CEngineView* CObjectSeams::ExternalViewCreate(int16_t aircraftFlag) {
    return new CExternalView(nullptr, static_cast<uint8_t>(aircraftFlag));
}
void CObjectSeams::ExternalViewResetAngles(CEngineView* view) {
    if (auto* v = dynamic_cast<CExternalView*>(view))
        v->ResetAngles();
}
void CObjectSeams::ExternalViewSetOrbit(CEngineView* view, int32_t distance, BinaryAngle pitch, BinaryAngle heading) {
    if (auto* v = dynamic_cast<CExternalView*>(view)) {
        v->distance = distance;
        v->pitch = v->wantedPitch = pitch;
        v->heading = v->wantedHeading = heading;
    }
}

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
