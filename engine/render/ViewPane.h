// A view pane: one rectangle of a view drawn into one span view, with its
// clip limits, its extents about the projection centre and its camera offset.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/HeapObject.h"
#include "engine/render/PolygonClip.h"

#include <cstdint>

namespace sim {

class CSpanView;
struct ViewPane;

// What a pane may own besides its picture: the cockpit's instrument panel
// derives from it; the pane deletes it through the virtual destructor.
class CPanePanel : public CHeapObject {
public:
    virtual ~CPanePanel() = default;
    // Per frame, before the scene is drawn into the pane: lays the panel out
    // on its first frame, updates it and adds its mask polygons to the
    // pane's span view so that the scene stays behind it (the cockpit's
    // panel, engine/cockpit/PanelMask.cpp).
    virtual void Render(ViewPane&) {}
    // Recomputes the panel's colours after the scenario relit.
    virtual void Relight() {}
};

struct ViewPane {
    ClipRect clip;  // quarter pixels, inclusive
    // Pixels about the projection centre; upper and lower counted upward.
    int16_t upper, left, lower, right;
    CSpanView* spanView;
    Placement cameraOffset;  // rotation relative to the eyepoint's camera
    int16_t projection[4];   // x scale, y scale and two more (quarter pixels)
    int16_t depthShift;      // for the inset pane: its magnification shift
    uint32_t word;
    CPanePanel* panel;  // owned

    ViewPane();
    // Deletes the owned panel, when there is one.
    void DeletePanel();
    // clip = (-4 upper, 4 left, -4 lower, 4 right - 1).
    void SetClipLimits();
    // The span view draws upper - lower rows of right - left pixels.
    void ApplyLimits();
};

} // namespace sim
