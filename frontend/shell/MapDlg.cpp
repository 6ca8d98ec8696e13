/*
 * Shows a paused run on its map and lets the player measure on it. Create stores the run and opens
 * the window; after that the blink timer and the paints poll the run for the aircraft's position
 * and the result. World positions become map pixels in MapPixel, and mapOrigin_ shifts those into
 * the window. playerX_ and playerY_ hold the last known position, drawnX_ and drawnY_ the one last
 * painted, and a difference between them means an old marker must be erased. While measuring_ is
 * set, the position is frozen, the timer is stopped, and Resume and EndMission do nothing.
 */
#include "frontend/shell/MapDlg.h"

#include "frontend/host/Audio.h"
#include "frontend/host/HostDevices.h"
#include "frontend/host/MapInfo.h"
#include "frontend/host/Simulation.h"
#include "frontend/host/WindowsInfo.h"
#include "frontend/host/ZevVeskApp.h"
#include "platform/base/Resources.h"
#include "platform/windows/Application.h"
#include "platform/windows/Desktop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vesk {
namespace {

// A nautical mile is taken as 6076 feet.
constexpr double kWorldPerNauticalMile = 60760.0;  // world units of a tenth of a foot
// The degrees of a radian as the map has always reckoned them (180 / 3.14).
constexpr double kDegreesPerRadian = 57.324840764331206;
// A pixel of a mission map is thus 978 feet, about 0.16 nautical miles.
constexpr int32_t kTrainingScale = 2210, kMapScale = 9780;  // world units a map pixel

// The empty rectangle stands for nothing drawn; RepaintNow skips it.
const plat::Rect kNone{0, 0, 0, 0};

} // namespace

CMapDlg::CMapDlg(uint8_t entry, plat::Window* parent)
    : CDIBDialog(kTemplate, parent),
      resume_(&theDIBPalette, &sounds_),
      reArm_(&theDIBPalette, &sounds_),
      end_(&theDIBPalette, &sounds_),
      entry_(entry) {}

CMapDlg::~CMapDlg() {
    if (IsWindow()) DestroyWindow();
}

std::string CMapDlg::MapName(uint8_t entry) { return "MISMAP" + std::to_string(entry <= 15 ? entry : 1); }

// The world's origin lies at pixel 253, 204 of a training map and 281, 224 of the others. Half a
// pixel's worth of units is added so that the cut to an integer rounds to the nearest pixel: x =
// 19560 gives 2.5 + 281, cut to 283. The result is not limited to the picture.
plat::Point CMapDlg::MapPixel(int32_t x, int32_t n, bool training) {
    if (training)
        return {int32_t((x + 1105.0) / 2210.0 + 253.0), int32_t((n + 1105.0) / 2210.0 + 204.0)};
    return {int32_t((x + 4890.0) / 9780.0 + 281.0), int32_t((n + 4890.0) / 9780.0 + 224.0)};
}

MeasureReadout CMapDlg::Readout(int32_t dx, int32_t dy, bool training, int32_t speedKnots) {
    MeasureReadout r;
    const double scale = training ? kTrainingScale : kMapScale;
    r.range = std::sqrt(double(dx) * dx + double(dy) * dy) * scale / kWorldPerNauticalMile;
    // Screen y grows downward, so adding 90 turns the angle into a compass heading: straight up
    // gives about -90 and reads 0, right gives 0 and reads 90. Up and to the left gives about
    // -135, then -45, and the next line makes it 315. With dx and dy both 0 the heading reads 90.
    int32_t h = int32_t(std::atan2(double(dy), double(dx)) * kDegreesPerRadian + 90.0);
    if (h < 0) h += 360;
    r.heading = h;
    char text[64];
    std::snprintf(text, sizeof text, "Head:%d%c", h, char(0xB0));
    r.headingText = text;
    std::snprintf(text, sizeof text, "Rng:%.1fNM", r.range);
    r.rangeText = text;
    // The time is reckoned from whole miles: 25.8 miles at 480 knots counts as 25, which is 187
    // seconds and reads "ETA:3m 07s". From an hour up, hours and minutes are shown instead. The
    // limit of 10 knots also keeps a speed of zero out of the divisions.
    const int64_t range = int64_t(r.range), speed = speedKnots;
    if (speed >= 10) {
        const int64_t hours = range / speed;
        const int64_t minutes = range * 60 / speed % 60;
        const int64_t seconds = range * 3600 / speed % 60;
        if (hours != 0) std::snprintf(text, sizeof text, "ETA:%dh %02dm", int(hours), int(minutes));
        else std::snprintf(text, sizeof text, "ETA:%dm %02ds", int(minutes), int(seconds));
        r.etaText = text;
    }
    return r;
}

