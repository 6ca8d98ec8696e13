// The view of an eyepoint, as far as the eyepoints and the players need it:
// enabling, resetting, moving the camera and offering keys.  The view code
// derives its cockpit, outside, tower, target and free-camera views from
// this class; the base does nothing and places the camera on the object.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/HeapObject.h"

#include <cstdint>

namespace sim {

class CEyepoint;
class CPlayer;

class CEngineView : public CHeapObject {
public:
    CEngineView() = default;
    virtual ~CEngineView() = default;
    CEngineView(const CEngineView&) = delete;
    CEngineView& operator=(const CEngineView&) = delete;

    // Shown (1) or not (0) by the active eyepoint.
    virtual void Enable(int16_t on) { enabled = on; }
    // Back to the view's starting angles, for a new player or a new view.
    virtual void Reset() {}
    // The eye placement for the object's placement; the base puts the eye on it.
    virtual void UpdateCamera(CEyepoint* eyepoint, const Placement& object, Placement* eye) {
        (void)eyepoint;
        *eye = object;
    }
    // The player's input of this tick; nonzero when the view took it.
    virtual int16_t OnKey(CEyepoint* eyepoint, CPlayer* player) {
        (void)eyepoint;
        (void)player;
        return 0;
    }

    int16_t enabled = 0;
};

} // namespace sim
