/*
 * Makes one aircraft type out of the general CAircraft: its constants, airframe, loads, damage and
 * aerodynamic coefficients. The first Zev of a run fills the shared constants and airframe
 * variants, which later ones reuse; each then builds its surfaces and contact points from kLayout.
 * Damage or a wing tip strike leads to one of the part losses, which swap the definition, weaken
 * the surface records and move contact points, and Repair puts all of that back from the same
 * layout. The coefficient callbacks read the malfunction bits, so a lost part also changes how the
 * controls act. One pointer names the current player's aircraft and is kept up by construction,
 * attachment and removal.
 */
#include "engine/aircraft/Zev.h"
#include "engine/aircraft/AircraftIndex.h"

#include "engine/aircraft/AircraftServices.h"

#include "engine/aircraft/AeroTables.h"
#include "engine/aircraft/Armament.h"
#include "engine/aircraft/ZevController.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Matrix.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/World.h"
#include "engine/objects/Weapon.h"
#include "engine/render/ObjectEyepoint.h"
#include "engine/core/ObjectLinks.h"
#include "engine/render/EngineView.h"
#include "engine/core/GroupSpawn.h"

#include <cstdlib>

namespace sim {
namespace {

// The Zev's eyepoint carries the cockpit and outside views.
class CZevClass final : public CClassRecord<Zev> {
public:
    using CClassRecord<Zev>::CClassRecord;
    // Without view links there is nothing to make an eyepoint with, and the answer is null.
    CEyepoint* MakeEyepoint(CWorldObject* object) override { return ViewLinks() ? ViewLinks()->CreateAircraftEyepoint(object) : nullptr; }
};
CZevClass gZevClass("Zev");

// The airframe: legs, contact points, engines and the five surfaces of the
// intact aircraft.
constexpr AirframeLayout kLayout = {
    .mass = 2645520, .extraRadius = {135000, 1, 1}, .gearTenths = 30, .joltAtEveryRate = true,
    .noseSpring = 1440000, .noseDamping = -108000, .mainSpring = 2800000, .mainDamping = -210000,
    .airframeCount = 8, .airframeFlags = 3,
    .airframe = {{0, 675, 2729}, {0, -476, 1726}, {0, -222, 4228}, {4595, -147, -336}, {-4593, -147, -336},
                 {0, 0, -4166}, {-1508, 896, -3520}, {1508, 896, -3520}},
    .engineCount = 2, .enginePositions = {{-736, 80, -2640}, {736, 80, -2640}}, .ratedThrust = 712000,
    .initialFuel = 27728,
    .legPoints = {{211, -384, 2528}, {-1248, -366, -428}, {1248, -366, -428}},
    .legExtensionPoints = {{0, -1280, 2624}, {-1312, -1280, -320}, {1312, -1280, -320}},
    .bodyForce = 239, .wingPitch = -182, .wingRoll = -910, .wingPosition = {-2080, 0, 16},
    .wingForce = 253, .wingInduced = 341, .tailPosition = {0, 0, -3200}, .tailForce = 115,
    .tailInduced = 341, .finPosition = {0, 0, -3200}, .finForce = 106, .finInduced = 341,
};
// The order is that of the Surface enum further down: body 0, left wing 1, right wing 2, tailplane
// 3, fins 4. The part losses index the surface records by those numbers.
constexpr SurfaceCallbacks kCoefficients = {&BodyCoefficients, &Zev::LeftWingCoefficients,
                                               &Zev::RightWingCoefficients, &Zev::TailCoefficients,
                                               &Zev::FinCoefficients};

// Most stores of a type each station 1..11 takes (rows by store type).
constexpr uint8_t kStationTable[26][11] = {
    {},
    {1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1},        // AGM88
    {0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0},        // AGM65E
    {0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0},        // AGM65B
    {0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0},        // AGM65D
    {0, 0, 4, 4, 0, 0, 0, 4, 4, 0, 0},        // helfir
    {0, 19, 19, 19, 0, 0, 0, 19, 19, 19, 0},  // HVR
    {1, 1, 3, 3, 1, 0, 1, 3, 3, 1, 1},        // durndl
    {0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0},        // Mk84LG
    {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0},        // Mk83LG
    {1, 1, 3, 3, 1, 0, 1, 3, 3, 1, 1},        // Mk82LG
    {0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0},        // Mk84
    {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0},        // Mk83
    {1, 1, 3, 3, 1, 0, 1, 3, 3, 1, 1},        // Mk82
    {1, 1, 3, 3, 1, 0, 1, 3, 3, 1, 1},        // Mk82HD
    {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},        // AIM9L
    {},
    {},
    {},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},        // ECMpod
    {0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0},        // gaspod6
    {},
    {},
    {0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0},        // rockeye
    {0, 12, 12, 12, 0, 0, 0, 12, 12, 12, 0},  // wasp
    {},
};

// The constant block of the run: filled at the run's first Zev from its
// tick rate, cleared with the run.
constinit AircraftTypeConstants gConstants{};
// The airframe variants and the current player's aircraft, of the run.
constinit DefinitionNode* gVariants[5] = {};
// Not an owning pointer; both Destroy and the destructor clear it when it names the aircraft that
// goes.
constinit Zev* gCurrent = nullptr;

// Zeroing the block also zeroes fuelFlow, which is how the next Zev made knows it has to fill the
// constants and variants again.
void ResetZevConstants() {
    gConstants = AircraftTypeConstants{};
    for (DefinitionNode*& v : gVariants)
        v = nullptr;
    gCurrent = nullptr;
}
CRunReset gZevReset(&ResetZevConstants);

// Turns rates per second into rates per tick, so it depends on the tick rate being set. Without a
// scenario gravity counts as 0, and both load limits come out 0.
void FillConstants() {
    const int32_t f = TicksPerSecond();
    const CScenario* s = CurrentScenario();
    const int32_t g = s ? s->gravity[0] : 0;
    AircraftTypeConstants& c = gConstants;
    c.finRateLimit = static_cast<int16_t>(960 / f);
    c.tailRateLimit = static_cast<int16_t>(480 / f);
    c.pullConstant = 4096;
    c.loadLimits[0] = static_cast<int16_t>(7 * g);
    c.loadLimits[1] = static_cast<int16_t>(-3 * g);
    c.cruiseSpeed = static_cast<int16_t>(74250 / f);
    // Must not come out 0, since the constructor takes 0 to mean that the block is still empty. At
    // 16 ticks a second it is 182.
    c.fuelFlow = static_cast<int16_t>(175287 / (60 * f));
    c.tankCapacity[0] = c.tankCapacity[1] = 42521;
    // Whole rounds per tick, then the remainder in 256ths. At 16 ticks a second 70 gives 4 and 96,
    // that is 4.375 rounds a tick; the slow rate of 35 gives 2 and 48.
    c.fastGunRate[0] = static_cast<int16_t>(70 / f);
    c.fastGunRate[1] = static_cast<int16_t>((70 % f) * 256 / f);
    c.slowGunRate[0] = static_cast<int16_t>(35 / f);
    c.slowGunRate[1] = static_cast<int16_t>((35 % f) * 256 / f);
    c.muzzleSpeed = static_cast<int16_t>(140000 / f);
    c.touchdownHeight = 80;
    c.legPoints = kLayout.legPoints;
    c.legExtensionPoints = kLayout.legExtensionPoints;
}

int16_t Abs16(int32_t v) {
    return static_cast<int16_t>(v < 0 ? -v : v);
}

void WingCoefficients(CAircraft* a, int32_t t, bool lost, int16_t* lift, int16_t* drag) {
    // The angle is looked up in the wing tables, then the speed brake adds drag to a wing that is
    // whole. The flaps add lift in proportion, 1228 at a setting of 64.
    WingBuffet(a, t, 1820, 4005, 2184);
    *lift = Interpolate(kWingLift, t);
    *drag = Interpolate(kWingDrag, t);
    if (!lost)
        *drag = static_cast<int16_t>(*drag + a->speedBrakeDrag);
    if (a->flaps != 0)
        *lift = static_cast<int16_t>(*lift + Abs16(a->flaps) * 2457 / 128);
}

// Stability augmentation: damps the body rate about one axis by how fast
// the airflow angle at the tail moves.
void Augment(CAircraft* a, int32_t t, int16_t* last, int16_t limit, int scale, int16_t* rate) {
    if (!(a->switches & kSwStability))
        return;
    // In manual flight the damping stops once the buffet reaches 42; under the autopilot it goes
    // on.
    if (!(a->switches & kSwAutopilot) && a->buffet >= 42)
        return;
    DampRate(a, t, last, limit, scale, rate);
}

} // namespace