int CMapDlg::Create(CSimulation* run, plat::Window* parent) {
    // Stored before the window is created, because OnInitDialog already reads the run.
    run_ = run;
    return CDIBDialog::Create(parent) ? 1 : 0;
}

int CMapDlg::PreTranslate(plat::Msg& msg) {
    // The object outlives its window, so between pauses messages pass through untouched.
    if (!IsWindow()) return 0;
    return IsDialogMessage(msg) ? 1 : 0;
}

void CMapDlg::DoDataExchange() {
    resume_.SubclassDlgItem(kResume, this);
    reArm_.SubclassDlgItem(kReArm, this);
    end_.SubclassDlgItem(kEnd, this);
    mapFrame_ = GetDlgItem(kMapFrame);
    resultControl_ = GetDlgItem(kResultText);
}

// Counts as undecided while there is no run or it has no blocks, so callers need no checks of
// their own.
int32_t CMapDlg::ResultNow() const {
    return run_ && run_->Blocks() ? run_->Blocks()->Map().Result() : kResultUndecided;
}

bool CMapDlg::OnInitDialog() {
    CDIBDialog::OnInitDialog();
    if (!LayoutOk()) return true;
    // The object serves several pauses, so state left from an earlier window is reset here.
    measuring_ = false;
    if (CZevVeskApp* app = CZevVeskApp::Instance()) app->MusicOn();
    if (mapFrame_) {
        // The frame control only supplies the map's place. It is measured and then hidden, because
        // the dialog paints the map there itself.
        frameOnScreen_ = mapFrame_->GetWindowRect();
        frameClient_ = mapFrame_->GetClientRect();
        frameInWindow_ = mapFrame_->GetRectInParent();
        mapFrame_->ShowWindow(plat::SW_HIDE);
    }
    mapOrigin_ = frameInWindow_.TopLeft();
    // Announce runs once for a result, so a window opened at a later pause has to put the text
    // back itself.
    const int32_t result = ResultNow();
    resultText_ = result == kResultFailure   ? plat::LoadString(kStrFailure)
                  : result == kResultSuccess ? plat::LoadString(kStrSuccess)
                                             : std::string();
    if (resultControl_) resultControl_->SetWindowText(resultText_);
    UpdatePositionAndResult();
    // Nothing has been painted yet, so there is no old marker to erase.
    drawnX_ = playerX_;
    drawnY_ = playerY_;
    map_.LoadNamedResource(MapName(entry_));
    map_.MapToPalette(&theDIBPalette);
    SetTimer(kBlinkTimer, kBlinkMs);
    reArm_.ShowWindow(run_ && run_->CanLoadPlayerStores() ? plat::SW_SHOW : plat::SW_HIDE);
    cross_ = plat::LoadStandardCursor(plat::CursorShape::Cross);
    // Enter with no button focused does nothing.
    SetDefID(0);
    GotoDlgCtrl(&resume_);
    // False tells the dialog manager to leave the focus where it was just set.
    return false;
}

// When the marker is missing the last position is kept. No method sets noPlayer_ back to false, so
// from then on the map has no marker and no measuring.
void CMapDlg::UpdatePosition() {
    const CChitDope* marker = run_ && run_->Blocks() ? run_->Blocks()->Map().PlayerMarker() : nullptr;
    if (!marker) {
        noPlayer_ = true;
        return;
    }
    const plat::Point p = MapPixel(marker->record.placement.x, marker->record.placement.z, IsTrainingMap(entry_));
    playerX_ = p.x;
    playerY_ = p.y;
}

