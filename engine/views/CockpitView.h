// The cockpit view: the first view of the player's aircraft eyepoint.  It
// shows the world from the pilot's head inside one of two cockpit interiors,
// moves the head in fixed steps (forward, the panel view looking down 25
// degrees, free look), builds the instrument panel of display 0's pane in
// the forward and panel views, turns mouse clicks on the panel into switch
// actions, tints the screen under g load and handles the view keys.
#pragma once

#include "engine/render/EngineView.h"
#include "engine/render/PanelRequest.h"

namespace zabi {
struct InputRecord;
}

namespace sim {

class CAircraft;
class CObjectEyepoint;
class CWorldObject;

inline constexpr int32_t kCockpitForward = 0;
inline constexpr int32_t kCockpitPanelView = 1;
inline constexpr int32_t kCockpitFreeLook = 2;
inline constexpr BinaryAngle kPanelViewPitch = 0xEE39;  // -25 degrees
inline constexpr BinaryAngle kHeadPitchStep = 0x11C7;   // 25 degrees

// The interiors and tables every cockpit view of the run shares.
struct CockpitShared {
    CWorldObject* freeLookInterior;   // "zevcpito4"
    CWorldObject* forwardInterior;    // "zevcpito14"
    uint16_t interiorSwitch;
    uint16_t detailSwitch;
    PanelOutline outlines[2][4];      // (mode 0 or 1) x resolution class
    int16_t mouse[7][14][5];          // top, left, bottom, right (mouse units), cursor
    uint16_t built;
};
CockpitShared& Cockpit();

// The projection centre's rise (pixels above the display's middle) by
// resolution class and view mode.
int16_t CockpitCentreShift(int16_t resolutionClass, int32_t mode);

class CCockpitViewBase : public CEngineView {
public:
    explicit CCockpitViewBase(CEyepoint* owner);

    void Enable(int16_t on) override;
    // The angles arrive at the wanted ones and the mode takes the wanted
    // mode (in the place of Reset).
    void Reset() override { ApplyMode(); }
    void ApplyMode();
    void UpdateCamera(CEyepoint* eyepoint, const Placement& aircraft, Placement* eye) override;
    int16_t OnKey(CEyepoint* eyepoint, CPlayer* player) override;

    void SetHead(BinaryAngle pitch, BinaryAngle heading);
    void BeginMove();
    void StepPitch(int16_t up);
    // The black or red tint of the g load on the screen.
    void UpdateGTint();
    CAircraft* Aircraft() const;

    CWorldObject* interiorA = nullptr;
    CWorldObject* interiorB = nullptr;
    int32_t mode = kCockpitForward;
    int32_t wantedMode = kCockpitForward;
    BinaryAngle wantedPitch = 0, wantedHeading = 0;
    BinaryAngle pitch = 0, heading = 0;
    int16_t pitchRequest = 0, headingRequest = 0;
    int16_t pitchRate = 0, headingRate = 0;
    uint16_t moving = 0;
    Placement head = kIdentityPlacement;

protected:
    // Relayout when the mode changes.
    void SetMode(int32_t newMode);
    bool CurrentForLocalPlayer() const;
};

class CCockpitView : public CCockpitViewBase {
public:
    explicit CCockpitView(CEyepoint* owner);

    void Enable(int16_t on) override;
    void Layout() override;
    void UpdateCamera(CEyepoint* eyepoint, const Placement& aircraft, Placement* eye) override;
    int16_t OnKey(CEyepoint* eyepoint, CPlayer* player) override;
    void Extra() override { ShowWingStores(); }
    void ShowWingStores();
    // Per frame: the panels' status areas, then the inset closes.
    void DrawPanels() override;
    bool IsCockpit() const override { return true; }
    // The panels' head-up display colours (forward and panel views).
    void RefreshPanels();
    void BuildPanePanel(ViewPane* pane);
    // The switch under the mouse: table * 100 + entry (both 1-based), 0 for
    // none; with a click the switch acts.
    int16_t HitTest(const zabi::InputRecord& input, int16_t mouseOffset);
    // The action of a switch of the panel on the aircraft (table 1..7,
    // entry 1-based); the switch sound chosen (1, 2, 3) or 0.
    int16_t ClickAction(int16_t table, int16_t entry);

    uint16_t mouseLook = 0;
    uint16_t clickState = 0;
    int16_t shake[2] = {0, 0};
    int16_t gLoad[3] = {0, 0, 0};
};

// The eyepoint of the player's aircraft: the cockpit view first, the
// outside view second.
CObjectEyepoint* MakeAircraftEyepoint(CWorldObject* aircraft);

// The load pair {lateral, vertical} of a cockpit view, for the panel's
// g-meter (false and zeros for another view).
bool CockpitViewLoad(const CEngineView* view, int16_t load[2]);

} // namespace sim
