/*
 * Shows the scores of a network run in three parallel lists and offers resume, re-arm and end.
 * Create stores the run before the window exists, since the setup already reads it. From then on
 * the run's calls to Update and a one-second timer both lead to Fill, which rebuilds the lists
 * from Rows. Resume and EndMission stop the timer and destroy the window but leave the object
 * alive, so its owner must keep it for as long as the run may use it.
 */
#include "frontend/shell/NetMissionScoreDlg.h"

#include "frontend/host/LoadInfo.h"
#include "frontend/host/Network.h"
#include "frontend/host/SimInfo.h"
#include "frontend/host/Simulation.h"
#include "frontend/host/WindowsInfo.h"
#include "frontend/host/ZevVeskApp.h"
#include "platform/base/Resources.h"
#include "platform/windows/Application.h"
#include "platform/windows/Desktop.h"

#include <algorithm>

namespace vesk {
namespace {

constexpr int32_t kBadgeFrameWidth = 141, kBarItemHeight = 42, kBarColumnWidth = 404;

// Moves the mouse pointer to the middle of a control. The centre is taken in client coordinates
// and then converted, as SetCursorPos expects screen coordinates: a control 100 by 40 is hit at
// its own point 50, 20.
void PointerTo(plat::Window& w) {
    const plat::Rect r = w.GetClientRect();
    plat::SetCursorPos(w.ClientToScreen(plat::Point{r.Width() / 2, r.Height() / 2}));
}

} // namespace

CNetMissionScoreDlg::CNetMissionScoreDlg(plat::Window* parent)
    : CDIBDialog(kTemplate, parent),
      resume_(&theDIBPalette),
      end_(&theDIBPalette),
      reArm_(&theDIBPalette),
      bars_(&theDIBPalette),
      badges_(&theDIBPalette),
      scores_(&theDIBPalette) {}

CNetMissionScoreDlg::~CNetMissionScoreDlg() {
    // Covers an object that goes away while its window is still up, for example when the run stops
    // without Resume or EndMission.
    if (IsWindow()) DestroyWindow();
}

int CNetMissionScoreDlg::BadgeOf(const std::string& name) {
    // The first character's distance from '0' is the badge: "3" gives 3, "A" gives 17, and an
    // empty name gives -1. The cast to uint8_t keeps characters above 127 from turning negative.
    // No range is enforced here.
    return name.empty() ? -1 : int(uint8_t(name[0])) - '0';
}

std::vector<ScoreRow> CNetMissionScoreDlg::Rows(const CSimulation& run) {
    // The scores are kept by player; the players' ids give them an order
    // that is the same on every machine and in every run.
    std::vector<const CSimPlayerScore*> entries;
    // Entries lacking a player or a score are left out, which lets the sort and the row building
    // below use both pointers unchecked.
    for (const auto& [player, score] : run.Scores())
        if (player && score) entries.push_back(score.get());
    std::sort(entries.begin(), entries.end(),
              [](const CSimPlayerScore* a, const CSimPlayerScore* b) { return a->player->id < b->player->id; });
    std::vector<ScoreRow> rows;
    for (const CSimPlayerScore* s : entries) {
        // The counts are unsigned, so the difference is taken in 64 bits: 2 kills and 5 deaths
        // give -3 rather than a huge wrapped number. The friendly name carries the badge and the
        // formal name the call sign.
        const ScoreRow row{BadgeOf(s->player->friendlyName), s->player->formalName, s->kills, s->deaths,
                           int32_t(int64_t(s->kills) - int64_t(s->deaths))};
        // Before the first row with a smaller score: equal scores keep their order.
        auto at = std::find_if(rows.begin(), rows.end(), [&](const ScoreRow& r) { return r.score < row.score; });
        // Players with scores 3, 5 and 3 in id order end up as 5, 3, 3, the two threes still in id
        // order. When no smaller score is found, the position is the end and the row is appended.
        rows.insert(at, row);
    }
    return rows;
}

// Writes the fixed network load-out into the run's load-out block through the block's own function
// pointers. Each pointer is tested before use, and without blocks nothing happens.
void CNetMissionScoreDlg::ReArm(CSimulation& run) {
    CWindowsInfo* blocks = run.Blocks();
    if (!blocks) return;
    zabi::LoadInfo& load = blocks->Load().Record();
    CSimInfo& simInfo = blocks->Sim();
    const zabi::SimInfo& sim = simInfo.Record();
    // Names are turned into the engine's atoms by the simulation's own function; when it is not
    // set, the atom is 0.
    auto atom = [&](const char* name) { return sim.SimInternName ? sim.SimInternName(name) : 0u; };
    const uint32_t sidewinder = atom("AIM9L"), maverick = atom("AGM65E"), guided = atom("Mk82LG");
    // The block is pointed at the current vehicle before any station is set, so the stores are
    // meant for the aircraft now being flown.
    load.aircraftId = simInfo.vehicleId;
    if (!load.LoadSetStation) return;
    // Stations are filled in pairs that add up to 12, so both wings match: 1 with 11, 2 with 10, 3
    // with 9 and 4 with 8. Stations 5 to 7 are not set here.
    for (int32_t station : {1, 11, 2, 10}) load.LoadSetStation(station, sidewinder, 2);
    for (int32_t station : {3, 9}) load.LoadSetStation(station, maverick, 2);
    for (int32_t station : {4, 8}) load.LoadSetStation(station, guided, 1);
    if (load.LoadSetFuel) load.LoadSetFuel(kReArmFuel);
}

int CNetMissionScoreDlg::Create(CSimulation* run, plat::Window* parent) {
    // Has to come before the base call, because OnInitDialog fills the lists and chooses the first
    // button from run_.
    run_ = run;
    return CDIBDialog::Create(parent) ? 1 : 0;
}

int CNetMissionScoreDlg::PreTranslate(plat::Msg& msg) {
    if (!IsWindow()) return 0;
    // A result of 1 tells the caller that the dialog has used the message up, so it should not be
    // dispatched again.
    return IsDialogMessage(msg) ? 1 : 0;
}

void CNetMissionScoreDlg::DoDataExchange() {
    resume_.SubclassDlgItem(kResume, this);
    end_.SubclassDlgItem(kEnd, this);
    reArm_.SubclassDlgItem(kReArm, this);
    bars_.SubclassDlgItem(kBars, this);
    badges_.SubclassDlgItem(kBadges, this);
    scores_.SubclassDlgItem(kScores, this);
}

bool CNetMissionScoreDlg::OnInitDialog() {
    CDIBDialog::OnInitDialog();
    if (!LayoutOk()) return true;
    if (CZevVeskApp* app = CZevVeskApp::Instance()) app->MusicOn();
    badges_.SetImage("BADGES", kBadgeFrameWidth);
    badges_.keyed = 1;
    badges_.textOffset = {0, 10};
    badges_.backColour = plat::Rgb(0, 0, 0);
    badges_.textColour = plat::Rgb(255, 255, 255);
    bars_.SetImages("AIRBARBEGIN", "AIRBARMID", "AIRBAREND", "PILOTBARBEGIN", "PILOTBARMID", "PILOTBAREND",
                    kBarItemHeight, kBarColumnWidth);
    bars_.keyed = 1;
    bars_.bar1Pos = {0, 7};
    bars_.bar2Pos = {0, 25};
    bars_.backColour = plat::Rgb(0, 0, 0);
    bars_.textColour = plat::Rgb(0, 0, 0);
    scores_.SetImage("BLUESQUARE", 64);
    scores_.keyed = 1;
    scores_.textOffset = {0, 18};
    scores_.backColour = plat::Rgb(0, 0, 0);
    scores_.textColour = plat::Rgb(0, 0, 0);
    Fill();
    // With the default id at 0, Enter arrives as command 0, which OnCommand treats as Resume.
    SetDefID(0);
    // Focus and mouse pointer go to re-arm when the aircraft can take stores at this moment,
    // otherwise to resume.
    if (run_ && run_->CanLoadPlayerStores()) {
        reArm_.ShowWindow(plat::SW_SHOW);
        GotoDlgCtrl(&reArm_);
        PointerTo(reArm_);
    } else {
        reArm_.ShowWindow(plat::SW_HIDE);
        GotoDlgCtrl(&resume_);
        PointerTo(resume_);
    }
    SetTimer(kRefreshTimer, kRefreshMs);
    // False tells the dialog code that the focus has already been set here and must not be moved
    // to the first control.
    return false;
}

void CNetMissionScoreDlg::Fill() {
    // Counts each rebuild, including one that only empties the lists because there is no run.
    ++fills_;
    badges_.ResetContent();
    bars_.ResetContent();
    scores_.ResetContent();
    if (!run_) return;
    // Added in the lists' own keyed way, so each list is in descending score
    // and the three stay row for row in step.
    for (const ScoreRow& r : Rows(*run_)) {
        // All three lists get the same key, the score, and the rows in the same order. A different
        // key in one of them would set its rows apart from the others.
        badges_.AddItem(r.badge, r.callSign, r.score);
        bars_.AddBars(0, int(r.kills), int(r.deaths), r.score);
        scores_.AddItem(0, std::to_string(r.score), r.score);
    }
}

void CNetMissionScoreDlg::ShowReArm() {
    if (run_) reArm_.ShowWindow(run_->CanLoadPlayerStores() ? plat::SW_SHOW : plat::SW_HIDE);
}

void CNetMissionScoreDlg::Update() {
    if (!IsWindow() || !run_) return;
    ShowReArm();
    if (run_->ScoresChanged()) {
        // The flag is cleared before the lists are read, so a change reported after this point
        // leads to another fill.
        run_->ClearScoresChanged();
        Fill();
    }
}

void CNetMissionScoreDlg::OnTimer(uint32_t id) {
    if (id != kRefreshTimer) {
        CDIBDialog::OnTimer(id);
        return;
    }
    // The timer rebuilds the lists without asking whether the scores changed, and leaves the run's
    // flag for Update to handle.
    ShowReArm();
    Fill();
}

bool CNetMissionScoreDlg::OnCommand(plat::WPARAM wp, plat::LPARAM lp) {
    if (plat::HiWord(wp) == plat::BN_CLICKED) {
        switch (plat::LoWord(wp)) {
        case kResume: Resume(); return true;
        case kEnd: EndMission(); return true;
        case kReArm:
            if (run_) ReArm(*run_);
            return true;
        case 0: Resume(); return true;  // Enter
        default: break;
        }
    }
    return CDIBDialog::OnCommand(wp, lp);
}

// OK and Cancel both resume, so leaving the dialog in the usual ways does not end the mission.
void CNetMissionScoreDlg::OnOK() { Resume(); }
void CNetMissionScoreDlg::OnCancel() { Resume(); }

// Tells the run first, then stops the timer and removes the window. Without a run the window still
// closes.
void CNetMissionScoreDlg::Resume() {
    CSimulation* run = run_;
    if (run) run->Pause(1);
    KillTimer(kRefreshTimer);
    DestroyWindow();
}

void CNetMissionScoreDlg::EndMission() {
    // Any answer but Yes leaves the window, its timer and the run as they were.
    if (plat::AppMessageBox(plat::LoadString(kStrEndQuestion), plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return;
    KillTimer(kRefreshTimer);
    DestroyWindow();
    // run_ is read after the window is destroyed, which holds because DestroyWindow removes the
    // window and not this object; StartNetworkMission keeps it on its stack.
    if (run_) run_->SetRunState(kRunEnded);
}

void CNetMissionScoreDlg::PaintBackground(plat::DC& dc) { CDIBDialog::PaintBackground(dc); }

void CNetMissionScoreDlg::OnPaint() {
    plat::PaintDC dc(this);
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    dc.RealizePalette();
    PaintBackground(dc);
    dc.SelectPalette(old);
}

} // namespace vesk
