// What the cockpit view and the view renderer use of the cockpit's
// instrument panel: making the panel of a pane for its display and outline,
// deleting it, drawing its mask before the scene, its status area, its
// head-up display colour, its brightness and relighting, and a click on it.
// The panel lives in engine/cockpit, which defines these bodies
// (PanelServices.cpp); the views' tests install their own with
// CPanelSeamsScope.  A view whose panel could not be made shows the scene
// alone.
#pragma once

#include <cstdint>

namespace sim {

class CEngineView;
class CPanePanel;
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

class CPanelSeams {
public:
    virtual ~CPanelSeams() = default;

    // A new panel for the request, or null when there is none (the default):
    // the pane then shows the scene without a panel.
    virtual CPanePanel* PanelCreate(const PanelRequest& request);
    // The displays were configured (the start of the run): what the first
    // panel of the display loads is loaded now (the default: the gauges'
    // background copies and sprite frames, PrepareCockpitGauges).
    virtual void PanelPrepare(DisplayRecord* display);
    // Deletes a panel the pane owns (the default deletes it through its
    // virtual destructor).
    virtual void PanelDelete(CPanePanel* panel);
    // Per frame, before the scene is drawn into the pane: lays the panel out
    // on its first frame, updates it and adds its mask polygons to the
    // pane's span view so that the scene stays behind it.
    virtual void PanelRender(CPanePanel* panel, ViewPane* pane);
    // Resets the status display and restores the picture under it.
    virtual void PanelRefreshStatusArea(CPanePanel* panel);
    // Picks the head-up display colour and hands it to the scenario when it
    // changed.
    virtual void PanelUpdateHudColour(CPanePanel* panel);
    // The panel brightness (0 to 256), then relights.
    virtual void PanelSetBrightness(CPanePanel* panel, int16_t brightness);
    // Writes the panel's colours into its palette entries again (the default
    // calls the panel's own Relight).
    virtual void PanelRelight(CPanePanel* panel);
    // A click of the mouse on the panel at (x, y) in mouse units (-127..127
    // about the display's centre, the view mode's offset added), after the
    // cockpit view acted on it; `entry` is the switch the view found (table
    // * 100 + entry, 0 for none).
    virtual void PanelClick(CPanePanel* panel, int16_t x, int16_t y, int16_t entry);
};

CPanelSeams& PanelSeams();

class CPanelSeamsScope {
public:
    explicit CPanelSeamsScope(CPanelSeams* seams);
    ~CPanelSeamsScope();
    CPanelSeamsScope(const CPanelSeamsScope&) = delete;
    CPanelSeamsScope& operator=(const CPanelSeamsScope&) = delete;

private:
    CPanelSeams* previous_;
};

} // namespace sim
