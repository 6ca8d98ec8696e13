/*
 * Throws a pilot out of his aircraft and brings him down to the ground, and drops paratroopers
 * from a released store. EjectSeat spawns man and seat at one place, mounts him in it and hands
 * him the aircraft's player slot; the seat carries him in Move until its Tick opens a parachute
 * through SpawnChute. From then on the canopy's Tick unfolds it, brakes against the air and pulls
 * the man through Harness. Seat, canopy and man hold one another by use counts, so the links must
 * be changed through their setters, which keep the counts in step.
 */
#include "engine/objects/Guy.h"

#include "engine/core/BlockFloat.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Random.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeHandle.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/World.h"
#include "engine/objects/Base.h"
#include "engine/objects/Fire.h"
#include "engine/render/NestLink.h"
#include "engine/render/TrackingEyepoint.h"

#include "engine/aircraft/Aircraft.h"
#include "engine/core/EffectProbe.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

CClassRecord<CSeat> gSeatClass("CSeat");
CClassRecord<CGuy> gGuyClass("CGuy");
CClassRecord<CEjectChute> gChuteClass("CEjectChute");
CClassRecord<CGuyBomb> gGuyBombClass("CGuyBomb");

// The three definitions spawned by name, looked up once a run.
enum PersonKind { kSeatDef, kGuyDef, kChuteDef, kPersonKinds };
// The order must match PersonKind, whose values index this table as well as the two arrays of
// PeopleRun.
constexpr const char* kPersonNames[kPersonKinds] = {"seat", "guy", "chute"};
struct PeopleRun {
    DefinitionNode* definitions[kPersonKinds];
    bool sought[kPersonKinds];
};
constinit PeopleRun gPeople{};
void ResetPeople() {
    gPeople = PeopleRun{};
}
CRunReset gPeopleReset(&ResetPeople);

// The search is marked as done even when it finds nothing, so a missing definition stays null for
// the rest of the run. Without a world nothing is marked, and a later call tries again.
DefinitionNode* PersonDefinition(PersonKind kind) {
    if (!gPeople.sought[kind]) {
        CWorld* world = TheWorld();
        if (!world)
            return nullptr;
        gPeople.sought[kind] = true;
        gPeople.definitions[kind] = world->FindDefinition(world->InternAtom(kPersonNames[kind]));
    }
    return gPeople.definitions[kind];
}

// The body vector v turned into world axes (rows of the matrix are the body
// axes), unrounded: 2.14 products summed.
int64_t ToWorldSum(const RotationMatrix& m, int j, int32_t x, int32_t y, int32_t z) {
    // Matrix entries are 2.14 fixed point, 16384 standing for 1. Callers add 8192 and shift by 14
    // to round; the sum is kept in 64 bits so that large vectors don't overflow before that.
    return int64_t{x} * m.m[0][j] + int64_t{y} * m.m[1][j] + int64_t{z} * m.m[2][j];
}
// The world vector v turned into the body axes, rounded.
int32_t ToBody(const RotationMatrix& m, int i, int64_t x, int64_t y, int64_t z) {
    return static_cast<int32_t>((x * m.m[i][0] + y * m.m[i][1] + z * m.m[i][2] + 8192) >> 14);
}

// A cheap length without a square root: the largest component plus a quarter of the other two. For
// (300, 400, 0) it gives 400 + 75 = 475, where the true length is 500.
int32_t Octagonal(int32_t dx, int32_t dy, int32_t dz) {
    const int32_t ax = std::abs(dx), ay = std::abs(dy), az = std::abs(dz);
    const int32_t big = std::max({ax, ay, az});
    return big + (ax + ay + az - big) / 4;
}

// Squares beyond 32 bits are capped, so the root never exceeds 46340.
int32_t ISqrt64(int64_t sq) {
    return ISqrt(static_cast<int32_t>(sq > INT32_MAX ? INT32_MAX : sq));
}

CRigidBody* BodyOf(CWorldObject* o) {
    return dynamic_cast<CRigidBody*>(o);
}

