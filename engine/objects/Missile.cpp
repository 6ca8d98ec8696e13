/*
 * Flies the powered weapons with one class, whose kind picks both a set of constants and an update
 * routine. Launch lights the motor for the kinds that burn from the rail, and Tick then hands over
 * to the kind's update, which combines the base weapon tick with steering, BurnMotor or Ballistics
 * as the kind needs. The motor bits tie these together: BurnMotor clears the burning bit by age,
 * UpdateMotorParts turns it into face colours and flame, and ExhaustSmoke reads the smoke bit. The
 * constants are scaled to the tick rate once, at construction.
 */
#include "engine/objects/Missile.h"

#include "engine/aircraft/Armament.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/ColourTable.h"
#include "engine/core/Geometry.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/RateConstants.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"

namespace sim {
namespace {

// A factory that differs from its siblings only in the name it answers to and the kind it passes
// on. It keeps the name as a bare pointer, so the string must live as long as the object; the
// literals below do.
class CMissileClass : public CClassInfo {
public:
    CMissileClass(const char* name, MissileKind kind) : name_(name), kind_(kind) {}
    CWorldObject* Create(DefinitionNode* definition, int32_t id, const Placement& placement) override {
        return new CMissile(definition, id, placement, kind_);
    }
    uint16_t ClassAtom() override { return CachedAtom(name_); }

private:
    const char* name_;
    MissileKind kind_;
};

CMissileClass gAgm65("CAGM65", MissileKind::AGM65);
CMissileClass gAgm88("CAGM88", MissileKind::AGM88);
CMissileClass gAim9l("CAIM9L", MissileKind::AIM9L);
CMissileClass gRapier("CRapier", MissileKind::Rapier);
CMissileClass gAmraam("CAMRAAM", MissileKind::AMRAAM);
CMissileClass gGainful("CGainful", MissileKind::Gainful);
CMissileClass gHelfir("CHelfir", MissileKind::Helfir);
CMissileClass gHvr("CHVR", MissileKind::HVR);
CMissileClass gWasp("CWasp", MissileKind::Wasp);
CMissileClass gDurndl("CDurndl", MissileKind::Durndl);

inline int16_t I16(int32_t v) {
    return static_cast<int16_t>(v);
}

} // namespace

// Turns per-second figures into per-tick integers, cutting the remainder at each division, so the
// order of the operations matters. For AIM9L at 20 ticks a second the acceleration is 14000/20 =
// 700, times 4 is 2800, over 20 is 140; the top speed is 446400/20/4 = 5580 and the burn 11*20/5 =
// 44 ticks.
MissileConstants ConstantsOf(MissileKind kind, int16_t tps) {
    // A rate of zero or less would divide by zero below, so 20 stands in for it.
    const int32_t f = tps > 0 ? tps : 20;
    MissileConstants c{};
    auto set = [&](int32_t dragA, int32_t acc, int32_t top, int32_t burn, int32_t turn, int32_t gimbal, int32_t life,
                   int16_t decoy) {
        c.dragA = I16(dragA);
        c.acceleration = I16(acc);
        c.topSpeed = I16(top);
        c.burn = burn;
        c.turn = I16(turn);
        c.gimbal = I16(gimbal);
        c.life = life;
        c.decoy = decoy;
        // The extra radius follows the top speed, 5580 giving 1395. The value 32767 means no limit
        // and would give a meaningless radius, so those kinds get 0 here.
        c.extraRadius = top == 32767 ? 0 : top / 4;
    };
    switch (kind) {
    case MissileKind::AGM65:
        set(402, (5000 / f) * 4 / f, ((178560 / f) * 3 / 2) / 4, 20 * f, 910 / f, 7281, 0, 0);
        break;
    case MissileKind::AGM88:
        set(69, (5000 / f) * 4 / f, (357120 / f) / 4, 4 * f, 910 / f, 4551, 30 * f, 0);
        break;
    case MissileKind::AIM9L:
        set(69, (14000 / f) * 4 / f, (446400 / f) / 4, 11 * f / 5, 3640 / f, 10012, 20 * f, 1);
        break;
    case MissileKind::Rapier:
        set(60, (14000 / f) * 4 / f, (446400 / f) / 4, 11 * f / 5, 3640 / f, 10012, 20 * f, 1);
        break;
    case MissileKind::AMRAAM:
        set(69, (11160 / f) * 4 / f, 178560 / f, 4 * f, 2002 / f, 10012, 20 * f, 2);
        break;
    case MissileKind::Gainful:
        set(100, (6000 / f) * 4 / f, (446400 / f) / 4, 15 * f, 3640 / f, 10012, 30 * f, 2);
        break;
    case MissileKind::Helfir:
        set(100, (5000 / f) * 4 / f, ((178560 / f) * 3 / 2) / 4, 3 * f, 3458 / f, 4551, 20 * f, 0);
        break;
    case MissileKind::HVR:
        set(50, (83330 / f) * 4 / f, 32767, 6 * f / 10, 0, 0, 0, 0);
        // Must come after set, which has just written 0 for a kind without a top speed. At 20
        // ticks a second this gives 3500.
        c.extraRadius = 70000 / f;
        break;
    case MissileKind::Wasp:
        set(256, 0, 32767, 0, 0, 0, 0, 0);
        break;
    case MissileKind::Durndl:
        set(4632, (15000 / f) * 4 / f, 32767, 7 * f, 0, 0, 0, 0);
        c.extraRadius = 75000 / f;
        break;
    }
    return c;
}

CMissile::CMissile(DefinitionNode* definition, int32_t id, const Placement& placement, MissileKind k)
    : CWeapon(definition, id, placement), kind(k), constants(ConstantsOf(k, TicksPerSecond())) {
    // The base class holds its own drag, so the constant has to be copied over; the flight code
    // does not read it from constants.
    dragA = constants.dragA;
    if (kind == MissileKind::Durndl)
        dragB = 9830;
    if (constants.extraRadius > 0)
        SetExtraRadius(constants.extraRadius);
    // Gives the designation a valid matrix from the start, though freeFlight begins at 1 and keeps
    // the line unused until SetLaunchAim clears it.
    designation = placement;
}

void CMissile::BuildShapes(int16_t flag) {
    CWeapon::BuildShapes(flag);
    UpdateMotorParts();
}

// Brings the visible parts into line with the burning bit, so it has to run after each change of
// that bit and after the shapes are built. It sets the smoke bit but does not clear it at burnout.
void CMissile::UpdateMotorParts() {
    const CWorld* world = TheWorld();
    const uint16_t lit = AltColourIndex();
    const uint16_t unlit = world ? const_cast<CWorld*>(world)->Colours().DefaultIndex() : uint16_t{0};
    const bool burning = MotorBurning();
    for (CShapeInstance* s : shapes) {
        if (!s || !s->faces)
            continue;
        for (uint16_t i = 0; i < s->faceCount; ++i) {
            // The high four bits of a face's part name its group, the low four the member, so one
            // test catches the whole exhaust group.
            if ((s->faces[i].part & 0xF0) == kPartExhaust)
                s->faces[i].colour = burning ? lit : unlit;
        }
    }
    SetFaceGroupVisible(kPartFlame, burning ? 1 : 0);
    if (burning)
        motor |= kMotorSmoke;
}

void CMissile::Launch(CWorldObject* from, const int16_t offset[3]) {
    if (kind == MissileKind::Durndl) {
        // Launched without its motor (which arms it); the motor fires later.
        CWeapon::Launch(from, offset);
        return;
    }
    // Set before the base launch, so that MotorBurning is already true for anything asked during
    // it; the faces are brought up to date afterwards.
    motor |= kMotorBurning;
    CWeapon::Launch(from, offset);
    UpdateMotorParts();
}

// Only AGM65 treats the aim itself. A matrix with no flags means no line was given, and the
// missile flies free; otherwise the line is the aim matrix combined with the missile's matrix at
// this moment, so the placement must be current when this is called.
void CMissile::SetLaunchAim(const AimRecord* aim) {
    if (kind != MissileKind::AGM65) {
        CWeapon::SetLaunchAim(aim);
        return;
    }
    if (!aim)
        return;
    if (aim->matrix.flags == 0) {
        designation = placement;
        designated = aim->position;
        freeFlight = 1;
        return;
    }
    MulMatrix(&aim->matrix, &placement.matrix, &designation.matrix);
    designated = aim->position;
    freeFlight = 0;
}

void CMissile::ExhaustSmoke() {
    if (!(motor & kMotorSmoke))
        return;
    static constexpr int16_t kNozzle[3] = {0, 0, -300};
    EmitSparks(kNozzle, &smoke, nullptr, 1);
}

// Adds one tick of thrust along the missile's forward row, or puts the motor out once the age
// exceeds burn; a burn of 44 still thrusts at age 44 and ends at 45. Speed is tested before the
// addition, so it may pass top by less than one step.
void CMissile::BurnMotor(int16_t acceleration, int16_t top, int32_t burn) {
    if (static_cast<int32_t>(Age()) > burn) {
        motor &= static_cast<uint8_t>(~kMotorBurning);
        UpdateMotorParts();
        return;
    }
    if (speed < top) {
        speed = I16(speed + acceleration);
        const Fix14* f = placement.matrix.m[2];
        // The row is 14-bit fixed point, so a shift of 10 rather than 14 leaves velocity in
        // sixteenths of a speed unit: speed 140 along a full axis of 16384 gives 2240.
        velocity.x = (f[0] * speed) >> 10;
        velocity.y = (f[1] * speed) >> 10;
        velocity.z = (f[2] * speed) >> 10;
    }
}

void CMissile::Tick() {
    if (!launched)
        return;
    switch (kind) {
    case MissileKind::AGM65:
        Agm65Update();
        break;
    case MissileKind::HVR:
        CWeapon::Tick();
        if (MotorBurning()) {
            // Launch set the smoke bit through UpdateMotorParts; clearing it here leaves this kind
            // without a trail.
            motor &= static_cast<uint8_t>(~kMotorSmoke);
            BurnMotor(constants.acceleration, 32767, constants.burn);
        } else {
            Ballistics(1);
        }
        break;
    case MissileKind::Wasp:
        CWeapon::Tick();
        break;
    case MissileKind::Durndl:
        DurndlUpdate();
        break;
    default:
        HomingUpdate();
        break;
    }
}

void CMissile::HomingUpdate() {
    CWeapon::Tick();
    if (IsDead())
        return;
    // Past its life the missile neither steers nor burns and only falls. A life of 0 means no
    // limit.
    if (constants.life > 0 && static_cast<int32_t>(Age()) > constants.life) {
        Ballistics(1);
        return;
    }
    if (target) {
        bool changed = false;
        if (constants.decoy != 0) {
            const KeywordAtoms& k = Keywords();
            changed = TrackTarget(target, constants.decoy == 1 ? k.CFlare : k.CChaff) != 0;
        }
        // On a tick when the seeker changed its target the steering is skipped. The target is
        // tested again because tracking may have left none, and a result of -1 from SteerTo drops
        // the lock for good.
        if (!changed && target && SteerTo(target, constants.turn, constants.gimbal, 1) == -1)
            SetTarget(nullptr);
    }
    if (MotorBurning())
        BurnMotor(constants.acceleration, constants.topSpeed, constants.burn);
    else
        Ballistics(target ? 0 : 1);
}

void CMissile::Agm65Update() {
    CWeapon::Tick();
    if (IsDead())
        return;
    // Steering happens only under power: after burnout this kind just falls, whatever it was
    // following.
    if (!MotorBurning()) {
        Ballistics(1);
        return;
    }
    BurnMotor(constants.acceleration, constants.topSpeed, constants.burn);
    const int16_t f = TicksPerSecond();
    if (target) {
        if (SteerTo(target, I16(910 / f), 7281, 1) == -1) {
            SetTarget(nullptr);
            freeFlight = 1;
        }
        return;
    }
    // Following the line waits half a second after launch, 10 ticks at a rate of 20.
    if (freeFlight || Age() < static_cast<uint32_t>(f / 2))
        return;
    // The missile steers at a point on the line, D away from the designated point, and D shrinks
    // as it closes in. At a distance of 100000, D is 140000 and the line adds 17500 in eighths.
    // The limit on D/8 keeps the products within 32 bits; it ends guidance from a distance of
    // 216008 upwards.
    const int32_t D = ApproxDistance(&placement.position, &designated) + 40000;
    if (D / 8 > 32000) {
        freeFlight = 1;
        return;
    }
    const Fix14* line = designation.matrix.m[2];
    const int32_t dir[3] = {(designated.x - placement.position.x) / 8 + ((line[0] * (D / 8)) >> 14),
                            (designated.y - placement.position.y) / 8 + ((line[1] * (D / 8)) >> 14),
                            (designated.z - placement.position.z) / 8 + ((line[2] * (D / 8)) >> 14)};
    // The sum reaches twice 16 bits for a far point: halve it until it fits,
    // as AnglesToPoint does, so that no component wraps to the other side.
    int32_t length = ApproxLength(dir[0], dir[1], dir[2]);
    // An eighth is added as a margin for the approximate length. A length of 40000 becomes 45000,
    // is halved once to 22500, and the components are shifted by 1.
    length += length / 8;
    int shift = 0;
    while (length >= 32768) {
        length >>= 1;
        ++shift;
    }
    BinaryAngle wantPitch = pitch, wantHeading = heading;
    VectorAngles(I16(dir[0] >> shift), I16(dir[1] >> shift), I16(dir[2] >> shift), &wantPitch, &wantHeading);
    if (TurnToward(wantHeading, wantPitch, I16(910 / f), 7281, 1) == -1)
        freeFlight = 1;
}

// Falls on high drag until the age passes five seconds, then lights the motor once. Burn is
// measured against the same age, not from ignition: at 20 ticks a second the motor lights at 101
// and thrusts until 140, about two seconds.
void CMissile::DurndlUpdate() {
    const int16_t f = TicksPerSecond();
    if (MotorBurning()) {
        BurnMotor(constants.acceleration, 32767, constants.burn);
        CWeapon::Tick();
        return;
    }
    if (!fired && Age() > static_cast<uint32_t>(5 * f)) {
        // Keeps the motor from being lit again after burnout, when the age is still above the
        // limit.
        fired = 1;
        dragA = 236;
        dragB = 1024;
        ballistic = 0;
        SetFaceGroupVisible(kPartCarried, 0);
        motor |= kMotorBurning;
        UpdateMotorParts();
        armed = 1;
    }
    Ballistics(1);
    CWeapon::Tick();
}

int16_t CMissile::OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                        uint8_t surface) {
    // A rocket deals its warhead only to what it hits: no blast.
    if (kind == MissileKind::HVR)
        armed = 0;
    return CWeapon::OnHit(other, point, normal, colour, surface);
}

} // namespace sim