void CMapDlg::UpdatePositionAndResult() {
    UpdatePosition();
    if (!run_ || !run_->Blocks()) return;
    CMapInfo& map = run_->Blocks()->Map();
    // shownResult belongs to the run's map, not to this window, so closing and reopening the
    // window does not announce the same result again.
    if (map.Result() == kResultFailure && map.shownResult != kResultFailure) Announce(kResultFailure);
    if (map.Result() == kResultSuccess && map.shownResult != kResultSuccess) Announce(kResultSuccess);
}

// Once a run: the result's picture (by a repaint), sound and text.
void CMapDlg::Announce(int32_t result) {
    // This only marks the window for painting. PaintBackground chooses the picture from
    // shownResult, which is set by the time that paint comes.
    Invalidate();
    const bool failed = result == kResultFailure;
    resultSound_ = std::make_unique<CSound>(failed ? "ZevLose" : "ZevWin", SoundKind::SchemeEvent, 0, 1);
    // Without an audio device the text and picture still appear.
    if (CAudio* audio = Devices().audio) {
        resultSound_->Load(*audio);
        audio->Play(1, *resultSound_);
    }
    resultText_ = plat::LoadString(failed ? kStrFailure : kStrSuccess);
    if (resultControl_) resultControl_->SetWindowText(resultText_);
    // The run and its blocks are used unchecked here: UpdatePositionAndResult, the only caller,
    // has tested both.
    run_->Blocks()->Map().shownResult = result;
}

void CMapDlg::OnPaint() {
    plat::PaintDC dc(this);
    PaintBackground(dc);
}

void CMapDlg::PaintBackground(plat::DC& dc) {
    // During a measurement the position stays frozen, so the marker does not move away from the
    // start of the line.
    if (!measuring_) UpdatePositionAndResult();
    // The map under the marker is about to be painted anew. Without this, DrawMarker below would
    // see a difference and start another repaint inside this one.
    drawnX_ = playerX_;
    drawnY_ = playerY_;
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    dc.RealizePalette();
    // Composed off screen and drawn in one operation, so nothing flickers;
    // only the part being painted (a measuring step repaints small pieces).
    CDIB& background = Background();
    const plat::Rect clip = dc.GetClipBox().Intersect(background.GetRect());
    if (clip.Width() > 0 && clip.Height() > 0) {
        CDIB work;
        work.Create(clip.Width(), clip.Height(), &theDIBPalette);
        background.CopyRect(&work, 0, 0, clip.Width(), clip.Height(), clip.left, clip.top);
        // A picture laid at the map origin, the part inside the clip.
        auto lay = [&](const CDIB& pic, int transparent) {
            // The work picture begins at the clip's corner, so positions in it are relative to
            // that. With the map origin at 20, 30 and a clip starting at 100, 50, the copy goes to
            // 0, 0 of the work picture and starts at 80, 20 of the map.
            const plat::Rect at =
                plat::Rect::FromSize(mapOrigin_.x, mapOrigin_.y, pic.GetWidth(), pic.GetHeight()).Intersect(clip);
            if (at.Width() <= 0 || at.Height() <= 0) return;
            pic.CopyRect(&work, at.left - clip.left, at.top - clip.top, at.Width(), at.Height(), at.left - mapOrigin_.x,
                         at.top - mapOrigin_.y, transparent);
        };
        lay(map_, -1);
        // The result as announced: one that arrives during a measurement
        // waits for its end, and is not shown piece by piece meanwhile in
        // the spots the line and readout repaint.
        const int32_t result = run_ && run_->Blocks() ? run_->Blocks()->Map().shownResult : kResultUndecided;
        if (result == kResultFailure || result == kResultSuccess) {
            const bool training = IsTrainingMap(entry_);
            CDIB over;
            over.LoadNamedResource(result == kResultFailure ? (training ? "MAPTLOSE" : "MAPLOSE")
                                                            : (training ? "MAPTWIN" : "MAPWIN"));
            over.MapToPalette(&theDIBPalette);
            lay(over, 0);  // palette index 0 shows the map through
        }
        work.Draw(dc, clip.left, clip.top);
    }
    // Drawn straight to the window after the composed picture, which would otherwise cover it.
    if (!noPlayer_) DrawMarker(dc);
    dc.SelectPalette(old);
}

