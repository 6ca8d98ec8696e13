// The missions: one scenario class per mission number, registered in the
// mission registry.  A mission differs from the base scenario in its
// constructor (time of day, land colour, surface, weather, wind) and in its
// objective check over the target list, which the "token" keyword of the
// world image fills with the mission's important objects tagged tok1 or
// tok2.  Missions 12 and 13 do not exist.
#include "engine/aircraft/AircraftServices.h"
#include "engine/aircraft/NetZev.h"
#include "engine/game/Missions.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/MovingObject.h"
#include "engine/core/ObjectLists.h"
#include "engine/core/RateConstants.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"
#include "engine/game/WorldBuild.h"
#include "engine/objects/Articulate.h"
#include "engine/objects/Base.h"

namespace sim {
namespace {

struct MissionSettings {
    int16_t number;
    int32_t clock;
    uint8_t land[3];
    uint8_t surface;
    uint16_t overcast;
    int32_t windPerSecond;  // divided by the ticks per second
    BinaryAngle windDirection;
};

constexpr MissionSettings kSettings[] = {
    {0, 1512000, {0, 66, 82}, 1, 0, 2160, 12743},    {1, 3690000, {0, 66, 82}, 1, 0, 2160, 12743},
    {2, 2340000, {0, 66, 82}, 1, 0, 2160, 12743},    {3, 2340000, {0, 66, 82}, 1, 0, 2160, 12743},
    {4, 2340000, {0, 66, 82}, 1, 0, 2160, 12743},    {5, 2340000, {0, 66, 82}, 1, 0, 2160, 12743},
    {6, 2340000, {0, 66, 82}, 1, 0, 2160, 12743},    {7, 4032000, {0, 66, 82}, 1, 0, 2160, 12743},
    {8, 3600000, {0, 66, 82}, 1, 0, 2160, 12743},    {9, 3600000, {0, 66, 82}, 1, 0, 2160, 12743},
    {10, 3600000, {0, 66, 82}, 1, 0, 2160, 12743},   {11, 3564000, {0, 66, 82}, 1, 0, 2160, 12743},
    {14, 1836000, {158, 158, 112}, 5, 0, 2160, 12743}, {15, 1836000, {0, 66, 82}, 1, 1, 16200, 910},
    {16, 3708000, {51, 89, 27}, 10, 0, 3240, 3640},  {18, 3348000, {158, 158, 112}, 5, 0, 2700, 24576},
    {19, 1620000, {158, 158, 112}, 5, 0, 1350, 57344}, {20, 2592000, {158, 158, 112}, 5, 0, 1350, 24576},
    {21, 2592000, {158, 158, 112}, 5, 0, 0, 32768},
};

const MissionSettings& SettingsOf(int16_t number) {
    for (const MissionSettings& s : kSettings) {
        if (s.number == number)
            return s;
    }
    return kSettings[0];
}

void ApplySettings(CScenario& s, const MissionSettings& m) {
    CScenario::SetClock(m.clock);
    s.groundColour.rgb[0] = m.land[0];
    s.groundColour.rgb[1] = m.land[1];
    s.groundColour.rgb[2] = m.land[2];
    s.defaultSurface = m.surface;
    s.overcast = m.overcast;
    s.SetWind(static_cast<int16_t>(m.windPerSecond / TicksPerSecond()), m.windDirection);
}

// The plane distance: the larger of |dx| and |dz| plus a quarter of the
// smaller.
int32_t PlaneDistance(const WorldPoint& p, int32_t x, int32_t z) {
    const int32_t dx = p.x > x ? p.x - x : x - p.x;
    const int32_t dz = p.z > z ? p.z - z : z - p.z;
    return dx > dz ? dx + dz / 4 : dz + dx / 4;
}

// A target's object when it is present in the world (dead or not).
CWorldObject* PresentObject(int32_t id) {
    CWorld* world = TheWorld();
    return world ? dynamic_cast<CWorldObject*>(world->FindObject(id)) : nullptr;
}

// A target's object when it is present and not dead.
CWorldObject* LiveObject(int32_t id) {
    CWorldObject* o = PresentObject(id);
    return o && !o->IsDead() ? o : nullptr;
}

// The height above the surface: a moving object's answer, otherwise where
// the object is placed.
int32_t HeightOf(CWorldObject* o) {
    if (auto* moving = MovingOf(o))
        return moving->Height();
    return o->placement.position.y;
}

struct Tally {
    int32_t tok1 = 0, tok2 = 0;
    int32_t tok1Destroyed = 0, tok2Destroyed = 0;
    int32_t tok1Gone = 0, tok2Gone = 0;
};

Tally CountTargets() {
    Tally t;
    const uint16_t tok1 = TargetTagAtom(1), tok2 = TargetTagAtom(2);
    for (const TaggedId& e : TargetList()) {
        if (e.tag == tok1) {
            ++t.tok1;
            t.tok1Destroyed += TargetDestroyed(e.id) ? 1 : 0;
            t.tok1Gone += TargetGoneOrDead(e.id) ? 1 : 0;
        } else if (e.tag == tok2) {
            ++t.tok2;
            t.tok2Destroyed += TargetDestroyed(e.id) ? 1 : 0;
            t.tok2Gone += TargetGoneOrDead(e.id) ? 1 : 0;
        }
    }
    return t;
}

bool IsTok1(const TaggedId& e) {
    return e.tag == TargetTagAtom(1);
}
bool IsTok2(const TaggedId& e) {
    return e.tag == TargetTagAtom(2);
}

// Whether the object follows a waypoint path of its own.
bool FollowsPath(CWorldObject* o) {
    auto* moving = MovingOf(o);
    return moving && moving->path && moving->path->pointCount > 0;
}

// The counts that the rules compare are reached when at least that many
// targets have fallen: a check runs every 32 ticks, and two targets falling
// in one such window must not step over the count the rule waits for.
bool Reached(int32_t count, int32_t wanted) {
    return count >= wanted;
}

// Rules by mission.

void Rule0(CScenario& s, const Tally& t) {
    if (t.tok1Destroyed >= 1 && t.tok2Destroyed >= 3)
        s.SetResult(1);
}

void Rule1(CScenario& s) {
    for (const TaggedId& e : TargetList()) {
        CWorldObject* o = IsTok1(e) ? LiveObject(e.id) : nullptr;
        if (o && PlaneDistance(o->placement.position, -380752, -1467976) < 105600) {
            s.SetResult(1);
            return;
        }
    }
    const Tally t = CountTargets();
    if (Reached(t.tok1Destroyed, 3))
        s.SetResult(0);
    if (Reached(t.tok2Destroyed, 4))
        s.SetResult(1);
}

void Rule2(CScenario& s) {
    bool following = false;
    for (const TaggedId& e : TargetList()) {
        CWorldObject* o = IsTok1(e) ? LiveObject(e.id) : nullptr;
        if (!o)
            continue;
        if (PlaneDistance(o->placement.position, -480023, -1516188) < 52800) {
            s.SetResult(0);
            return;
        }
        following = following || FollowsPath(o);
    }
    if (!following)
        s.SetResult(1);
}

constexpr int32_t kRiverX = 2361863;

void Rule3(CScenario& s) {
    bool beyond = false;
    for (const TaggedId& e : TargetList()) {
        CWorldObject* o = IsTok1(e) ? LiveObject(e.id) : nullptr;
        if (!o || o->placement.position.x <= kRiverX)
            continue;
        beyond = true;
        // Only a vehicle has a wait; anything else is never waiting.
        uint32_t waitUntil = 0;
        if (CarrierWaitUntil(o, &waitUntil) && s.tick <= waitUntil) {
            s.SetResult(0);
            return;
        }
    }
    const Tally t = CountTargets();
    if (t.tok1 > 0 && t.tok1Gone == t.tok1)
        s.SetResult(1);
    if (t.tok2Destroyed >= 1 && !beyond)
        s.SetResult(1);
}

void Rule5(CScenario& s, const Tally& t) {
    if (t.tok1Destroyed >= 1 && t.tok2Destroyed >= 5)
        s.SetResult(1);
}

constexpr int16_t kParatroopStore = 25;  // "guybmb"

void Rule6(CScenario& s) {
    for (const TaggedId& e : TargetList()) {
        CWorldObject* o = IsTok2(e) ? LiveObject(e.id) : nullptr;
        // Only an aircraft carries stores: anything else has dropped nothing.
        if (o && IsAircraft(o) && CountOfStoreType(o, kParatroopStore) == 0) {
            s.SetResult(0);
            return;
        }
    }
    const Tally t = CountTargets();
    if (t.tok1Gone >= 1 && t.tok1Gone > t.tok1 / 2 && Reached(t.tok2Gone, 3))
        s.SetResult(1);
}

void Rule7(CScenario& s) {
    for (const TaggedId& e : TargetList()) {
        if (!IsTok1(e))
            continue;
        CWorldObject* o = LiveObject(e.id);
        if (!o) {
            s.SetResult(0);
            return;
        }
        if (PlaneDistance(o->placement.position, 720606, -431352) < 52800) {
            s.SetResult(1);
            return;
        }
    }
}

void Rule8(CScenario& s, const Tally& t) {
    if (t.tok1 > 0 && t.tok1Gone > t.tok1 / 2)
        s.SetResult(1);
}

void Rule9(CScenario& s, const Tally& t) {
    if (t.tok1Destroyed >= 10 && t.tok2Destroyed >= 4)
        s.SetResult(1);
}

void RuleAnyTok1(CScenario& s, const Tally& t) {
    if (t.tok1Destroyed >= 1)
        s.SetResult(1);
}

void Rule18(CScenario& s) {
    for (const TaggedId& e : TargetList()) {
        CWorldObject* o = IsTok1(e) ? PresentObject(e.id) : nullptr;
        if (o && HeightOf(o) > 20000) {
            s.SetResult(1);
            return;
        }
    }
}

void Rule20(CScenario& s, const Tally& t) {
    if (t.tok1Destroyed >= 5)
        s.SetResult(1);
}

void Rule21(CScenario& s, const Tally& t) {
    if (Reached(t.tok1Gone + t.tok2Gone, 2))
        s.SetResult(1);
}

// A single-player mission whose rule needs nothing but the tally.
using TallyRule = void (*)(CScenario&, const Tally&);
using WalkRule = void (*)(CScenario&);

template <int16_t N>
class CMission : public CScenario {
public:
    CMission() {
        ApplySettings(*this, SettingsOf(N));
        Relight();
    }
};

template <int16_t N, TallyRule R>
class CTallyMission final : public CMission<N> {
public:
    void CheckObjectives() override { R(*this, CountTargets()); }
};

template <int16_t N, WalkRule R>
class CWalkMission final : public CMission<N> {
public:
    void CheckObjectives() override { R(*this); }
};

// 4: the tick of the first tok1 loss is remembered for the run.
class CMission4 final : public CMission<4> {
public:
    void CheckObjectives() override {
        for (const TaggedId& e : TargetList()) {
            if (!remembered_ && IsTok1(e) && TargetDestroyed(e.id)) {
                remembered_ = true;
                lossTick_ = tick;
            }
        }
        const Tally t = CountTargets();
        if (t.tok2 > 0 && t.tok2Destroyed >= 1)
            SetResult(0);
        if (remembered_ && tick - lossTick_ >= static_cast<uint32_t>(DurationTicks(kFourSeconds)))
            SetResult(1);
    }

private:
    bool remembered_ = false;
    uint32_t lossTick_ = 0;
};

// 19: land at the base near (618444, -319796) and come to rest; its parking
// places are closed on the first check.
class CMission19 final : public CMission<19> {
public:
    void CheckObjectives() override {
        if (!sought_) {
            sought_ = true;
            base = FindNearestBase({618444, 0, -319796}, 422400);
            if (base)
                ClearBaseParking(base);
        }
        for (const TaggedId& e : TargetList()) {
            CWorldObject* o = IsTok1(e) ? PresentObject(e.id) : nullptr;
            // The speed and the settled state are an aircraft's: ask them of
            // nothing else.
            if (!o || !IsAircraft(o) || HeightOf(o) >= 250)
                continue;
            if (AircraftSpeed(o) < static_cast<uint16_t>(PerTick(1350)) && AircraftSettled(o)) {
                SetResult(1);
                return;
            }
        }
    }

