/*
 * Drops the unpowered stores and turns a cluster bomb's fall into spreading clouds of blasts.
 * Class records map store names to one bomb class, told apart by kind, drag and lift. Once
 * launched, a bomb falls each tick; a laser-guided one with a target also steers and gains lift. A
 * Rockeye releases five clouds, three seconds after launch, through ReleaseBomblets. A cloud moves
 * its points until OnHit marks it landed, and from then on its Tick sets off blasts around the
 * landing point until endTick. The clouds share one cached definition, cleared between runs.
 */
#include "engine/objects/Bomb.h"

#include "engine/aircraft/Aircraft.h"
#include "engine/aircraft/Armament.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/objects/Explosion.h"
#include "engine/objects/Weapon.h"
#include "engine/render/SceneManager.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

// One factory serves every bomb name: the record holds the numbers that differ and Create copies
// them into a new CBomb. The name is kept as a pointer, so it must outlive the record, as the
// string literals below do.
class CBombClass : public CClassInfo {
public:
    CBombClass(const char* name, BombKind kind, int16_t dragA, int16_t dragB, int16_t lift)
        : name_(name), kind_(kind), dragA_(dragA), dragB_(dragB), lift_(lift) {}
    CWorldObject* Create(DefinitionNode* definition, int32_t id, const Placement& placement) override {
        auto* b = new CBomb(definition, id, placement, kind_, lift_);
        if (b) {
            b->dragA = dragA_;
            b->dragB = dragB_;
        }
        return b;
    }
    uint16_t ClassAtom() override { return CachedAtom(name_); }

private:
    const char* name_;
    BombKind kind_;
    int16_t dragA_, dragB_, lift_;
};

// The lift constant matters to laser-guided bombs alone, since LaserGuidedUpdate is what calls
// ApplyLift here; the others pass 0. It rises from 4988 to 14540 over the three guided sizes, and
// ApplyLift divides the resulting lift by the store's mass.
CBombClass gMk82("CMk82", BombKind::Plain, 236, 1024, 0);
CBombClass gMk83("CMk83", BombKind::Plain, 236, 1024, 0);
CBombClass gMk84("CMk84", BombKind::Plain, 236, 1024, 0);
CBombClass gMk82hd("CMk82HD", BombKind::HighDrag, 1613, 2867, 0);
CBombClass gShell("CArtilleryRound", BombKind::Shell, 0, 1024, 0);
CBombClass gMk82lg("CMk82LG", BombKind::LaserGuided, 236, 1024, 4988);
CBombClass gMk83lg("CMk83LG", BombKind::LaserGuided, 236, 1024, 8680);
CBombClass gMk84lg("CMk84LG", BombKind::LaserGuided, 236, 1024, 14540);
CBombClass gEcm("CECMpod", BombKind::EcmPod, 200, 1024, 0);
CBombClass gFuel("CFuelPod", BombKind::FuelPod, 500, 1024, 0);
CBombClass gRockeye("CRockeye", BombKind::Rockeye, 256, 1024, 0);
CClassRecord<CBomblet> gBombletClass("CBomblet");

// Cuts to 16 bits without saturating, unlike Clamp16, so the caller must already have brought the
// value into range.
inline int16_t I16(int32_t v) {
    return static_cast<int16_t>(v);
}

uint32_t Now() {
    return CurrentTick();
}

// Without a current scenario gravity reads 0, which also gives a bomb built then an extra radius
// of 0.
int16_t Gravity() {
    const CScenario* s = CurrentScenario();
    return s ? s->gravity[0] : 0;
}

// T[i] = 4096 sqrt(1 - (i / 128)^2), i = 0..128, in integers.
int16_t LiftTable(int i) {
    return static_cast<int16_t>(ISqrt(16777216 - 1024 * i * i));
}

DefinitionNode* gBombletDefinition = nullptr;
// Records that the lookup was tried, not that it succeeded, so a missing definition is not
// searched for again on each release. Both values are reset together, or the next run would use
// the old pointer or never look.
bool gBombletSought = false;
void ResetBomblet() {
    gBombletDefinition = nullptr;
    gBombletSought = false;
}
CRunReset gBombletReset(&ResetBomblet);

} // namespace

// Interpolates linearly between table entries 1/128 apart. For r = 8192, 2r = 16384 gives i = 64
// and fraction 0, so the result is 3547, or 4096 x 0.866. At the cap of 16383, i is 127 and the
// upper neighbour is entry 128, which is 0.
int16_t LiftSine(int32_t r) {
    // The sine does not depend on the sign of the cosine: a body pointing
    // against its velocity (tumbling) reads the table from its start too.
    r = std::abs(r);
    if (r > 16383)
        r = 16383;
    const int32_t i = (2 * r) >> 8;
    const int32_t fraction = (2 * r) & 255;
    const int32_t a = LiftTable(i);
    const int32_t b = LiftTable(i + 1 > 128 ? 128 : i + 1);
    return I16(a + (((b - a) * fraction) >> 8));
}

