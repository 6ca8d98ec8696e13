#include "engine/core/EngineHooks.h"

#include "engine/core/Collision.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/core/Transform.h"
#include "engine/render/Background.h"
#include "engine/render/Big.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/NestLink.h"
#include "engine/render/RenderPasses.h"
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
void CEngineHooks::ResolveCollisions() {
    sim::ResolveCollisions();
}
void CEngineHooks::PurgeCollisionPairs() {
    sim::PurgeCollisionPairs();
}
void CEngineHooks::AgeSurfacePlanes() {
    sim::AgeSurfacePlanes();
}
void CEngineHooks::CheckContactPoints(CWorldObject* object) {
    sim::CheckContactPoints(object);
}
void CEngineHooks::ClearTerrainMark() {
    sim::ClearTerrainMark();
}
void CEngineHooks::ClearLargeObjectMark() {
    sim::ClearLargeObjectMark();
}

int16_t CEngineHooks::NestObject(CWorldObject* guest, CWorldObject* host) {
    return sim::NestObject(host, guest);
}

void CEngineHooks::InitScenery() {
    sim::InitScenery();
}

void CEngineHooks::LoadTerrain() {
    sim::LoadTerrain();
}
void CEngineHooks::SpawnTerrainTiles(const WorldPoint& position) {
    sim::SpawnTerrainTiles(position);
}

void CEngineHooks::CreateDisplayRecords() {
    sim::CreateDisplayRecords();
}

void CEngineHooks::CreateSpanViews() {
    sim::CreateSpanViews();
}

void CEngineHooks::ResetCursorState() {
    sim::ResetCursorState();
}

void CEngineHooks::ReleaseSpanViews() {
    sim::ReleaseSpanViews();
}

void CEngineHooks::RefreshPaletteBanks() {
    sim::RefreshPaletteBanks();
}

void CEngineHooks::InitBigIndexTable() {
    sim::InitBigIndexTable();
}

void CEngineHooks::RenderAllEyepoints() {
    sim::RenderAllEyepoints();
}

void CEngineHooks::RefreshEyepointViews() {
    sim::RefreshEyepointViews();
}

void CEngineHooks::DrawBackground(CScenario* scenario, CEngineView* view) {
    if (scenario)
        DrawScenarioBackground(*scenario, view);
}

void CEngineHooks::ViewProjection(int16_t* sx, int16_t* sy, int16_t* shift) {
    const Projection& p = CurrentProjection();
    *sx = p.horizontalScale;
    *sy = p.verticalScale;
    // The whole depth shift the transforms divide by, so that the sun's
    // outline has the scale of its centre and of everything else on screen.
    *shift = static_cast<int16_t>(p.depthShift);
}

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
