// Contact objects: moving objects that rest on or bounce off surfaces
// (aircraft on their wheels, vehicles, debris).  Each carries body-fixed
// contact points; the contact pass (ContactPoints.cpp) fills the points'
// contact slots with the surfaces they touch and how deep, and the physical
// objects turn each filled slot into a force (GroundBounce) that their
// rigid-body step integrates into velocity and spin.
#pragma once

#include "engine/core/BlockFloat.h"
#include "engine/core/GrowList.h"
#include "engine/core/MovingObject.h"

#include <cstdint>

namespace sim {

// Flag of a contact object: the collision pass tests its contact points.
inline constexpr uint32_t kObjContactObject = 0x10;

// Depth of an empty contact slot.
inline constexpr int16_t kSlotEmpty = 32767;

// One contact slot per dominant axis of the touched surface's normal.
struct ContactSlot {
    uint8_t surface;   // surface byte of the touched face
    uint16_t colour;   // its colour index
    Fix14 normal[3];   // world axes
    int16_t depth;     // -(penetration + 160) in 1/16 units; kSlotEmpty when empty
    uint16_t word;
};

struct ContactRecord {
    int16_t local[3];    // body axes, 1/16 world unit
    int16_t rotated[3];  // the local point in world axes (valid while kCollPointsRotated)
    uint32_t word;
    uint8_t index;       // the number the owner gave the point
    uint8_t touching;
    uint8_t kind;        // response law 0..6
    ContactSlot slots[3];

    // The slot's contact point moved back out of the surface, in world units
    // relative to the object: rotated >> 4 minus normal * depth >> 18.
    void ForcePoint(int slot, int32_t out[3]) const;
};

class CContactObject : public CMovingObject {
public:
    // No supports and no contact points, supported by itself, flag
    // kObjContactObject.
    CContactObject(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CContactObject() override;

    // 2: the supports go, then the base's.
    void deactivate(int32_t unlink) override;
    // 17: y minus the height of the surface under the support; plain y
    // without a support.
    int32_t Height() override;

    // Appends a contact point (rotated by the present matrix, slots empty);
    // false when the heap cannot hold it.
    bool AddContactPoint(uint8_t index, const int16_t local[3], uint8_t kind);
    // Drops the use of every support and forgets the last support query.
    void ReleaseSupports();
    // The object this one rests on (itself, another object holding a use,
    // or none).
    void SetSupport(CWorldObject* object);
    CWorldObject* Support();

    CGrowList<CWorldObject*> supports;  // each entry holds one use
    WorldPoint lastSupportQuery{1000000000, 1000000000, 1000000000};
    WorldPoint lastContactCheck{1000000000, 1000000000, 1000000000};
    int32_t contactClearance = 0;
    uint8_t contactCount = 0;
    ContactRecord* contacts = nullptr;  // engine heap, owned

private:
    CWorldObject* support_;  // this, an object with one use held, or null
};

// The object as a contact object, or null.  A definition's initial flags
// can carry kObjContactObject on any object, so the flag alone does not
// make one: the class's own tag is asked as well.
inline CContactObject* ContactOf(CWorldObject* o) {
    return o && o->isContactObject && (o->flags & kObjContactObject) ? static_cast<CContactObject*>(o) : nullptr;
}

// The height of the highest surface under the object's position (0 for
// none).
int32_t SupportSurfaceHeight(CWorldObject* support);

// The engine-wide sum of contact forces, body axes: the physical classes
// zero it, call GroundBounce for every filled slot and apply it.
int16_t* ContactForceSum();

class CRigidBody {
public:
    CRigidBody();
    virtual ~CRigidBody() = default;

    // Fills the 3 x 3 inertia (row order); the classes that have a body
    // give it, the base leaves it empty.
    virtual void InertiaQuery(int32_t inertia[9]);
    // A force at a body point: the torque sum grows by point x force, the
    // force sum by the force.
    virtual void AddForce(const int16_t point[3], const int16_t force[3]);
    void AddCentralForce(const int16_t force[3]);
    // Mass shift: the halvings that bring 10 x mass below 32768.
    void SetMass(int32_t mass);
    // One tick of the body of a moving object that is not at rest.
    void Step(CMovingObject* object);

    uint16_t massShift = 0;
    int16_t mass = 0;
    BlockMatrix inertia{};
    BlockMatrix inverseInertia{};
    BlockVector spin{0, 0, 0, kBlockZeroExponent};
    int32_t torqueSum[3] = {};
    int16_t forceSum[3] = {};
    int16_t acceleration[3] = {};
    BlockVector spinWork{0, 0, 0, kBlockZeroExponent};
};

class CPhysicalObject : public CContactObject, public CRigidBody {
public:
    CPhysicalObject(DefinitionNode* definition, int32_t id, const Placement& placement);

    // 18: the rigid-body step unless at rest, then the moving object's move.
    void Move() override;
    // 23: inertia and inverse inertia from the inertia query.
    void UpdateMass() override;

    // The response of one contact slot of a point moving at v (body axes):
    // a normal force by the point's law, dust and sparks, friction; the slot
    // is emptied.
    void GroundBounce(ContactRecord* record, int slot, const int16_t v[3]);
    // The velocity of a contact point in body axes: the spin crossed with the
    // point plus a quarter of the body's velocity turned into the body axes,
    // each component held to 16 bits.
    void ContactPointVelocity(const ContactRecord& record, int16_t out[3]) const;
};

} // namespace sim
