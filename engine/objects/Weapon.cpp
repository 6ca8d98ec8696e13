/*
 * Carries a store from its launcher to its impact and holds the flight, steering and seeker
 * arithmetic for it. A weapon is inert until Launch, which gives it the launcher's motion and
 * owner; Drop does the same but leaves it unarmed. After that Tick maintains the launcher and
 * target links, Ballistics or the steering methods shape velocity and attitude, and OnHit ends the
 * flight. Pitch and heading duplicate the nose direction in the matrix, so code that changes one
 * has to update the other. Speed is the velocity's length divided by 16, and the steering relies
 * on that ratio.
 */
#include "engine/objects/Weapon.h"

#include "engine/aircraft/Aircraft.h"
#include "engine/aircraft/Armament.h"
#include "engine/core/BlockFloat.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/ContactObject.h"
#include "engine/core/Geometry.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/World.h"
#include "engine/objects/Bomb.h"
#include "engine/objects/Explosion.h"
#include "engine/objects/Missile.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/NestLink.h"
#include "engine/render/SceneManager.h"
#include "engine/objects/Decoy.h"
#include "engine/objects/Dust.h"
#include "engine/objects/Sparks.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <typeinfo>

namespace sim {
namespace {

CClassRecord<CWeapon> gWeaponClass("CWeapon");

constexpr int32_t kLaunchHearing = 105600;

inline int16_t I16(int32_t v) {
    return static_cast<int16_t>(v);
}

uint32_t Now() {
    return CurrentTick();
}

int16_t Gravity() {
    const CScenario* s = CurrentScenario();
    return s ? s->gravity[0] : 0;
}

// The listening point of a player: its slot's vehicle, else (no slot) the
// object its view follows or the view's own position.  False for a player
// whose slot has no vehicle.
bool ListeningPoint(const CPlayer* player, WorldPoint* out) {
    if (player->slot) {
        if (!player->slot->vehicle)
            return false;
        *out = player->slot->vehicle->placement.position;
        return true;
    }
    if (!player->eyepoint)
        return false;
    if (CWorldObject* followed = player->eyepoint->GetObject()) {
        *out = followed->placement.position;
        return true;
    }
    *out = player->eyepoint->EyePosition();
    return true;
}

// Returns the class atom of whatever object it is given, decoy or not; IsDecoyClass does the
// sorting.
uint16_t DecoyClassOf(const CWorldObject* object) {
    const DefinitionNode* d = object ? object->Definition() : nullptr;
    return d && d->properties.Count() ? d->ClassAtom() : uint16_t{0};
}

bool IsDecoyClass(uint16_t atom) {
    const KeywordAtoms& k = Keywords();
    return atom != 0 && (atom == k.CFlare || atom == k.CChaff);
}

// The aspect part of the infra-red and radar seekers: 0 outside the cone,
// else the quality before the range fall-off.
int32_t ConeQuality(const Placement* seeker, const Placement* target, bool aspect) {
    const Fix14 c = CosToPoint(seeker, &target->position);
    // 5603 / 16384 is the cosine of 70 degrees, the half angle of the cone.
    if (c < 5603)
        return 0;
    int32_t a = c;
    if (aspect) {
        const Fix14* tf = target->matrix.m[2];
        const Fix14* sf = seeker->matrix.m[2];
        // The product of both forward axes is near 1 from astern, near 0 from the side and near -1
        // head-on, so a view from the side falls below the limit and gives 0.
        const int32_t dot = (tf[0] * sf[0] + tf[1] * sf[1] + tf[2] * sf[2]) >> 14;
        a = (dot * c) >> 14;
    }
    if (std::abs(a) < 5603)
        return 0;
    // Scales the range from 5603 to 16384 onto 0 to 255. Dead astern gives 255, and exactly
    // head-on gives three quarters of it, 191.
    int32_t q = (std::abs(a) - 5603) * 255 / 10781;
    if (a < 0)
        q = q * 3 / 4;
    return q > 255 ? 255 : q;
}

} // namespace

CWeapon* AsWeapon(CWorldObject* object) {
    return dynamic_cast<CWeapon*>(object);
}

CWeapon::CWeapon(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingObject(definition, id, placement) {
    SetDynamicPose(1);
    // It stays inert until Launch clears this.
    SetInert(1);
    launchTick = Now();
    SetClass(kClassWeapon);
    const CWorld* world = TheWorld();
    if (world && definition)
        storeType = static_cast<int8_t>(StoreTypeByText(world->AtomText(definition->name)));
    VectorAngles(placement.matrix.m[2][0], placement.matrix.m[2][1], placement.matrix.m[2][2], &pitch, &heading);
}

CWeapon::~CWeapon() {
    ReleaseLink(launcher);
    ReleaseLink(target);
}

uint16_t CWeapon::StoreFlags() const {
    return StoreType(storeType).flags;
}

uint32_t CWeapon::Age() const {
    // The unsigned subtraction gives the right age even when the tick counter has wrapped.
    return Now() - launchTick;
}

void CWeapon::Destroy() {
    if (ListenedVehicle == this) {
        WarningSounds().vehicleSoundIndex = 1;
        WarningSounds().vehicleRate = 0;
    }
    SetTarget(nullptr);
    // A player may still point at this weapon from its launch, and that pointer must not outlast
    // it.
    for (CPlayer* p : Players()) {
        if (p->lastLaunchedWeapon == this)
            p->lastLaunchedWeapon = nullptr;
    }
    if (launcher)
        DropLauncher();
    CMovingObject::Destroy();
}

void CWeapon::BuildShapes(int16_t flag) {
    CMovingObject::BuildShapes(flag);
    // The visibility is set again after the shapes are built, so that it matches the launched
    // state.
    SetFaceGroupVisible(kPartLaunched, launched ? 1 : 0);
}

void CWeapon::SetTarget(CWorldObject* object) {
    HoldLink(target, object);
}

void CWeapon::Launch(CWorldObject* from, const int16_t offset[3]) {
    // 1. The nearest listener within hearing keeps this weapon as its last
    // launched one; the local player hears the launch.
    CPlayer* nearest = nullptr;
    int32_t best = kLaunchHearing;
    for (CPlayer* p : Players()) {
        WorldPoint at;
        if (!ListeningPoint(p, &at))
            continue;
        const int32_t d = ApproxDistance(&at, &placement.position);
        // Later listeners must be strictly nearer, so a tie keeps the earlier player. The second
        // test lets the first one count at exactly the hearing limit.
        if (d < best || (!nearest && d <= best)) {
            best = d;
            nearest = p;
        }
    }
    if (nearest) {
        nearest->lastLaunchedWeapon = this;
        if (nearest->inputIndex == 0 && best < 500) {
            CWarningSounds& w = WarningSounds();
            const uint16_t f = StoreFlags();
            if (!(f & kStoreMotor) || !MotorBurning())
                w.bombRequest = 1;
            else if (StoreType(storeType).mass < 2630)
                w.lightMissileCount = I16(w.lightMissileCount + 1);
            else
                w.heavyMissileCount = I16(w.heavyMissileCount + 1);
        }
    }
    // 2. Free flight.
    launched = 1;
    armed = 1;
    // The age now runs from the release instead of the creation, and the steering methods wait on
    // it.
    launchTick = Now();
    SetFaceGroupVisible(kPartLaunched, 1);
    SetInert(0);
    if (!(flags & kObjMoves))
        SetMoving(1);
    SetMode(kModeMoving);
    // 3. The launcher's motion, and its slot as the owner.
    if (from) {
        HoldLink(launcher, from);
        if (const auto* m = MovingOf(from)) {
            // The launcher's velocity is added, so a velocity the weapon already had is kept.
            velocity.x += m->velocity.x;
            velocity.y += m->velocity.y;
            velocity.z += m->velocity.z;
            if (m->controller)
                ownerId = m->controller->id;
        }
        if (const auto* body = dynamic_cast<const CRigidBody*>(from); body && offset) {
            const ShortVector p{offset[0], offset[1], offset[2]};
            ShortVector r{0, 0, 0};
            // A spinning launcher also throws the weapon sideways: spin cross offset gives the
            // velocity of the mounting point in body axes. The weapon's own matrix then turns it
            // into world axes. Without spin, r stays zero.
            if (body->spin.x != 0 || body->spin.y != 0 || body->spin.z != 0)
                BlockCross(&body->spin, &p, &r, 0);
            const auto& m = placement.matrix.m;
            velocity.x += 4 * ((r.x * m[0][0] + r.y * m[1][0] + r.z * m[2][0]) >> 14);
            velocity.y += 4 * ((r.x * m[0][1] + r.y * m[1][1] + r.z * m[2][1]) >> 14);
            velocity.z += 4 * ((r.x * m[0][2] + r.y * m[1][2] + r.z * m[2][2]) >> 14);
        }
        CheckLauncherClearance();
    }
    // 4. Speed.
    const int32_t x = velocity.x >> 2, y = velocity.y >> 2, z = velocity.z >> 2;
    // Shifting before squaring keeps the sum small, and the second shift completes the division by
    // 16: a velocity of 16000 becomes 4000, then a speed of 1000.
    speed = I16(ISqrt(x * x + y * y + z * z) >> 2);
}

void CWeapon::Drop(CWorldObject* from, const int16_t offset[3]) {
    Launch(from, offset);
    // This has to follow Launch, which arms the weapon. OnHit then shows impact effects where an
    // armed weapon detonates.
    armed = 0;
}

// An aim record with matrix flags of 0 counts as no aim and leaves the attitude alone.
void CWeapon::SetLaunchAim(const AimRecord* aim) {
    if (!aim || aim->matrix.flags == 0)
        return;
    RotationMatrix turned;
    MulMatrix(&aim->matrix, &placement.matrix, &turned);
    placement.matrix = turned;
    // TurnToward rebuilds the matrix from these two angles, so without this its first turn would
    // undo the aim.
    VectorAngles(turned.m[2][0], turned.m[2][1], turned.m[2][2], &pitch, &heading);
}

void CWeapon::DropLauncher() {
    if (!launcher)
        return;
    // The nest link belongs to the tie with the launcher, so it is freed before that tie is
    // released.
    if (nestLink)
        FreeNestLink(this);
    ReleaseLink(launcher);
}

void CWeapon::CheckLauncherClearance() {
    if (!launcher)
        return;
    const int32_t d = ApproxDistance(&placement.position, &launcher->placement.position);
    // The weapon is clear beyond twice the launcher's radius: for a radius of 100, from a distance
    // of 201. Up to there it stays nested with the launcher.
    if (d > 2 * launcher->radius)
        DropLauncher();
    else
        NestObject(launcher, this);
}

void CWeapon::Tick() {
    if (!launched)
        return;
    // 1. The launcher link until the weapon is clear of it.
    if (launcher) {
        if (launcher->IsDead())
            DropLauncher();
        else if ((Now() & 7) != 0)
            CheckLauncherClearance();
    }
    // 2. A dead target is dropped.
    if (target && target->IsDead())
        SetTarget(nullptr);
    // 3. The controller's hook; free flight.
    CMovingObject::Tick();
    SetMode(kModeMoving);
    // 4. The exhaust of a burning motor.
    ExhaustSmoke();
    // 5. The sound of the listened weapon.
    if (ListenedVehicle == this) {
        CWarningSounds& w = WarningSounds();
        if (!(StoreFlags() & kStoreMotor) || !MotorBurning()) {
            // At a speed of 277 or less the product stays under 10000 and the sound is off. Speed
            // 1000 gives 36000 + 16384 = 52384.
            const int32_t rate = speed * 36;
            w.vehicleSoundIndex = 1;
            if (rate > 10000)
                w.vehicleRate = static_cast<uint32_t>((rate > 0x30000 ? 0x30000 : rate) + 0x4000);
            else
                w.vehicleRate = 0;
        } else {
            w.vehicleSoundIndex = 8;
            w.vehicleRate = 0x10000;
        }
    }
}

// The answer is no at this level, so a weapon that uses this method sounds like an unpowered store
// whatever its flags say.
bool CWeapon::MotorBurning() const {
    return false;
}

void CWeapon::Ballistics(int16_t align) {
    if (dragA == 0) {
        Fall(align);
        return;
    }
    const int32_t mass = StoreType(storeType).mass;
    // The coefficient is worked out on first use and kept; 0 marks it as not yet known.
    if (ballistic == 0 && mass > 0 && dragB != 0) {
        // Worked in 64 bits and kept positive: a heavy store's coefficient
        // does not fit 16 bits, and one that rounds to 0 would divide by
        // zero below.
        int64_t k = int64_t{mass} * AirDensityDivisor(5000) * 4 * 5 / dragB * 16 / dragA;
        if (k < 1)
            k = 1;
        if (k > 0x7FFFFFFF)
            k = 0x7FFFFFFF;
        ballistic = static_cast<int32_t>(k);
    }
    // A store of no table row has no mass: gravity alone.
    if (ballistic > 0) {
        // Drag grows with the square of the speed and is saved up, as one tick's share may be too
        // small for integer velocities. Speed 1000 and a coefficient of 5000 add 200 a tick; the
        // sixth tick reaches 1200, takes off 18 and keeps 48.
        dragAccumulator += int32_t{speed} * speed / ballistic;
        if (dragAccumulator >= 1024) {
            const int32_t d = dragAccumulator >> 6;
            const Fix14* f = placement.matrix.m[2];
            // The loss is taken along the nose, not along the velocity, so the two need to be
            // roughly aligned.
            velocity.x -= (f[0] * d) >> 14;
            velocity.y -= (f[1] * d) >> 14;
            velocity.z -= (f[2] * d) >> 14;
            dragAccumulator &= 63;
        }
    }
    Fall(align);
}

void CWeapon::Fall(int16_t align) {
    velocity.y -= Gravity();
    const int32_t x = velocity.x >> 4, y = velocity.y >> 4, z = velocity.z >> 4;
    speed = I16(ISqrt(x * x + y * y + z * z));
    if (align) {
        int32_t vx = velocity.x, vy = velocity.y, vz = velocity.z;
        // Halving all three components together keeps the direction while fitting them into 16
        // bits: 100000 becomes 25000 after two rounds.
        while (std::abs(vx) > 32767 || std::abs(vy) > 32767 || std::abs(vz) > 32767) {
            vx >>= 1;
            vy >>= 1;
            vz >>= 1;
        }
        // Without any velocity there is no direction to align to, so the attitude stays as it is.
        if (vx != 0 || vy != 0 || vz != 0) {
            VectorAngles(I16(vx), I16(vy), I16(vz), &pitch, &heading);
            MatrixPitchHeading(pitch, heading, &placement.matrix);
        }
    }
}

int16_t CWeapon::TurnToward(BinaryAngle wantHeading, BinaryAngle wantPitch, int16_t turnLimit, int16_t gimbalLimit,
                            int16_t apply) {
    // There is no steering in the first half second after launch.
    if (Age() < static_cast<uint32_t>(TicksPerSecond() / 2))
        return 0;
    int16_t result = 0;
    // Limits one angle error to the turn limit and reports an error beyond the gimbal limit with
    // -1, though the turn is still made. With limits of 200 and 400, an error of 500 turns by 200
    // and returns -1. The gimbal limit is looked at only once the turn limit is exceeded.
    auto cut = [&](int16_t error) {
        if (error > turnLimit) {
            if (error > gimbalLimit)
                result = -1;
            return turnLimit;
        }
        if (error < -turnLimit) {
            if (error < -gimbalLimit)
                result = -1;
            return I16(-turnLimit);
        }
        return error;
    };
    // The cast to 16 bits wraps the difference, so the turn goes the shorter way round.
    const int16_t dh = cut(static_cast<int16_t>(wantHeading - heading));
    const int16_t dp = cut(static_cast<int16_t>(wantPitch - pitch));
    heading = static_cast<BinaryAngle>(heading + dh);
    pitch = static_cast<BinaryAngle>(pitch + dp);
    MatrixPitchHeading(pitch, heading, &placement.matrix);
    if (apply) {
        const Fix14* f = placement.matrix.m[2];
        // Points the whole velocity along the nose at the present speed: speed 1000 gives a length
        // of 16000, which matches the ratio of 16.
        velocity.x = (f[0] * speed) >> 10;
        velocity.y = (f[1] * speed) >> 10;
        velocity.z = (f[2] * speed) >> 10;
    }
    return result;
}

int16_t CWeapon::SteerTo(CWorldObject* aimAt, int16_t turnLimit, int16_t gimbalLimit, int16_t apply) {
    if (!aimAt)
        return 0;
    WorldPoint aim = aimAt->placement.position;
    if (auto* m = MovingOf(aimAt); m && (m->flags & kObjMoves)) {
        // Aims ahead of a moving object by about two ticks of its travel, as velocity counts 1/64
        // world unit a tick.
        aim.x += m->velocity.x >> 5;
        aim.y += m->velocity.y >> 5;
        aim.z += m->velocity.z >> 5;
    }
    BinaryAngle wantPitch = pitch, wantHeading = heading;
    AnglesToPoint(&placement.position, &aim, &wantPitch, &wantHeading);
    return TurnToward(wantHeading, wantPitch, turnLimit, gimbalLimit, apply);
}

// Turns the weapon's axes, not its velocity, by the angle from the velocity to the aim. The two
// limits must be the cosine and sine of the same largest angle. The result is 0 on every path.
int16_t CWeapon::SteerVelocity(const int16_t aim[3], int16_t cosLimit, int16_t sinLimit) {
    if (Age() < static_cast<uint32_t>(TicksPerSecond() / 2))
        return 0;
    const int32_t al = ISqrt(aim[0] * aim[0] + aim[1] * aim[1] + aim[2] * aim[2]);
    if (al == 0 || speed == 0)
        return 0;
    // u: the velocity's direction, a: the aim's (2.14).
    const auto unitOf = [this](int32_t v) {
        // The velocity is 16 times the speed, so multiplying by 1024 / speed gives a 2.14
        // component. A full component comes to 16384 and is clamped to 16383.
        return I16(std::clamp<int64_t>(int64_t{v} * 256 / speed * 4, -16384, 16383));
    };
    const ShortVector u{unitOf(velocity.x), unitOf(velocity.y), unitOf(velocity.z)};
    const ShortVector a{I16(aim[0] * 16384 / al), I16(aim[1] * 16384 / al), I16(aim[2] * 16384 / al)};
    int32_t axis[3];
    CrossShort(&u, &a, axis);
    for (int32_t& c : axis)
        c >>= 14;
    const int32_t c = (u.x * a.x + u.y * a.y + u.z * a.z) >> 14;
    int32_t sine = ISqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    int32_t cosine = c;
    // Parallel vectors have no axis to turn about. This covers an aim straight behind as well as
    // one straight ahead.
    if (sine == 0)
        return 0;
    const ShortVector unit{I16(axis[0] * 16384 / sine), I16(axis[1] * 16384 / sine), I16(axis[2] * 16384 / sine)};
    // A smaller cosine means a larger angle, so the turn is cut to the limit angle about the same
    // axis.
    if (c < cosLimit) {
        cosine = cosLimit;
        sine = sinLimit;
    }
    RotationMatrix turn, turned;
    MatrixFromAxisSinCos(&unit, I16(sine), I16(cosine), &turn);
    MulMatrix(&placement.matrix, &turn, &turned);
    placement.matrix = turned;
    // Kept within 15 degrees of the velocity.
    const Fix14* f = placement.matrix.m[2];
    const int32_t fc = (f[0] * u.x + f[1] * u.y + f[2] * u.z) >> 14;
    const int32_t limit = CosB(2730);
    if (fc < limit) {
        const ShortVector fwd{f[0], f[1], f[2]};
        int32_t back[3];
        CrossShort(&fwd, &u, back);
        for (int32_t& b : back)
            b >>= 14;
        const int32_t bl = ISqrt(back[0] * back[0] + back[1] * back[1] + back[2] * back[2]);
        if (bl > 0) {
            const ShortVector axis2{I16(back[0] * 16384 / bl), I16(back[1] * 16384 / bl), I16(back[2] * 16384 / bl)};
            // The correction grows with the cosine shortfall and is not the full excess angle. At
            // 30 degrees off, the shortfall is about 1637 and the nose comes back by 363 binary
            // angles, about 2 degrees.
            const auto angle = static_cast<BinaryAngle>(((limit - fc) * 7281) >> 15);
            RotationMatrix back2;
            MatrixFromAxisAngle(&axis2, angle, &back2);
            MulMatrix(&placement.matrix, &back2, &turned);
            placement.matrix = turned;
        }
    }
    // Repeated fixed-point products let the axes drift from unit length and right angles, so they
    // are restored before the angles are read.
    OrthonormaliseMatrix(&placement.matrix);
    VectorAngles(placement.matrix.m[2][0], placement.matrix.m[2][1], placement.matrix.m[2][2], &pitch, &heading);
    return 0;
}

// Returns 1 when the target was dropped or swapped for a decoy, and 0 otherwise. It checks once in
// eight ticks of age, starting one second after launch.
int16_t CWeapon::TrackTarget(CWorldObject* aimAt, uint16_t decoyClass) {
    const uint32_t age = Age();
    if (!aimAt || age < static_cast<uint32_t>(TicksPerSecond()) || (age & 7) != 0)
        return 0;
    if (aimAt->Class() != kClassPlane && aimAt->Class() != kClassHelo)
        return 0;
    const uint16_t f = StoreFlags();
    const bool ir = (f & (kStoreGuided | kStoreInfraRed)) == (kStoreGuided | kStoreInfraRed);
    const bool radar = (f & (kStoreGuided | kStoreRadar)) == (kStoreGuided | kStoreRadar);
    if (!ir && !radar)
        return 0;
    // The infra-red seeker weighs the target's aspect, while the radar call passes 0 and looks at
    // the cone and the range alone.
    const int32_t q = ir ? IrSeekerQuality(&placement, &aimAt->placement)
                         : RadarSeekerQuality(&placement, &aimAt->placement, 0);
    if (auto* m = MovingOf(aimAt))
        m->WarnMissile(this, I16(ir ? 2 : 3), I16(q));
    // The keep roll: the loss chance is (255 - q) / 4096 per check.
    if (q + 3840 < (Random16() >> 4)) {
        SetTarget(nullptr);
        return 1;
    }
    const KeywordAtoms& k = Keywords();
    if (decoyClass == 0 || (decoyClass != k.CFlare && decoyClass != k.CChaff))
        return 0;
    const Fix14* fwd = placement.matrix.m[2];
    int guard = 0;
    // The walk starts at the target and ends on null or back at the target. The guard bounds it
    // should the chain do neither.
    for (CWorldObject* d = NextDecoy(aimAt, aimAt); d && d != aimAt && guard < 1024; d = NextDecoy(aimAt, d), ++guard) {
        if (d->IsDead() || DecoyClassOf(d) != decoyClass)
            continue;
        const int32_t dist = ApproxDistance(&placement.position, &d->placement.position);
        if (dist > 26400)
            continue;
        const int64_t dot = int64_t{d->placement.position.x - placement.position.x} * fwd[0] +
                            int64_t{d->placement.position.y - placement.position.y} * fwd[1] +
                            int64_t{d->placement.position.z - placement.position.z} * fwd[2];
        // Dividing the dot product by the range leaves a 2.14 cosine. At a distance of 0 the decoy
        // counts as straight ahead.
        const int32_t c = dist + dist / 8 > 0 ? static_cast<int32_t>(dot / (dist + dist / 8)) : 16384;
        // 11585 is the cosine of 45 degrees, so decoys further off the nose are ignored.
        if (c < 11585)
            continue;
        const int32_t s = (c - 11585) * 256 / 4799;
        // The chance is (s + 1) in (32 * q + s + 1): quality 100 and s = 128 give 129 in 3329,
        // about 4 percent. At quality 0 the first decoy that fits is taken.
        if (static_cast<int32_t>(Random16() % (32 * q + s + 1)) <= s) {
            SetTarget(d);
            return 1;
        }
    }
    return 0;
}

int16_t CWeapon::OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                       uint8_t surface) {
    // 1. Flies on through its launcher, other weapons and decoys it does
    // not chase.
    if (other) {
        // The launcher is spared only while the link is held; once DropLauncher has run, the
        // weapon can hit it.
        if (other == launcher || other->Class() == kClassWeapon || AsWeapon(other))
            return 1;
        const uint16_t cls = DecoyClassOf(other);
        if (IsDecoyClass(cls) && !(target && DecoyClassOf(target) == cls))
            return 1;
    }
    const int16_t warhead = StoreType(storeType).warhead;
    if (other) {
        other->TakeDamage(warhead, 1, ownerId);
        // When the direct damage kills the object, the weapon ends without a detonation of its
        // own.
        if (other->IsDead()) {
            Destroy();
            return 1;
        }
    }
    if (armed) {
        // The point must not be null from here on, while a missing normal is taken as straight up.
        // Destroy comes before the blast, which therefore meets a weapon already ended; ownerId is
        // still read afterwards, so Destroy must not free the object.
        const WorldPoint at = *point;
        const ShortVector n = normal ? *normal : ShortVector{0, kFix14One, 0};
        Destroy();
        DetonateOnSurface(&at, &n, colour, surface, warhead, 1, other, ownerId);
        return 1;
    }
    // Called before Destroy, as it reads the weapon's velocity.
    ImpactEffects(this, point, normal, colour, surface);
    Destroy();
    return 1;
}

int16_t CWeapon::CollideWith(CWorldObject*, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                             uint8_t surface) {
    // Passing null makes this a surface hit: the object does no pass-through test and takes no
    // direct damage from OnHit.
    return OnHit(nullptr, point, normal, colour, surface);
}

void CWeapon::ApplyProperties(const PropertyList& entries) {
    CMovingObject::ApplyProperties(entries);
    const uint16_t armedAtom = Keywords().armed;
    for (const Property p : entries) {
        if (p.keyword() == armedAtom) {
            const int16_t zero[3] = {0, 0, 0};
            // A weapon placed as armed starts in free flight at once, without a launcher to give
            // it velocity or an owner. The loop stops here so that a repeated entry does not
            // launch it twice.
            Launch(nullptr, zero);
            break;
        }
    }
}

void CWeapon::ScoreKill(CWorldObject* victim) {
    if (victim && victim->Class() != kClassNotClassified)
        CreditKill(ownerId, victim);
}

void ImpactEffects(CWeapon* weapon, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                   uint8_t material) {
    const int16_t f = TicksPerSecond();
    int32_t s = 0;
    // The largest velocity component stands in for the speed of the impact, and no weapon counts
    // as no speed.
    if (weapon)
        s = std::max({std::abs(weapon->velocity.x), std::abs(weapon->velocity.y), std::abs(weapon->velocity.z)}) >> 2;
    // The limits are divided by the tick rate because velocity is per tick. At 20 ticks a second
    // they are 2700 and 540: a component of 8000 gives 2000, while one of 1000 gives 250 and
    // counts as 0.
    if (s > 54000 / f)
        s = 54000 / f;
    if (s < 10800 / f)
        s = 0;
    const ShortVector up{0, kFix14One, 0};
    const ShortVector* n = normal ? normal : &up;
    const int16_t v[3] = {I16(s), 0, 0};
    switch (material & 15) {
    case 0:
        if (s) {
            if (point->y != 0)
                SpawnCementDebris(*point, *n);
            SpawnImpactSparks(*point, 20, v, n, material, colour, 0);
        } else {
            SpawnFlash(*point);
        }
        break;
    case 1: case 4: case 5: case 6: case 8:
        if (s)
            SpawnImpactSparks(*point, 20, v, n, material, colour, 2);
        break;
    case 7: case 9:
        SpawnFlash(*point);
        if (s)
            SpawnImpactSparks(*point, 20, v, n, material, colour, 2);
        break;
    default:
        break;
    }
}

uint16_t IrSeekerQuality(const Placement* seeker, const Placement* target) {
    const int32_t q = ConeQuality(seeker, target, true);
    if (q == 0)
        return 0;
    const int32_t d = ApproxDistance(&seeker->position, &target->position);
    if (d <= 264000)
        return static_cast<uint16_t>(q);
    if (d > 528000)
        return 0;
    // Fades linearly over the outer 264000 units, whose sixteenth is 16500. At 396000 the factor
    // is 8250 / 16500, so a quality of 200 becomes 100. The shift keeps the product within 32
    // bits.
    return static_cast<uint16_t>(q * ((528000 - d) >> 4) / 16500);
}

uint16_t RadarSeekerQuality(const Placement* seeker, const Placement* target, int16_t aspect) {
    const int32_t q = ConeQuality(seeker, target, aspect != 0);
    if (q == 0)
        return 0;
    const int32_t d = ApproxDistance(&seeker->position, &target->position);
    if (d <= 528000)
        return static_cast<uint16_t>(q);
    if (d > 792000)
        return 0;
    // The same fade as the infra-red one, moved out to between 528000 and 792000.
    return static_cast<uint16_t>(q * ((792000 - d) >> 4) / 16500);
}

// Depends on range alone, with no cone or aspect test, so a target behind the seeker scores as
// well as one ahead.
uint16_t LaserSeekerQuality(const Placement* seeker, const Placement* target) {
    const int32_t d = ApproxDistance(&seeker->position, &target->position);
    if (d <= 422400)
        return 255;
    if (d > 528000)
        return 0;
    // The fade covers 105600 units, whose sixteenth is 6600: at 475200 the result is 3300 * 255 /
    // 6600 = 127.
    return static_cast<uint16_t>(((528000 - d) >> 4) * 255 / 6600);
}

// Works by range alone like the laser, with the fade between 158400 and 264000.
uint16_t TvSeekerQuality(const Placement* seeker, const Placement* target) {
    const int32_t d = ApproxDistance(&seeker->position, &target->position);
    if (d <= 158400)
        return 255;
    if (d > 264000)
        return 0;
    return static_cast<uint16_t>(((264000 - d) >> 4) * 255 / 6600);
}

// The first matching flag decides, so a store with several seekers is rated as infra-red before
// radar, laser and TV. A store with none gets 65535, above the 255 that the seekers can reach.
uint16_t SeekerQuality(int16_t storeType, const Placement* seeker, const Placement* target) {
    const uint16_t f = StoreType(storeType).flags;
    if (f & kStoreInfraRed)
        return IrSeekerQuality(seeker, target);
    if (f & kStoreRadar)
        return RadarSeekerQuality(seeker, target, 1);
    if (f & kStoreLaser)
        return LaserSeekerQuality(seeker, target);
    if (f & kStoreTv)
        return TvSeekerQuality(seeker, target);
    return 65535;
}

// Bombs, shells and missiles move as the moving object does, so the move
// walk may put their re-sorts in the scene's rings off while their moves
// stay quiet (a falling stick of bombs passes hundreds of stores a tick).
static_assert(std::is_same_v<decltype(&CBomb::Move), void (CMovingObject::*)()>,
              "a bomb with a move of its own may read the scene's rings as it moves");
static_assert(std::is_same_v<decltype(&CMissile::Move), void (CMovingObject::*)()>,
              "a missile with a move of its own may read the scene's rings as it moves");

// A class added here needs the same check of its Move as the two assertions above make.
void InitStoreMoves() {
    AddQuietMoverClass(&typeid(CBomb));
    AddQuietMoverClass(&typeid(CMissile));
}

} // namespace sim
