// The two-dimensional panel of one cockpit pane: its picture (drawn once,
// then left to the mask), its colour table, the head-up display and the
// instruments it owns and feeds every frame from the aircraft seen from the
// cockpit.
#pragma once

#include "engine/cockpit/Hud.h"
#include "engine/cockpit/PanelMask.h"
#include "engine/cockpit/PanelGauges.h"

#include <cstdint>

namespace sim {

class CAircraft;
class Zev;

// What the panel reads of the aircraft each frame.
struct CockpitFeed {
    uint32_t change = 0;      // the aircraft's change flags (all bits in the first frame)
    int32_t altitude = 0;     // tenths of a foot above sea level
    int32_t height = 0;       // tenths of a foot above the surface
    int32_t airspeed = 0;     // knots
    uint16_t heading = 0;     // 16-bit angle, the panel's sense (minus the aircraft's)
    int32_t throttle = 0;     // percent, 0..100
    uint16_t hudMode = 0;     // the HUD switch word
    int16_t weaponMode = 0;   // -1 off, 0, 1, 2
    uint16_t hudColourSet = 0;  // 0..9 (5..9 the dim row)
    int32_t storeType = -1;   // the store word, -1 safe
    int32_t gunReady = 0;
    // The route: shown while route mode is on and the path has a current
    // point.
    bool route = false;
    int32_t waypointIndex = 0;     // the current point, from 0
    int32_t waypointDistance = 0;  // 1/16384 nautical mile
    int32_t timeToGo = -1;         // seconds, -1 when not moving
    int32_t shoot = 0;             // the shoot cue
};

// Distance (1/16384 nautical mile, 2097152 = 128 miles beyond the reach of
// the formula) and time to go (seconds, -1 at airspeed 0) to a point dx, dz
// world units away at the airspeed (knots).
void RouteReadouts(int32_t dx, int32_t dz, int32_t airspeed, int32_t* distance, int32_t* timeToGo);

// The aircraft's values as the panel reads them.  The HUD switch word, the
// delivery selector, the displayed store and the shoot cue are the Zev's;
// another type's HUD shows its readouts with the altitude above sea level,
// weapon mode 0, the route group while route mode is on, and no store.
CockpitFeed ReadCockpitFeed(CAircraft* aircraft);
// The delivery selector's weapon mode (positions 0..3: -1, 0, 2, 1).
int16_t SelectorWeaponMode(uint8_t selector);

class CCockpitPanel : public CPanelMask {
public:
    CCockpitPanel(DisplayRecord* display, CEngineView* view, const PanelOutlineRecord* record,
                  uint16_t showPicture, uint16_t fullFrame, uint16_t withHud, uint16_t variant);
    ~CCockpitPanel() override;

    void Layout(ViewPane& pane) override;
    void DrawPicture() override;
    // The per-frame step: the HUD fed from the aircraft (SetAircraft), or
    // from the feed given with SetFeed when no aircraft is set.
    void Update() override;

    void LoadPicture();
    void DrawTintBand();
    // Picks the HUD colour of the feed's colour set and hands it to the
    // scenario when it (or the view's HUD light word) changed.
    void UpdateHudColour();
    // The status display's area of the picture drawn again (the status
    // display itself comes with the panel's instruments).
    void RefreshStatusArea();

    // The gauges' values of this frame from the aircraft (the rings and the
    // caution light move on).
    GaugeFeed ReadGaugeFeed(CAircraft* aircraft);
    // A click on the panel: the switch lamps and knobs take the aircraft's
    // new switches at the next update.
    void Click(int16_t entry);
    // The HUD's pitch ladder, climb scale and flight-path marker.
    void FeedHudScales();
    // The failing HUD's blinking (the Zev's HUD damaged): a burst of 5 to
    // 14 toggles at random frames, then a pause of 3 to 42 seconds.
    void RunHudFailure(Zev* zev);
    // The weapon cues of the HUD's weapon mode (bomb cue and designation
    // height, air-target diamonds) and the steering cue of the route.
    void FeedHudCues(CAircraft* aircraft, int32_t heightAverage);
    // The station indicators and labels by a release simulated on the
    // armament (counts and cursor put back), and the seeker's palette.
    void ReadStations(CAircraft* aircraft, GaugeFeed* feed);
    // The weapon seeker's picture in the status window (the Zev's seeker
    // page): opened, moved with the seeker, closed.
    void UpdateSeekerInset(Zev* zev, uint32_t change);
    // The panel's own generator (the HUD's blinking, the g-meter's shake):
    // drawing the panel or not leaves the simulation's numbers alone.
    uint16_t PanelRandom();
    // The lower panel's values (the lowered view).
    void ReadLowerPanel(CAircraft* aircraft, GaugeFeed* feed);

