// A watcher of what the moving objects, the eyepoints and an object's
// drawing hand on to the scene manager, the collision pairs and the shape
// drawing and nesting: told of each call just before it is made.  The
// moving objects', the eyepoints' and the shape instances' tests read the
// calls with one.  Unset, the callers only test a null pointer.
#pragma once

#include <cstdint>

namespace sim {

class CEyepoint;
class CShapeInstance;
class CWorldObject;

enum class ObjectCall : uint8_t {
    Range,              // UpdateMainEyepointRange(object): a moved object's range countdown ran out
    Resort,             // the object's sweep key anew, then ResortInRings(object)
    RebuildVisibility,  // eyepoint->RebuildVisibility()
    RebuildMembership,  // eyepoint->RebuildMembership()
    SortGroupsById,     // eyepoint->SortGroupsById()
    ClearClearance,     // ClearPairClearance(object): the object set moving
    Draw,               // DrawShapeInstance(instance)
    DrawWithGuests,     // DrawWithGuests(instance)
    GuestCells,         // UpdateGuestCells(object), the host
    DrawGuest,          // DrawNestedGuest(object, instance), the guest (instance null: its draw method)
};

struct ObjectCallRecord {
    ObjectCall what;
    const CWorldObject* object = nullptr;
    const CEyepoint* eyepoint = nullptr;
    const CShapeInstance* instance = nullptr;
};

class IObjectProbe {
public:
    virtual void Called(const ObjectCallRecord& call) = 0;

protected:
    ~IObjectProbe() = default;
};

// Installs the probe (null: none); answers the one it replaces.
IObjectProbe* SetObjectProbe(IObjectProbe* probe);
// Whether a probe is installed.
bool ObjectProbeSet();
// What the callers call.
void ReportObjectCall(const ObjectCallRecord& call);

} // namespace sim