CBomb::CBomb(DefinitionNode* definition, int32_t id, const Placement& placement, BombKind k, int16_t lift)
    : CWeapon(definition, id, placement), kind(k), liftConstant(lift) {
    // The reach of one tick's travel after 30 seconds of fall: gravity is
    // a velocity (1/64 unit a tick) gained each tick, so g x 30 f is the
    // speed then and g x 30 f / 64 the world units it covers in a tick.
    SetExtraRadius((int32_t{Gravity()} * 30 * TicksPerSecond()) >> 6);
}

void CBomb::Tick() {
    if (!launched)
        return;
    // The guided update runs CWeapon::Tick itself, so falling through to the code below would run
    // it twice in one tick.
    if (kind == BombKind::LaserGuided) {
        LaserGuidedUpdate();
        return;
    }
    Ballistics(1);
    CWeapon::Tick();
    // CWeapon::Tick may have ended the bomb; a dead one must neither smoke nor release clouds.
    if (IsDead())
        return;
    const uint32_t age = Age();
    const int32_t f = TicksPerSecond();
    // A shell gives off sparks for its first half second. The count goes in by address, so it is
    // set back to 5 before each call.
    if (kind == BombKind::Shell && age < static_cast<uint32_t>(f / 2)) {
        static constexpr int16_t kOrigin[3] = {0, 0, 0};
        smoke = 5;
        EmitSparks(kOrigin, &smoke, nullptr, 1);
    }
    // Both ends are included, which makes five ticks: at 20 ticks a second, ages 60 to 64 release
    // batches 0 to 4.
    if (kind == BombKind::Rockeye && age >= static_cast<uint32_t>(3 * f) && age <= static_cast<uint32_t>(3 * f + 4))
        ReleaseBomblets(velocity, placement, I16(static_cast<int32_t>(age) - 3 * f), ownerId);
}

void CBomb::LaserGuidedUpdate() {
    if (!target) {
        Ballistics(1);
        CWeapon::Tick();
        return;
    }
    const int32_t dx = target->placement.position.x - placement.position.x;
    const int32_t dy = target->placement.position.y - placement.position.y;
    const int32_t dz = target->placement.position.z - placement.position.z;
    // All three components share one shift, which keeps the direction while making them fit 16
    // bits; the extra bit leaves headroom, as the length is approximate.
    const int16_t shift = static_cast<int16_t>(ShiftToFit15(ApproxLength(dx, dy, dz)) + 1);
    const int16_t aim[3] = {I16(dx >> shift), I16(dy >> shift), I16(dz >> shift)};
    // The turn allowed per tick adds up to 8192 a second, an eighth of a circle. At 20 ticks a
    // second it is 409, about 2.25 degrees.
    const auto turn = static_cast<BinaryAngle>(8192 / TicksPerSecond());
    SteerVelocity(aim, CosB(turn), SinB(turn));
    Ballistics(0);
    ApplyLift();
    CWeapon::Tick();
}

// Turns the velocity into body axes, finds the lift's size from the angle between nose and
// velocity, and adds it at right angles to the velocity, towards the nose. The size grows with the
// square of the speed, and S scales speed to match the velocity components used here.
void CBomb::ApplyLift() {
    const int32_t m = StoreType(storeType).mass;
    const int32_t S = int32_t{speed} * 4;
    if (m <= 0 || S <= 0)
        return;
    const int32_t rho = AirDensityDivisor(placement.position.y);
    const auto& M = placement.matrix.m;
    const int32_t v[3] = {velocity.x >> 2, velocity.y >> 2, velocity.z >> 2};
    int32_t b[3];
    for (int i = 0; i < 3; ++i)
        b[i] = static_cast<int32_t>((int64_t{M[i][0]} * v[0] + int64_t{M[i][1]} * v[1] + int64_t{M[i][2]} * v[2] +
                                     8192) >> 14);
    // The share of the velocity along the body's third axis is the cosine of the angle of attack.
    // The clamp absorbs rounding and any mismatch between speed and the velocity vector.
    const int32_t r = static_cast<int32_t>(std::clamp<int64_t>(int64_t{b[2]} * 16383 / S, -16383, 16383));
    const int32_t c = LiftSine(r);
    const int16_t a1 = Clamp16((int64_t{c} * liftConstant) >> 11);
    const int16_t a2 = Clamp16(((int64_t{a1} * S) >> 8) / (rho > 0 ? rho : 1));
    const int16_t L = Clamp16(int64_t{a2} * S / 160);
    // This is the nose axis less its part along the velocity, times S. For b = (0, 60, 80) and S =
    // 100 it gives (0, -48, 36), whose product with b is 0, so lift bends the path rather than
    // driving the bomb along it.
    int64_t d[3] = {-int64_t{b[2]} * b[0] / S, -int64_t{b[1]} * b[2] / S,
                    (int64_t{b[0]} * b[0] + int64_t{b[1]} * b[1]) / S};
    const int64_t length = ISqrt(static_cast<int32_t>(std::min<int64_t>(d[0] * d[0] + d[1] * d[1] + d[2] * d[2],
                                                                       0x7FFFFFFF)));
    // A body lined up with its velocity has no lift direction, and the scaling below would divide
    // by zero.
    if (length == 0 || L == 0)
        return;
    for (int64_t& x : d)
        x = x * L / length;
    // Into world axes: w = d . M.
    for (int k = 0; k < 3; ++k) {
        const int64_t w = (d[0] * M[0][k] + d[1] * M[1][k] + d[2] * M[2][k]) >> 14;
        // Dividing by mass makes the same lift bend a heavier bomb's path less.
        const int16_t add = Clamp16(w * 256 / m);
        (k == 0 ? velocity.x : k == 1 ? velocity.y : velocity.z) += add;
    }
}

