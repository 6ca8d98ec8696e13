/*
 * Carries a world object from its definition through activation, damage and destruction. The
 * constructor derives radii and hit points from the definition's size; activate builds the shape
 * instances and deactivate deletes them, first destroying an object without a static id that is
 * neither dead nor kept. A collision goes through TakeDamage, which takes off hit points and, when
 * they run out, sets off a blast and ends in Destroy. Destroy walks the definition's properties to
 * spawn debris and destroy named neighbours, whose own Destroy may carry the chain on.
 */
#include "engine/core/WorldObject.h"

#include "engine/core/BlastLinks.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/GroupSpawn.h"
#include "engine/core/Keywords.h"
#include "engine/core/MovingObject.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/NestLink.h"
#include "engine/render/SceneManager.h"

namespace sim {
namespace {

uint32_t SimOptions() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    return sim ? sim->optionBits : 0;
}

int32_t SizeOf(const DefinitionNode* d) {
    return d ? d->size : 0;
}

uint8_t DistanceShift(int32_t nearRange, int32_t radius) {
    // Finds how often the near range plus a quarter of it plus the radius must be halved to fall
    // below 32768. Near range 40000 and radius 1000 give 51000, halved once to 25500, so the shift
    // is 1.
    int32_t v = nearRange + nearRange / 4 + radius;
    uint8_t shift = 0;
    while (v >= 32768) {
        v >>= 1;
        ++shift;
    }
    return shift;
}

// What the debris of a destroyed object needs: where the pieces start and
// whose velocity they share.
struct DebrisContext {
    CWorldObject* source;
    Placement base;
};

int16_t DebrisPlacement(Placement* out, void* user) {
    *out = static_cast<DebrisContext*>(user)->base;
    return 0;  // no ground placement
}

CWorldObject* CreateDebrisPiece(DefinitionNode* definition, const Placement* placement, void* user,
                                const PropertyList* lists, int16_t listCount) {
    CWorld* world = TheWorld();
    if (!world || !definition || !placement)
        return nullptr;
    CWorldObject* piece = world->CreateObject(definition, *placement);
    if (!piece)
        return nullptr;
    // The lists go on from last to first, so where two of them set the same thing the one at index
    // 0 has the last word.
    for (int16_t i = static_cast<int16_t>(listCount - 1); i >= 0; --i)
        piece->ApplyProperties(lists[i]);
    CWorldObject* kept = ActivateNewObject(piece);
    if (kept && (kept->flags & kObjMoves))
        AddHalfVelocity(kept, static_cast<DebrisContext*>(user)->source);
    return kept;
}

} // namespace

