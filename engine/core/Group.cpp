/*
 * Creates and drops the member objects of a group as it is activated and deactivated. Activation
 * derives each child's id and placement from the group's own, takes one use of each member and
 * stores it in the members array; deactivation gives those uses back and frees the array. A null
 * entry stands for a child without an object, so every loop over the array tests for it.
 */
#include "engine/core/Group.h"

#include "engine/core/Heap.h"
#include "engine/core/Matrix.h"
#include "engine/core/ObjectLists.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/render/Eyepoint.h"

namespace sim {

CGroup::CGroup(GroupNode* node, const Placement& placement, int32_t id)
    : CDistance(node, id, placement, node->nearRange, node->farRange, kObjLarge),
      childCount(node->childCount),
      innerRange(node->innerRange) {}

CGroup* CGroup::Create(GroupNode* node, const Placement& placement, int32_t id) {
    // A group still alive under this id is reused, so one id does not get two objects; the node
    // and placement passed in are then ignored.
    if (CWorld* world = TheWorld()) {
        if (auto* live = dynamic_cast<CGroup*>(world->FindObject(id))) {
            live->flags &= ~uint32_t{kObjDead};
            return live;
        }
    }
    if (!node)
        return nullptr;
    return new CGroup(node, placement, id);
}

CGroup::~CGroup() {
    // Only the array is freed here; giving back the members' uses is left to deactivate.
    MemFree(members);
}

void CGroup::activate(CEyepoint* eyepoint) {
    if (flags & kObjActive)
        return;
    CWorld* world = TheWorld();
    GroupNode* node = Node();
    if (!world || !node)
        return;
    if (!members) {
        members = static_cast<CDistance**>(MemAllocZero(static_cast<uint32_t>(childCount) * sizeof(CDistance*)));
        if (!members)
            return;
    }
    const bool hidden = (flags & kObjHiddenMember) || (nearRange != 0 && innerRange != 0);
    int32_t index = id;
    for (uint16_t i = 0; i < childCount && i < node->childCount; ++i) {
        const ChildEntry& entry = node->children[i];
        // The index moves past the child's whole subtree, before any skip, so a missing child does
        // not shift later ids. In group 10, a first child spanning 3 ids gets 11 and the next 14.
        const int32_t childId = index + 1;
        index = childId + static_cast<int32_t>(WalkSpan(entry.node) - 1);
        members[i] = nullptr;
        if (IsIdListed(childId))
            continue;  // a killed static object never comes back
        Placement at;
        MulPlacement(&entry.placement, &placement, &at);
        CDistance* member = nullptr;
        if (GroupNode* group = entry.node->AsGroup())
            member = CGroup::Create(group, at, childId);
        else
            member = world->GetOrCreateObject(entry.node->AsDefinition(), at, childId);
        if (!member)
            continue;
        member->useCount = static_cast<uint16_t>(member->useCount + 1);
        if (hidden)
            member->flags |= kObjHiddenMember;
        members[i] = member;
    }
    if (eyepoint)
        eyepoint->ActivateGroupMembers(this);
    flags |= kObjActive;
}

void CGroup::deactivate(int32_t) {
    if (members) {
        for (uint16_t i = 0; i < childCount; ++i) {
            CDistance* member = members[i];
            if (!member)
                continue;
            member->useCount = static_cast<uint16_t>(member->useCount - 1);
            if (member->farRange < kAlwaysPresent && !(member->flags & kObjKept))
                member->KillQuiet();
        }
    }
    MemFree(members);
    members = nullptr;
    flags &= ~uint32_t{kObjActive};
}

void CGroup::SetDistance(int32_t distance) {
    if (!members)
        return;
    for (uint16_t i = 0; i < childCount; ++i) {
        CDistance* member = members[i];
        if (!member)
            continue;
        member->drawKey = distance;
        // Only an active member group is entered, as its own array exists only from activation on.
        if (auto* group = dynamic_cast<CGroup*>(member); group && (group->flags & kObjActive))
            group->SetDistance(distance);
    }
}

} // namespace sim