    void SetAircraft(CAircraft* aircraft) { aircraft_ = aircraft; }
    // Without an aircraft, the gauges show this feed.
    void SetGaugeFeed(const GaugeFeed& feed) { gaugeFeed_ = feed; }
    void SetFeed(const CockpitFeed& feed) { feed_ = feed; }
    const CockpitFeed& Feed() const { return feed_; }

    uint16_t displayClass;
    Rect16 hudRect;
    uint16_t showPicture, fullFrame, withHud, variant;
    uint16_t firstFrame = 1;
    uint8_t hudColour[3] = {1, 0, 0};
    uint16_t hudLightWord = 0;
    uint16_t viewHudLightWord = 0;  // the cockpit view's HUD light word
    CHud* hud = nullptr;
    CPanelGauges* gauges = nullptr;
    uint32_t cautionTick = 0;
    uint16_t lastGunRounds = 0;
    // The malfunctions and engine states the caution light last saw.
    uint32_t shownMalfunctions = 0;
    uint16_t shownEngineStates = 0;
    // The g-meter's shake comes from the panel's own generator, so that
    // drawing the panel or not leaves the simulation's random numbers alone.
    uint32_t shakeSeed = 0x2545F491u;

private:
    // The frame surface and its rows (re-read every frame).
    uint8_t* Surface() const;
    int32_t Pitch() const;

    CAircraft* aircraft_ = nullptr;
    CockpitFeed feed_{};
    int32_t heightRing_[4] = {};
    int16_t heightIndex_ = 0;
    int32_t heightSum_ = 0;
    GaugeFeed gaugeFeed_{};
    uint32_t pendingChange_ = 0;
    uint32_t lastThreatWord_ = 0xFFFFFFFFu;
    uint32_t lastSwitchWord_ = 0xFFFFFFFFu;
    int32_t rpmRing_[2][8] = {};
    int32_t rpmSum_[2] = {};
    int16_t rpmIndex_ = 0;
    int32_t engineRing_[4][16] = {};  // A, B, auxiliary unit, its average
    int32_t engineSum_[4] = {};
    int16_t engineIndex_ = 0;
    int16_t pathX_[8] = {}, pathY_[8] = {};
    int16_t pathXIndex_ = 0, pathYIndex_ = 0;
    int32_t pathXSum_ = 0, pathYSum_ = 0;
    bool pathPlaced_ = false;  // the path has had a direction once
    int32_t climbRing_[8] = {};
    int16_t climbIndex_ = 0;
    int32_t climbSum_ = 0;
    int16_t slipRing_[16] = {};
    int16_t slipIndex_ = 0;
    int32_t slipSum_ = 0;
};

// What a click on the panel's switch `hit` (table * 100 + entry) makes the
// panel redraw: the change bits of the gauges that show that switch.
uint32_t PanelClickMarks(int16_t hit);
// The slip ball's deflection for the load pair {lateral, vertical}: 0 when
// |vertical| < 5, else -(lateral * 3000) / vertical within -256..256.
int16_t SlipDeflection(int16_t lateral, int16_t vertical);
// The gauge-set window of the picture for a class and view mode.
Rect16 GaugeWindow(int cls, int variant);

// The HUD colours: sets 0..4 bright, 5..9 dim.
extern const uint8_t kHudColours[10][3];

// Per-class tables of the panel.
struct PanelClassLayout {
    Rect16 hudRect;
    Rect16 window[2];       // screen window of the picture, variant 0 / 1
    int16_t offsetY[2];     // picture offset y, variant 0 / 1
    int16_t cut[2];         // rows cut without the canopy frame
    int16_t firstRow[2];    // first screen row of the panel
    Rect16 statusWindow;    // in the picture
};
const PanelClassLayout& PanelLayoutOf(int cls);

// The outline record of the panel's own picture for a class, variant and
// frame switch: the panel body, and with the canopy frame its bow and posts
// (pixels about the screen's centre, y upward).
const PanelOutlineRecord* PanelOutlineFor(int cls, int variant, bool fullFrame);

// The panel a cockpit pane gets (null when the heap is full), and the
// cockpit panel behind a pane's panel (null for another kind).
struct PanelRequest;
CPanePanel* MakeCockpitPanel(const PanelRequest& request);
CCockpitPanel* AsCockpitPanel(CPanePanel* panel);

// What the views' tests watch of the cockpit panels: each one made (with the
// view's request), each one deleted, and each click handed to one.  Unset,
// the panels only test a null pointer.
class IPanelProbe {
public:
    virtual void Made(const PanelRequest& request) = 0;
    virtual void Deleted() = 0;
    virtual void Clicked(int16_t entry) = 0;

protected:
    ~IPanelProbe() = default;
};

// Installs the probe (null: none); answers the one it replaces.
IPanelProbe* SetPanelProbe(IPanelProbe* probe);

} // namespace sim