void CMapDlg::RepaintNow(const plat::Rect& r) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    // RDW_UPDATENOW paints before the call returns, so callers can draw on the restored map at
    // once. It also means that PaintBackground runs inside this call.
    RedrawWindow(&r, plat::RDW_INVALIDATE | plat::RDW_UPDATENOW);
}

// Takes map pixels, not window ones; 2 by 2 is the size of the marker.
void CMapDlg::RepaintSpot(plat::Point spot) {
    RepaintNow(plat::Rect::FromSize(mapOrigin_.x + spot.x, mapOrigin_.y + spot.y, 2, 2));
}

void CMapDlg::DrawMarker(plat::DC& dc) {
    if (!measuring_) UpdatePosition();
    if (playerX_ != drawnX_ || playerY_ != drawnY_) {
        const plat::Point old{drawnX_, drawnY_};
        // Set before the repaint, which comes back through PaintBackground into this method. With
        // the positions already equal, the inner call does not repaint again.
        drawnX_ = playerX_;
        drawnY_ = playerY_;
        RepaintSpot(old);
    }
    // Tested again because UpdatePosition above may just have lost the marker.
    if (noPlayer_) return;
    // An aircraft beyond the map's edge would otherwise be marked on the rest of the dialog.
    dc.IntersectClipRect(frameInWindow_);
    const plat::Point m = MarkerInWindow();
    dc.FillSolidRect(plat::Rect::FromSize(m.x, m.y, 2, 2),
                     blink_ == 0 ? plat::Rgb(255, 255, 255) : plat::Rgb(255, 0, 255));
}

void CMapDlg::OnTimer(uint32_t id) {
    if (id != kBlinkTimer) {
        CDIBDialog::OnTimer(id);
        return;
    }
    // Flips between 0 and 1 every 500 ms, so white and magenta together take a second.
    blink_ ^= 1;
    // The engine's answer can change while the window is open, so the button is set again at each
    // tick.
    if (run_) reArm_.ShowWindow(run_->CanLoadPlayerStores() ? plat::SW_SHOW : plat::SW_HIDE);
    if (!measuring_) UpdatePositionAndResult();
    if (!noPlayer_) {
        plat::ClientDC dc(this);
        const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
        dc.RealizePalette();
        DrawMarker(dc);
        dc.SelectPalette(old);
    }
}

bool CMapDlg::OnSetCursor(plat::Window* w, int hitTest, uint32_t mouseMsg) {
    const plat::Point p = ScreenToClient(plat::GetCursorPos());
    if (!noPlayer_ && cross_ && frameInWindow_.Contains(p)) {
        plat::SetCursor(cross_);
        // True says the cursor has been dealt with, so the default handling does not replace the
        // cross.
        return true;
    }
    return CDIBDialog::OnSetCursor(w, hitTest, mouseMsg);
}

// The pointer kept inside the map frame while measuring.
plat::Point CMapDlg::Confined(plat::Point p) const {
    // A rectangle's right and bottom edges lie just outside it: in a frame from 20 to 520, an x of
    // 600 becomes 519.
    return {std::clamp(p.x, frameInWindow_.left, frameInWindow_.right - 1),
            std::clamp(p.y, frameInWindow_.top, frameInWindow_.bottom - 1)};
}

