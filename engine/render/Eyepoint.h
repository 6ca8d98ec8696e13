// An eyepoint: an observer in the world.  The scene manager decides from it
// which objects are near, and a view is drawn from it.  Every eyepoint owns
// one bit of the 32-bit mask that world objects carry while it has them in
// reach, and six object lists that the scene manager keeps.
//
// The eyepoint's own operations (construction, users, activation, views,
// players, the render placement) live in Eyepoint.cpp; the ones that keep
// its lists and references (rebuilds, near lists, group membership, range
// states) belong to the scene manager and live in SceneManager.cpp.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/GrowList.h"
#include "engine/core/HeapObject.h"

#include <cstdint>

namespace sim {

class CEngineView;
class CGroup;
class CMovingObject;
class CPlayer;
class CWorldObject;

// A group whose boundary the eye may cross, and whether the eye stood
// between its inner range and its near range when the record was made.
struct BoundaryRecord {
    CGroup* group;
    uint16_t betweenRadii;
};

class CEyepoint : public CHeapObject {
public:
    // Takes the lowest mask bit free among the existing eyepoints (none, and
    // a trace, when all 32 are taken), joins the eyepoint list, starts at the
    // placement and resets both references so that the first tick rebuilds.
    explicit CEyepoint(const Placement* placement);
    CEyepoint(const CEyepoint&) = delete;
    CEyepoint& operator=(const CEyepoint&) = delete;

    // Virtual operations, in slot order.
    // Moves the eyepoint for this tick; the base does nothing.
    virtual void Update();
    // The players forget it; its bit leaves every object; it leaves the
    // eyepoint list.
    virtual ~CEyepoint();
    // The object it is mounted on or follows; null in the base.
    virtual CWorldObject* GetObject();

    void AddUser();
    void RemoveUser();
    void SetActive(int16_t on);
    void SetView(CEngineView* view);
    void SetPlayer(CPlayer* player);
    // The camera placement of this tick (interpolated in a network run).
    const Placement& RenderPlacement();
    // Approximate distance of the object from the eye.
    int32_t DistanceTo(const CWorldObject* object) const;
    const WorldPoint& EyePosition() const { return placement.position; }

    // Scene manager (SceneManager.cpp).
    // Full rebuild after 39600 units of eye travel or a reset of the far
    // reference, else only the near lists.
    void RebuildVisibility();
    // The near lists after 3750 units of travel (active eyepoint only).
    void UpdateNearLists();
    // 1 when the eye crossed a group boundary (the membership is rebuilt).
    int16_t GroupBoundaryCrossed();
    // Stamps hidden group members and re-partitions the lists.
    void RebuildMembership();
    // Into the large-near list, ascending id.
    void AddNearLarge(CWorldObject* object);
    // A group's activate: its members come into the scene or go dormant.
    void ActivateGroupMembers(CGroup* group);
    // Where a moving object stands towards this eyepoint, and when to ask
    // again.
    void UpdateRangeState(CMovingObject* object);
    // The next tick does a full / near rebuild.
    void ResetFarReference();
    void ResetNearReference();

    uint16_t userCount = 0;
    uint16_t active = 0;
    uint32_t maskBit = 0;
    int32_t stamp = 0;
    int16_t slot = 0;
    Placement placement;
    Placement previousPlacement;
    Placement renderPlacement;
    uint32_t renderTick = 0xFFFFFFFF;
    CEngineView* view = nullptr;
    uint16_t changed = 0;
    CPlayer* player = nullptr;
    WorldPoint rebuildPosition{};
    WorldPoint farReference{};
    WorldPoint nearPosition{};
    WorldPoint nearReference{};
    CGrowList<CGroup*> groupList;
    CGrowList<BoundaryRecord> boundaryList;
    CGrowList<CWorldObject*> hiddenList;
    CGrowList<CWorldObject*> inRangeList;
    CGrowList<CWorldObject*> nearList;
    CGrowList<CWorldObject*> largeNearList;
};

} // namespace sim
