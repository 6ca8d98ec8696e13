// The engine-wide state of the view being drawn, which the view renderer
// sets before it draws a pane group and the emitters, the background drawing
// and the draw methods read.  No render call is re-entrant.
#pragma once

#include "engine/render/Emitters.h"
#include "engine/render/PolygonClip.h"

#include <cstdint>

namespace sim {

class CSpanView;
struct ViewPane;

inline constexpr int kMaxPaneGroup = 5;

struct RenderState {
    CSpanView* currentSpanView;      // receives polygons
    CSpanView* mainSpanView;         // the current pane's, saved by the view renderer
    ClipRect mainClip;               // the main pane's clip rectangle
    ViewPane* group[kMaxPaneGroup];  // the pane group, main pane first (emitters serve three)
    int16_t groupCount;
    ViewPane* insetPane;                        // null without an inset window
    EmitterPair emitters;                       // the pair of the current layout
    int16_t pointShift;                         // of the shape being drawn
    uint16_t viewDepthShift;                    // the view's depth shift (its zoom), without
                                                // the projection's kProjectionShift
    uint16_t groundColour;                      // the scenario's first ground colour
    Placement camera;                           // the view's camera: eye position, axes as rows
    Placement viewPlacement;                    // the camera reduced to position and heading (billboards)
    int16_t interpolation = 256;                // moving objects' blend of placements, in 1/256
    ScreenPoint polygonBuffer[kPolygonPoints];  // a face's outline
};

RenderState& Render();

} // namespace sim