    CWorldObject* base = nullptr;

private:
    bool sought_ = false;
};

// 20: the gunnery range reports no kills to the host.
class CMission20 final : public CMission<20> {
public:
    void CheckObjectives() override { Rule20(*this, CountTargets()); }
    void ScoreKill(uint32_t, CWorldObject*) override {}
};

// The network arenas: squares of half-width 422400 around their centres.
template <int16_t N>
class CNetMission : public CNetScenario {
public:
    CNetMission() {
        ApplySettings(*this, SettingsOf(N));
        Relight();
    }
    CWorldObject* CreatePlayerAircraft(const Placement& placement, int16_t playerIndex) override {
        return MakeNetPlayerAircraft(placement, playerIndex);
    }
    int32_t DistanceOutside(const WorldPoint& p) override { return ArenaDistanceOutside(N, p); }
};

template <class T, int16_t N>
class CMissionRecord final : public CMissionInfo {
public:
    CScenario* Create() override { return new T; }
    int16_t Number() override { return N; }
};

CMissionRecord<CTallyMission<0, Rule0>, 0> gMission0;
CMissionRecord<CWalkMission<1, Rule1>, 1> gMission1;
CMissionRecord<CWalkMission<2, Rule2>, 2> gMission2;
CMissionRecord<CWalkMission<3, Rule3>, 3> gMission3;
CMissionRecord<CMission4, 4> gMission4;
CMissionRecord<CTallyMission<5, Rule5>, 5> gMission5;
CMissionRecord<CWalkMission<6, Rule6>, 6> gMission6;
CMissionRecord<CWalkMission<7, Rule7>, 7> gMission7;
CMissionRecord<CTallyMission<8, Rule8>, 8> gMission8;
CMissionRecord<CTallyMission<9, Rule9>, 9> gMission9;
CMissionRecord<CTallyMission<10, RuleAnyTok1>, 10> gMission10;
CMissionRecord<CTallyMission<11, RuleAnyTok1>, 11> gMission11;
CMissionRecord<CNetMission<14>, 14> gMission14;
CMissionRecord<CNetMission<15>, 15> gMission15;
CMissionRecord<CNetMission<16>, 16> gMission16;
CMissionRecord<CMeteorMission, 17> gMission17;
CMissionRecord<CWalkMission<18, Rule18>, 18> gMission18;
CMissionRecord<CMission19, 19> gMission19;
CMissionRecord<CMission20, 20> gMission20;
CMissionRecord<CTallyMission<21, Rule21>, 21> gMission21;

} // namespace

CWorldObject* MakeNetPlayerAircraft(const Placement& placement, int16_t playerIndex) {
    CWorld* world = TheWorld();
    if (!world)
        return nullptr;
    CWorldObject* aircraft = world->SpawnObjectByName(world->InternAtom("zev"), placement);
    if (aircraft)
        SetNetPlayerColours(aircraft, playerIndex);
    return aircraft;
}

int32_t ArenaDistanceOutside(int16_t mission, const WorldPoint& p) {
    int32_t cx = 0, cz = 0;
    switch (mission) {
    case 14: cx = 3168000; cz = 3168000; break;
    case 15: cx = 3168000; cz = -3168000; break;
    case 16: cx = -3168000; cz = -3168000; break;
    case 17: cx = -3168000; cz = 3168000; break;
    default: break;
    }
    const int32_t dx = (p.x > cx ? p.x - cx : cx - p.x) - kArenaHalfWidth;
    const int32_t dz = (p.z > cz ? p.z - cz : cz - p.z) - kArenaHalfWidth;
    return dx > dz ? dx : dz;
}

} // namespace sim
