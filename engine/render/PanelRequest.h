// What the cockpit view hands the cockpit's instrument panel when it makes
// the panel of a pane (the outline of the mask and the request), and the
// slide of the panel both read.  The view calls the panel directly
// (engine/cockpit/CockpitPanel.h, same floor); the view renderer draws and
// relights a pane's panel through CPanePanel's virtual functions
// (ViewPane.h).  A view whose panel could not be made shows the scene alone.
#pragma once

#include <cstdint>

namespace sim {

class CEngineView;
struct DisplayRecord;
struct ViewPane;

// The outline of the panel over the scene for one view mode and resolution
// class: the panel's mask polygons.  Points are (x - origin x, origin y - y)
// pairs, panel pixels about the outline's origin.
struct PanelOutline {
    uint16_t style;           // 0 no outline, 1 outline A only, 2 A and B
    const int16_t* pointsA;   // countA (x, y) pairs
    const int16_t* pointsB;   // countB (x, y) pairs
    uint16_t countA;
    uint16_t countB;
    int16_t xOffset;          // origin x - 600
    int16_t yOffset;          // 480 - origin y
};

// What the cockpit view hands over when it makes the panel of a pane.
struct PanelRequest {
    DisplayRecord* display;        // the pane's display (display 0)
    const PanelOutline* outline;   // of (mode, resolution class)
    CEngineView* view;             // the cockpit view making it
    ViewPane* pane;                // the pane that will own it
    int16_t mode;                  // 0 forward view, 1 panel view (looking down)
    int16_t resolutionClass;       // 0 to 3 (640x480, 832x624, 1024x768, 1152x870)
    int16_t lighting;              // nonzero: the panel switches palette banks 1 and 2 on
};

// The slide of the panel (Page Up / Page Down): offset 0 to 224 pixels and
// its rate per tick; written by the cockpit view, read by the panel.
struct PanelSlideState {
    int16_t offset;
    int16_t rate;
};
PanelSlideState& PanelSlide();
inline constexpr int16_t kPanelSlideMax = 224;

} // namespace sim
