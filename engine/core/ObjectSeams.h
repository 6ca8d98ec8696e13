// What the moving objects, eyepoints, waypoint paths and shape instances
// ask of the scene manager, the collision pairs, the aircraft's route and
// the shape drawing and nesting, where their tests put fakes in their place
// (CObjectSeamsScope).  Each operation is named after the class that
// carries it.  The defaults are the real code: ObjectSeams.cpp calls the
// scene manager, the collision pairs and the drawing of core and render, and
// the engine hooks for the route.  What these classes ask of the floors
// above goes through the small interfaces of ObjectLinks.h instead.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/RateConstants.h"
#include "engine/core/ShapeInstance.h"

#include <cstdint>

namespace sim {

class CEyepoint;
class CMovingObject;
class CWorldObject;

class CObjectSeams {
public:
    virtual ~CObjectSeams() = default;

    // Scene manager: the range state of a moved object towards the main
    // eyepoint; an object re-sorted in ActiveRing and, unless large, in
    // SweepRing after its sweep key changed; the visibility bookkeeping of
    // an eyepoint (CEyepoint's members defined with the scene manager).
    virtual void SceneUpdateMainEyepointRange(CMovingObject* object);
    virtual void SceneResort(CWorldObject* object);
    virtual void SceneRebuildVisibility(CEyepoint* eyepoint);
    virtual void SceneRebuildMembership(CEyepoint* eyepoint);
    virtual void SceneSortGroupsById(CEyepoint* eyepoint);

    // Collision pairs: the clearance of the pairs the object heads is zeroed
    // (the default does it; the moving object's tests watch it here).
    virtual void CollisionClearPairClearance(CMovingObject* object);

    // CShapeInstance drawing: draws the current instance and installs the
    // object's draw method and bounds; draws with the nested guests.
    virtual void ShapeInstanceDraw(CShapeInstance* instance);
    virtual void ShapeInstanceDrawWithGuests(CShapeInstance* instance);
    // Nesting: makes the guests' cells valid; draws a guest between the
    // priorities of its cell in the host (calling draw (instance) or the
    // object's installed draw method when instance is null).
    virtual void NestUpdateGuestCells(CWorldObject* host);
    virtual void NestDrawGuest(CWorldObject* guest, CShapeInstance* instance);
};

CObjectSeams& ObjectSeams();

class CObjectSeamsScope {
public:
    explicit CObjectSeamsScope(CObjectSeams* seams);
    ~CObjectSeamsScope();
    CObjectSeamsScope(const CObjectSeamsScope&) = delete;
    CObjectSeamsScope& operator=(const CObjectSeamsScope&) = delete;

private:
    CObjectSeams* previous_;
};

} // namespace sim
