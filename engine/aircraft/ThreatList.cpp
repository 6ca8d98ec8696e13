/*
 * Keeps one aircraft's threats in a heap array in which each entry holds a use count on its
 * tracker. Reports arrive through WarnAttack, directly or by way of WarnMissile, and either add an
 * entry or renew its time stamp. Update, run with the cockpit frames, ages entries and refreshes
 * bearing and signal; Prune only ages them, and skips its turn when Update has run since. The
 * picking methods move single flag bits among the entries, and BestAirTarget and GuidedTarget turn
 * those flags into a weapon's target. RemoveAt is the one way out of the list, so use counts and
 * the array stay in step.
 */
#include "engine/aircraft/ThreatList.h"

#include "engine/aircraft/Aircraft.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Heap.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/WarningSounds.h"
#include "engine/objects/Weapon.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

// The answer of BestAirTarget, kept for the rest of its tick.
struct AirTargetCache {
    // Together with the aircraft id this is the key of the answer: it holds only while the current
    // tick is the same.
    uint32_t tick;
    int32_t aircraft;  // id; 0 none
    CWorldObject* target;
    uint16_t quality;
};
constinit AirTargetCache gCache{};

// The cached target holds no use count, so the pointer must not be carried over into another run.
void ResetCache() {
    gCache = AirTargetCache{};
}
CRunReset gCacheReset(&ResetCache);

uint32_t Now() {
    return CurrentTick();
}

// Negating -32768 does not fit 16 bits, so the exact half turn is answered as 32767, still the
// largest difference there is.
int16_t AbsDiff(int16_t a) {
    return static_cast<int16_t>(a < 0 ? (a == -32768 ? 32767 : -a) : a);
}

} // namespace

// The own sensor draws no first-scan tick: the player's aircraft is made
// at the start of every mission, and a draw there would shift every random
// choice of a recorded flight.
CThreatList::CThreatList() : sensor(false) {
    sensor.flags |= kSensorAirborne;
}

// There is no aircraft to flag here, hence the null; Clear still drops the use counts, so the
// trackers must still exist.
CThreatList::~CThreatList() {
    Clear(nullptr);
}

int16_t CThreatList::Find(const CWorldObject* tracker) const {
    for (int16_t i = 0; i < count; ++i)
        if (entries[i].tracker == tracker)
            return i;
    return -1;
}

// Gives a bearing in world axes, height ignored. The estimate d is at least as large as either
// axis, so a shift that fits d fits both, and shifting both alike keeps the direction. For dx
// 100000 and dz 40000, d is 110000; with s at 3 the pair becomes 12500 and 5000.
int16_t CThreatList::BearingTo(const CAircraft& self, const CWorldObject* tracker) {
    const int32_t dx = tracker->placement.position.x - self.placement.position.x;
    const int32_t dz = tracker->placement.position.z - self.placement.position.z;
    const int32_t ax = std::abs(dx), az = std::abs(dz);
    const int32_t d = std::max(ax, az) + std::min(ax, az) / 4;
    const int16_t s = static_cast<int16_t>(ShiftToFit15(d) + 1);
    return static_cast<int16_t>(Atan2B(static_cast<int16_t>(dx >> s), static_cast<int16_t>(dz >> s)));
}

// Kind 0 is a radar report and the only one that carries signal and missile; 1 marks the entry and
// 2 tells it is an aircraft. Flags of different kinds add up on one entry per tracker.
void CThreatList::WarnAttack(CAircraft& self, CWorldObject* tracker, int16_t signal, int16_t missile,
                             int16_t kind) {
    if (!tracker)
        return;
    int16_t i = Find(tracker);
    if (i < 0) {
        auto* grown = static_cast<ThreatEntry*>(
            MemRealloc(entries, static_cast<uint32_t>((count + 1) * sizeof(ThreatEntry))));
        // The old array stays in place with its count when memory runs out; just this report is
        // lost.
        if (!grown)
            return;
        entries = grown;
        i = count;
        count = static_cast<int16_t>(count + 1);
        entries[i] = ThreatEntry{tracker, 0, 0, 0, {0, 0, 0, 0}, 0};
        // Keeps the tracker counted as in use while the entry points to it; RemoveAt takes the
        // count back.
        tracker->useCount = static_cast<uint16_t>(tracker->useCount + 1);
        self.changeFlags |= kChangeThreats;
    }
    // Taken after the array may have moved; a reference from before the growth would dangle.
    ThreatEntry& e = entries[i];
    e.lastSeen = Now();
    if (kind == 0) {
        e.flags |= kThreatRadar;
        e.signal = static_cast<uint8_t>(std::clamp<int16_t>(signal, 0, 255));
        // The missile bit follows the latest radar report, so one without a missile takes the bit
        // away again.
        e.flags = static_cast<uint8_t>(missile != 0 ? (e.flags | kThreatMissile) : (e.flags & ~kThreatMissile));
        threatFlags |= kThreatListChanged;
    } else if (kind == 1) {
        e.flags |= kThreatMarked;
    } else if (kind == 2) {
        e.flags |= kThreatAircraft;
    }
    e.bearing = BearingTo(self, tracker);
}

