/*
 * Runs a network mission among fixed rocks, with night lighting held on and extra rocks launched
 * at random. The constructor sets up the scene, TickBefore may launch a rock on each tick, and
 * DrawBackground updates the tint and lighting as it draws. Relight, relit and relitSeen link the
 * light changes to the drawing of the rocks. Aircraft creation and the arena bounds go to helpers
 * shared with the other network missions.
 */
#include "engine/game/Missions.h"
#include "engine/core/Matrix.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/World.h"
#include "engine/objects/EffectServices.h"
#include "engine/render/Background.h"
#include "engine/render/RenderState.h"

#include <cstdio>

namespace sim {

CMeteorMission::CMeteorMission() {
    CWorld* world = TheWorld();
    for (int i = 0; i < kRocks; ++i) {
        if (!world)
            break;
        char name[10];
        // Two digits keep the name within the buffer: i = 3 gives "ASTER03" and object id
        // kFirstRockId + 3.
        std::snprintf(name, sizeof name, "ASTER%02d", i);
        DefinitionNode* d = world->FindDefinition(world->InternAtom(name));
        rocks[i] = d ? world->GetOrCreateObject(d, kIdentityPlacement, kFirstRockId + i) : nullptr;
        if (rocks[i])
            rocks[i]->activate(nullptr);
    }
    rockCount = kRocks;
    SetClock(1512000);
    groundColour = {{0, 0, 0}, 0, 0};
    if (world)
        nightColour = world->Colours().DefaultIndex();
    defaultSurface = 0;
    overcast = 0;
    gravity[0] = static_cast<int16_t>(gravity[0] / 3);
    SetWind(0, 0);
    // Counts as an earlier relight, so the first frame drawn with relit at 0 lights the rocks.
    relitSeen = 1;
    Relight();
}

void CMeteorMission::Relight() {
    // The base runs first, so the night flags set below override whatever it chose.
    CScenario::Relight();
    night = 1;
    rendererNight = 1;
}

void CMeteorMission::TickBefore(uint16_t render) {
    CNetScenario::TickBefore(render);
    // Passes for 1966 of 65536 values, about 3 ticks in 100.
    if (Random16() >= 1966)
        return;
    CWorld* world = TheWorld();
    if (!world)
        return;
    if (!meteorSought_) {
        // Set before the lookup, so a missing definition is searched for only once.
        meteorSought_ = true;
        meteor_ = world->FindDefinition(world->InternAtom("metor"));
    }
    if (!meteor_)
        return;
    Placement at = kIdentityPlacement;
    // The signed remainder falls on both sides of zero, so x lies within 528000 of -3168000, the
    // arena's centre. The height below uses an unsigned remainder and stays between 52800 and
    // 105599.
    at.position.x = static_cast<int32_t>(Random32()) % 528000 - 3168000;
    at.position.z = static_cast<int32_t>(Random32()) % 264000 + 2640000;
    at.position.y = static_cast<int32_t>(Random32() % 52800u) + 52800;
    CWorldObject* rock = world->SpawnObject(meteor_, at);
    if (!rock)
        return;
    RotationMatrix m;
    MatrixFromAngles(910, 0, 0, &m);
    const ShortVector direction{static_cast<int16_t>((16384 * m.m[2][0] + 8192) >> 14),
                                static_cast<int16_t>((16384 * m.m[2][1] + 8192) >> 14),
                                static_cast<int16_t>((16384 * m.m[2][2] + 8192) >> 14)};
    if (!LaunchDebris(rock, direction, static_cast<int16_t>(540000 / TicksPerSecond())))
        return;
    if (auto* moving = MovingOf(rock)) {
        // At 20 ticks per second the floor is 4 * 3375 = 13500: a y speed of 30000 becomes 5000
        // and is raised to 13500. Zero and negative speeds are raised too.
        const int32_t least = 4 * (67500 / TicksPerSecond());
        moving->velocity.y /= 6;
        if (moving->velocity.y < least)
            moving->velocity.y = least;
    }
}

void CMeteorMission::DrawBackground(CEngineView* view) {
    // Outside the playing area the screen is tinted, from the next frame on.
    SetTintOverride(DistanceOutside(Render().camera.position) > 0 ? 100 : 0);
    // Tested both ways so that a clock set back also relights.
    const int32_t sinceRelight = Clock() - clockAtRelight;
    if (sinceRelight > 7200 || sinceRelight < -7200)
        Relight();
    // The rocks take the new light once after each relight.
    DrawSpaceBackground(*this, view, rocks, rockCount < kRocks ? rockCount : kRocks, relit == 0 && relitSeen != 0);
    // Stored after drawing, so the change of relit to 0 is noticed in one frame only.
    relitSeen = relit;
    if (paletteDirty) {
        BuildLightSets();
        paletteDirty = 0;
    }
}

CWorldObject* CMeteorMission::CreatePlayerAircraft(const Placement& placement, int16_t playerIndex) {
    return MakeNetPlayerAircraft(placement, playerIndex);
}

// Negative inside the arena. With z at the centre, x = -2700000 is 468000 away, so the result is
// 468000 - 422400 = 45600 and the tint comes on.
int32_t CMeteorMission::DistanceOutside(const WorldPoint& point) {
    return ArenaDistanceOutside(17, point);
}

} // namespace sim