void CMapDlg::DrawMeasure(plat::Point p) {
    // The readout of the step before goes first: its repaint would cut a
    // gap into a line drawn across it.
    RepaintNow(readoutRect_);
    plat::ClientDC dc(this);
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    dc.RealizePalette();
    dc.IntersectClipRect(frameInWindow_);
    const plat::Point m = MarkerInWindow();
    dc.SetPenColor(plat::Rgb(255, 255, 255));
    dc.MoveTo(m.x, m.y);
    dc.LineTo(p.x, p.y);
    DrawReadout(dc, p);
    dc.SelectPalette(old);
    // Kept so that the next step can erase the line. The margin takes in the end pixels and one
    // more on each side: a line from 100, 80 to 60, 120 gives 59, 79 to 102, 122.
    lineRect_ = plat::Rect{std::min(m.x, p.x) - 1, std::min(m.y, p.y) - 1, std::max(m.x, p.x) + 2, std::max(m.y, p.y) + 2};
}

void CMapDlg::DrawReadout(plat::DC& dc, plat::Point p) {
    const plat::Point m = MarkerInWindow();
    int32_t speed = 0;
    const CChitDope* marker = run_ && run_->Blocks() ? run_->Blocks()->Map().PlayerMarker() : nullptr;
    // Read again at each step. Without a marker the speed stays 0, so no time is shown, and
    // setting noPlayer_ makes OnMouseMove ignore further moves.
    if (marker) speed = marker->record.speedKnots;
    else noPlayer_ = true;
    lastReadout_ = Readout(p.x - m.x, p.y - m.y, IsTrainingMap(entry_), speed);
    const plat::Font* windowFont = GetFont() ? GetFont() : plat::GetStockFont(plat::StockFont::DefaultGui);
    const int32_t lh = windowFont->Height();
    // Two lines take 32 pixels. The time adds a third, so with a font 13 high the box is 47.
    readoutHeight_ = lastReadout_.etaText.empty() ? 32 : lh + 34;
    const int32_t right = frameClient_.Width() + mapOrigin_.x, bottom = frameClient_.Height() + mapOrigin_.y;
    // The box normally sits 10 pixels right of and below the pointer, and 105 is that gap plus its
    // width of 95. With the frame ending at 520, a pointer at 430 would need 535, so the box
    // starts at 425 instead.
    const int32_t x = p.x + 105 > right ? right - kReadoutWidth : p.x + 10;
    const int32_t y = p.y + readoutHeight_ + 10 > bottom ? bottom - readoutHeight_ : p.y + 10;
    const plat::Rect box = plat::Rect::FromSize(x, y, kReadoutWidth, readoutHeight_);
    dc.FillSolidRect(box, plat::Rgb(0, 0, 0));
    // DrawMeasure repaints this area at the next step, before the new line is drawn.
    readoutRect_ = box;
    dc.Draw3dRect(box, plat::Rgb(255, 255, 255), plat::Rgb(192, 192, 192));
    const plat::Font* oldFont = dc.SelectFont(plat::GetStockFont(plat::StockFont::AnsiFixed));
    const plat::ColorRef oldColour = dc.SetTextColor(plat::Rgb(0, 255, 0));
    const int oldMode = dc.SetBkMode(plat::TRANSPARENT);
    dc.IntersectClipRect(box);
    dc.TextOut(x + 2, y + 2, lastReadout_.headingText);
    dc.TextOut(x + 2, y + 2 + lh, lastReadout_.rangeText);
    if (!lastReadout_.etaText.empty()) dc.TextOut(x + 2, y + 4 + 2 * lh, lastReadout_.etaText);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColour);
    dc.SelectFont(oldFont);
}

void CMapDlg::OnLButtonDown(uint32_t flags, plat::Point p) {
    if (noPlayer_ || !frameInWindow_.Contains(p)) {
        CDIBDialog::OnLButtonDown(flags, p);
        return;
    }
    // Rectangles left from an earlier measurement must not be repainted by the first DrawMeasure.
    lineRect_ = kNone;
    readoutRect_ = kNone;
    // With the mouse captured, moves and the release still arrive when the pointer leaves the
    // window.
    SetCapture();
    measuring_ = true;
    anchor_ = p;
    DrawMeasure(p);
    // No tick may redraw the marker during the drag; OnLButtonUp starts the timer again.
    KillTimer(kBlinkTimer);
}