// Closes the gap by moving the later entries down, which keeps their order. Index i then names the
// next entry, so a loop that removes must not advance. The block is not shrunk, but it is freed
// with the last entry.
void CThreatList::RemoveAt(CAircraft* self, int16_t i) {
    CWorldObject* t = entries[i].tracker;
    if (t)
        t->useCount = static_cast<uint16_t>(t->useCount - 1);
    if (self)
        self->changeFlags |= kChangeThreats;
    for (int16_t k = i; k + 1 < count; ++k)
        entries[k] = entries[k + 1];
    count = static_cast<int16_t>(count - 1);
    if (count == 0) {
        MemFree(entries);
        entries = nullptr;
    }
}

// Working from the end means no entry has to be moved.
void CThreatList::Clear(CAircraft* self) {
    while (count > 0)
        RemoveAt(self, static_cast<int16_t>(count - 1));
}

// The whole entry goes, its radar flag and signal included. Kind 0 is ignored, so pure radar
// entries leave by age.
void CThreatList::WarnDetected(CAircraft& self, CWorldObject* tracker, int16_t kind) {
    if (kind != 1 && kind != 2)
        return;
    const int16_t i = Find(tracker);
    if (i >= 0)
        RemoveAt(&self, i);
}

// The weapon itself becomes the tracker, entered as a radar report with the missile bit set. It
// has to be repeated within 8 ticks or Stale drops it.
void CThreatList::WarnMissile(CAircraft& self, CWorldObject* weapon, int16_t kind, int16_t level) {
    if (kind == 3)
        WarnAttack(self, weapon, level, 1, 0);
}

// The unsigned difference stays right when the tick counter wraps. A missile lasts 8 ticks without
// a report, anything else 15 seconds, which is 300 ticks at 20 a second. A dead tracker goes at
// once if marked or an aircraft; a plain radar entry waits for its age.
bool CThreatList::Stale(const ThreatEntry& e, uint32_t now) const {
    const uint32_t age = now - e.lastSeen;
    if ((e.flags & kThreatMissile) && age > 8)
        return true;
    if (age > static_cast<uint32_t>(15 * TicksPerSecond()))
        return true;
    return e.tracker->IsDead() && (e.flags & (kThreatMarked | kThreatAircraft));
}

void CThreatList::Update(CAircraft& self) {
    // The refreshed bit tells the next Prune that the ageing has been done.
    threatFlags = static_cast<uint8_t>((threatFlags & ~kThreatListChanged) | kThreatRefreshed);
    const uint32_t now = Now();
    for (int16_t i = 0; i < count;) {
        ThreatEntry& e = entries[i];
        if (Stale(e, now)) {
            RemoveAt(&self, i);
            continue;
        }
        const uint32_t age = now - e.lastSeen;
        bool refresh = false;
        if (e.flags & kThreatMissile) {
            threatFlags |= kThreatListChanged;
            refresh = true;
        } else if ((e.flags & kThreatRadar) && !e.tracker->IsDead() &&
                   (e.tracker->Class() == kClassPlane || e.tracker->Class() == kClassHelo)) {
            // Planes and helicopters move, so their signal is worked out anew between reports.
            // From 105600 on this happens only at ages divisible by 16 (0, 16, 32 and so on);
            // nearer ones are done at every call.
            const int32_t d = ApproxDistance(&e.tracker->placement.position, &self.placement.position);
            if (d >= 105600 && (age & 15) != 0) {
                ++i;
                continue;
            }
            if (d >= 105600)
                threatFlags |= kThreatListChanged;
            e.signal = static_cast<uint8_t>(sensor.SignalStrength(d, e.tracker->placement, self.placement));
            refresh = true;
        }
        if (refresh) {
            e.bearing = BearingTo(self, e.tracker);
            // SelectNextThreat passes over entries without signal, so one that fades to 0 gives up
            // its selection too.
            if (e.signal == 0)
                e.flags &= ~kThreatSelected;
        }
        ++i;
    }
}

