/*
 * Finds targets for sensors and checks the line of sight with flying probes. A scan filters the
 * objects offered to it, orders them into a candidate list and launches one CPulse from the first
 * candidate popped toward the sensor's owner. When that pulse expires unobstructed or hits
 * something, it calls OnPulseResult, which warns the player, takes the candidate as target or
 * launches the next probe, so one scan plays out over many ticks. Pulses in flight and recent
 * engagements sit in run-wide lists shared by the sensors. CRadarDish mounts a sensor on an
 * object, turns it every tick and applies the turn before drawing.
 */
#include "engine/objects/Sensor.h"

#include "engine/aircraft/AircraftServices.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/GrowList.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/render/SceneManager.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

CClassRecord<CPulse> gPulseClass("CPulse");
CClassRecord<CRadarDish> gRadarDishClass("CRadarDish");

// The object flag that asks a mounted sensor's owner to take its body's
// heading anew (its placement was set from outside).
constexpr uint32_t kObjReoriented = 0x200;
// Bounds the scratch list of one scan. Scan stops looking at further objects once this many
// entries are kept.
constexpr int32_t kWorkingListSize = 800;

// A shooter and target pair that CSensor::CanEngage refuses until the expiry tick. It holds ids,
// not pointers, so a record may outlive either object.
struct Engagement {
    uint32_t target;
    uint32_t shooter;
    uint32_t expiry;
};

// State that lasts for one run and is emptied by ResetRun. The pulse list does not own its pulses:
// Fly adds them and CPulse::Destroy takes them out.
struct SensorRunState {
    CGrowList<Engagement> engagements;
    CGrowList<CPulse*> pulses;
    bool sought = false;
    DefinitionNode* pulseDefinition = nullptr;
};
constinit SensorRunState gRun;

void ResetRun() {
    gRun.engagements.Clear();
    gRun.pulses.Clear();
    gRun.sought = false;
    gRun.pulseDefinition = nullptr;
}
CRunReset gRunReset(&ResetRun);

// One scan's working list (scratch: written anew by every scan).
struct WorkingEntry {
    // The id, not a pointer, is kept because the entry is copied into a candidate list that is
    // used over later ticks. The order field breaks ties between equal keys.
    uint32_t id;
    uint8_t reportOnly;
    int32_t key;
    int16_t order;
};
// One buffer serves every sensor, so a scan must copy out what it needs before another scan
// starts.
WorkingEntry gWorking[kWorkingListSize];

uint32_t Now() {
    return CurrentTick();
}

// The signed difference keeps the test right when the tick counter wraps: for tick 0xFFFFFFF0 and
// a current tick of 5 the difference is 21, so it is due.
bool Due(uint32_t tick) {
    return static_cast<int32_t>(Now() - tick) >= 0;
}

// Looks the definition up once per run, and not before the world is relocated. A failed lookup is
// remembered too, so without such a definition MakePulse keeps returning null until ResetRun.
DefinitionNode* PulseDefinition() {
    if (!gRun.sought) {
        if (CWorld* world = TheWorld(); world && world->Relocated()) {
            gRun.sought = true;
            gRun.pulseDefinition = world->FindDefinition(world->InternAtom("LOSpulse"));
        }
    }
    return gRun.pulseDefinition;
}

uint16_t ClassAtomOf(const CWorldObject* object) {
    const DefinitionNode* d = object ? object->Definition() : nullptr;
    return d && !d->properties.Empty() ? d->ClassAtom() : uint16_t{0};
}

CWorldObject* LiveObject(uint32_t id) {
    CWorld* world = TheWorld();
    if (!world)
        return nullptr;
    auto* o = static_cast<CWorldObject*>(world->FindObject(static_cast<int32_t>(id)));
    return o && !o->IsDead() ? o : nullptr;
}

// Size of a signed 16-bit turn: 0xC000 is -16384 and gives 16384. The half turn -32768 has no
// positive counterpart in 16 bits and becomes 32767, which is still inside a sector of 32768.
int16_t AbsAngle(uint16_t a) {
    const auto s = static_cast<int16_t>(a);
    return static_cast<int16_t>(s < 0 ? (s == -32768 ? 32767 : -s) : s);
}

