// Sensors: what aircraft, ground guns, missile sites and radar dishes look
// with.  A sensor scans the objects the scene offers it, rolls detection by
// distance and size, keeps an ordered list of the candidates it saw, and
// confirms each with a line-of-sight probe (CPulse) sent from the candidate
// toward the sensor's owner: a probe that arrives makes the candidate a
// target, one that hits something first makes it lost.  The objects
// concerned (the player's aircraft) hear of contacts and losses.  The
// engagement list remembers which shooter took on which target, so that
// units do not pile onto the same one.
#pragma once

#include "engine/core/MovingObject.h"

#include <cstdint>

namespace sim {

// The sensor record of an aircraft, gun or radar dish: first byte bit 0 =
// not reported, bit 1 = the two sector words are valid.
struct SensorRecord {
    uint8_t flags;
    int32_t range;
    uint16_t sector[2];
};

// Sensor flags.
inline constexpr uint8_t kSensorVisual = 0x01;
inline constexpr uint8_t kSensorSweeping = 0x02;
inline constexpr uint8_t kSensorReportMode = 0x04;
inline constexpr uint8_t kSensorAirborne = 0x08;

inline constexpr int32_t kSensorDefaultRange = 528000;
inline constexpr int32_t kSensorBeamNear = 158400;
inline constexpr int32_t kSensorFar = 1000000000;
// The most candidates one scan keeps (the count is a byte).
inline constexpr int16_t kMaxCandidates = 255;

struct SensorCandidate {
    uint32_t id;
    uint8_t reportOnly;
    uint8_t spare;
};

class CSensor {
public:
    // Visual, range 528000, a full sweep in 8 seconds, the first scan at a
    // random tick within 8 seconds (or, without the draw, a second on).
    explicit CSensor(bool randomFirstScan = true);
    ~CSensor();
    CSensor(const CSensor&) = delete;
    CSensor& operator=(const CSensor&) = delete;

    // A sensor on a mount that sweeps: near range = range, no ceiling, the
    // beam floor at 3 degrees, all round, every heading the owner's.
    void InitMounted(CWorldObject* owner);
    // "visual", "radar", "nondirectional", "directional", "spin", "yaw",
    // "targets".
    void ApplyKeywords(const PropertyList& entries);
    // Target and list dropped.
    void Reset();
    void DropDeadTarget();
    // 1 when the object is (or stays) the target.
    int16_t SelectTarget(CWorldObject* object, CWorldObject* owner);
    // 1 when a scan was made.
    int16_t Scan(CWorldObject* owner, CWorldObject** candidates, int16_t count);
    bool InBeam(CWorldObject* owner, CWorldObject* object, int32_t distance);
    bool InSector(CWorldObject* owner, int32_t distance, CWorldObject* object);
    void TrackOwnerHeading(const Placement& ownerPlacement);
    void AlignOwner(CWorldObject* owner);
    // 0..255.
    int16_t SignalStrength(int32_t distance, const Placement& observer, const Placement& target) const;
    bool CanEngage(CWorldObject* owner, CWorldObject* object);
    // Sends a probe from the candidate toward the owner.
    void Probe(CWorldObject* candidate, CWorldObject* owner, uint8_t reportOnly);
    // The probe's answer.
    void OnPulseResult(CWorldObject* candidate, CWorldObject* owner, int16_t blocked, uint8_t reportOnly);
    // Whether the candidate concerns a player (the radar-warning and the
    // own-contact reports).
    bool ConcernsPlayer(CWorldObject* owner, CWorldObject* candidate) const;
    // The record the map report reads (SensorOf).
    const SensorRecord* Record();

    uint8_t flags = kSensorVisual;
    uint8_t candidateCount = 0;
    int16_t sweep = 0;
    SensorCandidate* candidates = nullptr;  // engine heap
    CWorldObject* target = nullptr;         // use-counted
    uint32_t acquisitionTick = 0;
    uint32_t classMask = 0;
    int32_t range = kSensorDefaultRange;
    uint32_t nextScan = 0;
    int32_t nearRange = kSensorDefaultRange;
    int32_t ceiling = kSensorFar;
    int16_t floorSlope = 13;
    uint16_t sweepAngle = 0;
    uint16_t appliedAngle = 0;
    uint16_t referenceHeading = 0;
    uint16_t sector = 32768;

private:
    void SetTargetLink(CWorldObject* object);
    void FreeList();
    // The last live candidate taken from the list (with filter: only those
    // that concern a player); null when the list ran out (it is then freed).
    CWorldObject* PopCandidate(CWorldObject* owner, bool filter, uint8_t* reportOnly);
    void ProbeNextOrTarget(CWorldObject* owner);
    void NotifyDetection(CWorldObject* candidate, CWorldObject* owner, int16_t blocked);
    bool PulseInFlight() const;

    SensorRecord record_{};
};

// The line-of-sight probe: a fast invisible moving object.
class CPulse : public CMovingObject {
public:
    CPulse(DefinitionNode* definition, int32_t id, const Placement& placement);
    void Destroy() override;
    void Tick() override;
    int16_t OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                  uint8_t surface) override;
    int16_t CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal,
                        uint16_t colour, uint8_t surface) override;

    CSensor* sensor = nullptr;         // none for a free probe
    CWorldObject* origin = nullptr;    // use-counted
    WorldPoint start{};
    CWorldObject* destination = nullptr;  // use-counted
    uint32_t expiry = 0;
    int32_t distance = kSensorFar;
    uint32_t pulseFlags = 0;           // 0x01 report only, 0x02 free probe
    WorldPoint hitPoint{};             // where it was blocked (free probes)

private:
    void Finish();
};

// A radar antenna that sweeps back and forth and scans.
class CRadarDish : public CMovingObject {
public:
    CRadarDish(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CRadarDish() override;
    void Destroy() override;
    int16_t PreDraw(int16_t flag) override;
    void Tick() override;
    int16_t Senses(CWorldObject** sensing, int16_t count) override;
    void ApplyProperties(const PropertyList& entries) override;

    CSensor sensor;
    // Nonzero while the dish radiates (it is then an active radar).
    int16_t emitting = 1;
};

// Pulse speed (world units a tick) and life beyond the range (ticks).
int32_t PulseSpeed();
int32_t PulseLife();

// Sends a probe from the origin toward the destination for the sensor; null
// when no probe could be made.
CPulse* LaunchLosPulseAt(CSensor* sensor, CWorldObject* origin, CWorldObject* destination, uint8_t reportOnly);
// A free probe along the direction (1/16384); its answer goes to the
// origin's PulseResult.
CPulse* LaunchLosPulse(CWorldObject* origin, const int16_t direction[3]);

// The engagement list.
void RememberEngagement(CWorldObject* shooter, CWorldObject* target, uint32_t ticks);
int16_t EngagementCount();
// The probes in flight (tests and the benchmark).
int16_t PulsesInFlight();

// Whether the object is one of the player's aircraft types ("Zev",
// "NetZev").
bool IsPlayerAircraft(const CWorldObject* object);
// The octagonal distance: the largest axis difference plus a quarter of the
// other two.
int32_t OctagonalDistance(const WorldPoint& a, const WorldPoint& b);

// The sensor record of a gun, station gun or radar dish (GroundServices.cpp),
// as the map report reads it; null for anything else.
const SensorRecord* SensorOf(CWorldObject* object);
// 1 for a radar dish that is alive and emitting, else 0 (GroundServices.cpp).
int16_t RadarEmitting(CWorldObject* object);

} // namespace sim
