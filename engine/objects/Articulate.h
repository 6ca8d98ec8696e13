// Articulated objects: carriers that bring their parts with them (a truck
// with a gun on its bed, a tank with its turret gun, a ship with its guns).
// The parts are ordinary world objects made from the carrier's "articulate"
// group description when the carrier is activated, carried rigidly at fixed
// offsets in the carrier's axes every tick, given some of the carrier's own
// keywords, and taken away with the carrier.
//
// Two carriers share this behaviour: CIArticulate, a physically simulated
// body (the base of the wheeled vehicles), and CArticulate, a plain moving
// object (the base of the path-following vehicles).  Beside them live the
// tank that loses its turret (CTank, CTurret), the runway approach strobe
// (CApproachStrobe) and CTetra.
#pragma once

#include "engine/core/ContactObject.h"
#include "engine/core/MovingObject.h"

#include <cstdint>

namespace sim {

// One carried part: the carrier holds a use count on it.
struct ArticulatePart {
    CWorldObject* part;
    int16_t offset[3];  // world units, carrier axes
};

// Object flag a carried part gets every tick.
inline constexpr uint32_t kObjCarried = 0x200;

// The parts list of a carrier and the keywords it passes on to them.
class CArticulateParts {
public:
    CArticulateParts() = default;
    ~CArticulateParts();
    CArticulateParts(const CArticulateParts&) = delete;
    CArticulateParts& operator=(const CArticulateParts&) = delete;

    // While the carrier is not active: its "articulate" description makes
    // the parts at the carrier's placement.
    void Spawn(CMovingObject* carrier);
    // After the carrier's activation: every part receives the inherited
    // keywords and is nested in the carrier.
    void AfterActivation(CMovingObject* carrier);
    // Dead parts leave the list; the others take the carrier's pose.
    void Carry(CMovingObject* carrier);
    // Every part goes and the list is emptied.  With breakUp, a part whose
    // definition lists "debris" takes full damage (its own debris is
    // thrown); otherwise every part is removed quietly.
    void RemoveAll(bool breakUp);
    // Keeps the inheritable entries of the list (and applies each to every
    // present part).
    void Inherit(const PropertyList& entries);
    // The kept entries applied to one part.
    void ApplyInherited(CWorldObject* part) const;
    // Appends a part at its present position (the offset is computed from
    // the carrier); false when the list cannot grow.
    bool Add(CMovingObject* carrier, CWorldObject* part);

    int16_t Count() const { return parts_.Count(); }
    CWorldObject* Part(int16_t i) const { return parts_[i].part; }
    const ArticulatePart& Record(int16_t i) const { return parts_[i]; }
    uint16_t InheritedCount() const { return inheritedCount_; }

private:
    CGrowList<ArticulatePart> parts_;
    uint8_t* inherited_ = nullptr;  // engine heap: property entries as in the world image
    uint16_t inheritedCount_ = 0;
    uint16_t inheritedBytes_ = 0;
};

// Whether the keyword is one a carrier passes on to its parts.
bool IsInheritedKeyword(uint16_t keyword);

// A physically simulated carrier.
class CIArticulate : public CPhysicalObject {
public:
    CIArticulate(DefinitionNode* definition, int32_t id, const Placement& placement);
    void activate(CEyepoint* eyepoint) override;
    void deactivate(int32_t unlink) override;
    void Destroy() override;
    void Move() override;
    void ApplyProperties(const PropertyList& entries) override;

    // The tick before which the vehicle does not drive (false: it has none).
    virtual bool WaitUntil(uint32_t* tick) const;

    CArticulateParts parts;
};

// A plain moving carrier.
class CArticulate : public CMovingObject {
public:
    CArticulate(DefinitionNode* definition, int32_t id, const Placement& placement);
    void activate(CEyepoint* eyepoint) override;
    void deactivate(int32_t unlink) override;
    void Destroy() override;
    void Move() override;
    void ApplyProperties(const PropertyList& entries) override;

    virtual bool WaitUntil(uint32_t* tick) const;

    CArticulateParts parts;
};

// Whether the object is a carrier with a start tick, and the tick (the
// missions' question "is this vehicle still waiting").
bool CarrierWaitUntil(CWorldObject* object, uint32_t* tick);

// A tank that loses its turret to gunfire.
class CTank : public CWorldObject {
public:
    CTank(DefinitionNode* definition, int32_t id, const Placement& placement);
    int16_t OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                  uint8_t surface) override;
};

// A thrown turret: a rigid body that lies 30 seconds after it first
// touches the ground.
class CTurret : public CPhysicalObject {
public:
    CTurret(DefinitionNode* definition, int32_t id, const Placement& placement);
    void Tick() override;
    int16_t CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                        uint8_t surface) override;
    void InertiaQuery(int32_t inertia[9]) override;

    int32_t deathTick = -1;
    int16_t sizeWord = 0;
};

// Throws a "t62~1" turret from the point along the direction (three
// 16384-unit components) at the speed (velocity units); null when none was
// made or kept.
CTurret* SpawnTurret(const WorldPoint& point, const ShortVector& direction, int16_t speed);

// A runway approach strobe: a light that runs 9 steps along its forward
// axis, one a tick, and jumps back on the tenth.
class CApproachStrobe : public CMovingObject {
public:
    CApproachStrobe(DefinitionNode* definition, int32_t id, const Placement& placement);
    void Tick() override;

    int32_t step[3] = {};  // velocity units
    int16_t period = 10;
    int32_t stepLength = 1000;
    int16_t phase = 0;
};

// An inert moving object with no behaviour of its own.
class CTetra : public CMovingObject {
public:
    CTetra(DefinitionNode* definition, int32_t id, const Placement& placement);
};

} // namespace sim
