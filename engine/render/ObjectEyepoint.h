// The eyepoint mounted on a world object: an aircraft's cockpit and outside
// views.  Each aircraft type's class record makes one of its own class,
// derived from this one, through its MakeEyepoint.
#pragma once

#include "engine/render/Eyepoint.h"

namespace sim {

class CObjectEyepoint : public CEyepoint {
public:
    // At the object's placement, no views yet (the first view is current).
    explicit CObjectEyepoint(CWorldObject* object);
    // Deletes both views and the owned block.
    ~CObjectEyepoint() override;

    // With a player the current view's camera follows the object; without
    // one only the eye position does.
    void Update() override;
    CWorldObject* GetObject() override { return object; }

    void UseFirstView() { SetView(firstView); }
    void UseSecondView() { SetView(secondView); }

    CEngineView* firstView = nullptr;   // an aircraft's cockpit view
    CEngineView* secondView = nullptr;  // the outside view
    void* ownedBlock = nullptr;         // engine-heap block freed with the eyepoint
    CWorldObject* object;
};

} // namespace sim
