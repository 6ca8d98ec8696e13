// The pilot record every aircraft carries: what the computer pilot, the
// autopilot of a player's aircraft and the steering primitives keep from
// one tick to the next (PilotSteering.cpp, PilotModes.cpp).
#pragma once

#include <cstdint>

namespace sim {

class CWaypointPath;

// Pilot modes (low 7 bits of PilotRecord::mode); bit 7: a route is saved.
inline constexpr uint8_t kPilotRoute = 0;
inline constexpr uint8_t kPilotTakeOff = 1;
inline constexpr uint8_t kPilotTaxi = 2;
inline constexpr uint8_t kPilotLand = 3;
inline constexpr uint8_t kPilotRouteSaved = 0x80;

// Combat actions (PilotRecord::action, PilotCombat.cpp).
inline constexpr uint8_t kActionAirAttack = 16;
inline constexpr uint8_t kActionStrafe = 17;
inline constexpr uint8_t kActionReleaseRun = 18;
inline constexpr uint8_t kActionCloseIn = 32;
inline constexpr uint8_t kActionStraight = 64;
inline constexpr uint8_t kActionJinks = 65;
inline constexpr uint8_t kActionVertical = 66;

// "No limit" for the climb-rate limit of FlyToward, and the empty samples
// of the terrain history.
inline constexpr int32_t kNoLimit = -1000000000;

struct PilotRecord {
    uint8_t altitudeMode = 1;      // 1 above sea level, 2 above the surface
    int32_t altitude = 0;          // world units
    uint16_t speed = 0;            // commanded airspeed, 1/16 unit per tick
    int32_t displayValue = 1000000000;
    uint32_t lastHoldTick = 0xFFFFFFFFu;
    int32_t heldAltitude = 0;
    int16_t heldHeading[2] = {};
    uint16_t heldSpeed = 0;
    // Last bank error, its change, last pitch error, its change, last speed
    // error.
    int16_t memory[5] = {};
    int32_t lastClimb = 0;
    int32_t pullUp = 0;
    int16_t avoidance[2] = {};     // Fix14 x, z toward the point to avoid
    CWaypointPath* savedRoute = nullptr;  // owned
    uint8_t mode = kPilotRoute;
    uint8_t subState = 0;
    // Take-off.
    int16_t heldDirection[2] = {};
    uint32_t takeOffTime = 0;
    uint16_t rotationSpeed = 0;
    // Taxi.
    int16_t segmentDirection[2] = {};
    uint32_t holdUntil = 0;
    uint8_t continueOn = 0;
    // Landing.
    int16_t approachDirection[2] = {};
    int16_t glideFactor = 0;
    int32_t verticalCommand = 0;
    int16_t flareCounter = 0;
    uint16_t approachSpeed = 0;
    int32_t thresholdHeight = 0;
    int32_t threshold[3] = {};
    uint32_t nextAvoidanceScan = 0;
    uint8_t scanScheduled = 0;     // the first scan's tick is drawn
    // Combat: the attack (group) and the action flown now with its phase;
    // the jink side; the ticks of the burst, the evasion
    // timer and the action's start; the gun's lead pull; and what the action
    // keeps (a height or a distance, and three more values: a heading, an
    // axis).
    uint8_t actionGroup = 0;
    uint8_t action = 0;
    uint8_t actionPhase = 0;
    uint8_t jinkSide = 0;
    uint32_t burstTick = 0;
    uint32_t evasionTimer = 0;
    uint32_t actionStart = 0;
    int16_t leadPull = 0;
    int32_t actionValue = 0;
    int16_t actionData[3] = {};
    // The tick of the last store released.
    uint32_t lastReleaseTick = 0;

    uint8_t Mode() const { return static_cast<uint8_t>(mode & 0x7F); }
    void SetMode(uint8_t m) { mode = static_cast<uint8_t>((mode & kPilotRouteSaved) | (m & 0x7F)); }
};

// The highest ground seen ahead over the last 60 ticks: one sample every
// two ticks in a ring of 30.
struct TerrainHistory {
    int32_t samples[30] = {};
    int32_t present = kNoLimit;
    int32_t maximum = kNoLimit;
    int16_t index = 0;
};

// The climb-rate limits for 6 and 4 degrees a second at the run's tick rate
// (tangent x 16384 per tick, negative).
int32_t ClimbRateLimit6();
int32_t ClimbRateLimit4();

// The shaping curve of the steering errors: x 5 near 0, flattening toward
// +-16384.
int32_t ShapeError(int32_t x);

} // namespace sim