void CMapDlg::OnMouseMove(uint32_t flags, plat::Point p) {
    // The comparison is exact: a move with Shift, Ctrl or another button also held carries further
    // flags and is ignored.
    if (!measuring_ || flags != plat::MK_LBUTTON || noPlayer_) return;
    p = Confined(p);
    // The old line is erased first, then DrawMeasure erases the old readout and draws both anew.
    RepaintNow(lineRect_);
    DrawMeasure(p);
    anchor_ = p;
    if (playerX_ != drawnX_ || playerY_ != drawnY_) {
        const plat::Point old{drawnX_, drawnY_};
        drawnX_ = playerX_;
        drawnY_ = playerY_;
        RepaintSpot(old);
    }
}

void CMapDlg::OnLButtonUp(uint32_t flags, plat::Point p) {
    if (!measuring_) {
        CDIBDialog::OnLButtonUp(flags, p);
        return;
    }
    // The repaints below see the measuring state left, so they draw the map
    // as it is now.
    measuring_ = false;
    RepaintNow(lineRect_);
    RepaintNow(readoutRect_);
    if (playerX_ != drawnX_ || playerY_ != drawnY_) RepaintSpot({drawnX_, drawnY_});
    SetTimer(kBlinkTimer, kBlinkMs);
    // The capture may have passed to another window in the meantime, and then it is not ours to
    // release.
    if (plat::GetCapture() == this) plat::ReleaseCapture();
    lineRect_ = kNone;
    readoutRect_ = kNone;
}

bool CMapDlg::OnCommand(plat::WPARAM wp, plat::LPARAM lp) {
    if (plat::HiWord(wp) == plat::BN_CLICKED) {
        switch (plat::LoWord(wp)) {
        case kResume: Resume(); return true;
        case kReArm: ReArm(); return true;
        case kEnd: EndMission(); return true;
        // Escape arrives as IDCANCEL, so it acts like the End button, question included.
        case plat::IDCANCEL: EndMission(); return true;
        // OnInitDialog set the default button's id to 0, so Enter arrives with that id.
        case 0: {
            // Enter: the focused button's action; with no button focused, nothing.
            const plat::Window* focus = plat::GetFocus();
            if (focus == &resume_) Resume();
            else if (focus == &reArm_) ReArm();
            else if (focus == &end_) EndMission();
            return true;
        }
        default: break;
        }
    }
    return CDIBDialog::OnCommand(wp, lp);
}

void CMapDlg::OnCancel() { EndMission(); }

void CMapDlg::Resume() {
    // Closing in the middle of a drag would leave the measurement unfinished, so the button must
    // be released first.
    if (measuring_) return;
    resultSound_.reset();
    CSimulation* run = run_;
    if (run) run->Pause(1);
    KillTimer(kBlinkTimer);
    DestroyWindow();
}

void CMapDlg::ReArm() {
    if (run_) run_->PushLoadOut(0);
}

void CMapDlg::EndMission() {
    if (measuring_) return;
    // A failed mission ends without a question, since the test stops before the message box. With
    // success or no result yet, only a yes goes on.
    if (ResultNow() != kResultFailure &&
        plat::AppMessageBox(plat::LoadString(kStrEndQuestion), plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return;
    resultSound_.reset();
    KillTimer(kBlinkTimer);
    DestroyWindow();
    // Set last, when the timer and the window are already gone.
    if (run_) run_->SetRunState(kRunEnded);
}

const plat::Brush* CMapDlg::OnCtlColor(plat::DC& dc, plat::Window* ctrl, uint32_t msg) {
    if (msg == plat::WM_CTLCOLORSTATIC) {
        dc.SetTextColor(plat::Rgb(0, 255, 0));
        return plat::GetStockBrush(plat::StockBrush::Black);
    }
    return CDIBDialog::OnCtlColor(dc, ctrl, msg);
}

} // namespace vesk
