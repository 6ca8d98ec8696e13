// The mission map: the pause window of a single-player run.  It shows the
// mission's map picture with the player's aircraft as a blinking two-pixel
// marker, measures from the aircraft to any point dragged to with the left
// button (a line and a readout of heading, range in nautical miles and time
// to go at the present speed), announces the mission's result once a run
// with a picture over the map, a text and a sound, and offers resume, re-arm
// (when the engine allows it) and end.
//
// The object lives as long as the run; its window exists only while the run
// is paused (Create at each pause, destroyed on resume or at the end).
#pragma once

#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBButton.h"
#include "frontend/dibkit/DIBDialog.h"
#include "frontend/host/ButtonSounds.h"
#include "frontend/host/SimPauseDialog.h"
#include "frontend/host/Sound.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vesk {

class CSimulation;

// What the measuring readout says for a pointer dx, dy pixels from the
// marker (y down, north up) at a speed in knots.
struct MeasureReadout {
    int32_t heading = 0;       // degrees, 0 north, 90 east
    double range = 0;          // nautical miles
    std::string headingText;   // "Head:%d" and the degree sign (0xB0)
    std::string rangeText;     // "Rng:%.1fNM"
    std::string etaText;       // "ETA:..."; empty below 10 knots
};

class CMapDlg : public CDIBDialog, public CSimPauseDialog {
public:
    static constexpr uint32_t kTemplate = 186;
    static constexpr uint16_t kBackground = 144;
    enum : uint16_t { kMapFrame = 1120, kResultText = 1019, kResume = 1, kReArm = 1020, kEnd = 1055 };
    static constexpr uint32_t kBlinkTimer = 1;
    static constexpr uint32_t kBlinkMs = 500;
    static constexpr uint32_t kStrFailure = 21010, kStrSuccess = 21011, kStrEndQuestion = 6000;
    static constexpr int32_t kReadoutWidth = 95;

    // `entry`: the mission's entry in the mission list (0 to 15; 0 to 3 are
    // the training maps).
    explicit CMapDlg(uint8_t entry, plat::Window* parent = nullptr);
    ~CMapDlg() override;

    // CSimPauseDialog.
    int Create(CSimulation* run, plat::Window* parent) override;
    void Update() override {}
    int PreTranslate(plat::Msg& msg) override;

    static bool IsTrainingMap(uint8_t entry) { return entry <= 3; }
    // The map picture of a list entry ("MISMAP1" above 15).
    static std::string MapName(uint8_t entry);
    // World position (x and the negated z) to map-picture pixels.
    static plat::Point MapPixel(int32_t x, int32_t n, bool training);
    static MeasureReadout Readout(int32_t dx, int32_t dy, bool training, int32_t speedKnots);

    // What the window shows (for the program's tests and watchers).
    plat::Point PlayerPosition() const { return {playerX_, playerY_}; }
    bool HasPlayer() const { return !noPlayer_; }
    bool IsMeasuring() const { return measuring_; }
    int BlinkState() const { return blink_; }
    const std::string& ResultText() const { return resultText_; }
    const MeasureReadout& LastReadout() const { return lastReadout_; }
    const CSound* ResultSound() const { return resultSound_.get(); }
    plat::Rect MapFrame() const { return frameInWindow_; }
    uint8_t Entry() const { return entry_; }

    void PaintBackground(plat::DC& dc) override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange() override;
    void OnPaint() override;
    bool OnCommand(plat::WPARAM wp, plat::LPARAM lp) override;
    void OnOK() override {}
    void OnCancel() override;
    void OnTimer(uint32_t id) override;
    void OnLButtonDown(uint32_t flags, plat::Point p) override;
    void OnMouseMove(uint32_t flags, plat::Point p) override;
    void OnLButtonUp(uint32_t flags, plat::Point p) override;
    bool OnSetCursor(plat::Window* w, int hitTest, uint32_t mouseMsg) override;
    const plat::Brush* OnCtlColor(plat::DC& dc, plat::Window* ctrl, uint32_t msg) override;
    int OnNcHitTest(plat::Point) override { return plat::HTCLIENT; }
    void OnMove(plat::Point) override {}

private:
    void UpdatePosition();
    void UpdatePositionAndResult();
    void Announce(int32_t result);
    void DrawMarker(plat::DC& dc);
    void RepaintSpot(plat::Point spot);
    void RepaintNow(const plat::Rect& r);
    void DrawMeasure(plat::Point p);
    void DrawReadout(plat::DC& dc, plat::Point p);
    void Resume();
    void ReArm();
    void EndMission();
    plat::Point MarkerInWindow() const { return {mapOrigin_.x + playerX_, mapOrigin_.y + playerY_}; }
    plat::Point Confined(plat::Point p) const;
    int32_t ResultNow() const;

    std::unique_ptr<CSound> resultSound_;
    CButtonSounds sounds_;
    plat::Window* mapFrame_ = nullptr;
    plat::Window* resultControl_ = nullptr;
    CDIBButton resume_, reArm_, end_;
    std::string resultText_;
    CSimulation* run_ = nullptr;
    CDIB map_;
    int32_t playerX_ = 0, playerY_ = 0;
    int32_t drawnX_ = 0, drawnY_ = 0;
    plat::Point anchor_;
    plat::Rect lineRect_, readoutRect_;
    int blink_ = 0;
    const plat::WindowCursor* cross_ = nullptr;
    bool measuring_ = false;
    bool noPlayer_ = false;
    int32_t readoutHeight_ = 0;
    plat::Rect frameInWindow_, frameOnScreen_, frameClient_;
    plat::Point mapOrigin_;
    uint8_t entry_;
    MeasureReadout lastReadout_;
};

} // namespace vesk
