/*
 * Holds the rules of the running scenario: which sides are enemies, what an object counts as, what
 * a kill scores and how the wind moves. Constructing a CScenario makes it the current one, through
 * which CurrentTick and CreditKill reach it. The world clock and the run word live in the
 * program's siminfo block, so their readers have fallbacks for when there is none. Wind settings
 * go from SetWind through WalkGusts, which varies them, to UpdateWind, which turns them into a
 * vector.
 */
#include "engine/core/Scenario.h"

#include "engine/core/ObjectLinks.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/MovingObject.h"
#include "engine/core/ObjectLists.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/SurfaceKinds.h"
#include "engine/core/Trace.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/render/RenderPasses.h"
#include "engine/render/SceneManager.h"
#include "engine/render/SpanView.h"

namespace sim {
namespace {

constinit CScenario* gCurrent = nullptr;
// Filled by the CScenario constructor when a world exists; until then ClassNameAtom answers 0.
constinit uint16_t gClassNames[kClassCount] = {};

constexpr const char* kClassNameTexts[kClassCount] = {
    "Notclassified", "Plane", "Helo", "Tank", "Vehicle", "AA", "Radar", "Ship",
    "Weapon", "Runway", "POL", "Ammo", "HQ", "Factory", "Power",
};
// Indexed by object class, in the same order as the names above. A class worth 0 is never reported
// by ScoreKill.
constexpr int16_t kKillPoints[kClassCount] = {0, 1000, 1000, 500, 100, 500, 800, 3000,
                                              0, 500, 100, 500, 5000, 2000, 2000};

void ResetScenarioState() {
    gCurrent = nullptr;
    for (uint16_t& atom : gClassNames)
        atom = 0;
}

CRunReset gScenarioReset(&ResetScenarioState);

zabi::SimInfo* SimBlock() {
    return gEngine.blocks.simInfo;
}

uint32_t OptionBits() {
    const zabi::SimInfo* sim = SimBlock();
    return sim ? sim->optionBits : 0;
}

// Without a siminfo block the run counts as running, and SetRunWord does nothing.
int16_t RunWord() {
    const zabi::SimInfo* sim = SimBlock();
    return sim ? sim->runWord : int16_t{zabi::kRunRunning};
}

void SetRunWord(int16_t value) {
    if (zabi::SimInfo* sim = SimBlock())
        sim->runWord = value;
}

// The atom 0 stands for no object, no definition or a definition without properties.
uint16_t DefinitionClass(const CWorldObject* object) {
    const DefinitionNode* d = object ? object->Definition() : nullptr;
    return d && !d->properties.Empty() ? d->ClassAtom() : uint16_t{0};
}

// The height above the surface: a moving object's own answer; anything else
// stands where it is placed, which is what the moving object's base answer
// is too.
int32_t HeightOf(CWorldObject* object) {
    if (auto* moving = MovingOf(object))
        return moving->Height();
    return object->placement.position.y;
}

// The velocity components shifted right by 2 as 16-bit values; the length
// at most 1350 / f.  A velocity whose squares do not fit 31 bits is far too
// fast.
bool SlowEnough(const CMovingObject* object) {
    // The sum needs 64 bits, as three squares of 32768 already pass INT32_MAX. At 50 ticks a
    // second the limit is 27: along one axis a raw velocity of 111 shifts to 27 and is slow
    // enough, while 112 shifts to 28 and is not.
    const int64_t x = static_cast<int16_t>(object->velocity.x >> 2);
    const int64_t y = static_cast<int16_t>(object->velocity.y >> 2);
    const int64_t z = static_cast<int16_t>(object->velocity.z >> 2);
    const int64_t sum = x * x + y * y + z * z;
    if (sum > INT32_MAX)
        return false;
    return ISqrt(static_cast<int32_t>(sum)) <= PerTick(1350);
}

// A base of a side that is not the object's enemy within the radius.
bool FriendlyBaseNear(CScenario& scenario, CWorldObject* object, int32_t radius) {
    // Only the one base that FindNearestBase returns is judged. A base of side 0 passes, because
    // AreEnemies answers 0 for it.
    CWorldObject* base = BaseLinks() ? BaseLinks()->FindNearestBase(object->placement.position, radius) : nullptr;
    return base && scenario.AreEnemies(object->Side(), base->Side()) == 0;
}

// Key codes of the debug keys.
constexpr uint8_t kKeyN = 'N';
constexpr uint8_t kKeyP = 'P';
constexpr uint8_t kKeyS = 'S';
constexpr uint8_t kKeyT = 'T';
// The step of the N key on the world clock: from the starting value 3240000 one press leads to
// 3348000, or with Shift to 3132000.
constexpr int32_t kHalfHour = 108000;

} // namespace

bool SlowEnoughToLoad(const CMovingObject* object) {
    return SlowEnough(object);
}

// Sides 1, 2 and 7 form one camp. AreEnemies and AreAllies put every other nonzero side together
// in the opposite one.
bool InCamp(uint16_t side) {
    return side == 1 || side == 2 || side == 7;
}

CScenario* CurrentScenario() {
    return gCurrent;
}

uint32_t CurrentTick() {
    return gCurrent ? gCurrent->tick : 0;
}

uint16_t ClassNameAtom(uint16_t objectClass) {
    return objectClass < kClassCount ? gClassNames[objectClass] : uint16_t{0};
}

int16_t KillPoints(uint16_t objectClass) {
    return objectClass < kClassCount ? kKillPoints[objectClass] : int16_t{0};
}

bool TargetDestroyed(int32_t id) {
    const CWorld* world = TheWorld();
    const CDistance* live = world ? world->FindObject(id) : nullptr;
    // An object still in the world answers for itself; one that is missing counts as destroyed
    // only if its id is listed. TargetGoneOrDead differs in taking absence alone as enough.
    if (live)
        return live->IsDead();
    return IsIdListed(id) != 0;
}

bool TargetGoneOrDead(int32_t id) {
    const CWorld* world = TheWorld();
    const CDistance* live = world ? world->FindObject(id) : nullptr;
    return !live || live->IsDead();
}

int32_t CScenario::Clock() {
    const zabi::SimInfo* sim = SimBlock();
    return sim ? static_cast<int32_t>(sim->worldClock) : 0;
}

void CScenario::SetClock(int32_t clock) {
    if (zabi::SimInfo* sim = SimBlock())
        sim->worldClock = static_cast<uint32_t>(clock);
}

CScenario::CScenario() {
    // 1.  The tint, then this scenario becomes the current one.
    tintA = {};
    tintB = {};
    if (gCurrent)
        Trace("A scenario is already in play");
    gCurrent = this;
    LinkScenarioToDisplays(this);

    // 2.  Class names and kill points.
    if (CWorld* world = TheWorld()) {
        for (int i = 0; i < kClassCount; ++i)
            gClassNames[i] = world->InternAtom(kClassNameTexts[i]);
    }

    // 3, 4.
    SetWind(0, 5461);
    result = kResultNone;
    lastReportTick = -1000;
    playerSide = 1;

    // 5.  Gravity in 1/64 unit per tick per tick; at least 1, so that
    // things still fall (and nothing divides by it) above 143 ticks a second.
    const int16_t f = TicksPerSecond();
    // At 50 ticks a second 20480 / 50 is 409 and 409 / 50 is 8, so the four entries become 8, 24,
    // 48 and -16. At 144 the quotient is 0 and the lower bound of 1 applies.
    const auto g = static_cast<int16_t>(20480 / f / f > 0 ? 20480 / f / f : 1);
    gravity[0] = g;
    gravity[1] = static_cast<int16_t>(3 * g);
    gravity[2] = static_cast<int16_t>(6 * g);
    gravity[3] = static_cast<int16_t>(-2 * g);
    defaultSurface = 3;

    // 6.
    SetClock(3240000);
    overcast = 0;
    tick = 0;
    ticksSinceRender = 0;
    clockAtRelight = -10000;

    // 7.
    ComputeSunDirection();

    // 8.
    for (int k = 0; k < 16; ++k) {
        surfaces.first[k] = kSurfaceKinds[k].friction;
        surfaces.second[k] = kSurfaceKinds[k].grip;
        surfaces.third[k] = kSurfaceKinds[k].rolling;
    }

    // The land colour of a scenario without a mission of its own.
    groundColour = {{73, 128, 39}, 0, 0};

    // 9.  The world group, the sky objects and their colours.
    MakeWorldGroup();
    MakeSkyObjects();
    LookUpSkyColours();

    // 10.
    eyeObjectCount = 0;
    eyeObject = nullptr;
    showEyeObjects = 0;

    // 11.
    SetLightColours();
    tintOverride = 0;
    ResetTint();
    relit = 0;
    cockpitLightMode = 0;
    cockpitLight = 0;
    paletteMode = 256;
    displayActive = 0;
    paletteDirty = 1;
}

CScenario::~CScenario() {
    // A scenario that a later one has replaced must not clear the pointer or the display link,
    // which by then belong to its successor.
    if (gCurrent == this) {
        gCurrent = nullptr;
        LinkScenarioToDisplays(nullptr);
    }
}

void CScenario::CheckObjectives() {}

void CScenario::BeginDisplay() {
    displayActive = 1;
    WarningSounds().Reset();
    ResetCursorState();
}

void CScenario::EndDisplay() {
    ReleaseSpanViews();
    displayActive = 0;
}

// Side 0 is nobody's enemy. Otherwise the camps decide: 1 and 7 are not enemies, 1 and 3 are, 3
// and 4 are not.
int16_t CScenario::AreEnemies(uint16_t a, uint16_t b) {
    if (a == 0 || b == 0)
        return 0;
    return InCamp(a) != InCamp(b) ? 1 : 0;
}

// Not the reverse of AreEnemies, and the order of the arguments matters when one side is 0: (3, 0)
// gives 0, while (0, 3) reaches the camp test and gives 1.
int16_t CScenario::AreAllies(uint16_t a, uint16_t b) {
    if (a == 0 && b == 0)
        return 1;
    if (a != 0 && b == 0)
        return 0;
    return InCamp(a) == InCamp(b) ? 1 : 0;
}

int16_t CScenario::IsRadarVisible(CWorldObject* object) {
    switch (object->Class()) {
    case kClassPlane:
    case kClassHelo:
        // A height of exactly 250 is enough here but not for IsAirborne, which asks for more than
        // 250.
        return HeightOf(object) >= 250 ? 1 : 0;
    case kClassShip:
        return 1;
    default:
        return DefinitionClass(object) == Keywords().CRadarDish ? 1 : 0;
    }
}

int16_t CScenario::IsAirborne(CWorldObject* object) {
    const uint16_t c = object->Class();
    return (c == kClassPlane || c == kClassHelo) && HeightOf(object) > 250 ? 1 : 0;
}

int16_t CScenario::IsMarked(CWorldObject* object) {
    return (object->flags & kObjSeen) && (object->flags & kObjLaserMarked) ? 1 : 0;
}

int16_t CScenario::IsCombatUnit(CWorldObject* object) {
    // Any single bit of this mask rules the object out. IsTargetable tests the same mask but
    // accepts every class except weapons.
    if (object->flags & 0x40010040u)
        return 0;
    switch (object->Class()) {
    case kClassPlane:
    case kClassHelo:
    case kClassTank:
    case kClassVehicle:
    case kClassAA:
    case kClassShip:
        return 1;
    default:
        return 0;
    }
}

// Needs both the radar dish definition and a weapon link that reports it emitting; without weapon
// links no radar is active.
int16_t CScenario::IsActiveRadar(CWorldObject* object) {
    if (DefinitionClass(object) != Keywords().CRadarDish)
        return 0;
    CWeaponLinks* links = WeaponLinks();
    return links && links->RadarEmitting(object) != 0 ? 1 : 0;
}

int16_t CScenario::IsTargetable(CWorldObject* object) {
    if (object->Class() == kClassWeapon)
        return 0;
    return (object->flags & 0x40010040u) ? 0 : 1;
}

int16_t CScenario::IsRunway(CWorldObject* object) {
    return object->Class() == kClassRunway ? 1 : 0;
}

int16_t CScenario::CanRearm(CWorldObject* object) {
    // Only the player's aircraft type rearms; an object that is not really a
    // moving object has no slot and no velocity to ask.
    auto* moving = MovingOf(object);
    if (!moving || DefinitionClass(object) != Keywords().Zev)
        return 0;
    // With a controller no base is looked for: a slot with a player never rearms here, one of
    // nonzero kind always may, and one of kind 0 only when slow enough. An aircraft without a
    // controller must be slow and have a base that is not hostile within 422400.
    if (const CPlayerSlot* slot = moving->controller) {
        if (slot->player)
            return 0;
        if (slot->kind != 0)
            return 1;
        return SlowEnough(moving) ? 1 : 0;
    }
    if (!SlowEnough(moving))
        return 0;
    return FriendlyBaseNear(*this, object, 422400) ? 1 : 0;
}

int16_t CScenario::CanLoadStores(CWorldObject* object) {
    auto* moving = MovingOf(object);
    if (!moving || DefinitionClass(object) != Keywords().Zev)
        return 0;
    // This option skips the height, speed and base tests, but not the aircraft type test above.
    // Without it the base must be within 105600, a quarter of the radius CanRearm uses.
    if (OptionBits() & zabi::kSimOptStoresAnywhere)
        return 1;
    if (moving->Height() > 250 || !SlowEnough(moving))
        return 0;
    return FriendlyBaseNear(*this, object, 105600) ? 1 : 0;
}

int16_t CScenario::IsLocalVehicle(const CWorldObject* vehicle) {
    return vehicle ? 1 : 0;
}

int16_t CScenario::IsLocalObject(uint32_t) {
    return 1;
}

void CScenario::ScoreKill(uint32_t slotId, CWorldObject* victim) {
    const CPlayerSlot* slot = FindPlayerSlot(slotId);
    const uint16_t victimClass = victim ? victim->Class() : uint16_t{0};
    // Class 0 is worth 0 points, so a null victim leaves at the next test and the later
    // victim->Side() has an object to ask.
    const int16_t points = KillPoints(victimClass);
    if (!slot || points == 0)
        return;
    const zabi::SimInfo* sim = SimBlock();
    if (!sim || !sim->OnScore)
        return;
    // A tank of an enemy side brings 500 points and its class; any other tank costs 1000 and is
    // reported with class 0. Victims of side 0 fall under the second case, as they are nobody's
    // enemy.
    if (AreEnemies(slot->side, victim->Side()))
        sim->OnScore(slotId, points, victimClass);
    else
        sim->OnScore(slotId, -2 * points, 0);
}

// Answers 1 when the key is used up, 0 when later handlers may still have it. A null record, or
// one without a key down, is left alone.
int16_t CScenario::HandleKey(zabi::InputRecord* const* record) {
    const zabi::InputRecord* input = record ? *record : nullptr;
    if (!input || !input->keyDown)
        return 0;
    const bool alt = (input->buttons & zabi::kInputAlt) != 0;
    switch (input->keyCode) {
    case kKeyN:
        SetClock(Clock() + ((input->buttons & zabi::kInputShift) ? -kHalfHour : kHalfHour));
        return 1;
    case kKeyP:
        if (!alt)
            return 0;
        // Any nonzero run word becomes frozen, and only 0 goes back to running.
        SetRunWord(RunWord() != 0 ? int16_t{zabi::kRunFrozen} : int16_t{zabi::kRunRunning});
        return 1;
    case kKeyS:
        // The free camera is not a consumer of the key: later handlers see it.
        if (CViewLinks* links = ViewLinks(); links && alt)
            links->ToggleFreeCamera();
        return 0;
    case kKeyT:
        if (!alt)
            return 0;
        // Fast mode is entered from any other state, so T also takes a frozen run straight to
        // fast.
        SetRunWord(RunWord() != zabi::kRunFast ? int16_t{zabi::kRunFast} : int16_t{zabi::kRunRunning});
        return 1;
    default:
        return 0;
    }
}

void CScenario::TickBefore(uint16_t) {}

void CScenario::TickAfter(uint16_t) {}

void CScenario::RenderAll() {
    RenderAllEyepoints();
}

CWorldObject* CScenario::CreatePlayerAircraft(const Placement&, int16_t) {
    return nullptr;
}

int32_t CScenario::DistanceOutside(const WorldPoint&) {
    return -1;
}

void CScenario::SetResult(uint16_t success) {
    // The first result stands: later calls change nothing, and the program is told at most once
    // per scenario.
    if (result != kResultNone)
        return;
    result = success ? kResultSuccess : kResultFailure;
    const zabi::SimInfo* sim = SimBlock();
    if (sim && sim->SetMissionResult)
        sim->SetMissionResult(static_cast<int16_t>(success));
}

void CScenario::SetWind(int16_t speed, BinaryAngle direction) {
    // With this option bit set the wind is forced to calm, whatever the caller asks. The wind
    // vector is not computed here; UpdateWind does that from the four values set below.
    if (OptionBits() & zabi::kSimOptWind) {
        speed = 0;
        direction = 0;
    }
    windSpeed = speed;
    windDirection = direction;
    gustSpeed = 0;
    gustAngle = 0;
}

void CScenario::UpdateWind() {
    RotationMatrix m;
    MatrixRotY(static_cast<BinaryAngle>(-(windDirection + gustAngle)), &m);
    const int32_t s = windSpeed + gustSpeed;
    // The matrix elements carry 14 fraction bits, and adding 8192, half of 16384, rounds to
    // nearest before the shift. A speed of 5 with an element of 8192 is 2.5 and gives 3.
    wind.x = static_cast<int16_t>((s * m.m[2][0] + 8192) >> 14);
    wind.y = static_cast<int16_t>((s * m.m[2][1] + 8192) >> 14);
    wind.z = static_cast<int16_t>((s * m.m[2][2] + 8192) >> 14);
}

void CScenario::WalkGusts() {
    if (windSpeed == 0)
        return;
    // A divisor of 0 (a wind slower than 8) skips its step: no draw is made
    // for it.
    const auto speedStep = static_cast<int16_t>(windSpeed / 8);
    const auto angleStep = static_cast<int16_t>(windSpeed / 2);
    // For a wind of 40 the speed step is 5, so one call changes the gust by -4 to 4, and the angle
    // step of 20 changes the angle by -19 to 19. The draws come from the engine-wide generator, so
    // adding, dropping or swapping one alters every later random choice of the run.
    if (speedStep != 0)
        gustSpeed = static_cast<int16_t>(gustSpeed + static_cast<int16_t>(Random16()) % speedStep);
    if (angleStep != 0)
        gustAngle = static_cast<int16_t>(gustAngle + static_cast<int16_t>(Random16()) % angleStep);
    // Made positive for a negative wind speed, since the clamp is symmetric about 0: both 40 and
    // -40 keep the gust within -20 to 20.
    const int16_t limit = static_cast<int16_t>(windSpeed < 0 ? -(windSpeed / 2) : windSpeed / 2);
    gustSpeed = ClampSym(gustSpeed, limit);
    gustAngle = ClampSym(gustAngle, 2730);
    UpdateWind();
}

void CScenario::SetEyeObject(CWorldObject* object) {
    eyeObject = object;
    // Setting null does more than clear the pointer: the list of eye objects is deleted and hidden
    // as well. The object held in eyeObject itself is not deleted here.
    if (object) {
        object->RelightShapes();
        return;
    }
    ReleaseEyeObjects();
    showEyeObjects = 0;
}

void CScenario::AddEyeObject(CWorldObject* object) {
    // An object that passes this test belongs to the scenario from then on, as ReleaseEyeObjects
    // deletes it. One turned away, because the option is off or the list is full, stays with the
    // caller.
    if (!(OptionBits() & kOptionEyeObjects) || !object || eyeObjectCount >= kMaxEyeObjects)
        return;
    object->RelightShapes();
    eyeObjects[eyeObjectCount] = object;
    eyeObjectCount = static_cast<uint16_t>(eyeObjectCount + 1);
}

void CScenario::ReleaseEyeObjects() {
    for (uint16_t i = 0; i < eyeObjectCount; ++i) {
        if (CWorldObject* o = eyeObjects[i]) {
            // Deactivated while still whole, then deleted. The entries and the count are cleared,
            // so a second call finds nothing to delete.
            o->deactivate(0);
            delete o;
        }
        eyeObjects[i] = nullptr;
    }
    eyeObjectCount = 0;
}

void CScenario::ShowEyeObjects(uint16_t on) {
    showEyeObjects = on;
}

} // namespace sim
