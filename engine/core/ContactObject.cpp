/*
 * Moves rigid bodies that touch the world at contact points. GroundBounce turns the depth and
 * speed of one touching point into a push and friction, which it adds to a sum shared by all
 * bodies. AddForce and AddCentralForce collect forces on a body in its own axes, and Step turns
 * what was collected into velocity, spin and orientation, then clears it for the next tick. Move
 * runs Step ahead of the ordinary movement. A contact object also holds a use on the objects that
 * support it, and gives it back when it lets go of them.
 */
#include "engine/core/ContactObject.h"

#include "engine/core/BlockFloat.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Heap.h"
#include "engine/core/Matrix.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Scenario.h"
#include "engine/core/SurfaceKinds.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/core/ObjectLinks.h"

#include "abi/SimInfo.h"

namespace sim {
namespace {

// In body axes. GroundBounce adds to it and never clears it, so its reader decides where a sum
// begins by zeroing it through ContactForceSum.
constinit int16_t gContactForce[3] = {};

void ResetContactForce() {
    gContactForce[0] = gContactForce[1] = gContactForce[2] = 0;
}
CRunReset gContactForceReset(&ResetContactForce);

// Without a scenario there is no gravity: Step adds no fall, and GroundBounce finds a weight of 0
// and so no push.
int16_t Gravity() {
    const CScenario* s = CurrentScenario();
    return s ? s->gravity[0] : 0;
}

uint32_t Tick() {
    const CScenario* s = CurrentScenario();
    return s ? s->tick : 0;
}

void TakeUse(CWorldObject* o) {
    o->useCount = static_cast<uint16_t>(o->useCount + 1);
}
void DropUse(CWorldObject* o) {
    o->useCount = static_cast<uint16_t>(o->useCount - 1);
}

// -32768 comes back unchanged, since 32768 does not fit. Step asks only whether the shifted value
// is zero, and there the answer is still right.
int16_t Abs16(int32_t v) {
    return static_cast<int16_t>(v < 0 ? -v : v);
}

// The approximate length of a 16-bit vector, taken to 16 bits.
int16_t ApproxLength16(const int16_t v[3]) {
    return static_cast<int16_t>(ApproxLength(v[0], v[1], v[2]));
}

} // namespace

// The point in whole units from the body's position, moved out along the normal by its depth.
// Normals have 14 fraction bits and depths 4, hence the shift by 18: a rotated y of -160 with
// normal y 16384 and depth -32 gives -10 + 2 = -8.
void ContactRecord::ForcePoint(int slot, int32_t out[3]) const {
    const ContactSlot& s = slots[slot];
    for (int i = 0; i < 3; ++i)
        out[i] = (rotated[i] >> 4) - ((s.normal[i] * s.depth) >> 18);
}

int16_t* ContactForceSum() {
    return gContactForce;
}

// An object starts as its own support. SetSupport and Support treat that case apart, and no use is
// counted for it.
CContactObject::CContactObject(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingObject(definition, id, placement), support_(this) {
    flags |= kObjContactObject;
    isContactObject = true;
}

CContactObject::~CContactObject() {
    isContactObject = false;
    ReleaseSupports();
    SetSupport(nullptr);
    MemFree(contacts);
    contacts = nullptr;
    contactCount = 0;
}

// The use on support_ is kept here; SetSupport gives it back, at the latest from the destructor.
void CContactObject::deactivate(int32_t unlink) {
    ReleaseSupports();
    CMovingObject::deactivate(unlink);
}

// The surface is looked up below the support's position, not below this object's. Without a
// support the height is the plain y.
int32_t CContactObject::Height() {
    CWorldObject* s = Support();
    if (!s)
        return placement.position.y;
    return placement.position.y - SupportSurfaceHeight(s);
}

bool CContactObject::AddContactPoint(uint8_t index, const int16_t local[3], uint8_t kind) {
    // The count is kept in 8 bits, so one more point would wrap it to 0.
    if (contactCount == 255)
        return false;
    auto* grown = static_cast<ContactRecord*>(MemRealloc(contacts, sizeof(ContactRecord) * (contactCount + 1u)));
    if (!grown)
        return false;
    // The block may have moved, so pointers to records taken before this call no longer hold.
    contacts = grown;
    ContactRecord& r = contacts[contactCount];
    const auto& m = placement.matrix.m;
    for (int j = 0; j < 3; ++j) {
        r.local[j] = local[j];
        // The point in world axes, with 8192 as half a unit for rounding: under the identity
        // matrix, whose diagonal is 16384, 160 stays 160.
        r.rotated[j] =
            static_cast<int16_t>((local[0] * m[0][j] + local[1] * m[1][j] + local[2] * m[2][j] + 8192) >> 14);
    }
    r.word = 0;
    r.index = index;
    r.touching = 0;
    r.kind = kind;
    for (ContactSlot& s : r.slots)
        s = ContactSlot{0, 0, {0, 0, 0}, kSlotEmpty, 0};
    contactCount = static_cast<uint8_t>(contactCount + 1);
    return true;
}

// One use is given back per entry, so whoever adds an entry must have taken one. Clearing the list
// makes a second call harmless, as when deactivate is followed by the destructor.
void CContactObject::ReleaseSupports() {
    for (CWorldObject* s : supports)
        DropUse(s);
    supports.Clear();
    lastSupportQuery = {1000000000, 1000000000, 1000000000};
}

// Setting the same object again lowers its count and raises it back; DropUse deletes nothing, so
// the dip does no harm.
void CContactObject::SetSupport(CWorldObject* object) {
    if (support_ && support_ != this)
        DropUse(support_);
    support_ = object;
    if (object && object != this)
        TakeUse(object);
}

CWorldObject* CContactObject::Support() {
    // A support that went is forgotten; the use held kept it from being
    // deleted until now.
    if (support_ && support_ != this && support_->IsDead())
        SetSupport(nullptr);
    return support_;
}

int32_t SupportSurfaceHeight(CWorldObject* support) {
    const WorldPoint& p = support->placement.position;
    return HighestSurfaceBelow(p.x, p.y, p.z, nullptr, nullptr, nullptr, 0);
}

CRigidBody::CRigidBody() {
    inertia.Clear();
    inverseInertia.Clear();
}

// Leaves the array as it came. UpdateMass passes zeros, so a class that supplies nothing of its
// own has no inertia.
void CRigidBody::InertiaQuery(int32_t*) {}

// The torque is point x force: the step turns the body by the spin so that
// a body point moves at spin x point, and only this sense makes a force
// turn the body the way it pushes (a lift at the +x tip raises it).
void CRigidBody::AddForce(const int16_t point[3], const int16_t force[3]) {
    // Point and force are in body axes, as Step turns the force sum into world axes. That sum is
    // cut to 16 bits, so the forces of one tick must stay within that range together.
    const ShortVector f{force[0], force[1], force[2]};
    const ShortVector p{point[0], point[1], point[2]};
    int32_t t[3];
    CrossShort(&p, &f, t);
    for (int i = 0; i < 3; ++i) {
        torqueSum[i] += t[i];
        forceSum[i] = static_cast<int16_t>(forceSum[i] + force[i]);
    }
}

void CRigidBody::AddCentralForce(const int16_t force[3]) {
    for (int i = 0; i < 3; ++i)
        forceSum[i] = static_cast<int16_t>(forceSum[i] + force[i]);
}

// Counts the halvings that bring ten times m below 32768: 10000 gives 100000, 50000, 25000 and so
// a shift of 2. The product is taken in 64 bits because it can exceed 32. The mass Step divides by
// is not set here.
void CRigidBody::SetMass(int32_t m) {
    int64_t v = int64_t{10} * m;
    uint16_t shift = 0;
    while (v >= 32768) {
        v >>= 1;
        ++shift;
    }
    massShift = shift;
}

void CRigidBody::Step(CMovingObject* object) {
    const auto& m = object->placement.matrix.m;
    // 1, 2.  The force into world axes; the acceleration.  A body without
    // mass takes no acceleration from forces (only gravity).
    for (int j = 0; j < 3; ++j) {
        const int32_t f = (forceSum[0] * m[0][j] + forceSum[1] * m[1][j] + forceSum[2] * m[2][j] + 8192) >> 14;
        // A force of gravity * mass / 256, the weight GroundBounce reckons with, comes out as
        // exactly the gravity taken off below: with gravity 16 and mass 800 it is 50, and 50 * 256
        // / 800 is 16.
        acceleration[j] = mass != 0 ? static_cast<int16_t>(f * 256 / mass) : int16_t{0};
    }
    acceleration[1] = static_cast<int16_t>(acceleration[1] - Gravity());
    object->velocity.x += acceleration[0];
    object->velocity.y += acceleration[1];
    object->velocity.z += acceleration[2];

    // 3.  The spin change.
    BlockVector torque;
    torque.Set(torqueSum);
    // Lowering the shared exponent by 10 divides the torque by 1024 without losing bits of its
    // components.
    torque.e = static_cast<int16_t>(torque.e - 10);
    BlockScaleDiagonal(&torque, &inverseInertia, &spinWork);
    BlockAdd(&spinWork, &spin, &spin);

    // 4.  A spin too small to matter dies away; a stopped body at rest.
    if (spin.e < -24) {
        if (spin.e >= -31) {
            // The shift follows the exponent so that the limit is the same size of spin
            // throughout: at exponent -25 components below 4096 are dropped, at -26 those below
            // 8192.
            const int shift = -13 - spin.e;
            for (int16_t* c : {&spin.x, &spin.y, &spin.z}) {
                if ((Abs16(*c) >> shift) == 0)
                    *c = 0;
            }
        } else {
            spin = {0, 0, 0, kBlockZeroExponent};
        }
        // The rest check follows either way: the block sum of two zero
        // spins lies below -31, so a body without spin takes that branch.
        const WorldPoint& v = object->velocity;
        const auto small = [](int32_t c) { return c >= -31 && c <= 31; };
        // A body at rest skips Step from then on, so it must be free of spin and all but still on
        // each axis, not just slow in total.
        if (object->Mode() == kModeStopped && spin.x == 0 && spin.y == 0 && spin.z == 0 && small(v.x) &&
            small(v.y) && small(v.z))
            object->SetMode(kModeAtRest);
    }

    // 5.  The turn of this tick.
    if (spin.x != 0 || spin.y != 0 || spin.z != 0) {
        const int32_t lengthSq = spin.x * spin.x + spin.y * spin.y + spin.z * spin.z;
        RotationMatrix r;
        RotationFromSpin(&spin, static_cast<uint32_t>(ISqrt(lengthSq)), &r);
        RotationMatrix turned;
        MulMatrix(&r, &object->placement.matrix, &turned);
        object->placement.matrix = turned;
        if (Tick() % 4 == 0) {
            // The division rounds toward zero, so even the smallest component shrinks: 100 becomes
            // 96 and 1 becomes 0. Without a scenario the tick reads 0 and this happens at every
            // step.
            spin.x = static_cast<int16_t>(spin.x * 31 / 32);
            spin.y = static_cast<int16_t>(spin.y * 31 / 32);
            spin.z = static_cast<int16_t>(spin.z * 31 / 32);
        }
        // Each product of rounded matrices strays a little from a pure rotation; uncorrected, the
        // error would build up over the ticks and skew the body.
        OrthonormaliseMatrix(&object->placement.matrix);
    }

    // 6.
    for (int i = 0; i < 3; ++i) {
        torqueSum[i] = 0;
        forceSum[i] = 0;
    }
}

CPhysicalObject::CPhysicalObject(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CContactObject(definition, id, placement) {}

// Step goes first so that the movement starts from this tick's velocity. At rest it is skipped
// along with its clearing, so forces added meanwhile wait for the next Step.
void CPhysicalObject::Move() {
    if (Mode() != kModeAtRest)
        Step(this);
    CMovingObject::Move();
}

// Torques reach the spin through inverseInertia, so this has to run before they can count and
// again whenever InertiaQuery would answer differently.
void CPhysicalObject::UpdateMass() {
    int32_t m[9] = {};
    InertiaQuery(m);
    BlockInverseDiagonal(m, &inverseInertia);
    inertia.Set(m);
}

// In body axes: the speed the spin gives the point, plus a quarter of the body's world velocity
// turned into those axes. Values are limited rather than wrapped, since a wrapped one would
// reverse its direction: 200000 / 4 becomes 32767, not a negative speed.
void CPhysicalObject::ContactPointVelocity(const ContactRecord& r, int16_t out[3]) const {
    auto clamp = [](int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); };
    const ShortVector p{r.local[0], r.local[1], r.local[2]};
    ShortVector turn{0, 0, 0};
    if (spin.x != 0 || spin.y != 0 || spin.z != 0)
        BlockCross(&spin, &p, &turn, 0);
    const ShortVector quarter{clamp(velocity.x / 4), clamp(velocity.y / 4), clamp(velocity.z / 4)};
    ShortVector body;
    RotateByMatrix(&quarter, &body, &placement);
    out[0] = clamp(turn.x + body.x);
    out[1] = clamp(turn.y + body.y);
    out[2] = clamp(turn.z + body.z);
}

// v is the point's velocity in body axes, as ContactPointVelocity gives it. A negative depth means
// the point is below the surface. Every way out empties the slot, so one contact pushes once.
void CPhysicalObject::GroundBounce(ContactRecord* record, int slotIndex, const int16_t v[3]) {
    ContactSlot& slot = record->slots[slotIndex];
    // 1.
    if (slot.depth >= 0) {
        slot.depth = kSlotEmpty;
        return;
    }
    // 2.  The normal in body axes; the velocity along it and across it.
    const ShortVector world{slot.normal[0], slot.normal[1], slot.normal[2]};
    ShortVector nb;
    RotateByMatrix(&world, &nb, &placement);
    const int16_t n[3] = {nb.x, nb.y, nb.z};
    // Positive when the point is leaving the surface; at 64 or more it gets no push. With n = (0,
    // 16384, 0) and v = (100, -40, 0), vn is -40 and the sliding part t is (100, 0, 0).
    const int32_t vn = (v[0] * n[0] + v[1] * n[1] + v[2] * n[2] + 8192) >> 14;
    int16_t t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = static_cast<int16_t>(v[i] - ((vn * n[i] + 8192) >> 14));
    if (vn >= 64) {
        slot.depth = kSlotEmpty;
        return;
    }

    // 3.  The weight of the body; soft surfaces give way.
    const int16_t g = Gravity();
    const int32_t k = (g * mass) >> 8;
    int32_t d = slot.depth;
    if (SurfaceIsSoft(slot.surface)) {
        const zabi::SimInfo* sim = gEngine.blocks.simInfo;
        const bool exempt = controller && controller->player && controller->player->inputIndex == 0 && sim &&
                            (sim->optionBits & zabi::kSimOptIndestructible);
        // An eighth of the depth gives a weaker push, so the body sinks further before it is held:
        // -64 counts as -8.
        if (!exempt)
            d /= 8;
    }

    // 4.  The normal force by the point's law.  A law beyond 6 is taken as
    // law 6, the stiffest (no class uses one).
    int32_t force;
    // Depth and inward speed are both negative, so the negative divisors make the force point
    // outward. For weight 50, depth -600 and vn -80, law 0 gives -640 * 50 / -640 = 50, just the
    // weight, and law 4 gives 212.
    switch (record->kind) {
    case 0: force = ((vn / 2) + d) * k / -640; break;
    case 1: force = (d + 4 * vn) * k / -640; break;
    case 2: force = ((vn / 2) + d) * k / -320; break;
    case 3: force = (d + vn) * k / -320; break;
    case 4: force = (d + vn) * k / -160; break;
    case 5: force = (d + 2 * vn) * k / -160; break;
    default: force = (d + 2 * vn) * k * 2 / -160; break;
    }
    auto F = static_cast<int16_t>(force);
    int16_t* sum = ContactForceSum();
    for (int i = 0; i < 3; ++i)
        sum[i] = static_cast<int16_t>(sum[i] + ((F * n[i] + 8192) >> 14));

    // 5.  Sliding slowly: less of the force goes into friction and dust.
    const int16_t s = ApproxLength16(t);
    // Without sliding there is no direction for friction, and step 7 divides by s. The push along
    // the normal is already in the sum.
    if (s == 0) {
        slot.depth = kSlotEmpty;
        return;
    }
    // Friction fades in with speed: at s = 40 a force of 200 counts as 50. This leaves the normal
    // push as it was added.
    if (s < 160)
        F = static_cast<int16_t>(s * F / 160);

    // 6.  Dust and sparks.  Without mass or gravity there is nothing to
    // scale them by.
    const int32_t c = SurfaceDustFactor(slot.surface);
    if (c != 0 && mass != 0 && g != 0) {
        auto q = static_cast<int16_t>(F * c / mass / g);
        if (q != 0) {
            int32_t point[3];
            // Needs the slot's depth, so the slot may not be emptied before this.
            record->ForcePoint(slotIndex, point);
            point[0] += placement.position.x;
            point[1] += placement.position.y;
            point[2] += placement.position.z;
            if (q > 10)
                q = 10;
            if (CEffectLinks* effects = EffectLinks())
                effects->SpawnContactSparks(this, record->index, point, q, v, slot.normal, slot.surface, slot.colour);
        }
    }

    // 7.  Friction against the sliding direction.
    const int32_t mu = SurfaceFriction(slot.surface);
    // mu has 4096 as one, and the minus turns the force against the slide. With F = 200 and mu =
    // 2048, f is -175; for t = (200, 0, 0) and s = 200 that adds -175 on x. Dividing by s leaves
    // just the direction of t.
    const int32_t f = -(mu * (F * 7 / 4)) >> 12;
    for (int i = 0; i < 3; ++i)
        sum[i] = static_cast<int16_t>(sum[i] + t[i] * f / s);

    // 8.
    slot.depth = kSlotEmpty;
}

} // namespace sim