int16_t CBomb::OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                     uint8_t surface) {
    if (kind == BombKind::Rockeye) {
        // The clouds do the damage: the case itself has no blast.
        armed = 0;
        const DefinitionNode* d = other ? other->Definition() : nullptr;
        // Contact with a tracer is answered here and does not reach CWeapon::OnHit.
        if (d && d->properties.Count() && d->ClassAtom() == Keywords().CTracer)
            return 1;
    }
    return CWeapon::OnHit(other, point, normal, colour, surface);
}

// ---------------------------------------------------------------------------

CBomblet::CBomblet(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingObject(definition, id, placement) {
    // A weapon: the cluster bomb that opens into it, and every other
    // weapon, flies through it.
    SetClass(kClassWeapon);
    releaseTick = Now();
    // Six seconds is the limit for a cloud still in the air; landing replaces it with a shorter
    // one.
    endTick = releaseTick + 6 * static_cast<uint32_t>(TicksPerSecond());
}

void CBomblet::Tick() {
    const uint32_t now = Now();
    const int32_t f = TicksPerSecond();
    if (!landed) {
        velocity.y -= Gravity();
        SetMode(kModeMoving);
        // The loop checks both counts because points shrinks at the end of the flight while
        // velocities keeps its length. Clamping pins a far point at the 16-bit limit instead of
        // wrapping it to the other side.
        for (uint16_t i = 0; i < points.Count() && i < velocities.Count(); ++i) {
            ShortVector& p = points[i];
            const ShortVector& v = velocities[i];
            p = {Clamp16(int32_t{p.x} + v.x), Clamp16(int32_t{p.y} + v.y), Clamp16(int32_t{p.z} + v.z)};
        }
        if (now > endTick) {
            // One sub-munition fewer each tick; gone with the last.
            if (points.Count() <= 1) {
                Destroy();
                return;
            }
            points.SetCount(static_cast<uint16_t>(points.Count() - 1));
        }
        points.PublishAll(this, EffectFaces::kOneDotFace);
        return;
    }
    if (now >= endTick) {
        Destroy();
        return;
    }
    // The spread follows the time since release, not since landing, so a cloud that fell longer
    // covers more ground. At 20 ticks a second, 60 ticks give 60 x 202 >> 4 = 757.
    int32_t R = static_cast<int32_t>((int64_t{static_cast<int32_t>(now - releaseTick)} * (4050 / f)) >> 4);
    // A cloud that lands on its release tick has not spread yet.
    if (R < 1)
        R = 1;
    const uint32_t left = endTick - now;
    // Two blasts a tick, but one in the last tick before endTick, when left is 1.
    const int n = left <= 2 ? static_cast<int>(left) : 2;
    // Drawn once per tick, so both blasts lie equally far from the landing point, in different
    // directions. R of at least 1 keeps the remainder defined.
    const int32_t d = static_cast<int32_t>(Random16() % R);
    for (int i = 0; i < n; ++i) {
        // A direction in the landing plane: about the normal.
        const BinaryAngle a = Random16();
        Placement plane;
        PlacementFromNormalRoll(a, &landing, &landingNormal, &plane);
        const Fix14* side = plane.matrix.m[0];
        const WorldPoint at{landing.x + ((side[0] * d) >> 14), landing.y + ((side[1] * d) >> 14),
                            landing.z + ((side[2] * d) >> 14)};
        GunBulletImpactEffects(&at, &landingNormal, face, material);
        BlastAt(&at, 20, 1, nullptr, ownerId);
    }
}

void CBomblet::BuildShapes(int16_t flag) {
    CMovingObject::BuildShapes(flag);
    points.PublishAll(this, EffectFaces::kOneDotFace);
}

int16_t CBomblet::OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                        uint8_t surface) {
    // The clouds of one cluster bomb start together and spread through
    // each other, and through every other weapon.
    if (other && other->Class() == kClassWeapon)
        return 1;
    // The first contact with a nonzero colour lands the cloud and starts its one second of blasts;
    // the object touched takes no direct damage in that call. Later contacts, or ones with colour
    // 0, do 10 damage to the object instead.
    if (!landed && colour != 0) {
        const uint32_t now = Now();
        endTick = now + static_cast<uint32_t>(TicksPerSecond());
        landed = 1;
        velocity = {0, 0, 0};
        SetSeparateDisplay(1);
        const ShortVector n = normal ? *normal : ShortVector{0, kFix14One, 0};
        // The cloud rests 16 units off the surface along a unit normal (16384 / 1024), while
        // landing keeps the exact point for the blasts.
        placement.position = {point->x + n.x / 1024, point->y + n.y / 1024, point->z + n.z / 1024};
        landing = *point;
        landingNormal = n;
        face = colour;
        material = surface;
        if (flags & kObjMoves)
            SetMoving(1);
        return 1;
    }
    if (other)
        other->TakeDamage(10, 1, ownerId);
    return 1;
}