// Moves one use from the object held to the next one. Setting the same object again changes no
// count, and either side may be null.
void SetUse(CWorldObject*& held, CWorldObject* next) {
    if (held == next)
        return;
    if (next)
        next->useCount = static_cast<uint16_t>(next->useCount + 1);
    if (held)
        held->useCount = static_cast<uint16_t>(held->useCount - 1);
    held = next;
}

// The harness attachment points, 1/16 world unit: on the man (A) and on the
// canopy (B).
constexpr int16_t kHarnessA[2][3] = {{-160, 480, 0}, {160, 480, 0}};
// The canopy's points lie below its origin and further apart than the man's, so the two lines
// spread upward from him.
constexpr int16_t kHarnessB[2][3] = {{-480, -320, 0}, {480, -320, 0}};
constexpr int32_t kHarnessLength = 250;

} // namespace

// The law is 1:1 up to a stretch of 30 and four times as steep above it, with no jump between: 4 *
// 30 - 90 is 30 again. A line of 310 has a stretch of 60 and gives 150; from a length of 350 on,
// the result stays at 310.
int32_t HarnessStretch(int32_t length) {
    int32_t e = length - kHarnessLength;
    if (e < 0)
        return 0;
    if (e > 30)
        e = 4 * std::min(e, 100) - 90;
    return e;
}

