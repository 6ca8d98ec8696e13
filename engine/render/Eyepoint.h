// Eyepoints: observers in the world.  An eyepoint is a placement from which
// the scene manager decides which objects are near and from which a view is
// drawn.  Each owns one bit of the 32-bit eyepoint mask that world objects
// carry while the eyepoint has them in reach, and six object lists.  At most
// one eyepoint is active at a time: it holds slot 0 of ActiveEyepoints, it is
// the main eyepoint for range tests, and it is the one that renders.  A
// player looks through the eyepoint it is attached to.
//
// The visibility bookkeeping (RebuildVisibility and the near lists,
// membership, group boundaries, range states) belongs to the scene manager,
// which defines those members in its own source; the record, its life, its
// users, its view and its player are here.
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

// A group whose boundary the eye is near, and whether the eye was between
// its inner and near ranges.
struct BoundaryRecord {
    CGroup* group;
    uint16_t betweenRadii;
};

// Slots of ActiveEyepoints; only slot 0 is ever used.
inline constexpr int kActiveEyepointSlots = 1;
// Where an eyepoint's eye goes when it is destroyed: out of every reach.
inline constexpr int32_t kEyeGone = -1000000000;
// A reference point this far from the eye (along x, toward the origin)
// forces the next rebuild.
inline constexpr int32_t kReferenceReset = 500000000;

class CEyepoint : public CHeapObject {
public:
    // The lowest free mask bit (none: "Too many eyepoints", bit 0), appended
    // to EyepointList, current and previous placements the given one, both
    // references reset so that the first tick rebuilds; no view, no player,
    // inactive, no users.
    explicit CEyepoint(const Placement* placement);
    CEyepoint(const CEyepoint&) = delete;
    CEyepoint& operator=(const CEyepoint&) = delete;

    // Virtual operations in slot order.
    // Moves the eyepoint for this tick; the base does nothing.
    virtual void Update();
    // The players forget it; its eye leaves the world and the visibility is
    // rebuilt (every object loses its bit); it leaves EyepointList.
    virtual ~CEyepoint();
    // The object it is mounted on or follows; none in the base.
    virtual CWorldObject* GetObject();

    void AddUser();
    // At 0 users it is deactivated (and deleted by the next tick walk).
    void RemoveUser();
    // On with a view: takes slot 0 (the previous holder is deactivated),
    // enables the view and rebuilds at once.  Otherwise gives up the slot
    // and disables the view.
    void SetActive(int16_t on);
    void SetView(CEngineView* view);
    void SetPlayer(CPlayer* player);
    // The camera placement for drawing this tick (cached per scenario tick;
    // blended between the previous and current placement in a network run).
    const Placement& RenderPlacement();
    // Approximate distance from the eye position.
    int32_t DistanceTo(const CWorldObject* object) const;
    const WorldPoint& EyePosition() const { return placement.position; }

    // Reference points: a reset one lies far from the eye, so that the next
    // rebuild is a full one (far) or renews the near lists (near).
    void ResetFarReference();
    void ResetNearReference();

    // The scene manager's bookkeeping (defined with the scene manager).
    void RebuildVisibility();
    void RebuildMembership();
    void UpdateNearLists();
    int16_t GroupBoundaryCrossed();
    void AddNearLarge(CWorldObject* object);
    void UpdateRangeState(CMovingObject* object);
    void ActivateGroupMembers(CGroup* group);
    // The group list in ascending id order.
    void SortGroupsById();

    uint16_t userCount = 0;
    uint16_t active = 0;
    uint32_t maskBit = 0;     // 0 when all 32 bits were taken
    int32_t stamp = 0;        // minus the tick of the last membership rebuild, less 1 (never a distance)
    int16_t slot = 0;         // index into ActiveEyepoints; always 0
    Placement placement;      // eye position = its translation
    Placement previousPlacement;
    Placement renderPlacement;
    uint32_t renderTick = 0xFFFFFFFFu;
    CEngineView* view = nullptr;
    uint16_t changed = 0;     // view or player changed; cleared after each render pass
    CPlayer* player = nullptr;
    WorldPoint rebuildPosition{};
    WorldPoint farReference{};
    WorldPoint nearPosition{};
    WorldPoint nearReference{};
    CGrowList<CGroup*> groups;             // groups with a near range in reach
    CGrowList<BoundaryRecord> boundaries;
    CGrowList<CWorldObject*> hidden;       // stamped out by their group
    CGrowList<CWorldObject*> inRange;      // in reach, not near
    CGrowList<CWorldObject*> nearList;     // drawable
    CGrowList<CWorldObject*> largeNear;    // large and near, ascending id
};

// Every existing eyepoint in creation order.
CGrowList<CEyepoint*>& EyepointList();
// A count that changes whenever an eyepoint is made or goes or its rebuild
// position changes (what the scene's reach index is built from).
uint32_t EyepointPlacesChange();
void NoteEyepointPlaceChanged();
// The eyepoints that hold the active slots; entry 0 is the main eyepoint.
extern constinit CEyepoint* ActiveEyepoints[kActiveEyepointSlots];
inline CEyepoint* MainEyepoint() { return ActiveEyepoints[0]; }

} // namespace sim