CWorldObject::CWorldObject(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CDistance(definition, id, placement, definition ? definition->nearRange : 0,
                definition ? definition->farRange : 0, definition ? definition->initialFlags : 0u),
      radius(SizeOf(definition)),
      boundingRadius(SizeOf(definition) + (SizeOf(definition) >> 3)),
      distanceShift(DistanceShift(nearRange, SizeOf(definition))) {
    ring[0] = {this, this};
    ring[1] = {this, this};
    const int32_t points = radius * 4 / 10;
    // Radius 500 gives 200 hit points. From radius 81920 on the result passes 32767 and becomes 0,
    // which TakeDamage refuses to lower.
    hitPoints = points <= 32767 ? static_cast<int16_t>(points) : int16_t{0};
    if (radius > 1000)
        SetArmour(10);
}

void CWorldObject::activate(CEyepoint* eyepoint) {
    if (flags & kObjActive)
        return;
    if (eyepoint) {
        const WorldPoint eye = eyepoint->EyePosition();
        drawKey = ApproxDistance(&eye, &placement.position);
    }
    BuildShapes(eyepoint && eyepoint->active ? 1 : 0);
    uint16_t most = 0;
    if (const DefinitionNode* d = Definition()) {
        for (const ShapeRecord* s : d->shapes) {
            if (s && s->faceCount > 0 && static_cast<uint16_t>(s->faceCount) > most)
                most = static_cast<uint16_t>(s->faceCount);
        }
    }
    largestFaceCount = most;
    if (eyepoint)
        ActivateObjectInScene(this);
    flags |= kObjActive;
}

void CWorldObject::deactivate(int32_t unlink) {
    if (!HasStaticId() && !(flags & (kObjDead | kObjKept)))
        Destroy();
    flags &= ~uint32_t{kObjActive};
    UnnestObject(this);
    for (CShapeInstance*& shape : shapes) {
        if (shape)
            delete shape;
        shape = nullptr;
    }
    // currentShape may point at one of the instances just deleted, so it must not outlive them.
    currentShape = nullptr;
    if (unlink)
        RemoveObjectFromScene(this);
}

void CWorldObject::Destroy() {
    if (IsDead())
        return;
    // Kill comes before the property walk, so that a chain of kill entries leading back here stops
    // at the IsDead test above.
    Kill();
    if (guestCount)
        UnnestGuests(this);
    if (nestLink)
        FreeNestLink(this);
    const DefinitionNode* d = Definition();
    if ((flags & kObjQuietKill) || !d)
        return;

    const KeywordAtoms& k = Keywords();
    const bool debris = !(Class() == kClassPlane && (SimOptions() & zabi::kSimOptAircraftDebris));
    PropertyList rest = d->properties;
    // Each turn takes at least one entry off rest, and Skip stops at an empty list, so the walk
    // ends even when an entry lacks its partner.
    while (!rest.Empty()) {
        const uint16_t keyword = rest.Front().keyword();
        if (keyword == k.debris && debris) {
            // The pieces start at the object's placement; a moving object's
            // at its position before the last move.
            DebrisContext context{this, placement};
            PreviousPosition(this, &context.base.position);
            PropertyList cursor = rest;
            SpawnGroup(&cursor, &DebrisPlacement, &context, &CreateDebrisPiece);
            // The interpreter leaves the cursor on the description's last
            // entry; it never moves back.
            rest = (cursor.Count() <= rest.Count() ? cursor : rest).Skip(1);
            continue;
        }
        if (keyword == k.kill) {
            // The entry after kill names the victim, looked for within one and a half radii
            // (radius 100 reaches 150). An object that is not active kills no other, yet both
            // entries are skipped.
            if (rest.Count() >= 2 && (flags & kObjActive)) {
                const uint16_t name = rest.Skip(1).Front().keyword();
                if (CWorldObject* other = FindNearestNamed(this, name, radius + radius / 2))
                    other->Destroy();
            }
            rest = rest.Skip(2);
            continue;
        }
        rest = rest.Skip(1);
    }
}

void CWorldObject::BuildShapes(int16_t) {
    BuildObjectShapes(this);
}

int16_t CWorldObject::PreDraw(int16_t) {
    DrawCollect();
    return 1;
}

void CWorldObject::Tick() {
    Trace("move() function called");
}

int16_t CWorldObject::Senses(CWorldObject**, int16_t) {
    return 0;
}

int16_t CWorldObject::OnHit(CWorldObject*, const WorldPoint*, const ShortVector*, uint16_t, uint8_t) {
    return 0;
}

int16_t CWorldObject::CollideWith(CWorldObject*, const WorldPoint*, const ShortVector*, uint16_t, uint8_t) {
    return TakeDamage(32767, 0, 0);
}

int16_t CWorldObject::TakeDamage(int16_t damage, int16_t full, uint32_t ownerSlot) {
    // Damage 30 on armour 10 costs 20 hit points; damage 10 or less costs none. A hidden object
    // and one with 0 hit points take nothing.
    const auto excess = static_cast<int16_t>(damage - Armour());
    if (excess <= 0 || !IsVisibleNow() || hitPoints == 0)
        return 0;
    hitPoints = static_cast<int16_t>(hitPoints - excess);
    if (hitPoints > 0)
        return excess;
    // A large object goes straight to Destroy, with no blast and no kill credited.
    if (flags & kObjLarge) {
        Destroy();
        return 0;
    }

    // Dead for the time of its own explosion, so that the blast cannot hit it.
    flags |= kObjDead;
    int16_t size;
    switch (Class()) {
    case kClassPlane:
    case kClassHelo:
    case kClassTank:
    case kClassVehicle:
        size = static_cast<int16_t>(2 * radius);
        break;
    case kClassPOL:
    case kClassAmmo:
        size = static_cast<int16_t>(4 * radius);
        // With full now set, the comparison below would raise the charge to the damage; clearing
        // the damage keeps the charge that follows from the size.
        if (full == 0) {
            full = 1;
            damage = 0;
        }
        break;
    default: {
        const uint16_t name = Definition() ? Definition()->ClassAtom() : 0;
        const KeywordAtoms& k = Keywords();
        size = (Definition() && Definition()->properties.Count() && (name == k.CFlare || name == k.CChaff))
                   ? int16_t{150}
                   : static_cast<int16_t>(radius + radius / 2);
        break;
    }
    }
    // The charge grows with the square of the size. A tank of radius 100 has size 200 and charge
    // 40000 / 5200 = 7; an object of kClassAmmo with the same radius has size 400 and charge 30.
    auto charge = static_cast<int16_t>(size * size / 5200);
    if (charge < 0)
        charge = 32767;
    if (full && damage > charge)
        charge = damage;

    const WorldPoint& at = placement.position;
    bool onSurface = false;
    // An object with debris skips the surface test and so detonates in the air.
    if (!HasDebrisKeyword()) {
        uint16_t colour = 0;
        uint8_t surface = 0;
        ShortVector normal{0, kFix14One, 0};
        const int32_t height = SurfaceAt(at.x, at.z, &colour, &surface, &normal, 1);
        // At or below the object, and no more than two radii below it.
        if (height <= at.y && static_cast<int64_t>(at.y) - height <= 2 * static_cast<int64_t>(radius)) {
            const WorldPoint point{at.x, height, at.z};
            if (CBlastLinks* blasts = BlastLinks())
                blasts->DetonateOnSurface(&point, &normal, colour, surface, charge, full, nullptr, ownerSlot);
            onSurface = true;
        }
    }
    if (!onSurface) {
        const WorldPoint point = at;
        if (CBlastLinks* blasts = BlastLinks())
            blasts->DetonateInAir(&point, charge, full, nullptr, ownerSlot);
    }
    ::sim::CreditKill(ownerSlot, this);
    // The mark lasts through the blast alone; it comes off before Destroy, which returns at once
    // for an object that counts as dead.
    flags &= ~uint32_t{kObjDead};
    Destroy();
    return 0;
}

int32_t CWorldObject::MapSymbol() {
    return 0;
}

int16_t CWorldObject::CanEngage(CWorldObject*) {
    return 1;
}

void CWorldObject::RelightShapes() {
    flags &= ~uint32_t{kObjRelightPending};
    for (CShapeInstance* shape : shapes) {
        if (shape)
            shape->Relight();
    }
}

void CWorldObject::SetSeparateDisplay(int16_t on) {
    if (on) {
        flags |= kObjSeparateDisplay;
        // An object drawn apart gives up its nest link; switching back does not restore it.
        if (nestLink)
            FreeNestLink(this);
    } else {
        flags &= ~uint32_t{kObjSeparateDisplay};
    }
}

int16_t CWorldObject::IsVisibleNow() const {
    // kObjNightOrDusk hides the object by day. With both kObjNotNight and kObjNotDusk set it shows
    // by day alone.
    if (!(flags & (kObjNightOrDusk | kObjNotNight | kObjNotDusk)))
        return 1;
    // The scenario's night and dusk; day without one.
    const CScenario* s = CurrentScenario();
    const bool night = s && s->night, dusk = s && s->dusk;
    if ((flags & kObjNightOrDusk) && !night && !dusk)
        return 0;
    if ((flags & kObjNotNight) && night)
        return 0;
    if ((flags & kObjNotDusk) && dusk)
        return 0;
    return 1;
}

int32_t CWorldObject::HasDebrisKeyword() const {
    if (Class() == kClassPlane && (SimOptions() & zabi::kSimOptAircraftDebris))
        return 0;
    const DefinitionNode* d = Definition();
    return d && FindProperty(d->properties, Keywords().debris) ? 1 : 0;
}

void CWorldObject::EnablePreDraw(int16_t on) {
    // Acts on a real change alone, so repeated calls leave nearDrawBound as it is; a change puts
    // back the value a new object starts with.
    const bool set = (flags & kObjPreDraw) != 0;
    if (on && !set)
        flags |= kObjPreDraw;
    else if (!on && set)
        flags &= ~uint32_t{kObjPreDraw};
    else
        return;
    nearDrawBound = 0x7FFFFFFF;
}

int32_t CWorldObject::SetExtraRadius(int32_t extra) {
    // Works from radius, not from the last bounding radius, so calls do not add up and 0 brings
    // back the constructor's value. Radius 100 with extra 20 gives 120 + 15 = 135.
    const int32_t r = radius + extra;
    boundingRadius = r + (r >> 3);
    return extra;
}

} // namespace sim