CPersonDebris::CPersonDebris(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CDebris(definition, id, placement) {
    UpdateMass();
}

// People: the debris mass (the "inertia" sum, or the default piece) is kept
// as the body's mass, shifted like the other forces.
void CPersonDebris::InertiaQuery(int32_t inertia[9]) {
    // The base query fills the inertia array; only the mass is replaced afterwards.
    CDebris::InertiaQuery(inertia);
    const int32_t f = EffectRate();
    int64_t M = 0;
    if (const DefinitionNode* d = Definition())
        for (const Property p : d->properties)
            if (p.keyword() == Keywords().inertia && p.valueCount() >= 1)
                M += p.intValue(0);
    // Each division by f turns a per-second quantity into a per-tick one, so the mass falls with
    // the square of the rate. Without "inertia" entries the result equals a sum of 1000: at f = 20
    // both give 4000 * 8 / 20 = 1600, before the shift.
    const int64_t m = M == 0 ? int64_t{80000 / f} * 8 / f : (M * 80 / f) * 8 / f;
    // At least 1, however small the sum or large the shift.
    mass = Clamp16(std::max<int64_t>(1, m >> massShift));
}

// The pilot.
CGuy::CGuy(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CPersonDebris(definition, id, placement) {}

CGuy::~CGuy() {
    SetChute(nullptr);
}

// SetUse needs a reference to a CWorldObject pointer, to which the typed field can't bind, so a
// local copy goes through it and the field is written after.
void CGuy::SetChute(CEjectChute* next) {
    CWorldObject* held = chute;
    SetUse(held, next);
    chute = next;
}

// Works in the man's own axes: his velocity is turned into them once, and the speed that his spin
// gives each contact point is added. Must be called with a controller, as both outcomes below use
// it.
void CGuy::Landing() {
    // The hardest strike of a foot against a surface it pierces, in 1/16
    // world unit a tick along the surface's normal.
    const ShortVector quarter{Clamp16(velocity.x / 4), Clamp16(velocity.y / 4), Clamp16(velocity.z / 4)};
    ShortVector body;
    RotateByMatrix(&quarter, &body, &placement);
    int32_t hardest = 0;
    for (uint8_t ci = 0; ci < contactCount; ++ci) {
        const ContactRecord& r = contacts[ci];
        if (!r.touching)
            continue;
        const ShortVector p{r.local[0], r.local[1], r.local[2]};
        ShortVector turn{0, 0, 0};
        if (spin.x != 0 || spin.y != 0 || spin.z != 0)
            BlockCross(&spin, &p, &turn, 0);
        const int32_t v[3] = {turn.x + body.x, turn.y + body.y, turn.z + body.z};
        for (const ContactSlot& slot : r.slots) {
            // Only a surface the point has gone through, with negative depth, counts as a strike.
            if (slot.depth >= 0)
                continue;
            const ShortVector n{slot.normal[0], slot.normal[1], slot.normal[2]};
            ShortVector nb;
            RotateByMatrix(&n, &nb, &placement);
            // The normal is 2.14, so the dot product is shifted back by 14. Its sign is dropped:
            // only the strength of the strike matters.
            const int64_t dot = int64_t{v[0]} * nb.x + int64_t{v[1]} * nb.y + int64_t{v[2]} * nb.z;
            const int32_t i = static_cast<int32_t>((std::abs(dot) + 8192) >> 14);
            hardest = std::max(hardest, i);
        }
    }
    const int32_t f = EffectRate();
    // The limits are per second and divided by the rate. At f = 20 a strike above 405 kills, one
    // from 203 to 405 costs a vehicle, and 202 or less does nothing.
    if (hardest > 8100 / f) {
        // Killed: the slot's end lets go of the man and tells the program.
        CPlayerSlot* slot = controller;
        delete slot;
        // Cleared so that the capture step of Destroy finds no slot for a man killed on landing.
        controller = nullptr;
    } else if (hardest > 4050 / f) {
        // One vehicle lost for the landing, however many feet strike.
        controller->CountLoss();
    }
}

// Landing comes first because it judges the contacts and the velocity as they stand before the
// debris step. The step may end the man's life, so nothing after it runs for a dead one.
void CGuy::Tick() {
    // 1.
    if (controller && (collisionState & kCollTouched))
        Landing();
    // 2.
    CDebris::Tick();
    if (IsDead())
        return;
    // 3.
    if (ListenedVehicle == this) {
        const int32_t ax = std::abs(velocity.x / 4), ay = std::abs(velocity.y / 4), az = std::abs(velocity.z / 4);
        const int32_t m = Octagonal(ax, ay, az);
        // Widened to 64 bits, since the shift by 17 would overflow 32 bits from a speed of 16384
        // on.
        const int64_t r = (int64_t{m} << 17) / 7200;
        CWarningSounds& w = WarningSounds();
        // The sound of falling stays off up to 10000 and then starts well above zero. A speed of
        // 500 gives 9102 and silence; 600 gives 10922 and a rate of 30946.
        w.vehicleRate = r <= 10000 ? 0u : static_cast<uint32_t>(r * 4 / 3 + 16384);
        w.vehicleSoundIndex = 1;
    }
    // 4.
    if (Height() < -1100)
        Destroy();
}

// The dead check lets this run once. The capture and the handing over of the player need the slot,
// so they come before the debris is destroyed.
void CGuy::Destroy() {
    if (IsDead())
        return;
    // 1.
    if (ListenedVehicle == this) {
        CWarningSounds& w = WarningSounds();
        w.vehicleRate = 0;
        w.vehicleSoundIndex = 1;
    }
    // 2.  His time on the ground is over: captured near an enemy base (or,
    // far from any base, by chance); the player watches him go.
    if (CPlayerSlot* slot = controller; slot && deathTick != -1 && EffectTick() >= deathTick) {
        bool captured = false;
        // With a base in range its side alone decides: near a friendly base, or without a
        // scenario, he is not captured. Chance applies only when no base is found.
        if (const CBase* base = FindNearestBase(placement.position, 422400)) {
            CScenario* s = CurrentScenario();
            captured = s && s->AreEnemies(Side(), base->Side()) != 0;
        } else {
            captured = Random16() < 32768;
        }
        if (captured) {
            const zabi::SimInfo* sim = gEngine.blocks.simInfo;
            if (sim && sim->PilotCaptured)
                sim->PilotCaptured(slot->id);
        }
        if (CPlayer* player = slot->player) {
            // The player is unlinked from the slot before his view is put on the man, and only
            // then is the slot released.
            slot->LinkPlayer(nullptr);
            TrackObject(player, this);
        }
        slot->Release();
    }
    // 3.
    CDebris::Destroy();
}

// The seat.
CSeat::CSeat(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CPersonDebris(definition, id, placement), creationTick(EffectTick()) {}

CSeat::~CSeat() {
    SetPassenger(nullptr);
}

void CSeat::SetPassenger(CGuy* guy) {
    CWorldObject* held = passenger;
    SetUse(held, guy);
    passenger = guy;
}

// Runs the seat through its stages by age: rocket, parachute, then waiting for the man to drift
// clear. Once the passenger is gone only the rocket stage could still act.
void CSeat::Tick() {
    CDebris::Tick();
    if (IsDead())
        return;
    const int32_t f = EffectRate();
    const int32_t age = EffectTick() - creationTick;
    // 1.  The rocket.
    if (age < 3 * f / 4) {
        static constexpr int16_t kNozzle[3] = {0, 0, 4};
        static constexpr int16_t kFlame[3] = {0, -20, 0};
        // The push follows the seat's own up axis, so a seat thrown out upside down is driven
        // downward. It scales with gravity and sizeWord.
        const int16_t thrust[3] = {0, Clamp16(int64_t{10} * (int32_t{EffectGravity()} * sizeWord) / 256), 0};
        AddForce(kNozzle, thrust);
        // Set again each tick because EmitSparks gets a pointer to it and could change it.
        rocketIntensity = 5;
        EmitSparks(kFlame, &rocketIntensity, &placement, 1);
        AttachFireTrail(this, 0, placement.position);
    }
    // 2.  The parachute, and the man let go once he is clear.
    if (age < f + 1 || !passenger)
        return;
    if (passenger->IsDead()) {
        SetPassenger(nullptr);
        return;
    }
    if (!separated) {
        if (CEjectChute* chute = SpawnChute(this, passenger))
            passenger->SetChute(chute);
        // Set even when no parachute could be made, so there is one attempt only. It also stops
        // Move from carrying the man.
        separated = 1;
    }
    CNestLink* link = passenger->nestLink;
    // The nest link outlives the opening of the parachute. It is freed below only when the
    // distance between the two exceeds the sum of their radii.
    const bool mounted = link && link->host == this;
    // A man no longer mounted here (his link went elsewhere) is let go too:
    // held on, he would go with the seat at the end of its life.
    if (!mounted) {
        SetPassenger(nullptr);
        return;
    }
    const WorldPoint& a = placement.position;
    const WorldPoint& b = passenger->placement.position;
    if (Octagonal(b.x - a.x, b.y - a.y, b.z - a.z) > radius + passenger->radius) {
        FreeNestLink(passenger);
        SetPassenger(nullptr);
    }
}

// Runs after the debris move so that the man gets the seat's new position rather than last tick's.
// His spin is copied too, so he leaves the seat turning as it does.
void CSeat::Move() {
    CDebris::Move();
    if (IsDead() || !passenger || separated)
        return;
    // 3.  The man rides the seat.
    passenger->placement.matrix = placement.matrix;
    const int32_t at[3] = {placement.position.x, placement.position.y, placement.position.z};
    passenger->SetNetworkPose(this, at);
    passenger->spin = spin;
}

// Takes a man still held along with it. The link is dropped first, so the seat no longer refers to
// him while he is destroyed; one already let go lives on.
void CSeat::Destroy() {
    if (IsDead())
        return;
    // 4.
    if (CGuy* guy = passenger) {
        SetPassenger(nullptr);
        guy->Destroy();
    }
    CDebris::Destroy();
}

// The parachute.
CEjectChute::CEjectChute(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CPersonDebris(definition, id, placement) {
    const int32_t f = EffectRate();
    // Scaled by the rate twice, like the mass. At f = 20 this is 400 * 8 / 20 / 10 = 16 before the
    // shift.
    stiffness = Clamp16(((8000 / f) * 8 / f / 10) >> massShift);
}

CEjectChute::~CEjectChute() {
    SetPassenger(nullptr);
}

void CEjectChute::SetPassenger(CWorldObject* guy) {
    SetUse(passenger, guy);
}

// The flag is set before the base call so that shapes built during it are folded at once; the last
// call covers instances that were there already.
void CEjectChute::activate(CEyepoint* eyepoint) {
    // The canopy comes folded: every point at the origin.
    folded = true;
    CDebris::activate(eyepoint);
    Shape();
}

// Rebuilding shapes may bring back the full-size points, so the present unfold state is written
// again.
void CEjectChute::BuildShapes(int16_t flag) {
    CDebris::BuildShapes(flag);
    if (folded)
        Shape();
}

// Shows the present step and then counts on, so the first call shows step 0. Tick stops calling at
// 32, which makes 31 the last step shown.
void CEjectChute::TopStep() {
    topShown = topStep;
    topStep = static_cast<int8_t>(topStep + 1);
    Shape();
}

void CEjectChute::RestStep() {
    restShown = restStep;
    restStep = static_cast<int8_t>(restStep + 1);
    Shape();
}

// Scales each point toward the origin in the instance's private points and leaves the shape record
// as it is. A point at height 480 stands at 120 on step 8.
void CEjectChute::Shape() {
    for (CShapeInstance* s : shapes) {
        if (!s || !s->shape || s->vertexCount == 0)
            continue;
        ShortVector* cache = s->PrivateCache();
        if (!cache)
            continue;
        const ShapeRecord* shape = s->shape;
        const uint16_t n = s->vertexCount;
        // The highest point (largest y; the first of equals) unfolds first.
        uint16_t top = 0;
        for (uint16_t i = 1; i < n; ++i)
            if (shape->points.At(i).y > shape->points.At(top).y)
                top = i;
        for (uint16_t i = 0; i < n; ++i) {
            const ShortVector p = shape->points.At(i);
            // The top point has its own step, so the canopy first stretches to its height and then
            // spreads.
            const int32_t k = i == top ? topShown : restShown;
            cache[i] = {static_cast<int16_t>(p.x * k / 32), static_cast<int16_t>(p.y * k / 32),
                        static_cast<int16_t>(p.z * k / 32)};
        }
    }
}

// The order matters: the air speed found in d decides the unfolding in f, and the drag grown there
// is used in g on the same tick.
void CEjectChute::Tick() {
    const int32_t f = EffectRate();
    // a.  A canopy lying on the ground casts no shadow.
    if ((collisionState & kCollTouched) && shadow && shadow->Object()) {
        int touching = 0;
        for (uint8_t i = 0; i < contactCount; ++i)
            touching += contacts[i].touching ? 1 : 0;
        if (touching > 3)
            shadow->Release();
    }
    // b.
    CDebris::Tick();
    if (IsDead())
        return;
    // c.
    spin.x = static_cast<int16_t>(spin.x / 2);
    spin.y = static_cast<int16_t>(spin.y / 2);
    spin.z = static_cast<int16_t>(spin.z / 2);
    // d.  The air past the canopy, its own axes.
    const RotationMatrix& m = placement.matrix;
    int32_t w[3];
    for (int i = 0; i < 3; ++i)
        w[i] = ToBody(m, i, velocity.x / 4, velocity.y / 4, velocity.z / 4);
    if (const CScenario* s = CurrentScenario(); s && s->windSpeed != 0) {
        ShortVector body;
        RotateByMatrix(&s->wind, &body, &placement);
        w[0] += body.x;
        w[1] += body.y;
        w[2] += body.z;
    }
    const int32_t speed = ISqrt64(int64_t{w[0]} * w[0] + int64_t{w[1]} * w[1] + int64_t{w[2]} * w[2]);
    // e.
    if (restStep < 4)
        RestStep();
    // f.
    if (speed < 64800 / f) {
        if (drag < 8192)
            drag = static_cast<int16_t>(drag + 40);
        if (topStep <= 31)
            TopStep();
        else if (restStep < 32)
            RestStep();
    } else if (drag <= 32767 - 4) {
        drag = static_cast<int16_t>(drag + 4);
    }
    // g.  The drag: products in 32 bits, each quotient kept in 16.
    if (speed != 0) {
        const int32_t a = Clamp16((int32_t{drag} * 250) >> 11);
        const int32_t b = (a * speed) >> massShift;
        const int32_t c = Clamp16(b / AirDensityDivisor(placement.position.y));
        // The speed enters twice, once in b and once here, so the drag grows with its square until
        // a clamp takes hold.
        const int32_t D = Clamp16(int64_t{c} * speed / 160);
        static constexpr int16_t kCanopy[3] = {0, 160, 0};
        // D is spread over the axes in proportion to the air speed and points against it. It acts
        // above the origin while the harness pulls below, which rights the canopy.
        const int16_t force[3] = {Clamp16(-int64_t{w[0]} * D / speed), Clamp16(-int64_t{w[1]} * D / speed),
                                  Clamp16(-int64_t{w[2]} * D / speed)};
        AddForce(kCanopy, force);
    }
    // h.
    if (!passenger)
        return;
    if (passenger->IsDead()) {
        SetPassenger(nullptr);
        return;
    }
    if (auto* guy = dynamic_cast<CPhysicalObject*>(passenger)) {
        if (guy->spin.e > -14)
            guy->spin.e = -14;
        // Takes a sixteenth off the man's spin each tick, 160 becoming 150, so he stops tumbling
        // under the canopy.
        guy->spin.x = static_cast<int16_t>(guy->spin.x * 15 / 16);
        guy->spin.y = static_cast<int16_t>(guy->spin.y * 15 / 16);
        guy->spin.z = static_cast<int16_t>(guy->spin.z * 15 / 16);
        Harness(guy);
    }
}

// Treats each line as a spring that can pull but not push. The force is found in the canopy's
// axes, applied there, and then turned through world axes into the man's for the opposite pull.
void CEjectChute::Harness(CMovingObject* guy) {
    CRigidBody* body = BodyOf(guy);
    if (!body)
        return;
    const RotationMatrix& gm = guy->placement.matrix;
    const RotationMatrix& cm = placement.matrix;
    for (int k = 0; k < 2; ++k) {
        const int16_t* A = kHarnessA[k];
        const int16_t* B = kHarnessB[k];
        // p: the man's attachment point relative to the canopy, world units.
        int64_t p[3];
        for (int j = 0; j < 3; ++j) {
            const int64_t turned = (ToWorldSum(gm, j, A[0], A[1], A[2]) + 8192) >> 14;
            const int64_t at = (j == 0 ? guy->placement.position.x
                                       : j == 1 ? guy->placement.position.y : guy->placement.position.z);
            const int64_t own = (j == 0 ? placement.position.x : j == 1 ? placement.position.y : placement.position.z);
            p[j] = at + turned / 16 - own;
        }
        // q: from the canopy's attachment point, canopy axes.
        int64_t q[3];
        for (int i = 0; i < 3; ++i)
            q[i] = ToBody(cm, i, p[0], p[1], p[2]) - B[i] / 16;
        const int32_t L = ISqrt64(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        // A slack line does nothing, and the length is known to be nonzero for the divisions
        // below.
        if (L - kHarnessLength < 0 || L == 0)
            continue;
        const int64_t T = std::max<int64_t>(0, int64_t{HarnessStretch(L)} * stiffness);
        // Points from the canopy toward the man. With q = (0, -310, 0) and a stiffness of 16, T is
        // 150 * 16 = 2400 and the pull is (0, -2400, 0).
        const int16_t pull[3] = {Clamp16(q[0] * T / L), Clamp16(q[1] * T / L), Clamp16(q[2] * T / L)};
        AddForce(B, pull);
        // The opposite pull on the man, in his axes.
        int16_t back[3];
        int64_t world[3];
        for (int j = 0; j < 3; ++j)
            world[j] = -((ToWorldSum(cm, j, pull[0], pull[1], pull[2]) + 8192) >> 14);
        for (int i = 0; i < 3; ++i)
            back[i] = Clamp16(ToBody(gm, i, world[0], world[1], world[2]));
        body->AddForce(A, back);
    }
}

// The paratrooper store.
CGuyBomb::CGuyBomb(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWeapon(definition, id, placement) {
    const int32_t f = EffectRate();
    SetExtraRadius(int32_t{EffectGravity()} * 10 * f);
    // At f = 20 this is 10 ticks plus a draw from 0 to 39. The tick is fixed here, not at the
    // release.
    dropTick = EffectTick() + f / 2 + static_cast<int32_t>(Random16() % static_cast<uint32_t>(2 * f));
}

void CGuyBomb::Tick() {
    // Hung on its station it only waits.
    if (!launched)
        return;
    Ballistics(1);
    CWeapon::Tick();
    if (IsDead() || EffectTick() < dropTick)
        return;
    CWorld* world = TheWorld();
    DefinitionNode* guyDefinition = PersonDefinition(kGuyDef);
    if (world && guyDefinition) {
        // The man takes over the store's place, velocity and side. The store is destroyed below
        // whether or not he could be made, so it tries only once.
        if (auto* guy = dynamic_cast<CGuy*>(world->SpawnObject(guyDefinition, placement))) {
            guy->velocity = velocity;
            guy->SetSide(Side());
            if (CEjectChute* chute = SpawnChute(this, guy))
                guy->SetChute(chute);
        }
    }
    Destroy();
}

// The effect is reported before any check, so the report goes out even when no seat comes of it.
CSeat* EjectSeat(CMovingObject* aircraft, const int16_t offset[3]) {
    ReportEffect({EffectSpawn::Seat, aircraft, {offset[0], offset[1], offset[2]}});
    // 1.
    DefinitionNode* seatDefinition = PersonDefinition(kSeatDef);
    DefinitionNode* guyDefinition = PersonDefinition(kGuyDef);
    CWorld* world = TheWorld();
    if (!seatDefinition || !aircraft || !world)
        return nullptr;
    // 2.
    Placement at = aircraft->placement;
    const RotationMatrix& m = aircraft->placement.matrix;
    // The offset is turned by the aircraft's matrix, so the seat leaves from the same spot of the
    // airframe in any attitude.
    at.position.x += static_cast<int32_t>((ToWorldSum(m, 0, offset[0], offset[1], offset[2]) + 8192) >> 14);
    at.position.y += static_cast<int32_t>((ToWorldSum(m, 1, offset[0], offset[1], offset[2]) + 8192) >> 14);
    at.position.z += static_cast<int32_t>((ToWorldSum(m, 2, offset[0], offset[1], offset[2]) + 8192) >> 14);
    // 3.
    auto* guy = guyDefinition ? dynamic_cast<CGuy*>(world->SpawnObject(guyDefinition, at)) : nullptr;
    if (!guy)
        return nullptr;
    auto* seat = dynamic_cast<CSeat*>(world->SpawnObject(seatDefinition, at));
    if (!seat)
        return nullptr;
    // 4.
    if (const CRigidBody* body = BodyOf(aircraft))
        seat->spin = body->spin;
    seat->velocity = aircraft->velocity;
    guy->velocity = aircraft->velocity;
    // The pilot is of his aircraft's side (the capture rule compares it
    // with the nearest base's).
    guy->SetSide(aircraft->Side());
    // The nest link makes the seat his host, which CSeat::Tick checks before it goes on holding
    // him.
    NestObjectForced(seat, guy);
    seat->SetPassenger(guy);
    if (CPlayerSlot* slot = aircraft->controller)
        slot->AttachTo(guy, 0);
    return seat;
}

// Links one way only: the canopy holds the passenger. The caller gives the man his use of the
// canopy with SetChute.
CEjectChute* SpawnChute(CMovingObject* source, CWorldObject* passenger) {
    DefinitionNode* definition = PersonDefinition(kChuteDef);
    CWorld* world = TheWorld();
    if (!definition || !source || !world)
        return nullptr;
    auto* chute = dynamic_cast<CEjectChute*>(world->SpawnObject(definition, source->placement));
    if (!chute)
        return nullptr;
    if (const CRigidBody* body = BodyOf(source))
        chute->spin = body->spin;
    chute->velocity = source->velocity;
    chute->SetPassenger(passenger);
    return chute;
}

} // namespace sim
