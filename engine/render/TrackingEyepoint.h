// The tracking eyepoint: an outside camera that follows any object.  It
// holds one use of itself, which it gives up 8 seconds after losing its
// target, so that it goes away when nobody else holds it.  Two shared
// instances exist: the main tracking camera (TrackObject) and the second one
// (TrackObject2, for the program's "view object" call).
#pragma once

#include "engine/render/Eyepoint.h"

namespace sim {

class CTrackingEyepoint : public CEyepoint {
public:
    // At the target's placement, with its own outside view (aircraft flag
    // clear) made current; holds itself.
    explicit CTrackingEyepoint(CWorldObject* target);
    // Drops the target's use, clears the shared instance that is this one,
    // deletes the view.
    ~CTrackingEyepoint() override;

    // Follows the target (a dead one is dropped); without a target, gives up
    // its own use 8 seconds after the loss.
    void Update() override;
    CWorldObject* GetObject() override;

    // A new target (null: none, the loss tick recorded), then Update.
    void SetTarget(CWorldObject* target);

    Placement targetPlacement;
    uint16_t selfHeld = 0;
    uint32_t lossTick = 0;
    CWorldObject* target = nullptr;
};

// The two shared instances (null until first used, or once destroyed).
CTrackingEyepoint* MainTrackingCamera();
CTrackingEyepoint* SecondTrackingCamera();
// Puts the main (second) tracking camera on the object and the player on
// the camera; a null object does nothing.
void TrackObject(CPlayer* player, CWorldObject* object);
void TrackObject2(CPlayer* player, CWorldObject* object);

} // namespace sim