const AircraftTypeConstants& ZevConstants() {
    return gConstants;
}

// Index 0 is the intact airframe, 1 and 2 lack the left and right wing, 3 and 4 the left and right
// tail. Null is also the answer for a variant that was not found, so callers have to test for it.
DefinitionNode* ZevVariant(int i) {
    return i >= 0 && i < 5 ? gVariants[i] : nullptr;
}

Zev* CurrentPlayerAircraft() {
    return gCurrent;
}

Zev::Zev(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CAircraft(definition, id, placement) {
    const int32_t f = TicksPerSecond();
    if (gConstants.fuelFlow == 0) {
        // The definition of the run's first Zev is taken as the intact airframe, the one Repair
        // goes back to and the shadows are looked up from.
        gVariants[0] = Definition();
        static constexpr const char* kSuffixes[4] = {"lw~", "rw~", "lr~", "rr~"};
        for (int i = 0; i < 4; ++i)
            gVariants[i + 1] = FindSubDefinition(this, kSuffixes[i]);
        FillConstants();
    }
    constants = &gConstants;
    // Divided by the tick rate twice, in steps that keep the numbers small: at 16 ticks a second
    // 800000 becomes 50000, then 400000, then 25000.
    recoil = 800000 / f * 8 / f;
    // The last Zev made is the current player's, unless the local player
    // already flies one (a copy made later must not take its place).
    if (!gCurrent || !gCurrent->LocalPlayerHolds())
        gCurrent = this;

    // The type's own keyboard controller in place of the base's.
    delete flightController;
    flightController = new CZevController(this);

    BuildAirframe(kLayout, kCoefficients);

    armament.MakeStations(11);
    // The stations have to exist before they are loaded, and the mass is worked out last because
    // rounds and fuel are part of it. Called from a constructor, this is the Rearm of this class
    // even if a class were derived from it.
    Rearm();
    AddFuel(kLayout.initialFuel);
    UpdateMass();
}

// Lays all surfaces out again from the layout, which undoes the force scales, induced drag and
// positions that the part losses changed.
void Zev::RestoreSurfaces() {
    LayOutSurfaces(kLayout, kCoefficients);
}

// The order matters: the intact definition is back before the shapes are built, and the legs are
// unbroken and fully out before PoseGear, which does not pose a broken leg.
void Zev::Repair() {
    SetAutopilot(0);
    malfunctions = 0;
    if (gVariants[0])
        definition = gVariants[0];
    threats.hudFailureCountdown = 0;
    changeFlags = 0xFFFFFFFFu;
    const int32_t h = Height();
    // Raises an aircraft that sits too low for extended gear: at height 30 with a touchdown height
    // of 80 it goes up by 50. One that is higher stays where it is.
    if (constants && h < constants->touchdownHeight) {
        placement.position.y += constants->touchdownHeight - h;
        AircraftsMoved();
    }
    gearState = gearTravel;
    for (int i = 0; i < legCount; ++i)
        legs[i].flags = static_cast<uint8_t>(legs[i].flags & ~kLegBroken);
    for (int i = 0; i < engineCount; ++i) {
        EngineRecord& e = engines[i];
        e.flags = 0;
        e.throttle = e.throttleCommand = -127;
        e.spool = 0;
    }
    engineFlags = 0x12;
    BuildShapes(1);
    if (shadow && gVariants[0])
        SetShadow(gVariants[0], "SH");
    PoseGear();
    // The airframe's contact points and surfaces as built: the part losses
    // moved them (a tail part's surfaces and points moved along x, not only
    // their force scales).
    if (contactCount >= legCount + 8)
        for (int k = 0; k < 8; ++k)
            for (int c = 0; c < 3; ++c)
                contacts[legCount + k].local[c] = kLayout.airframe[k][c];
    // The local points were just rewritten, so the mark that they have been rotated no longer
    // holds. FinishPartLoss clears it for the same reason.
    collisionState = static_cast<uint8_t>(collisionState & ~kCollPointsRotated);
    RestoreSurfaces();
}

// Stations count from 1 and columns from 0: type 6 at station 2 reads row 6, column 1, and gives
// 19. Anything out of range takes no stores, which keeps the table access within bounds.
int32_t Zev::MaxStoreCount(int16_t station, int16_t storeType) {
    if (station < 1 || station > 11 || storeType < 1 || storeType > kStoreTypeCount)
        return 0;
    return kStationTable[storeType][station - 1];
}

// Sets the legs from gearState, where 0 is folded and gearTravel in either sign is fully out. The
// test on gearTravel also guards the divisions below.
void Zev::PoseGear() {
    if (gearTravel <= 0)
        return;
    const int32_t s = gearState < 0 ? -gearState : gearState;
    const int32_t t = gearTravel;
    // Fully out the fold angle is 0, folded it is 12743, about 70 degrees, and halfway 6371. Over
    // the same travel c runs from -160 to 0, so the limit of leg 0 goes from -320 to -160 and that
    // of the others from -240 to -80.
    const auto angle = static_cast<BinaryAngle>((t - s) * 12743 / t);
    const int32_t c = s * -160 / t;
    for (int i = 0; i < legCount; ++i) {
        LegRecord& leg = legs[i];
        if (!(leg.flags & kLegBroken)) {
            RotationMatrix fold;
            MatrixRotX(angle, &fold);
            leg.compressionLimit = static_cast<int16_t>(c - (i == 0 ? 160 : 80));
            LegGeometry(i, fold);
        }
        // A leg counts as extended as soon as it leaves the folded position, not just at the end
        // of its travel. This holds for broken legs too.
        if (gearState != 0)
            leg.flags |= kLegExtended;
        else
            leg.flags = static_cast<uint8_t>(leg.flags & ~kLegExtended);
    }
}

void Zev::Rearm() {
    // The base goes first, so the type's own counts are the ones that stand. The 1350 rounds are
    // also the divisor in the two ammunition mass formulas and must change together with them.
    CAircraft::Rearm();
    gunRounds = 1350;
    chaff = 160;
    flares = 160;
}

void Zev::FireGunRound() {
    static constexpr int16_t kGunPoint[3] = {0, 97, 4228};
    // The kick points backwards along the body's z axis, scaled down by the same shift as the
    // masses.
    const int16_t force[3] = {0, 0, static_cast<int16_t>((-recoil) >> massShift)};
    AddForce(kGunPoint, force);
    CAircraft::FireGunRound();
}

namespace {

// Where the airframe's contact points start among the contact records, and
// their order there.
enum AirframePoint { kRightTip = 3, kLeftTip = 4, kTailPoint = 5, kLeftFin = 6, kRightFin = 7 };
enum Surface { kLeftWingSurface = 1, kRightWingSurface = 2, kTailplane = 3, kFins = 4 };

// How deep a wing tip went into what it touched: the sum of the touched
// slots' depths below the surface.
int32_t TipStrike(const ContactRecord& r) {
    // Depth is negative below the surface, so the sum is 0 or less, and slots above it do not
    // offset the others: -100, -70 and 20 make -170, past the limit of -159 that breaks a wing.
    int32_t sum = 0;
    for (const ContactSlot& slot : r.slots) {
        if (slot.depth < 0)
            sum += slot.depth;
    }
    return sum;
}

} // namespace

Zev::~Zev() {
    if (gCurrent == this)
        gCurrent = nullptr;
}

void Zev::ReleaseStore(int16_t station) {
    StoreStation* s = armament.Station(station);
    // Seeker aiming and picked targets belong to the player's release; an aircraft without a
    // player, or a station that does not exist, takes the base's way.
    if (!s || !controller || !controller->player) {
        CAircraft::ReleaseStore(station);
        return;
    }
    // Read before the release, as the station's contents may be different after it.
    const int16_t type = s->storeType;
    CWeapon* weapon = nullptr;
    if (threats.UsesSeeker(type)) {
        // The seeker's line of sight in the body axes, as the aim the store
        // is launched along.
        BinaryAngle pitch = 0, heading = 0;
        VectorAngles(static_cast<int16_t>(threats.seekerX), static_cast<int16_t>(threats.seekerY), 15439, &pitch,
                     &heading);
        Placement aim = kIdentityPlacement;
        MatrixPitchHeading(pitch, heading, &aim.matrix);
        aim.position = placement.position;
        weapon = s->Release(this, &aim, 1);
    } else if ((weapon = s->Release(this, &kIdentityPlacement, 1)) != nullptr) {
        // Laser (1) and radar (3) guided stores get the target picked in the threat list. With
        // none picked the weapon keeps whatever target its release gave it.
        const int16_t guidance = GuidanceKind(type);
        if (guidance == 1 || guidance == 3)
            if (CWorldObject* target = threats.GuidedTarget(guidance))
                weapon->SetTarget(target);
    }
    if (weapon)
        OnStoreReleased(weapon);
    // Done even when nothing came off, so the displayed type always follows the stations.
    RefreshDisplayStoreType();
}

CSensor* Zev::Sensor() {
    return &threats.sensor;
}

CWorldObject* Zev::BestAirTarget(int16_t storeType, uint16_t* quality) {
    return threats.BestAirTarget(*this, storeType, quality);
}

int16_t Zev::StepRelease() {
    const CPlayerSlot* slot = controller;
    // Panels are drawn ahead of the firing, and just for a player whose eyepoint has a first view;
    // other aircraft go straight to Fire.
    if (slot && slot->player)
        if (const auto* eye = dynamic_cast<const CObjectEyepoint*>(slot->eyepoint); eye && eye->firstView)
            eye->firstView->DrawPanels();
    const int16_t result = armament.Fire();
    if (result & 1)
        changeFlags |= 0x40000;  // the stations changed
    return result;
}

// Removal: the threat list and the own sensor let go of what they hold; the
// local player's current aircraft is forgotten.
void Zev::Destroy() {
    if (gCurrent == this)
        gCurrent = nullptr;
    // Let go here while the aircraft can still be flagged; the list's destructor then finds it
    // empty.
    threats.Clear(this);
    threats.sensor.Reset();
    CAircraft::Destroy();
}

int32_t Zev::AttachController(CPlayerSlot* slot, int16_t flag) {
    const int32_t r = CAircraft::AttachController(slot, flag);
    // The local player's own aircraft is the current one, whatever was made
    // after it.
    if (r == 0 && LocalPlayerHolds())
        gCurrent = this;
    return r;
}

// Looks for wing strikes before the base step, then does the type's periodic work. Once either
// wing is off no more strikes are looked for, until Repair clears the malfunctions.
void Zev::PhysicsStep() {
    // A wing tip driven into the ground breaks that wing part off.
    if ((collisionState & kCollTouched) && !(malfunctions & (kMalLeftWing | kMalRightWing)) &&
        contactCount >= legCount + 8) {
        const ContactRecord& right = contacts[legCount + kRightTip];
        const ContactRecord& left = contacts[legCount + kLeftTip];
        // Both tips are judged before either wing goes, so one hard contact can take both, and the
        // points moved by the first loss do not affect the second.
        const bool rightStrike = right.touching && TipStrike(right) < -159;
        const bool leftStrike = left.touching && TipStrike(left) < -159;
        if (rightStrike)
            LoseRightWing();
        if (leftStrike)
            LoseLeftWing();
    }
    CAircraft::PhysicsStep();
    // Every 16th tick; Prune leaves the work to Update on an aircraft whose list was refreshed
    // since the last time.
    if ((CurrentTick() & 15) == 0)
        threats.Prune(*this);
    if (LocalPlayerHolds()) {
        if (legCount > 1)
            speedBrakeDrag = static_cast<uint16_t>(legs[1].brake != 0 ? legs[1].brake * 819 / 128 : 0);
    } else {
        gunKeyHeld = 0;
    }
}

void Zev::PlayEngineSound() {
    const zabi::SoundInfo* sound = gEngine.blocks.soundInfo;
    if (sound && sound->SelectEngineSound)
        sound->SelectEngineSound(0);
}

int16_t Zev::TakeDamage(int16_t damage, int16_t kind, uint32_t source) {
    const int16_t taken = CAircraft::TakeDamage(damage, kind, source);
    // About one damaging hit in twenty (3276 of 65536) harms the HUD. A hit that does nothing
    // draws no random number.
    if (taken != 0 && Random16() < 3276)
        malfunctions |= kMalHudDamaged;
    return taken;
}

// Switches the stability augmentation off, then breaks a part. If a wing is already gone the tail
// on the opposite side follows; otherwise even odds decide which wing goes.
void Zev::DamageRandomSurface() {
    switches = static_cast<uint16_t>(switches & ~kSwStability);
    malfunctions |= kMalSurfaceDamaged;
    if (malfunctions & kMalLeftWing)
        LoseRightTail();
    else if (malfunctions & kMalRightWing)
        LoseLeftTail();
    else if (Random16() >= 32768)
        LoseRightWing();
    else
        LoseLeftWing();
}

void Zev::SwapAirframe(int variant, const char* shadowSuffix) {
    // Without the damaged airframe in the world image the aircraft keeps its
    // look; the aerodynamics still change.
    if (DefinitionNode* d = gVariants[variant]) {
        definition = d;
        // The shadow is looked up from the intact definition under the variant's suffix, not from
        // the damaged one.
        if (shadow && gVariants[0])
            SetShadow(gVariants[0], shadowSuffix);
    }
}

// Comes last in a part loss, because the shapes are rebuilt after the definition has changed. The
// debris starts at the aircraft's placement with its velocity.
void Zev::FinishPartLoss(const char* debris) {
    collisionState = static_cast<uint8_t>(collisionState & ~kCollPointsRotated);
    BuildShapes(1);
    const int32_t v[3] = {velocity.x, velocity.y, velocity.z};
    SpawnNamedObject(debris, placement, v);
}

// The option protects the local player's aircraft alone; others break as usual.
bool Zev::IndestructibleLocal() const {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    return sim && (sim->optionBits & zabi::kSimOptIndestructible) && LocalPlayerHolds();
}

// The airframe's points follow the legs in the contact array. Null means the eight are not all
// there, and the caller then leaves the points alone.
ContactRecord* Zev::AirframePointRecord(int k) {
    return contactCount >= legCount + 8 ? &contacts[legCount + k] : nullptr;
}

void Zev::LoseLeftWing() {
    if (IndestructibleLocal())
        return;
    // The aileron bit makes the wing's coefficients ignore aileron and speed brake; the wing bit
    // stops further tip strikes and steers DamageRandomSurface to the opposite tail.
    malfunctions |= kMalLeftWing | kMalLeftAileron;
    SwapAirframe(1, "SHlw");
    surfaces[kLeftWingSurface].forceScale = -67;
    surfaces[kLeftWingSurface].inducedDrag = 512;
    // Moves the contact point in to the stub, from x -4593 to -3377. The right wing's goes from
    // 4595 to 3747.
    if (ContactRecord* tip = AirframePointRecord(kLeftTip))
        tip->local[0] = static_cast<int16_t>(tip->local[0] + 1216);
    FinishPartLoss("zevlwDe");
}

void Zev::LoseRightWing() {
    if (IndestructibleLocal())
        return;
    malfunctions |= kMalRightWing | kMalRightAileron;
    SwapAirframe(2, "SHrw");
    surfaces[kRightWingSurface].forceScale = -31;
    surfaces[kRightWingSurface].inducedDrag = 512;
    if (ContactRecord* tip = AirframePointRecord(kRightTip))
        tip->local[0] = static_cast<int16_t>(tip->local[0] - 848);
    FinishPartLoss("zevrwDe");
}

void Zev::LoseLeftTail() {
    // One bit serves both tail sides, so after the first loss neither method changes the surfaces
    // again until Repair clears it.
    if (!(malfunctions & kMalTail)) {
        malfunctions |= kMalTail;
        SwapAirframe(3, "SHlr");
        SurfaceRecord& tail = surfaces[kTailplane];
        tail.forceScale = static_cast<int16_t>(tail.forceScale / 2);
        // Left is negative x, so adding moves the point where the force acts towards the half that
        // remains.
        tail.position[0] = static_cast<int16_t>(tail.position[0] + 800);
        SurfaceRecord& fins = surfaces[kFins];
        fins.forceScale = static_cast<int16_t>(fins.forceScale / 2);
        fins.position[0] = static_cast<int16_t>(fins.position[0] + 1504);
        ContactRecord* fin = AirframePointRecord(kLeftFin);
        const ContactRecord* tailPoint = AirframePointRecord(kTailPoint);
        // The left fin's point is laid over the tail point instead of being removed, so the number
        // and order of the points stay the same.
        if (fin && tailPoint) {
            for (int k = 0; k < 3; ++k)
                fin->local[k] = tailPoint->local[k];
        }
    }
    FinishPartLoss("zevlrDe");
}

void Zev::LoseRightTail() {
    if (!(malfunctions & kMalTail)) {
        malfunctions |= kMalTail;
        SwapAirframe(4, "SHrr");
        // The right side sets fixed force scales where the left side halves them. The fins'
        // position moves left, and the right fin's contact point drops from y 896 to 160.
        surfaces[kTailplane].forceScale = -9;
        SurfaceRecord& fins = surfaces[kFins];
        fins.forceScale = -42;
        fins.position[0] = static_cast<int16_t>(fins.position[0] - 992);
        if (ContactRecord* fin = AirframePointRecord(kRightFin))
            fin->local[1] = static_cast<int16_t>(fin->local[1] - 736);
    }
    FinishPartLoss("zevrrDe");
}

void Zev::SetRouteMode(int16_t on) {
    CAircraft::SetRouteMode(on);
    // Copies the route switch as the base left it, not the argument, so the panel shows the state
    // that really holds.
    threats.panelSwitches = static_cast<uint8_t>((threats.panelSwitches & ~0x02) | ((switches & kSwRoute) ? 0x02 : 0));
    changeFlags |= 0x100000;
}

void Zev::PlayTaunt(int16_t sound) {
    WarningSounds().exclusiveSound = sound;
}

void Zev::SendChatMessage(int16_t) {}

void Zev::RefreshDisplayStoreType() {
    displayStoreType = static_cast<uint8_t>(ArmamentNextReleaseStoreType(this));
}

void Zev::SetEngineSound(int32_t rate) {
    CWarningSounds& w = WarningSounds();
    w.vehicleRate = static_cast<uint32_t>(rate);
    w.vehicleSoundIndex = 2;  // the type's own engine
}

void Zev::AfterPhysics() {
    CAircraft::AfterPhysics();
    CWarningSounds& w = WarningSounds();
    // The flap values tested below lie 4 beyond the notches: 4, 46 and 89 on the way up from 0, 42
    // and 85, and 38, 81 and 123 on the way down from 42, 85 and 127. They are compared for
    // equality, so the flap travel has to pass through them exactly.
    w.stallLevel = buffet;
    // The flap motor, as the flaps leave a notch.
    if (flapCommand > flaps && (flaps == 4 || flaps == 46 || flaps == 89))
        w.flapsRequest = 2;
    else if (flapCommand < flaps && (flaps == 38 || flaps == 81 || flaps == 123))
        w.flapsRequest = 1;
}

void Zev::EmptyMassProperties(int32_t* massSum, int32_t inertia[9]) {
    const int shift = massShift;
    // Shifted before the multiplications, which would not fit 32 bits otherwise: 197888 times
    // 68463 is over 13 billion, while with a shift of 3 it is about 1.7 billion. The results are
    // added to sums the caller has started.
    const int32_t m = 197888 >> shift;
    inertia[0] += m * 68463 / 774;
    inertia[4] += m * 35156 / 774;
    inertia[8] += m * 23022 / 774;
    // Full ammunition comes to 21996, and half the rounds to 10998.
    const int32_t ammo = gunRounds * 1833 * 12 / 1350;
    *massSum += m + (ammo >> shift);
    inertia[0] += (ammo * 56) >> shift;
}

int32_t Zev::FixedMass() {
    // The same empty mass and ammunition as in EmptyMassProperties, but unshifted; the two have to
    // be changed together.
    return 197888 + gunRounds * 1833 * 12 / 1350 + CAircraft::FixedMass();
}

void Zev::LeftWingCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag) {
    const bool lost = a->malfunctions & kMalLeftAileron;
    // The aileron acts as a change of the wing's airflow angle, opposite on the two sides, which
    // rolls the aircraft: a setting of 100 takes 800 off here and adds 800 on the right. A lost
    // aileron changes nothing.
    const int32_t tt = lost ? t : t - a->aileron * 8;
    WingCoefficients(a, static_cast<uint16_t>(tt), lost, lift, drag);
}

