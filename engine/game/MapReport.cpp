// The map report: the markers of the chit list sent to "mapinfo", and the
// discovery that spreads with it.
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Keywords.h"
#include "engine/core/MovingObject.h"
#include "engine/core/ObjectLists.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/objects/Sensor.h"
#include "engine/render/SceneManager.h"

namespace sim {
namespace {

// Seen lets an enemy's marker appear at all; identified adds its real label and side.
constexpr uint32_t kMarkSpread = kObjSeen;
constexpr uint32_t kIdentified = kObjDiscovered;

void MarkAndIdentify(CWorldObject* o) {
    o->flags |= kMarkSpread | kIdentified;
}

// The sensor a marker shows: an aircraft's for a Plane-class object, the
// gun's or the radar dish's own; none for anything else.
const SensorRecord* MarkerSensor(CWorldObject* o) {
    // An object without a definition or with empty properties gets class atom 0, so ClassAtom is
    // not asked.
    const DefinitionNode* d = o->Definition();
    const uint16_t cls = d && !d->properties.Empty() ? d->ClassAtom() : uint16_t{0};
    const KeywordAtoms& k = Keywords();
    if (o->Class() == kClassPlane || cls == k.CGun || cls == k.CStationGun || cls == k.CRadarDish)
        return SensorOf(o);
    return nullptr;
}

// Dropping 6 bits and summing in 64 bits keeps the squares from overflowing, and the sum is capped
// to fit ISqrt. For example, velocity (6400, 0, 0) gives length 100, and at 27 ticks per second
// 100 * 27 * 16 / 270 = 160.
int32_t SpeedInKnots(const CMovingObject* o) {
    const int64_t x = o->velocity.x >> 6, y = o->velocity.y >> 6, z = o->velocity.z >> 6;
    const int64_t sum = x * x + y * y + z * z;
    const int32_t length = ISqrt(static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : sum));
    return static_cast<int32_t>(static_cast<int64_t>(length) * TicksPerSecond() * 16 / 270);
}

} // namespace

// Between objects that are not enemies, knowledge passes one way, from p to o, and only if p has a
// side and is already seen. Between enemies within p's nearRange, two separate rolls decide, one
// with each object's radius, so either, both or neither may be revealed.
void DiscoverPair(CScenario& scenario, CWorldObject* o, CWorldObject* p) {
    const int32_t d = ApproxDistance(&o->placement.position, &p->placement.position);
    if (!scenario.AreEnemies(o->Side(), p->Side())) {
        if ((p->flags & kMarkSpread) && p->Side() != 0 && (d < 2500 || d < p->radius || d < o->radius)) {
            o->flags |= kMarkSpread;
            if (p->flags & kIdentified)
                o->flags |= kIdentified;
        }
        return;
    }
    if (d < p->nearRange) {
        if (HitChanceRoll(d, static_cast<int16_t>(p->radius), 0x8000))
            MarkAndIdentify(p);
        if (HitChanceRoll(d, static_cast<int16_t>(o->radius), 0x8000))
            MarkAndIdentify(o);
    }
}

void DiscoverNeighbours(CScenario& scenario, CWorldObject* o) {
    const SceneState& s = Scene();
    // An object linked to itself is in no ring; walking from it would never reach an end marker
    // and would loop forever.
    if (!(o->flags & kObjActive) || !s.closed || o->ring[0].next == o)
        return;
    // Both directions run to the ring's end markers with no distance limit; DiscoverPair does the
    // distance tests.
    for (CWorldObject* p = o->ring[0].next; p != s.activeRing.high; p = p->ring[0].next)
        DiscoverPair(scenario, o, p);
    for (CWorldObject* p = o->ring[0].prev; p != s.activeRing.low; p = p->ring[0].prev)
        DiscoverPair(scenario, o, p);
}

void CScenario::ReportTrackedObjects() {
    const int32_t gap = static_cast<int32_t>(tick) - lastReportTick;
    lastReportTick = static_cast<int32_t>(tick);
    const zabi::MapInfo* map = gEngine.blocks.mapInfo;
    CWorld* world = TheWorld();
    CGrowList<TaggedId>& chits = ChitList();
    // Entries are compacted in place while reading. The write index never passes the read index:
    // with A, dead B and C, C moves to slot 1 and the list is cut to 2. This and the discovery run
    // even when mapinfo is absent.
    int16_t kept = 0;
    for (int16_t i = 0; i < chits.Count(); ++i) {
        const TaggedId entry = chits[i];
        auto* o = world ? dynamic_cast<CWorldObject*>(world->FindObject(entry.id)) : nullptr;
        if (!o || o->IsDead()) {
            if (map && map->RemoveMarker)
                map->RemoveMarker(static_cast<uint32_t>(entry.id));
            continue;
        }
        // Kept before the visibility test, so a hidden enemy stays listed and can appear in a
        // later report.
        chits[kept++] = entry;
        // After a break of more than 2 ticks every live object looks around at once. Otherwise
        // each has a chance of 1 in 8 * TicksPerSecond(), 1 in 160 at 20 ticks per second, which
        // spreads the ring walks over time. It comes before the test below so that a fresh
        // discovery shows in this same report.
        if (gap > 2 || Random16() % (8 * TicksPerSecond()) == 0)
            DiscoverNeighbours(*this, o);
        const bool enemy = AreEnemies(playerSide, o->Side()) != 0;
        if (enemy && !(o->flags & kMarkSpread)) {
            if (map && map->RemoveMarker)
                map->RemoveMarker(static_cast<uint32_t>(entry.id));
            continue;
        }

        // Zeroed first, because the sensor, speed and controller fields are filled only for
        // objects that have them.
        zabi::ChitRecord r{};
        r.objectId = static_cast<uint32_t>(entry.id);
        const SensorRecord* sensor = MarkerSensor(o);
        // Sensor flag 1 withholds the range; flag 2 adds the two sector words.
        if (sensor && !(sensor->flags & 1)) {
            r.flags |= 1;
            r.sensorRange = static_cast<uint32_t>(sensor->range);
            if (sensor->flags & 2) {
                r.sensorWord1 = sensor->sector[0];
                r.sensorWord2 = sensor->sector[1];
            }
        }
        // A seen but unidentified enemy shows only its class name and side 0. With a sensor, its
        // second sector word is overwritten here, so this must follow the sensor block.
        if (enemy && !(o->flags & kIdentified)) {
            r.labelAtom = ClassNameAtom(o->Class());
            r.side = 0;
            if (sensor)
                r.sensorWord2 = 0x8000;
        } else {
            r.labelAtom = entry.tag;
            r.side = o->Side();
        }
        const Placement& p = o->placement;
        r.placement.axisFlags = p.matrix.flags;
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col)
                r.placement.matrix[row * 3 + col] = p.matrix.m[row][col];
        }
        r.placement.x = p.position.x;
        r.placement.y = p.position.y;
        // Only the position's z changes sign for the map; the matrix above is copied unchanged.
        r.placement.z = -p.position.z;
        if (auto* moving = MovingOf(o)) {
            r.flags |= 2;
            r.speedKnots = SpeedInKnots(moving);
            // The controller crosses as the slot's id: non-zero exactly when
            // there is one.
            if (o->Class() == kClassPlane && moving->controller)
                r.controller = moving->controller->id;
        }
        r.heading = Atan2B(p.matrix.m[2][0], p.matrix.m[2][2]);
        if (map && map->AddOrUpdateMarker)
            map->AddOrUpdateMarker(&r, o->MapSymbol());
    }
    // Drops the leftover slots behind the last kept entry.
    chits.Truncate(kept);
}

} // namespace sim