// Where Update runs, this just takes back the refreshed bit; otherwise it drops the stale entries
// itself.
void CThreatList::Prune(CAircraft& self) {
    if (threatFlags & kThreatRefreshed) {
        threatFlags &= ~kThreatRefreshed;
        return;
    }
    const uint32_t now = Now();
    for (int16_t i = 0; i < count;) {
        if (Stale(entries[i], now))
            RemoveAt(&self, i);
        else
            ++i;
    }
}

// With a selection, moves on to the next greater bearing; without one, takes the threat nearest
// the nose. Entries with signal 0 are not candidates.
void CThreatList::SelectNextThreat(CAircraft& self) {
    if (threatFlags == 0 || count == 0)
        return;
    int16_t selected = -1;
    for (int16_t i = 0; i < count; ++i) {
        if (entries[i].flags & kThreatSelected) {
            selected = i;
            break;
        }
    }
    int16_t choice = -1;
    if (selected >= 0) {
        const int16_t b = entries[selected].bearing;
        entries[selected].flags &= ~kThreatSelected;
        uint16_t best = 0;
        for (int16_t i = 0; i < count; ++i) {
            const ThreatEntry& e = entries[i];
            if (e.signal == 0 || e.bearing == b)
                continue;
            // The unsigned step wraps, so the picks go round the full circle: among bearings 1000,
            // 5000 and -2000, the one after 5000 is -2000 (step 58536, against 61536 for 1000),
            // and after that comes 1000.
            const auto step = static_cast<uint16_t>(e.bearing - b);
            if (choice < 0 || step < best) {
                choice = i;
                best = step;
            }
        }
        // Nothing else to go to, so the selection cleared above is given back.
        if (choice < 0)
            choice = selected;
    } else {
        const Fix14* f = self.placement.matrix.m[2];
        const auto h = static_cast<int16_t>(Atan2B(f[0], f[2]));
        int16_t best = 0;
        for (int16_t i = 0; i < count; ++i) {
            const ThreatEntry& e = entries[i];
            if (e.signal == 0)
                continue;
            // The 16-bit cast takes the short way round: bearing 32000 against heading -32000 is
            // 1536 off, not 64000.
            const int16_t off = AbsDiff(static_cast<int16_t>(e.bearing - h));
            if (choice < 0 || off < best) {
                choice = i;
                best = off;
            }
        }
    }
    if (choice >= 0)
        entries[choice].flags |= kThreatSelected;
}

void CThreatList::ClearThreatSelection() {
    for (int16_t i = 0; i < count; ++i)
        entries[i].flags &= ~kThreatSelected;
}

void CThreatList::ClearLaserMark() {
    for (int16_t i = 0; i < count; ++i)
        entries[i].flags &= ~kThreatLaserMark;
}

void CThreatList::CycleLaserMark() {
    if (selector != 3 || count == 0)
        return;
    for (int16_t i = 0; i < count; ++i) {
        if (!(entries[i].flags & kThreatLaserMark))
            continue;
        entries[i].flags &= ~kThreatLaserMark;
        // Running k up to count brings the search back to entry i itself last, so a lone target in
        // the HUD keeps its mark. If no entry is in the HUD the mark is gone.
        for (int16_t k = 1; k <= count; ++k) {
            ThreatEntry& next = entries[(i + k) % count];
            if (next.flags & kThreatInHud) {
                next.flags |= kThreatLaserMark;
                return;
            }
        }
        return;
    }
    for (int16_t i = 0; i < count; ++i) {
        if (entries[i].flags & kThreatInHud) {
            entries[i].flags |= kThreatLaserMark;
            return;
        }
    }
}

namespace {

void SelectorStep(CAircraft& self, CThreatList& list, const uint8_t next[4]) {
    self.changeFlags |= kChangeSelector;
    // While the countdown runs, about two presses in three shorten it by 5 to 14 seconds, down to
    // 0 at the least. No random number is drawn when it is already 0.
    if (list.hudFailureCountdown != 0 && Random16() % 3 != 0) {
        const int32_t cut = (5 + Random16() % 10) * TicksPerSecond();
        list.hudFailureCountdown = static_cast<int16_t>(std::max(0, list.hudFailureCountdown - cut));
    }
    const uint8_t old = list.selector;
    list.selector = next[old & 3];
    if (list.selector != old && self.LocalPlayerHolds())
        WarningSounds().switchRequest = 3;
}

} // namespace

