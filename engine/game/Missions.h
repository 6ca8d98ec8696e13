// The mission classes that other files make or test: the meteor-field
// network game, and what the network arenas share.
#pragma once

#include "engine/core/NetScenario.h"
#include "engine/core/WorldNodes.h"

#include <cstdint>

namespace sim {

// The half-width of every network arena's square.
inline constexpr int32_t kArenaHalfWidth = 422400;

// The player's aircraft of a network game: the definition "zev" spawned at
// the placement, in the player's colours; null when none was made.
CWorldObject* MakeNetPlayerAircraft(const Placement& placement, int16_t playerIndex);
// How far the point lies outside the arena of mission 14 to 17 (the larger
// of the two axis distances beyond the half-width; negative inside).
int32_t ArenaDistanceOutside(int16_t mission, const WorldPoint& point);

// Mission 17: the network game in space.  Always night, no wind, no sun or
// ground, low gravity, twenty rocks around the eye and meteors crossing the
// arena.
class CMeteorMission final : public CNetScenario {
public:
    static constexpr int kRocks = 20;
    static constexpr int32_t kFirstRockId = 0x0FFFFE00;

    CMeteorMission();

    // The base's relight, then it is night, without haze.
    void Relight() override;
    // The network game's tick work, then now and then a meteor.
    void TickBefore(uint16_t render) override;
    // The tint outside the arena, the night fill, the stars and the rocks
    // around the eye; no sun, clouds or ground.
    void DrawBackground(CEngineView* view) override;
    CWorldObject* CreatePlayerAircraft(const Placement& placement, int16_t playerIndex) override;
    int32_t DistanceOutside(const WorldPoint& point) override;

    int32_t rockCount = kRocks;
    CWorldObject* rocks[kRocks] = {};
    int32_t relitSeen = 1;

private:
    DefinitionNode* meteor_ = nullptr;
    bool meteorSought_ = false;
};

} // namespace sim
