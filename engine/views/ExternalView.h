// The outside view: a chase camera that orbits an object.  The camera trails
// the object along its smoothed direction of travel (the direction from a
// lag point that follows the object), keeps an orbit pitch and heading
// relative to that direction, zooms between 8000 and 320000 sixteenths of a
// unit and stays at least 150 units above the surface.  It is the second
// view of an aircraft's eyepoint (aircraft flag set), the view of the
// tracking cameras (flag clear) and the base of the target view.
#pragma once

#include "engine/render/EngineView.h"

namespace sim {

inline constexpr int32_t kExternalDistanceDefault = 40000;
inline constexpr int32_t kExternalDistanceMin = 8000;
inline constexpr int32_t kExternalDistanceMax = 320000;
inline constexpr int32_t kExternalSurfaceClearance = 150;

class CExternalView : public CEngineView {
public:
    CExternalView(CEyepoint* owner, uint8_t aircraftFlag);

    // The starting orbit: 10 degrees down, straight behind, nothing held.
    void ResetAngles() override;
    void SetOrbit(int32_t distance, BinaryAngle pitch, BinaryAngle heading) override;
    // A new start: the lag point is placed again, the angles arrive.
    void Reset() override;
    void UpdateCamera(CEyepoint* eyepoint, const Placement& object, Placement* eye) override;
    int16_t OnKey(CEyepoint* eyepoint, CPlayer* player) override;
    // The wanted pitch to the next stop of the orbit pitches (55 down to
    // -65 degrees in 15-degree steps): up for direction 1 or more (not while
    // the camera is held above the surface), down otherwise.
    void StepPitch(int16_t direction);

    WorldPoint lagPoint{};
    int16_t lagDistance = 750;
    BinaryAngle pitch = 0, heading = 0;
    BinaryAngle wantedPitch = 0, wantedHeading = 0;
    int16_t pitchRequest = 0, headingRequest = 0;
    int16_t pitchRate = 0, headingRate = 0;
    int32_t distance = kExternalDistanceDefault;
    int16_t zoomRate = 0;
    BinaryAngle travelPitch = 0, travelHeading = 0;
    uint8_t flags = 0;  // kLagReady, kHeldAbove
    uint8_t aircraftFlag = 0;

    static constexpr uint8_t kLagReady = 0x1;
    static constexpr uint8_t kHeldAbove = 0x2;
};

} // namespace sim