int16_t CBomblet::CollideWith(CWorldObject*, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                              uint8_t surface) {
    // With no object passed on, this contact can land the cloud but damages nothing directly.
    return OnHit(nullptr, point, normal, colour, surface);
}

CBomblet* ReleaseBomblets(const WorldPoint& v, const Placement& placement, int16_t batch, uint32_t owner) {
    CWorld* world = TheWorld();
    if (!world)
        return nullptr;
    if (!gBombletSought) {
        gBombletSought = true;
        gBombletDefinition = world->FindDefinition(world->InternAtom("bomblet"));
    }
    if (!gBombletDefinition)
        return nullptr;
    Placement at = kIdentityPlacement;
    at.position = placement.position;
    auto* cloud = dynamic_cast<CBomblet*>(world->CreateObject(gBombletDefinition, at));
    if (!cloud)
        return nullptr;
    const int32_t k = 4050 / TicksPerSecond();
    cloud->velocity = v;
    // Spreads the five clouds evenly about the bomb's own vertical speed. At 20 ticks a second k
    // is 202, and batches 0 to 4 add -808, -404, 0, 404 and 808.
    cloud->velocity.y += (batch * k / 2 - k) * 4;
    cloud->ownerId = owner;
    // Each sub-munition from the origin in a direction and at a speed of
    // its own, less the batch's share of the vertical spread.
    const ShapeRecord* shape = gBombletDefinition->shapes[0];
    const auto n = static_cast<uint16_t>(shape && shape->vertexCount > 0 ? shape->vertexCount : 0);
    // If either reservation fails, the cloud is still activated below, but without these points.
    if (cloud->points.Reserve(n, nullptr, 0) && cloud->velocities.Reserve(n, nullptr, 0)) {
        cloud->points.SetCount(n);
        cloud->velocities.SetCount(n);
        const int16_t s = EffectScale(cloud);
        const int32_t f = TicksPerSecond();
        const int32_t offset = (batch * k / 2 - k) * 4;
        for (uint16_t i = 0; i < n; ++i) {
            const BinaryAngle heading = Random16();
            const BinaryAngle pitch = Random16();
            // At 20 ticks a second this is 135 plus 0 to 66. The fallback of 1 avoids a remainder
            // by zero at very high tick rates.
            const int32_t speed = 2700 / f + static_cast<int32_t>(Random16() % (1350 / f > 0 ? 1350 / f : 1));
            const int32_t horizontal = (CosB(pitch) * speed) >> 14;
            const int32_t v[3] = {(SinB(heading) * horizontal) >> 14, ((SinB(pitch) * speed) >> 14) - offset / 2 / 64,
                                  (CosB(heading) * horizontal) >> 14};
            cloud->points[i] = {0, 0, 0};
            cloud->velocities[i] = {Clamp16(ToShape(v[0], s)), Clamp16(ToShape(v[1], s)), Clamp16(ToShape(v[2], s))};
        }
    }
    cloud->SetInert(0);
    if (!(cloud->flags & kObjMoves))
        cloud->SetMoving(1);
    cloud->SetMode(kModeMoving);
    // Activation comes last, once velocity, owner and points are in place.
    ActivateNewObject(cloud);
    return cloud;
}

} // namespace sim
