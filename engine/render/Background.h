// Pieces of the background drawn behind every view: the priority band it
// owns in the span views, the sky object's bands moved with the eye's
// height, the ground's detail level, the sun's place on screen and its glare.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/render/PolygonClip.h"

#include <cstdint>

namespace sim {

class CEngineView;
class CScenario;
class CSpanView;
class CWorldObject;

// The background starts at priority 1; the objects of a view start at 100
// and cover it.  A background of more polygons than the band holds goes on
// past it: the objects then start after its last polygon, never under it.
inline constexpr uint16_t kBackgroundFirstPriority = 1;
inline constexpr uint16_t kObjectFirstPriority = 100;
uint16_t ObjectPriorityStart(uint16_t afterBackground);
// Raises each span view's counter to where the objects start.
void StartObjectBand(CSpanView* view);

// The ground object drawn for an eye height: 0 at night (no haze), else 0
// below 9020, 1 below 18880, 2 below 61280, 3 above.
int16_t GroundDetailLevel(int32_t eyeHeight, bool rendererNight);

// The sky dome's rings lowered with the eye's height so that the horizon
// stays at the eye's level: vertices 6, 7 at A = -(height x 600) / 348480,
// 4, 5 at A + 228, 1, 2 at max(A + 360, 0).  `count` vertices are there;
// missing ones are left alone.
void SetSkyHeights(ShortVector* vertices, int count, int32_t eyeHeight);
// The sun in camera coordinates (the camera's rows times the direction,
// rounded), and whether and where it lies on screen.
struct SunView {
    int32_t x, y, z;
    bool visible;
    int16_t centre[2];
};
SunView ProjectSun(const RotationMatrix& camera, const Fix14* direction, int16_t sx, int16_t sy,
                   int16_t shift);
// The sunlight weight for the sun at camera depth z, 256 when there is no
// glare (the sun more than about 10 degrees off the axis).
int16_t SunGlareWeight(int32_t z, int16_t ambientWeight);

// The sun glare of a frame: with the sun at camera depth z within about 10
// degrees of the axis and option bit 0x20 clear, the sunlight weight drops
// (SunGlareWeight); otherwise a lowered weight goes back to 256.  Either
// change marks the palettes dirty.
void ApplySunGlare(CScenario& scenario, int32_t z);
// The colour the view is filled with before anything else: "night" at night,
// the overcast colours when overcast (the second at night), else the upper
// sky ("sky1"), which the day draws only at dusk or without haze.
uint16_t BackgroundFillColour(const CScenario& scenario);

// The star dome: 12 points and 20 triangles of them, one per star object.
extern const ShortVector kStarDomePoints[12];
extern const uint8_t kStarTriangles[20][3];
// The 4-bit code of a projected point against a rectangle (1 left, 2 right,
// 4 above, 8 below); a star whose three corners share a bit lies wholly
// beyond that edge and is not drawn.
uint8_t OutCode(int32_t x, int32_t y, const ClipRect& rect);
bool StarOutOfView(const uint8_t codes[12], int star);
// The code of a dome point behind the eye: a triangle with all three
// corners behind the eye lies wholly behind it; one with some corners in
// front is never left out for those behind.
inline constexpr uint8_t kBehindEyeCode = 0x10;
// The codes of the 12 dome points turned by the camera's axes (no
// translation) and projected with the current projection.
void StarCodes(const RotationMatrix& camera, const ClipRect& rect, uint8_t codes[12]);

// The eye objects (the cockpit around the eye) are drawn at this priority,
// in front of the whole scene.
inline constexpr uint16_t kEyeObjectPriority = 31000;

// The background of the view being drawn into the render state's span
// views, for the scenario's light: the eye objects, then by day the sun, the
// sky (the sky object, or at dusk and without haze a fill of "sky1"), at
// dusk the stars, the ground and the clouds; under an overcast sky a fill
// of the overcast colour and the ground; at night a fill of "night", the
// stars, the clouds and the ground, or of the night overcast grey and the
// ground.  Nothing without a view or a current span view.
void DrawScenarioBackground(CScenario& scenario, CEngineView* view);

// The background of space: the eye objects, a fill of the night colour, the
// stars, and the rocks (null entries skipped) each drawn at the camera's
// position, so that they stay around the eye; no sun, clouds or ground.
// The rocks' colours are recomputed (kObjRelightPending) when relit is true.
void DrawSpaceBackground(CScenario& scenario, CEngineView* view, CWorldObject* const* rocks, int count,
                         bool relit);

} // namespace sim
