// The render pass: every active eyepoint's view drawn into the frame, the
// order in which an eyepoint's background and objects reach the span views
// (far to near, in priority bands), and the marking of objects to relight.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/render/Background.h"

#include <cstdint>

namespace sim {

class CEyepoint;
class CWorldObject;

// Objects one batch of a pass holds; objects taken beyond it go into another
// batch drawn after it.
inline constexpr int kBatchObjects = 600;
// Priority bands: the background starts at 1, objects at 100; large near
// objects and objects at or above altitude 0 are raised over lower bands.
inline constexpr uint16_t kBackgroundPriority = kBackgroundFirstPriority;
inline constexpr uint16_t kObjectPriority = kObjectFirstPriority;
inline constexpr uint16_t kLargeNearBand = 0x1000;
inline constexpr uint16_t kHighBand = 0x2000;

// Draws every active eyepoint's view and, when one was drawn, ends the frame.
void RenderAllEyepoints();
// Every active eyepoint with a view renews its near lists and its panels relight.
void RefreshEyepointViews();
// Marks the objects whose colours are recomputed at their next draw; full
// also relights the sky, the stars and the clouds.
void MarkAllForRelight(int16_t full);
// Draws the background and the objects of the eyepoint's lists into the
// current pane group (camera and projection already set).
void DrawSortedObjects(CEyepoint* eyepoint);

// The sphere test of an object point in camera space against the current
// projection scales and view limits (r already shifted by the scale shift).
bool PointInView(const ShortVector& p, int16_t r);

} // namespace sim