void CThreatList::SelectorUp(CAircraft& self) {
    // Indexed by the present position: 0 goes to 1, 1 to 3, 3 to 2, and 2 stays. kDown walks the
    // same path back and stops at 0.
    static constexpr uint8_t kUp[4] = {1, 3, 2, 2};
    SelectorStep(self, *this, kUp);
}

void CThreatList::SelectorDown(CAircraft& self) {
    static constexpr uint8_t kDown[4] = {0, 0, 3, 1};
    SelectorStep(self, *this, kDown);
}

void CThreatList::ToggleRt(CAircraft& self) {
    panelSwitches ^= kPanelRt;
    self.changeFlags |= kChangeSelector;
    if (self.LocalPlayerHolds())
        WarningSounds().switchRequest = static_cast<int16_t>((panelSwitches & kPanelRt) ? 2 : 1);
}

void CThreatList::Designate(CAircraft& self) {
    const Fix14* f = self.placement.matrix.m[2];
    if (!(panelSwitches & kPanelProbeDesignation)) {
        if (f[1] >= 0) {
            designationValid = 0;
            return;
        }
        // Follows the nose down to the level h below the aircraft, as if the ground were flat.
        // Height and slope lose the same shift, so the products fit 32 bits. With h 1000, s 0 and
        // a nose of (0, -8192, 14189), the point lies 1732 ahead in z.
        const int32_t h = std::max(self.Height(), 0);
        const int16_t s = ShiftToFit15(h);
        const int32_t hs = h >> s;
        const int32_t fy = f[1] >> s;  // negative: never 0
        const WorldPoint& p = self.placement.position;
        designationPoint = {p.x - f[0] * hs / fy, p.y - h, p.z - f[2] * hs / fy};
        designationValid = 1;
        return;
    }
    const int16_t direction[3] = {f[0], f[1], f[2]};
    designationPoint = {self.placement.position.x, kDesignationPending, self.placement.position.z};
    // Until the probe answers there is no point to release at: a probe that
    // hits nothing leaves no designation behind.
    designationValid = 0;
    LaunchLosPulse(&self, direction);
}

// A miss leaves the point pending and not valid, as Designate set it.
void CThreatList::PulseResult(CWorldObject* pulse, int16_t hit) {
    const auto* p = dynamic_cast<const CPulse*>(pulse);
    if (hit == 0 || !p)
        return;
    designationPoint = p->hitPoint;
    designationValid = 1;
}

// Type 4 counts as a seeker store even without the TV flag, but no store does unless page 1 is up.
int16_t CThreatList::UsesSeeker(int16_t storeType) const {
    if (mfdPage != 1)
        return 0;
    return (StoreType(storeType).flags & kStoreTv) || storeType == 4 ? 1 : 0;
}

CWorldObject* CThreatList::BestAirTarget(CAircraft& self, int16_t storeType, uint16_t* quality) {
    const uint32_t now = Now();
    if (gCache.aircraft == self.id && gCache.tick == now && gCache.aircraft != 0) {
        if (quality)
            *quality = gCache.quality;
        return gCache.target;
    }
    // Widened before the multiplication, so a long range cannot overflow 32 bits.
    const int64_t maxRange = int64_t{StoreType(storeType).maxRange} * 1000;
    CScenario* scenario = CurrentScenario();
    CWorldObject* best = nullptr;
    uint16_t bestQuality = 0;
    for (int16_t i = 0; i < count; ++i) {
        const ThreatEntry& e = entries[i];
        if (!(e.flags & kThreatAircraft) || e.tracker->IsDead())
            continue;
        if (ApproxDistance(&self.placement.position, &e.tracker->placement.position) >= maxRange)
            continue;
        if (!scenario || !scenario->IsAirborne(e.tracker))
            continue;
        const uint16_t q = IrSeekerQuality(&self.placement, &e.tracker->placement);
        // Strictly greater, so the earlier entry wins a tie and a target of quality 0 is not
        // taken.
        if (q > bestQuality) {
            best = e.tracker;
            bestQuality = q;
        }
    }
    // Finding nothing is stored as well, so the search is not repeated within the tick.
    gCache = AirTargetCache{now, self.id, best, bestQuality};
    if (quality)
        *quality = bestQuality;
    return best;
}

CWorldObject* CThreatList::GuidedTarget(int16_t guidance) const {
    const uint8_t want = guidance == 1 ? kThreatLaserMark : guidance == 3 ? kThreatSelected : 0;
    if (!want)
        return nullptr;
    for (int16_t i = 0; i < count; ++i)
        if ((entries[i].flags & want) && !entries[i].tracker->IsDead())
            return entries[i].tracker;
    return nullptr;
}

} // namespace sim
