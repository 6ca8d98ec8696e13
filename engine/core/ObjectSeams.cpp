#include "engine/core/ObjectSeams.h"

#include "engine/core/EngineState.h"
#include "engine/render/EngineView.h"
#include "engine/render/ShapeDraw.h"

namespace sim {
namespace {

constinit CObjectSeams gDefaultSeams;
constinit CObjectSeams* gSeams = &gDefaultSeams;

constexpr int16_t kDefaultTicksPerSecond = 20;

} // namespace

int16_t SeamTicksPerSecond() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    return sim && sim->ticksPerSecond > 0 ? sim->ticksPerSecond : kDefaultTicksPerSecond;
}

int16_t SeamPerTick(int32_t perSecond) {
    return static_cast<int16_t>(perSecond / SeamTicksPerSecond());
}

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
    return 0;
}
void CObjectSeams::ScenarioScoreKill(uint32_t, CWorldObject*) {}
int16_t CObjectSeams::ScenarioHandleKey(CPlayer*) {
    return 0;
}
SceneLighting CObjectSeams::ScenarioLighting() {
    // Noon: the sun overhead, no dusk, no overcast, white light.
    return {{0, kFix14One, 0}, false, false, false, {{252, 63, 42}, 0, 0}, 0, {{255, 255, 255}, 0, 0}};
}
int16_t CObjectSeams::ScenarioHazeFactor(int32_t) {
    return 256;
}

// Scene manager.
void CObjectSeams::SceneUpdateMainEyepointRange(CMovingObject*) {}
void CObjectSeams::SceneResort(CWorldObject*) {}
void CObjectSeams::SceneRebuildVisibility(CEyepoint*) {}
void CObjectSeams::SceneRebuildMembership(CEyepoint*) {}
void CObjectSeams::SceneSortGroupsById(CEyepoint*) {}

// Collision pairs.
void CObjectSeams::CollisionClearPairClearance(CMovingObject*) {}

// Aircraft.
void CObjectSeams::AircraftSetGearContactTick(CMovingObject*, uint32_t) {}
bool CObjectSeams::AircraftRouteSetAside(const CMovingObject*) {
    return false;
}

// Stores and effects.
void CObjectSeams::StoreStationRelease(CMovingObject*, int16_t) {}
void CObjectSeams::EffectsSpawnSparks(CMovingObject*, int16_t, const int32_t*, int16_t, const int16_t*,
                                      const Placement*, int16_t) {}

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
void CObjectSeams::NestUpdateGuestCells(CWorldObject*) {}
void CObjectSeams::NestDrawGuest(CWorldObject*, CShapeInstance*) {}
const uint16_t* CObjectSeams::TerrainSavedColours(CWorldObject*) {
    return nullptr;
}

} // namespace sim
