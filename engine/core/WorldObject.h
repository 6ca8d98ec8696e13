// The base visible world object: shapes, class, side, armour and hit
// points.  Every definition without a registered class becomes one; every
// aircraft, weapon, vehicle and effect derives from it.
#pragma once

#include "engine/core/Distance.h"

#include <cstdint>

namespace sim {

class CMovingObject;
class CNestLink;
class CWorldObject;
class CShapeInstance;

// Classes of the class word.
enum ObjectClass : uint16_t {
    kClassNotClassified = 0,
    kClassPlane = 1,
    kClassHelo = 2,
    kClassTank = 3,
    kClassVehicle = 4,
    kClassAA = 5,
    kClassRadar = 6,
    kClassShip = 7,
    kClassWeapon = 8,
    kClassRunway = 9,
    kClassPOL = 10,
    kClassAmmo = 11,
    kClassHQ = 12,
    kClassFactory = 13,
    kClassPower = 14,
};

// A draw method of a shape instance, installed on the object by the
// instance's first draw at a distance (the shape drawing code).
using ShapeDrawMethod = void (*)(CShapeInstance* instance);

// The two links of a ring of the scene manager.
struct RingLink {
    CWorldObject* prev;
    CWorldObject* next;
};

// The object's place in the scene manager's search index over one of its
// key-sorted rings (SceneManager.cpp): the index of its node there, or -1
// while it stands in no indexed ring, and the index's generation (each
// closing of the rings starts a new one; 0 is none) the node belongs to.
struct RingLevels {
    int32_t node = -1;
    uint32_t generation = 0;
};

class CWorldObject : public CDistance {
public:
    // CDistance with the definition's near range, far range and initial
    // flags; radius the definition's size, hit points 4/10 of it (0 above
    // 32767: cannot be damaged), armour 10 above size 1000.  A null
    // definition (objects made before the world) gives zero ranges and size.
    CWorldObject(DefinitionNode* definition, int32_t id, const Placement& placement);

    // Virtual operations in slot order.  Slots 0 to 4 are CDistance's.
    void activate(CEyepoint* eyepoint) override;
    void deactivate(int32_t unlink) override;
    void Destroy() override;
    // 5: builds the shape instances.
    virtual void BuildShapes(int16_t flag);
    // 6: draws the object and answers 1; an override that answers 0 lets the
    // caller draw it.
    virtual int16_t PreDraw(int16_t flag);
    // 7: the per-tick update (the slot is called "move"; the base only traces
    // "move() function called").  Moving objects run their controller here.
    virtual void Tick();
    // 8: a sensing scan; non-zero when it did work.  The base does nothing:
    // a class that overrides it makes its objects scanners (AddScanner,
    // SceneManager.h), else the sensing pass never asks them.
    virtual int16_t Senses(CWorldObject** sensing, int16_t count);
    // 9: a hit by another object (or none); non-zero when handled.
    virtual int16_t OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal,
                          uint16_t colour, uint8_t surface);
    // 10: a collision; the base takes 32767 damage, so any collision destroys it.
    virtual int16_t CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal,
                                uint16_t colour, uint8_t surface);
    // 11: damage above the armour costs hit points; at 0 the object explodes
    // and is destroyed.  The excess while it lives, else 0.  ("full" is what
    // other parts of the code call the damage kind; the owner is the id of
    // the player slot that caused it.)
    virtual int16_t TakeDamage(int16_t damage, int16_t full, uint32_t ownerSlot);
    // 12: the keywords common to every object; subclasses read their own and
    // call this too.
    virtual void ApplyProperties(const PropertyList& entries);
    // 13: the map symbol; 0 in the base.
    virtual int32_t MapSymbol();
    // 14: whether the object accepts that target; 1 in the base.
    virtual int16_t CanEngage(CWorldObject* target);
    // 15: relights the shape instances.  (Other parts of the code call this
    // slot "UpdateShapePoints"; it is the relight.)
    virtual void RelightShapes();
    // 16: drawn apart from a host (kObjSeparateDisplay) or not.
    virtual void SetSeparateDisplay(int16_t on);

    DefinitionNode* Definition() const { return static_cast<DefinitionNode*>(definition); }

    // The object as a moving object, or null: what a dynamic_cast to
    // CMovingObject answers, from a tag that CMovingObject's constructor sets
    // and its destructor clears (the flag kObjMovingObject can come from a
    // definition's initial flags, so it does not tell).  The scene's walks ask
    // it of every object every tick.  Defined in MovingObject.h.
    CMovingObject* AsMoving();
    const CMovingObject* AsMoving() const;

    // 1 unless the night-only or day-only flags hide it now.
    int16_t IsVisibleNow() const;
    // Whether the definition carries "debris" (never for a Plane while the
    // "no debris of aircraft" option is set).
    int32_t HasDebrisKeyword() const;
    // Bounding radius := (radius + extra) + (radius + extra) / 8; answers extra.
    int32_t SetExtraRadius(int32_t extra);
    // Sets or clears kObjPreDraw; a change makes the next draw set up anew.
    void EnablePreDraw(int16_t on);

    // Shape instances and drawing (ObjectDrawing.cpp).
    // Installs the instance at the level (null: none), deleting the old one.
    void SetShapeInstance(int16_t level, CShapeInstance* instance);
    // Every instance's point cache made private and filled from its points.
    void CachePoints();
    // The per-object draw entry of a render pass.
    void DrawCollect();
    // The draw entry of an object drawn apart from its host.
    void DrawSeparate();
    // Shows or hides the faces of every instance whose part type (the high
    // nibble of the part byte) is that of partType.
    void SetFaceGroupVisible(uint8_t partType, int16_t visible);

    // The class word: armour bits 0-6, side bits 7-10, class bits 11-15.
    uint16_t Armour() const { return classWord & 0x7F; }
    uint16_t Side() const { return (classWord >> 7) & 0xF; }
    uint16_t Class() const { return classWord >> 11; }
    void SetArmour(uint32_t armour) { classWord = static_cast<uint16_t>((classWord & ~0x7Fu) | (armour & 0x7F)); }
    void SetSide(uint32_t side) { classWord = static_cast<uint16_t>((classWord & ~0x780u) | ((side & 0xF) << 7)); }
    void SetClass(uint32_t cls) { classWord = static_cast<uint16_t>((classWord & 0x7FFu) | ((cls & 0x1F) << 11)); }

    // The fields every walk of the scene reads first stand together with
    // the rings' links, just after CDistance's (whose flags, placement and
    // sweep key share the line before): the tags (they take CDistance's
    // tail padding) and the radii.
    bool isMovingObject = false;       // AsMoving's tag
    bool isContactObject = false;      // ContactOf's tag
    bool isShadow = false;             // ShadowOf's tag (set by CShadow)
    int32_t radius;
    int32_t boundingRadius;
    RingLink ring[2];                  // the scene manager's two rings
    RingLevels ringLevels[2];          // their search index (SceneManager.cpp)
    int32_t nearDrawBound = 0x7FFFFFFF;
    int32_t farDrawBound = 0;
    ShapeDrawMethod drawMethod = nullptr;
    CShapeInstance* currentShape = nullptr;
    CShapeInstance* shapes[3] = {};    // detail levels 0 to 2
    CNestLink* nestLink = nullptr;
    uint16_t guestCount = 0;
    // The nesting chain its guests' links are on, taken from its id when
    // the first guest comes (a kill clears the id, the links stay found).
    uint8_t guestChain = 0;
    uint16_t largestFaceCount = 0;
    uint8_t distanceShift;
    uint16_t classWord = 0;
    int16_t hitPoints;
};

} // namespace sim