// Integer square root, rounded down, found one binary digit at a time from the highest power of
// four not above n. For n = 10 it starts at 4, leaves 6 with r = 4, then takes 5 and ends with r =
// 3. Zero gives zero.
uint32_t ISqrt64(uint64_t n) {
    uint64_t r = 0, bit = uint64_t{1} << 62;
    while (bit > n)
        bit >>= 2;
    while (bit) {
        if (n >= r + bit) {
            n -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<uint32_t>(r);
}

bool Enemies(CWorldObject* a, CWorldObject* b) {
    CScenario* s = CurrentScenario();
    return s && s->AreEnemies(a->Side(), b->Side()) != 0;
}

bool RadarVisible(CWorldObject* o) {
    CScenario* s = CurrentScenario();
    return s && s->IsRadarVisible(o) != 0;
}

bool ActiveRadar(CWorldObject* o) {
    CScenario* s = CurrentScenario();
    return s && s->IsActiveRadar(o) != 0;
}

bool EcmOn(CWorldObject* o) {
    return IsAircraft(o) && AircraftEcm(o) != 0;
}

// Tangent as a fixed-point number with 256 for 1.0, the scale of floorSlope. 45 degrees becomes
// angle 8192, whose sine and cosine are equal, giving 256. An angle whose cosine is not positive
// gives the largest slope instead of a division by zero.
int16_t TanTimes256(int32_t degrees) {
    const auto a = static_cast<BinaryAngle>(degrees * 65536 / 360);
    const int32_t c = CosB(a);
    if (c <= 0)
        return 32767;
    const int32_t t = SinB(a) * 256 / c;
    return static_cast<int16_t>(std::clamp(t, -32768, 32767));
}

CMovingObject* FlaggedMoving(CWorldObject* o) {
    return o && (o->flags & kObjMovingObject) ? o->AsMoving() : nullptr;
}

} // namespace

int32_t OctagonalDistance(const WorldPoint& a, const WorldPoint& b) {
    return ApproxDistance(&a, &b);
}

// The test for 0 keeps an object without a class atom from matching a keyword atom that is itself
// 0.
bool IsPlayerAircraft(const CWorldObject* object) {
    const uint16_t c = ClassAtomOf(object);
    const KeywordAtoms& k = Keywords();
    return c != 0 && (c == k.Zev || c == k.NetZev);
}

// Distance per tick, at least 1 because callers divide by it. At 30 ticks per second it is 15000.
int32_t PulseSpeed() {
    const int32_t s = 450000 / TicksPerSecond();
    return s > 0 ? s : 1;
}

// Ticks to cover 792000 units plus two to spare, which make up for the rounded division. At 15000
// per tick this is 52 + 2 = 54.
int32_t PulseLife() {
    return 792000 / PulseSpeed() + 2;
}

int16_t EngagementCount() {
    return gRun.engagements.Count();
}

int16_t PulsesInFlight() {
    return gRun.pulses.Count();
}

// ---------------------------------------------------------------------------
// CSensor

CSensor::CSensor(bool randomFirstScan) {
    // The sweep makes a full turn in about 8 seconds: at 30 ticks per second 65536 / 240 gives 273
    // per tick. A random first scan falls somewhere within those 8 seconds, which spreads the
    // scans of sensors created together; otherwise it comes after one second.
    const int16_t f = TicksPerSecond();
    sweep = static_cast<int16_t>(65536 / (8 * f));
    nextScan = randomFirstScan ? Now() + Random16() % static_cast<uint16_t>(8 * f) : Now() + f;
}

// A pulse can outlive the sensor that sent it. Its back pointer must be cleared here, or its
// expiry or hit would call into a destroyed sensor.
CSensor::~CSensor() {
    Reset();
    // Probes still flying for this sensor answer nobody.
    for (CPulse* p : gRun.pulses)
        if (p->sensor == this)
            p->sensor = nullptr;
}

// Sets up a full-circle sweep starting at the owner's present heading. As nearRange equals range,
// the floor slope cuts nothing off within range until ApplyKeywords narrows the beam. The three
// angles must start equal, so that AlignOwner has no turn to apply yet.
void CSensor::InitMounted(CWorldObject* owner) {
    flags |= kSensorSweeping;
    nearRange = range;
    ceiling = kSensorFar;
    floorSlope = 13;
    sector = 32768;
    const int16_t* f = owner->placement.matrix.m[2];
    const BinaryAngle h = Atan2B(f[0], f[2]);
    sweepAngle = appliedAngle = referenceHeading = h;
}

void CSensor::FreeList() {
    if (candidates)
        MemFree(candidates);
    candidates = nullptr;
    candidateCount = 0;
}

// Stamps the acquisition tick for a real object but leaves the old stamp when the target is
// cleared with null.
void CSensor::SetTargetLink(CWorldObject* object) {
    HoldLink(target, object);
    if (object)
        acquisitionTick = Now();
}

void CSensor::Reset() {
    ReleaseLink(target);
    FreeList();
    flags &= ~kSensorReportMode;
}

void CSensor::DropDeadTarget() {
    if (target && target->IsDead())
        ReleaseLink(target);
}

// Entries act in list order and later ones overwrite earlier ones. On a sweeping sensor a
// nondirectional entry resets sector and sweep, so spin and yaw have to follow it to count.
// Distances are given in tens of units.
void CSensor::ApplyKeywords(const PropertyList& entries) {
    const KeywordAtoms& k = Keywords();
    const int16_t f = TicksPerSecond();
    for (const Property p : entries) {
        const uint16_t kw = p.keyword();
        const uint16_t n = p.valueCount();
        if (kw == k.visual) {
            flags |= kSensorVisual;
        } else if (kw == k.radar) {
            flags &= ~kSensorVisual;
        } else if (kw == k.nondirectional) {
            range = n > 0 ? p.intValue(0) * 10 : kSensorDefaultRange;
            if (flags & kSensorSweeping) {
                sector = 32768;
                sweep = static_cast<int16_t>(65536 / (8 * f));
                ceiling = kSensorFar;
                nearRange = range;
            }
        } else if (kw == k.directional) {
            // Defaults come first, so each missing value keeps its own: the first value is the
            // near range, the second the range, the third the floor angle in degrees.
            range = kSensorDefaultRange;
            nearRange = kSensorBeamNear;
            ceiling = 52800;
            floorSlope = 13;
            if (n > 0)
                nearRange = p.intValue(0) * 10;
            if (n > 1)
                range = p.intValue(1) * 10;
            if (n > 2)
                floorSlope = TanTimes256(p.intValue(2));
        } else if (kw == k.spin && n > 0) {
            // Degrees per second become angle units per tick: 90 at 30 ticks per second gives
            // 16384 / 30 = 546. A negative value turns the other way.
            sweep = static_cast<int16_t>(p.intValue(0) * 65536 / 360 / f);
        } else if (kw == k.yaw && n > 0) {
            // The value is the half width on either side of the reference heading: 45 gives 8192,
            // and 180 or more gives 32768, the full circle.
            const int32_t v = std::min(std::abs(p.intValue(0)), 180);
            sector = static_cast<uint16_t>(v * 65536 / 360);
        } else if (kw == k.targets) {
            // The mask is rebuilt from nothing, and the target and candidates are dropped because
            // they were chosen under the old mask. Classes outside 0 to 31 have no bit and are
            // skipped.
            classMask = 0;
            Reset();
            for (uint16_t i = 0; i < n; ++i) {
                const int32_t c = p.intValue(i);
                if (c >= 0 && c < 32)
                    classMask |= 1u << c;
            }
        }
    }
}

// Tests the bearing from owner to object against the reference heading. It is not a pure test:
// TrackOwnerHeading first updates the reference and moves the sweep angle along with it.
bool CSensor::InSector(CWorldObject* owner, int32_t distance, CWorldObject* object) {
    const int32_t dx = object->placement.position.x - owner->placement.position.x;
    const int32_t dz = object->placement.position.z - owner->placement.position.z;
    // Atan2B takes 16-bit offsets, so both are shifted down by the same amount, which keeps their
    // ratio. A distance of zero or less gives no scale, and the larger offset is used instead.
    const int16_t s = ShiftToFit15(distance > 0 ? distance : std::max(std::abs(dx), std::abs(dz)));
    const BinaryAngle h = Atan2B(static_cast<int16_t>(dx >> s), static_cast<int16_t>(dz >> s));
    TrackOwnerHeading(owner->placement);
    return AbsAngle(static_cast<uint16_t>(h - referenceHeading)) <= static_cast<int32_t>(sector);
}

// The height difference must lie between a rising floor and the ceiling. Inside nearRange there is
// no floor; beyond it the floor climbs by floorSlope / 256, so with slope 13 an object 25600 units
// past nearRange must be at least 1300 above the owner. The sector matters only to a sweeping
// sensor with less than a full circle.
bool CSensor::InBeam(CWorldObject* owner, CWorldObject* object, int32_t distance) {
    const int64_t dh = int64_t{object->placement.position.y} - owner->placement.position.y;
    if (dh > ceiling)
        return false;
    if (distance > nearRange && int64_t{floorSlope} * (distance - nearRange) / 256 > dh)
        return false;
    if (!(flags & kSensorSweeping) || sector >= 32768)
        return true;
    return InSector(owner, distance, object);
}

// Moves the sweep angle by as much as the reference heading changes, so the offset between them
// stays. With reference 1000 and sweep 3000, a new heading of 1500 gives sweep 3500. Sums wrap at
// 16 bits like the angles.
void CSensor::TrackOwnerHeading(const Placement& ownerPlacement) {
    if (!(flags & kSensorSweeping))
        return;
    const int16_t* f = ownerPlacement.matrix.m[2];
    const BinaryAngle h = Atan2B(f[0], f[2]);
    sweepAngle = static_cast<uint16_t>(sweepAngle + (h - referenceHeading));
    referenceHeading = h;
}

// Turns the owner's matrix to the sweep angle. After an outside placement the matrix holds none of
// the sweep, so the whole offset from the heading is applied. Otherwise it already holds
// appliedAngle and gets just the difference.
void CSensor::AlignOwner(CWorldObject* owner) {
    if (owner->flags & kObjReoriented) {
        owner->flags &= ~kObjReoriented;
        TrackOwnerHeading(owner->placement);
        RotationMatrix r, out;
        MatrixRotY(static_cast<BinaryAngle>(sweepAngle - referenceHeading), &r);
        MulMatrix(&owner->placement.matrix, &r, &out);
        owner->placement.matrix = out;
    } else if (sweepAngle != appliedAngle) {
        RotationMatrix r, out;
        MatrixRotY(static_cast<BinaryAngle>(sweepAngle - appliedAngle), &r);
        MulMatrix(&owner->placement.matrix, &r, &out);
        // This matrix is the product of many small turns, so rounding would slowly skew it if it
        // were not squared up each time.
        OrthonormaliseMatrix(&out);
        owner->placement.matrix = out;
    }
    appliedAngle = sweepAngle;
}

// Falls linearly from 255 at no distance to 127 at full range and reaches 0 near twice the range.
int16_t CSensor::SignalStrength(int32_t distance, const Placement& observer, const Placement& target) const {
    const int32_t r = range > 0 ? range : 1;
    int64_t base = 255 - int64_t{distance} * 128 / r;
    if (base > 255)
        base = 255;
    const Fix14 c = CosToPointDist(&target, &observer.position, distance);
    // Fix14 has 16384 for 1.0, so this dims the signal once the cosine is below one half. The
    // factor is 1 at 8192, so there is no jump, two thirds at 0 and zero at -16384: a strength of
    // 127 at cosine 0 becomes 84.
    if (c < 8192)
        base = base * (c + 16384) / 24576;
    return static_cast<int16_t>(std::clamp<int64_t>(base, 0, 255));
}

// Besides answering, this is where expired engagements are removed. The loop therefore runs to the
// end even after a match. The limit of 32 also keeps the shift within the width of the mask.
bool CSensor::CanEngage(CWorldObject* owner, CWorldObject* object) {
    const uint16_t c = object->Class();
    if (c >= 32 || !(classMask & (1u << c)))
        return false;
    bool engaged = false;
    const uint32_t now = Now();
    for (int16_t i = 0; i < gRun.engagements.Count();) {
        const Engagement& e = gRun.engagements[i];
        if (static_cast<int32_t>(now - e.expiry) >= 0) {
            // The next record moves into this slot, so the index stays put, and e must not be read
            // after the removal.
            gRun.engagements.RemoveAt(i);
            continue;
        }
        if (e.target == static_cast<uint32_t>(object->id) && e.shooter == static_cast<uint32_t>(owner->id))
            engaged = true;
        ++i;
    }
    return !engaged;
}

// Blocks this shooter from picking the same target again for the given ticks. A live record is
// extended, so a pair has no more than one; an expired one is left for CanEngage to remove.
void RememberEngagement(CWorldObject* shooter, CWorldObject* target, uint32_t ticks) {
    if (!shooter || !target)
        return;
    const uint32_t now = CurrentTick();
    for (Engagement& e : gRun.engagements) {
        if (e.target == static_cast<uint32_t>(target->id) && e.shooter == static_cast<uint32_t>(shooter->id) &&
            static_cast<int32_t>(now - e.expiry) < 0) {
            e.expiry = now + ticks;
            return;
        }
    }
    gRun.engagements.Append(
        {static_cast<uint32_t>(target->id), static_cast<uint32_t>(shooter->id), now + ticks});
}

int16_t CSensor::SelectTarget(CWorldObject* object, CWorldObject* owner) {
    // Keeping the same target skips SetTargetLink, so the acquisition tick still tells when it was
    // first taken.
    if (object && object == target)
        return owner->CanEngage(object) ? 1 : 0;
    // A non-visual sensor can lose a plane with its ECM on, but not within kSensorBeamNear. The
    // draw is made anew at each attempt, so a later probe may succeed.
    if (object && !(flags & kSensorVisual) && object->Class() == kClassPlane && EcmOn(object)) {
        const bool jammed = Random16() < 55705;
        if (jammed && OctagonalDistance(owner->placement.position, object->placement.position) > kSensorBeamNear)
            return 0;
    }
    if (object && !owner->CanEngage(object))
        return 0;
    SetTargetLink(object);
    return object ? 1 : 0;
}

// True when the player needs to hear of the result: a non-visual sensor with target classes has
// found the player's aircraft, or the player's own sensor has found a laser-marked object or a
// plane.
bool CSensor::ConcernsPlayer(CWorldObject* owner, CWorldObject* candidate) const {
    if (!(flags & kSensorVisual) && classMask && IsPlayerAircraft(candidate))
        return true;
    if (IsPlayerAircraft(owner)) {
        if (candidate->flags & kObjLaserMarked)
            return true;
        if (candidate->Class() == kClassPlane)
            return true;
    }
    return false;
}

bool CSensor::PulseInFlight() const {
    for (const CPulse* p : gRun.pulses)
        if (p->sensor == this)
            return true;
    return false;
}

// The pulse starts at the candidate and flies to the owner, so the candidate is its origin. Tick
// and OnHit hand the two back to OnPulseResult in that order.
void CSensor::Probe(CWorldObject* candidate, CWorldObject* owner, uint8_t reportOnly) {
    if (candidate && owner)
        LaunchLosPulseAt(this, candidate, owner, reportOnly);
}

// Takes entries from the end of the list, so after the ascending sort the largest key comes first.
// Objects that died since the scan, or that the filter rejects, are dropped for good. The list is
// freed once it runs out.
CWorldObject* CSensor::PopCandidate(CWorldObject* owner, bool filter, uint8_t* reportOnly) {
    while (candidateCount > 0) {
        candidateCount = static_cast<uint8_t>(candidateCount - 1);
        const SensorCandidate e = candidates[candidateCount];
        CWorldObject* o = LiveObject(e.id);
        if (!o || (filter && !ConcernsPlayer(owner, o)))
            continue;
        if (reportOnly)
            *reportOnly = e.reportOnly;
        return o;
    }
    FreeList();
    return nullptr;
}

// Returns 1 if a scan was made and 0 if none was due or possible.
int16_t CSensor::Scan(CWorldObject* owner, CWorldObject** sensing, int16_t count) {
    if (!classMask && !IsPlayerAircraft(owner))
        return 0;
    if (!Due(nextScan))
        return 0;
    const uint32_t now = Now();
    // An earlier chain of probes is still running, and a new list would replace the one it draws
    // from. Try again in three ticks.
    if (PulseInFlight()) {
        nextScan = now + 3;
        return 0;
    }
    const int16_t f = TicksPerSecond();
    const int32_t absSweep = std::max(1, std::abs(int32_t{sweep}));
    // Time for one pass: across the whole sector, twice its half width, or once around. With
    // sector 8192 and sweep 546 that is 30 ticks. The sweep is taken as at least 1 so that a still
    // sensor does not divide by zero, and scans are at least a second apart.
    const int32_t period = (flags & kSensorSweeping) ? 2 * int32_t{sector} / absSweep : 65536 / absSweep;
    nextScan = now + static_cast<uint32_t>(std::max<int32_t>(period + 1, f));

    int32_t nearLimit = kSensorFar;
    DropDeadTarget();
    if (target) {
        const int32_t d = OctagonalDistance(owner->placement.position, target->placement.position);
        if (d > range || !InBeam(owner, target, d) || !Enemies(owner, target) || !CanEngage(owner, target))
            ReleaseLink(target);
        else
            nearLimit = d / 4;
    }

    const CScenario* scenario = CurrentScenario();
    const int64_t factor = scenario && scenario->night ? 13107 : 32768;
    const bool visual = flags & kSensorVisual;
    const bool sweeping = flags & kSensorSweeping;
    int16_t kept = 0;
    for (int16_t i = 0; i < count && kept < kWorkingListSize; ++i) {
        CWorldObject* c = sensing[i];
        if (c == owner || c == target || c->IsDead())
            continue;
        const int32_t d = OctagonalDistance(owner->placement.position, c->placement.position);
        if (d > range || !Enemies(owner, c) || !CanEngage(owner, c)) {
            // An object that cannot be engaged is still kept if the player should be warned of it,
            // out to twice the range. Since C++17 the right side of an assignment is evaluated
            // first, so the last field gets the entry's own index, before the increment.
            if (d < owner->farRange && d < 2 * int64_t{range} && ConcernsPlayer(owner, c) &&
                (!sweeping || InBeam(owner, c, d)))
                gWorking[kept++] = {static_cast<uint32_t>(c->id), 1, kSensorFar, kept};
            continue;
        }
        if (sweeping && !InBeam(owner, c, d))
            continue;
        const bool active = ActiveRadar(c);
        const bool seenByRadar = !visual && RadarVisible(c);
        if (!active && !seenByRadar) {
            // The chance grows with size and falls with distance; night cuts it to about 0.4. By
            // day a radius of 100 at 26400 units gives 327 * 100 * 2 = 65400 to compare with a
            // 16-bit draw. Farther out the size is multiplied in before dividing by 100, which
            // loses less to rounding.
            const int64_t z = std::max(c->radius, 100);
            int64_t chance;
            if (d <= 0)
                chance = INT64_MAX;  // at the sensor itself: always seen
            else if (d <= 52800)
                chance = ((factor * 26400 / d) / 100) * z * 2;
            else
                chance = ((factor * 26400 / d) * z / 100) * 2;
            // A held target makes the sensor four times less likely to notice others by this
            // route.
            if (target)
                chance /= 4;
            if (Random16() < chance)
                gWorking[kept++] = {static_cast<uint32_t>(c->id), 0, c->drawKey, kept};
        } else {
            if (d >= nearLimit)
                continue;
            // Beyond this distance an airborne sensor needs the object within about 60 degrees of
            // its own direction, where the cosine exceeds one half.
            if ((flags & kSensorAirborne) && d > 158399 &&
                CosToPointDist(&owner->placement, &c->placement.position, d) <= 8192)
                continue;
            // The random addend lets objects at similar distances change places from scan to scan.
            gWorking[kept++] = {static_cast<uint32_t>(c->id), 0, static_cast<int32_t>(Random16()) + d, kept};
        }
    }

    FreeList();
    flags &= ~kSensorReportMode;
    if (visual) {
        // Random swaps in place of sorting, so no key decides the order. With fewer than two
        // entries the loop does not run, which also avoids a remainder by zero.
        for (int16_t s = 0; s < kept / 2; ++s) {
            const uint16_t a = Random16() % static_cast<uint16_t>(kept);
            const uint16_t b = Random16() % static_cast<uint16_t>(kept);
            std::swap(gWorking[a], gWorking[b]);
        }
    } else {
        // std::sort does not keep equal elements in place, so the order field makes the result
        // definite.
        std::sort(gWorking, gWorking + kept, [](const WorkingEntry& a, const WorkingEntry& b) {
            return a.key != b.key ? a.key < b.key : a.order < b.order;
        });
    }
    // The count is a byte: the first candidates after the ordering stay.
    if (kept > kMaxCandidates)
        kept = kMaxCandidates;

    // With nothing new to look at, the held target is probed again, so that one which has gone out
    // of sight is released by OnPulseResult.
    if (kept == 0) {
        if (target) {
            const int32_t d = OctagonalDistance(owner->placement.position, target->placement.position);
            if (sweeping && sector < 32768 && !InSector(owner, d, target))
                ReleaseLink(target);
            else
                Probe(target, owner, 0);
        }
        return 1;
    }
    candidates = static_cast<SensorCandidate*>(MemAlloc(static_cast<uint32_t>(kept * sizeof(SensorCandidate))));
    if (!candidates)
        return 1;
    // Set after the allocation succeeded; on failure the count stays at the zero left by FreeList,
    // so PopCandidate does not touch a null list.
    candidateCount = static_cast<uint8_t>(kept);
    for (int16_t i = 0; i < kept; ++i) {
        candidates[i] = {gWorking[i].id, gWorking[i].reportOnly, 0};
        if (!gWorking[i].reportOnly) {
            if (CWorldObject* o = LiveObject(gWorking[i].id)) {
                o->flags |= kObjSeen;
                owner->flags |= kObjSeen;
            }
        }
    }
    // This starts the chain. The remaining candidates wait until this pulse reports.
    uint8_t reportOnly = 0;
    if (CWorldObject* next = PopCandidate(owner, false, &reportOnly))
        Probe(next, owner, reportOnly);
    return 1;
}

// Turns one probe result into warnings. A clear view raises WarnAttack and a blocked one
// WarnDetected, with the last argument telling the kinds apart: 1 for laser-marked, 0 for the
// player seen by this sensor, 2 for a plane seen by the player. More than one can apply to the
// same candidate.
void CSensor::NotifyDetection(CWorldObject* candidate, CWorldObject* owner, int16_t blocked) {
    CMovingObject* ownerMoving = FlaggedMoving(owner);
    const bool ownerIsPlayer = IsPlayerAircraft(owner);
    if (ownerIsPlayer && ownerMoving && (candidate->flags & kObjLaserMarked)) {
        if (blocked)
            ownerMoving->WarnDetected(candidate, 1);
        else
            ownerMoving->WarnAttack(candidate, 0, 0, 1);
    }
    if (!(flags & kSensorVisual) && classMask && IsPlayerAircraft(candidate)) {
        if (blocked) {
            if (ownerMoving)
                ownerMoving->WarnDetected(candidate, 0);
        } else if (CMovingObject* victim = FlaggedMoving(candidate)) {
            const int32_t d = OctagonalDistance(owner->placement.position, candidate->placement.position);
            int16_t strength;
            // For planes and helicopters the strength depends on how they are turned to the
            // sensor; for other classes distance alone counts.
            if (candidate->Class() == kClassPlane || candidate->Class() == kClassHelo) {
                strength = SignalStrength(d, owner->placement, candidate->placement);
            } else {
                const int64_t s = 255 - int64_t{d} * 128 / std::max(range, 1);
                strength = static_cast<int16_t>(std::clamp<int64_t>(s, 0, 255));
            }
            victim->WarnAttack(owner, strength, 0, 0);
        }
    }
    if (ownerIsPlayer && ownerMoving && candidate->Class() == kClassPlane) {
        if (blocked)
            ownerMoving->WarnDetected(candidate, 2);
        else
            ownerMoving->WarnAttack(candidate, 0, 0, 2);
    }
}

// Goes on with the unfiltered list and checks the held target last, after the candidates are used
// up.
void CSensor::ProbeNextOrTarget(CWorldObject* owner) {
    uint8_t reportOnly = 0;
    if (CWorldObject* next = PopCandidate(owner, false, &reportOnly)) {
        Probe(next, owner, reportOnly);
        return;
    }
    if (!target)
        return;
    const int32_t d = OctagonalDistance(owner->placement.position, target->placement.position);
    if ((flags & kSensorSweeping) && sector < 32768 && !InSector(owner, d, target))
        ReleaseLink(target);
    else
        Probe(target, owner, 0);
}

// The step that drives the chain, called once per finished probe. A dead candidate or owner ends
// it until the next scan.
void CSensor::OnPulseResult(CWorldObject* candidate, CWorldObject* owner, int16_t blocked, uint8_t reportOnly) {
    if (!candidate || !owner || candidate->IsDead() || owner->IsDead())
        return;
    // In report mode a target is already chosen, so the rest of the list is probed just for the
    // player's warnings and cannot change the choice.
    if (flags & kSensorReportMode) {
        NotifyDetection(candidate, owner, blocked);
        if (CWorldObject* next = PopCandidate(owner, true, nullptr))
            Probe(next, owner, 1);
        else
            flags &= ~kSensorReportMode;
        return;
    }
    const bool concerns = ConcernsPlayer(owner, candidate);
    if (concerns)
        NotifyDetection(candidate, owner, blocked);
    // A report-only candidate that concerns the player gives a warning and is not taken as target.
    if (!blocked && (!reportOnly || !concerns)) {
        if (SelectTarget(candidate, owner)) {
            flags |= kSensorReportMode;
            if (CWorldObject* next = PopCandidate(owner, true, nullptr))
                Probe(next, owner, 1);
            else
                flags &= ~kSensorReportMode;
            return;
        }
    }
    // The held target was blocked or refused, so it is let go. It is probed after the list is
    // empty, which is why no further probe follows.
    if (candidate == target) {
        ReleaseLink(target);
        return;
    }
    ProbeNextOrTarget(owner);
}

// Returns a pointer to a member that the next call overwrites. The edges wrap at 16 bits: heading
// 1000 with sector 8192 gives 58344 and 9192. A full circle has no edges, and its flags are 0.
const SensorRecord* CSensor::Record() {
    record_.flags = 0x02;
    record_.range = range;
    record_.sector[0] = static_cast<uint16_t>(referenceHeading - sector);
    record_.sector[1] = static_cast<uint16_t>(referenceHeading + sector);
    if (sector >= 32768)
        record_.flags = 0;
    return &record_;
}

// ---------------------------------------------------------------------------
// CPulse

CPulse::CPulse(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingObject(definition, id, placement) {
    flags &= ~kObjDetectable;
}

// Leaves the run's list before anything else, so that PulseInFlight and the sensor's destructor do
// not meet a destroyed pulse.
void CPulse::Destroy() {
    for (int16_t i = 0; i < gRun.pulses.Count(); ++i) {
        if (gRun.pulses[i] == this) {
            gRun.pulses.RemoveAt(i);
            break;
        }
    }
    ReleaseLink(origin);
    ReleaseLink(destination);
    CMovingObject::Destroy();
}

void CPulse::Finish() {
    if (!IsDead())
        Destroy();
}

// Reaching the expiry tick means that nothing stopped the pulse, so the view is reported as clear.
// Flag 0x02 marks a pulse sent by direction, which answers its origin; the others answer their
// sensor.
void CPulse::Tick() {
    CMovingObject::Tick();
    if (IsDead() || !Due(expiry))
        return;
    if (pulseFlags & 0x02) {
        if (CMovingObject* o = FlaggedMoving(origin); o && !o->IsDead())
            o->PulseResult(this, 0);
    } else if (sensor) {
        CSensor* s = sensor;
        CWorldObject* from = origin;
        CWorldObject* to = destination;
        const auto report = static_cast<uint8_t>(pulseFlags & 0x01);
        // Cleared before the call so that this pulse cannot answer twice, as the call may launch
        // the next probe at once.
        sensor = nullptr;
        s->OnPulseResult(from, to, 0, report);
    }
    Finish();
}

// Decides whether a contact blocks the view. The two ends and objects that move or change pose do
// not, and the pulse flies on; anything else reports a blocked view and ends it.
int16_t CPulse::OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector*, uint16_t, uint8_t) {
    if (IsDead())
        return 1;
    if (other && (other == origin || other == destination || (other->flags & (kObjMoves | kObjDynamicPose))))
        return 1;
    if (point) {
        // The destination's own footprint counts as reached: a probe that
        // meets the ground under a gun standing on it has arrived.
        const int32_t reach = destination ? distance - destination->radius : distance;
        // With distance 10000 and a destination radius of 200, a contact 9800 or more from the
        // start counts as arrival. The pulse then lives until expiry and reports a clear view.
        if (OctagonalDistance(start, *point) >= reach)
            return 1;
        hitPoint = *point;
    }
    if (pulseFlags & 0x02) {
        if (CMovingObject* o = FlaggedMoving(origin); o && !o->IsDead())
            o->PulseResult(this, 1);
    } else if (sensor) {
        CSensor* s = sensor;
        sensor = nullptr;
        s->OnPulseResult(origin, destination, 1, static_cast<uint8_t>(pulseFlags & 0x01));
    }
    Finish();
    return 1;
}

// Passes the contact on without the object, so the position of the point decides.
int16_t CPulse::CollideWith(CWorldObject*, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                            uint8_t surface) {
    return OnHit(nullptr, point, normal, colour, surface);
}

namespace {

CPulse* MakePulse(CWorldObject* origin) {
    DefinitionNode* def = PulseDefinition();
    CWorld* world = TheWorld();
    if (!def || !world || !origin)
        return nullptr;
    CWorldObject* made = world->CreateObject(def, origin->placement);
    auto* p = dynamic_cast<CPulse*>(made);
    // The definition may produce an object of another class. It is then destroyed and deleted
    // here, as it has not been activated and no one else holds it.
    if (!p) {
        if (made) {
            made->Destroy();
            delete made;
        }
        return nullptr;
    }
    p->nearRange = origin->nearRange;
    p->farRange = origin->farRange;
    p->start = origin->placement.position;
    HoldLink(p->origin, origin);
    p->SetExtraRadius(PulseSpeed());
    return p;
}

// A pulse is listed only if activation returns that same object. On any other result p is not used
// again and the caller gets null.
CPulse* Fly(CPulse* p) {
    p->SetMoving(1);
    if (ActivateNewObject(p) != p)
        return nullptr;
    gRun.pulses.Append(p);
    return p;
}

} // namespace

// Sends a probe whose result goes to the sensor. Flag 0x01 carries the report-only mark through to
// OnPulseResult.
CPulse* LaunchLosPulseAt(CSensor* sensor, CWorldObject* origin, CWorldObject* destination, uint8_t reportOnly) {
    if (!origin || !destination)
        return nullptr;
    CPulse* p = MakePulse(origin);
    if (!p)
        return nullptr;
    p->sensor = sensor;
    HoldLink(p->destination, destination);
    p->pulseFlags = reportOnly ? 0x01 : 0;
    const int32_t s = PulseSpeed();
    const int32_t d = OctagonalDistance(origin->placement.position, destination->placement.position);
    p->distance = d;
    const uint32_t now = Now();
    // Flight time plus two ticks: 40000 units at 15000 per tick gives 2 + 2 = 4. Longer distances
    // get the full pulse life.
    p->expiry = d <= kSensorDefaultRange ? now + static_cast<uint32_t>(d / s + 2)
                                        : now + static_cast<uint32_t>(PulseLife());
    // Shifting the offsets down keeps the squares and their sum well inside 64 bits; the added
    // eighth leaves room for the distance being approximate.
    const int16_t sh = ShiftToFit15(d + d / 8);
    const int64_t dx = (destination->placement.position.x - origin->placement.position.x) >> sh;
    const int64_t dy = (destination->placement.position.y - origin->placement.position.y) >> sh;
    const int64_t dz = (destination->placement.position.z - origin->placement.position.z) >> sh;
    const int64_t len = ISqrt64(static_cast<uint64_t>(dx * dx + dy * dy + dz * dz));
    // The velocity has a length of 64 times PulseSpeed along the offset. If both ends coincide
    // there is no direction and no velocity is set here; the pulse expires shortly and reports a
    // clear view.
    if (len > 0) {
        const int64_t k = int64_t{s} * 64;
        p->velocity = {static_cast<int32_t>(dx * k / len), static_cast<int32_t>(dy * k / len),
                       static_cast<int32_t>(dz * k / len)};
    }
    return Fly(p);
}

// Sends a probe along a Fix14 direction, with no destination or sensor. The outcome reaches the
// origin through PulseResult, if it is a live moving object.
CPulse* LaunchLosPulse(CWorldObject* origin, const int16_t direction[3]) {
    CPulse* p = MakePulse(origin);
    if (!p)
        return nullptr;
    p->pulseFlags = 0x02;
    p->distance = kSensorFar;
    p->expiry = Now() + static_cast<uint32_t>(PulseLife());
    const int64_t k = int64_t{PulseSpeed()} * 64;
    p->velocity = {static_cast<int32_t>(direction[0] * k / kFix14One),
                   static_cast<int32_t>(direction[1] * k / kFix14One),
                   static_cast<int32_t>(direction[2] * k / kFix14One)};
    return Fly(p);
}

// ---------------------------------------------------------------------------
// CRadarDish

CRadarDish::CRadarDish(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingObject(definition, id, placement) {
    // Needs the placement set by the base constructor, since the first heading is read from its
    // matrix. AddScanner is paired with RemoveScanner in the destructor.
    sensor.InitMounted(this);
    flags |= kObjTicks;
    EnablePreDraw(1);
    AddScanner(this);
}

CRadarDish::~CRadarDish() {
    RemoveScanner(this);
}

// The target link and candidate list are given up here, without waiting for the destructor.
void CRadarDish::Destroy() {
    sensor.Reset();
    emitting = 0;
    CMovingObject::Destroy();
}

// The turn is applied when the dish is about to be drawn; AlignOwner makes up for all ticks since
// the last time in one step.
int16_t CRadarDish::PreDraw(int16_t) {
    sensor.AlignOwner(this);
    return 0;
}

void CRadarDish::Tick() {
    CMovingObject::Tick();
    sensor.DropDeadTarget();
    sensor.sweepAngle = static_cast<uint16_t>(sensor.sweepAngle + sensor.sweep);
    // With less than a full circle the dish swings back and forth: past the edge of the sector the
    // sweep changes sign. A full circle keeps turning one way.
    if (sensor.sector < 32768 &&
        AbsAngle(static_cast<uint16_t>(sensor.sweepAngle - sensor.referenceHeading)) > sensor.sector)
        sensor.sweep = static_cast<int16_t>(-sensor.sweep);
}

int16_t CRadarDish::Senses(CWorldObject** sensing, int16_t count) {
    return sensor.Scan(this, sensing, count);
}

void CRadarDish::ApplyProperties(const PropertyList& entries) {
    CMovingObject::ApplyProperties(entries);
    sensor.ApplyKeywords(entries);
}

} // namespace sim
