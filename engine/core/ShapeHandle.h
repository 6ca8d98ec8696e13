// A holder of one world object made from the definition named like another
// definition followed by a suffix ("SH" for the shadow of an aircraft or a
// vehicle).  The handle holds one use of the object and destroys it when it
// lets go.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/HeapObject.h"

namespace sim {

class CWorldObject;
struct WorldNode;

class CShapeHandle : public CHeapObject {
public:
    // An empty handle; then Set (definition, placement, "SH").
    CShapeHandle(const WorldNode* definition, const Placement& placement);
    ~CShapeHandle() { Release(); }
    CShapeHandle(const CShapeHandle&) = delete;
    CShapeHandle& operator=(const CShapeHandle&) = delete;

    // Lets go of the held object and spawns the one named after the
    // definition's name (the empty name without a definition) and the suffix
    // at the placement.  A replacement keeps the bounding radius of the
    // object it replaces.  The held object, or null when no definition has
    // the name, no eyepoint would see it, or the name would not stay below
    // 52 characters.
    CWorldObject* Set(const WorldNode* definition, const Placement& placement, const char* suffix);
    // The held object loses its use and is destroyed; the handle is empty.
    void Release();

    CWorldObject* Object() const { return object_; }

private:
    CWorldObject* object_ = nullptr;
};

} // namespace sim