void Zev::RightWingCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag) {
    const bool lost = a->malfunctions & kMalRightAileron;
    const int32_t tt = lost ? t : t + a->aileron * 8;
    WingCoefficients(a, static_cast<uint16_t>(tt), lost, lift, drag);
    // Above this speed the flaps are commanded in. It is done in the right wing's callback alone,
    // which is enough as the command is shared by both wings.
    if (a->airspeed > PerTick(54000))
        a->flapCommand = 0;
}

void Zev::TailCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag) {
    const int32_t k = TailEffect(a->airspeed);
    // The elevator's share is scaled by k, taken from the airspeed, and trim counts double: with k
    // at 128, elevator 50 and trim 10 turn the angle by 70. The cast wraps it to a full circle for
    // the tables.
    const auto tt = static_cast<uint16_t>(t - k * (a->elevator + 2 * a->pitchTrim) / 128);
    Augment(a, tt, &a->lastTailAngle, a->constants->tailRateLimit, 1, &a->spin.x);
    *lift = Interpolate(kTailLift, tt);
    *drag = Interpolate(kTailDrag, tt);
}

void Zev::FinCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag) {
    const auto tt = static_cast<uint16_t>(t + (a->rudder + a->rudderTrim) * 10);
    // Damps the turn about y as the tail does the one about x, with a scale of 2 instead of 1. The
    // fins also read the tailplane's lift and drag tables.
    Augment(a, tt, &a->lastFinAngle, a->constants->finRateLimit, 2, &a->spin.y);
    *lift = Interpolate(kTailLift, tt);
    *drag = Interpolate(kTailDrag, tt);
}

} // namespace sim
