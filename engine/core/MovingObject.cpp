/*
 * Moves an object by its velocity one tick at a time, remembers where it stood before, and ends it
 * with a blast when it hits something. AttachController and DetachController keep the object's
 * controller and the slot's vehicle pointing at each other. Destroy lets go of the slot and the
 * path, and the destructor does so for an object that was never destroyed. SetMoving, SetInert and
 * SetMode share the flag, motion and collision bits with the collision and range code, so each
 * changes its own bits and leaves the rest alone.
 */
#include "engine/core/MovingObject.h"

#include "engine/core/BlastLinks.h"
#include "engine/core/BlockFloat.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/Geometry.h"
#include "engine/core/Collision.h"
#include "engine/core/ObjectProbe.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Player.h"
#include "engine/core/Random.h"
#include "engine/core/WaypointPath.h"
#include "engine/render/SceneManager.h"
#include "engine/render/TrackingEyepoint.h"
#include "engine/core/ObjectLinks.h"
#include "engine/core/Scenario.h"

namespace sim {
namespace {

CClassRecord<CMovingObject> gMovingObjectClass("CMovingObject");

} // namespace

CWorldObject* CMovingObject::Create(DefinitionNode* definition, int32_t id, const Placement& placement) {
    return new CMovingObject(definition, id, placement);
}

CMovingObject::CMovingObject(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWorldObject(definition, id, placement), previous(placement) {
    // The bits are added to what the base constructor left in flags. AsMoving tests isMovingObject
    // before its static cast, so the member has to be true while this part of the object exists
    // and false once it is gone.
    flags |= kObjMovingObject | kObjTicks;
    isMovingObject = true;
}

CMovingObject::~CMovingObject() {
    // Normally Destroy has taken both.  An object deleted without it lets go
    // of its slot first, so that the slot's end cannot reach back into an
    // object that is going.
    if (CPlayerSlot* slot = controller) {
        // Inside a destructor this call reaches CMovingObject's own DetachController, even when
        // the object was of a derived class.
        DetachController(slot);
        delete slot;
    }
    CWaypointPath::Release(path);
    // From here on the object is a CWorldObject being destroyed.
    isMovingObject = false;
}

void CMovingObject::Destroy() {
    CWorldObject::Destroy();
    if (CPlayerSlot* slot = controller) {
        // The slot's end lets go of this object (DetachController).
        delete slot;
        controller = nullptr;
    }
    // The path may be applying a reached point's commands (a "blowUp"
    // among them): it goes when they are done.
    CWaypointPath* gone = path;
    // Cleared before Release runs, so that nothing finds the path through the object meanwhile and
    // the destructor does not release it a second time.
    path = nullptr;
    CWaypointPath::Release(gone);
}

// Turning inert off does not bring the moved bit back; SetMoving sets it, and only on an object
// that is not inert.
void CMovingObject::SetInert(int16_t on) {
    CWorldObject::SetInert(on);
    if (on)
        collisionState &= static_cast<uint8_t>(~kCollMoved);
}

void CMovingObject::Tick() {
    if (controller)
        ControlledUpdate();
}

int16_t CMovingObject::CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal,
                                   uint16_t colour, uint8_t surface) {
    // The charge grows with the square of the radius: 130 gives 16900 * 4 / 5200 = 13, and a
    // radius of 36 or less gives 0.
    const auto charge = static_cast<int16_t>(radius * radius * 4 / 5200);
    // Read before Destroy, which deletes the controller; the blast further down still needs the id
    // for its credit.
    const uint32_t owner = controller ? controller->id : 0;
    if (other)
        other->TakeDamage(charge, 1, owner);
    // The damage above may just have killed the other object, so this test has to come after it.
    if (other && other->IsDead() && !other->HasDebrisKeyword()) {
        Destroy();
        return 0;
    }
    Destroy();
    if (CBlastLinks* blasts = BlastLinks())
        blasts->DetonateOnSurface(point, normal, colour, surface, charge, 1, other, owner);
    return 0;
}

int32_t CMovingObject::Height() {
    return placement.position.y;
}

void CMovingObject::Move() {
    WorldPoint& p = placement.position;
    previous.position = p;
    // Velocity is in 1/64 units, and adding 32 before the shift rounds to the nearest unit: 100
    // moves by 2, 31 by 0 and -33 by -1.
    p.x += (velocity.x + 32) >> 6;
    p.y += (velocity.y + 32) >> 6;
    // Leaves before z and the range countdown are touched, as the object is already destroyed.
    if (p.y < kLowestHeight) {
        Destroy();
        return;
    }
    p.z += (velocity.z + 32) >> 6;
    rangeCountdown = static_cast<int16_t>(rangeCountdown - 1);
    if (rangeCountdown <= 0) {
        ReportObjectCall({ObjectCall::Range, this});
        UpdateMainEyepointRange(this);
    }
}

// Repeats the rounding of y and the countdown step of Move without storing them, so a change to
// either there has to be made here too.
bool CMovingObject::MoveStaysQuiet() const {
    // The range test (UpdateMainEyepointRange) writes the object's range
    // state and countdown and the eyepoint's references from their own
    // positions; only a probe told of it might look further.
    return placement.position.y + ((velocity.y + 32) >> 6) >= kLowestHeight &&
           (rangeCountdown - 1 > 0 || !ObjectProbeSet());
}

void CMovingObject::ScoreKill(CWorldObject* victim) {
    if (controller && victim && victim->Class() != kClassNotClassified)
        CreditKill(controller->id, victim);
}

void CMovingObject::AttachNetRecord(NetPlayerRecord*, uint8_t*) {}

int32_t CMovingObject::MaxStoreCount(int16_t, int16_t) {
    return 1;
}

void CMovingObject::ReleaseStore(int16_t) {}

void CMovingObject::UpdateMass() {}

void CMovingObject::BlockVelocity(BlockVector* out) {
    *out = {0, 0, 0, kBlockZeroExponent};
}

void CMovingObject::WarnMissile(CWorldObject*, int16_t, int16_t) {}
void CMovingObject::WarnAttack(CWorldObject*, int16_t, int16_t, int16_t) {}
void CMovingObject::WarnDetected(CWorldObject*, int16_t) {}
void CMovingObject::PulseResult(CWorldObject*, int16_t) {}
void CMovingObject::AfterPhysics() {}
void CMovingObject::ControlledUpdate() {}

int32_t CMovingObject::AttachController(CPlayerSlot* slot, int16_t) {
    if (!slot || slot->vehicle == this)
        return 0;
    if (controller)
        controller->Release();
    // The slot lets go of its former vehicle before it is bound here, so that it does not serve
    // two objects.
    slot->Release();
    controller = slot;
    slot->SetVehicle(this);
    SetMode(kModeMoving);
    if (!slot->player) {
        slot->SetEyepoint(MakeEyepointFor(this));
    } else {
        // The player's eyepoint is read after TrackObject, so the slot gets the one in force once
        // the player follows this object.
        TrackObject(slot->player, this);
        slot->SetEyepoint(slot->player->eyepoint);
    }
    return 0;
}

int32_t CMovingObject::DetachController(CPlayerSlot* slot) {
    if (!slot || slot != controller)
        return -1;
    // Cleared first: a nested call with the same slot then fails the test above and answers -1.
    controller = nullptr;
    slot->SetEyepoint(nullptr);
    slot->SetVehicle(nullptr);
    SetMode(kModeStopped);
    return 0;
}

void CMovingObject::PathChanged(int16_t advance) {
    if (advance && path)
        path->Advance(this);
}

void CMovingObject::SetMoving(int16_t on) {
    if (!on)
        return;
    if (flags & kObjMoves) {
        flags &= ~uint32_t{kObjMoves};
        return;
    }
    // With the countdown at 0 the next Move takes it to -1 and tests the range at once.
    rangeCountdown = 0;
    flags |= kObjMoves;
    if (!(flags & kObjInert)) {
        collisionState &= static_cast<uint8_t>(~(kCollTouched | kCollPointsRotated | kCollFaceHit));
        collisionState |= kCollMoved;
    }
}

void CMovingObject::SetDynamicPose(int16_t on) {
    if (on) {
        flags |= kObjDynamicPose;
        return;
    }
    // Without this test, turning the flag off twice would cache the points again. An object with
    // an identity matrix needs no cached points.
    if (!(flags & kObjDynamicPose))
        return;
    flags &= ~uint32_t{kObjDynamicPose};
    if (placement.matrix.flags != kAxisIdentity)
        CachePoints();
}

void CMovingObject::SetMode(uint8_t mode) {
    mode &= 3;
    if (mode == Mode())
        return;
    // Replaces the two mode bits and keeps the subclasses' bits: 0x16 set to mode 0 becomes 0x14.
    motionState = static_cast<uint8_t>((motionState & ~3u) | mode);
    if (mode == kModeMoving) {
        ReportObjectCall({ObjectCall::ClearClearance, this});
        ClearPairClearance(this);
    }
    if (Class() == kClassPlane)
        SetGearContactTick(CurrentTick());
}

void CMovingObject::AddImpulse(int16_t dx, int16_t dy, int16_t dz, int16_t strength) {
    int32_t d[3] = {dx, dy, dz};
    // The jitter lies in -8192..8191, a quarter of the signed 16-bit range, so a short direction
    // can be turned right round by it.
    for (int32_t& c : d)
        c = static_cast<int16_t>(c + (static_cast<int16_t>(Random16()) >> 2));
    const int32_t length = ISqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A jittered direction without length gives no push (the division
    // below would have nothing to divide by).
    if (length == 0)
        return;
    // Scales the direction to the strength, then by 4. A jittered (3000, 0, 4000) has length 5000,
    // and strength 500 adds 1200 to x and 1600 to z.
    velocity.x += d[0] * strength / length * 4;
    velocity.y += d[1] * strength / length * 4;
    velocity.z += d[2] * strength / length * 4;
}

void CMovingObject::EmissionPoint(int16_t distance, Placement* out, int16_t spread) {
    // A radius of 40, spread of 10 and distance of 30 give 20 + 10 + 40 + 30 = 100 units. The
    // matrix holds 16384 for one, hence the shift by 14 below.
    const auto d = static_cast<int16_t>(radius / 2 + spread + radius + distance);
    const Fix14* forward = placement.matrix.m[2];
    int32_t p[3] = {placement.position.x + ((forward[0] * d) >> 14), placement.position.y + ((forward[1] * d) >> 14),
                    placement.position.z + ((forward[2] * d) >> 14)};
    // A spread of 0 would divide by zero in the remainder. The scatter stays below the spread on
    // either side.
    if (spread != 0) {
        for (int32_t& c : p)
            c += static_cast<int16_t>(Random16()) % spread;
    }
    out->position = {p[0], p[1], p[2]};
}

void CMovingObject::EmitSparks(const int16_t localPoint[3], uint8_t* intensity, const Placement* at, int16_t mode) {
    const auto& m = placement.matrix.m;
    int32_t point[3];
    for (int k = 0; k < 3; ++k) {
        const int32_t rotated = localPoint[0] * m[0][k] + localPoint[1] * m[1][k] + localPoint[2] * m[2][k];
        // Rotated (>> 14), then from 1/16 units (>> 4).
        point[k] = (k == 0 ? placement.position.x : k == 1 ? placement.position.y : placement.position.z) +
                   (rotated >> 18);
    }
    int32_t level = *intensity;
    // At either end of the range, half of the steps are clamped away and the level stays where it
    // is.
    level += (Random16() & 1) ? 1 : -1;
    level = level < 0 ? 0 : level > 6 ? 6 : level;
    *intensity = static_cast<uint8_t>(level);
    const int16_t v[3] = {static_cast<int16_t>(velocity.x / 4), static_cast<int16_t>(velocity.y / 4),
                          static_cast<int16_t>(velocity.z / 4)};
    if (CEffectLinks* effects = EffectLinks())
        effects->SpawnEmittedSparks(this, PerTick(16200), point, static_cast<int16_t>(level), v, at, mode);
}

void CMovingObject::SetNetworkPose(const CMovingObject* source, const int32_t point[3]) {
    velocity = source->velocity;
    // While the object moves, previous is Move's to write; here it is kept up only for an object
    // that does not move by itself.
    if (!(flags & kObjMoves))
        previous = placement;
    placement.position = {point[0], point[1], point[2]};
    rangeCountdown = static_cast<int16_t>(rangeCountdown - 1);
    if (rangeCountdown <= 0) {
        boundingRadius = source->boundingRadius;
        ReportObjectCall({ObjectCall::Range, this});
        UpdateMainEyepointRange(this);
    }
    ReportObjectCall({ObjectCall::Resort, this});
    // The key is taken from the new position, before the rings are sorted again.
    sweepKey = SweepKeyOf(this);
    ResortInRings(this);
}

bool PreviousPosition(const CWorldObject* object, WorldPoint* out) {
    const auto* moving = MovingOf(object);
    if (!moving)
        return false;
    *out = moving->previous.position;
    return true;
}

void AddHalfVelocity(CWorldObject* to, const CWorldObject* from) {
    auto* a = MovingOf(to);
    const auto* b = MovingOf(from);
    if (!a || !b)
        return;
    // Halving truncates towards zero, so -3 adds -1.
    WorldPoint& v = a->velocity;
    const WorldPoint& w = b->velocity;
    v.x += w.x / 2;
    v.y += w.y / 2;
    v.z += w.z / 2;
}

} // namespace sim
