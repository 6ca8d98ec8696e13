// A group definition brought to life: one member object per child, made when
// the group is activated and dropped when it is deactivated.
#pragma once

#include "engine/core/Distance.h"

#include <cstdint>

namespace sim {

class CGroup : public CDistance {
public:
    // The live group with that id, its dead flag cleared; otherwise a new
    // group (null when the heap is full).
    static CGroup* Create(GroupNode* node, const Placement& placement, int32_t id);

    // Slots 0 to 2 (3 and 4 are CDistance's).
    ~CGroup() override;
    // Makes the members: child i gets the id index + 1 in the walk numbering
    // from the group's id and its placement placed inside the group's; a
    // killed static member stays null.
    void activate(CEyepoint* eyepoint) override;
    // Lets go of the members; those not always present and not kept are
    // killed quietly, so that they come back the next time.
    void deactivate(int32_t unlink) override;

    GroupNode* Node() const { return static_cast<GroupNode*>(definition); }
    // Writes the distance into the draw key of every member, and into the
    // members of every active member group.
    void SetDistance(int32_t distance);

    uint16_t childCount;
    CDistance** members = nullptr;  // childCount entries, made at activate
    int32_t innerRange;

private:
    CGroup(GroupNode* node, const Placement& placement, int32_t id);
};

} // namespace sim
