/*
 * Runs the mission list and its briefing map as palette-based picture dialogs. A list entry goes
 * through MissionOfEntry, which gives the engine's mission number and the picture names; the
 * number then picks the pair of data bases, and FindDataBase turns their names into paths.
 * Choosing an entry reloads two pictures that both SelectionUpdate and later paints draw.
 * StartMission builds the run from the entry, the located data bases and the load-out shared
 * through CurrentLoadOut, and blocks until the run is over. Drawing depends on theDIBPalette being
 * selected and realized in the device context first.
 */
#include "frontend/shell/MissionsDlg.h"

#include "frontend/host/GamePrefs.h"
#include "frontend/host/HostStrings.h"
#include "frontend/host/LoadOut.h"
#include "frontend/host/Mission.h"
#include "frontend/host/Simulation.h"
#include "frontend/host/ZevVeskApp.h"
#include "frontend/shell/RunScreens.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/FileDialog.h"
#include "platform/windows/VirtualKeys.h"

#include <cstdio>
#include <filesystem>

namespace vesk {

namespace {

constexpr uint32_t kStrModels = 5003, kStrTerrain = 5004, kStrTrainingModels = 5007, kStrTrainingTerrain = 5008;

// The fallback covers an empty result from LoadHostString, so callers get a usable name or pattern
// even when the string table has no text for the id.
std::string StringOr(uint32_t id, const char* fallback) {
    std::string s = LoadHostString(id);
    return s.empty() ? std::string(fallback) : s;
}

// Without an application object the Missions folder is empty and the program directory is ".", so
// FindDataBase gives "./" plus the name.
std::string DataBaseOf(const std::string& name) {
    CZevVeskApp* app = CZevVeskApp::Instance();
    return FindDataBase(app ? app->MissionsFolder() : std::string(), app ? app->ProgramDirectory() : std::string("."),
                        name);
}

// The recording's preset name: string 5010 with its "%02d" replaced by the
// mission number in two digits at least.
std::string RecordingName(uint32_t mission) {
    // With the fallback pattern, mission 5 gives "Mission05" and mission 20 gives "Mission20". The
    // number is formatted apart and put in by replace, so the loaded string is never used as a
    // printf format; a string without "%02d" is kept as it is.
    std::string name = StringOr(CMissionsDlg::kStrRecordingName, "Mission%02d");
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02u", unsigned(mission));
    if (const size_t at = name.find("%02d"); at != std::string::npos) name.replace(at, 4, digits);
    return name;
}

// The high bit of the key state means the key is down now; the low bit, the toggle state, is
// masked out.
bool Held(uint32_t vk) { return (plat::GetKeyState(vk) & 0x8000) != 0; }

// The common file dialog with a title of its own.
class RecordingFileDialog : public plat::FileDialog {
public:
    RecordingFileDialog(bool open, std::string ext, std::string name, uint32_t flags, std::string filter, std::string title)
        : plat::FileDialog(open, std::move(ext), std::move(name), flags, std::move(filter)), title_(std::move(title)) {}

protected:
    bool OnInitDialog() override {
        // The base class sets the dialog up first, so the title put in afterwards is the one that
        // stays. Its focus result is passed on unchanged.
        const bool focus = plat::FileDialog::OnInitDialog();
        SetWindowText(title_);
        return focus;
    }

private:
    std::string title_;
};

// Realizes the shared palette for a window and tells whether any system palette entries changed,
// which is when the callers must repaint. The former palette is selected back before the device
// context goes.
bool RealizeShared(plat::Window* w) {
    plat::ClientDC dc(w);
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    const bool changed = dc.RealizePalette() > 0;
    dc.SelectPalette(old);
    return changed;
}

} // namespace

MissionEntry MissionOfEntry(int entry) {
    // Entry 2, for instance, becomes mission 20 with MISDESC2 and MISMAP2. The picture names are
    // numbered by list entry, not by mission number, and the training entries share one small map.
    if (entry >= 0 && entry <= 3)
        return {uint32_t(18 + entry), "MISDESC" + std::to_string(entry), "MISSMLTRAINMAP1", "MISMAP" + std::to_string(entry)};
    // The combat entries follow the four training ones, hence the subtraction: entry 4 is mission
    // 0, entry 9 is mission 5 and entry 15 is mission 11.
    if (entry >= 4 && entry <= 15)
        return {uint32_t(entry - 4), "MISDESC" + std::to_string(entry), "MISSMLMAP1", "MISMAP" + std::to_string(entry)};
    return {0, "MISDESC0", "MISSMLMAP1", "MISMAP1"};
}

bool UsesTrainingPair(uint32_t mission) { return mission >= 18; }

std::string ModelsDataBaseOf(uint32_t mission) {
    return DataBaseOf(UsesTrainingPair(mission) ? StringOr(kStrTrainingModels, kTrainingModelsDB) : StringOr(kStrModels, kModelsDB));
}

std::string TerrainDataBaseOf(uint32_t mission) {
    return DataBaseOf(UsesTrainingPair(mission) ? StringOr(kStrTrainingTerrain, kTrainingTerrainDB)
                                                : StringOr(kStrTerrain, kTerrainDB));
}

std::string FindDataBase(const std::string& missionsFolder, const std::string& programDirectory,
                         const std::string& name) {
    std::error_code error;
    const std::string inMissions = missionsFolder + "/" + name;
    // An empty folder has to be ruled out first, as the joined path would then start at the root.
    // The error_code overload makes a failed lookup count as "not there" instead of throwing. The
    // fallback path is returned without a check that the file exists.
    if (!missionsFolder.empty() && std::filesystem::exists(inMissions, error)) return inMissions;
    return programDirectory + "/" + name;
}

CLoadOut& CurrentLoadOut() {
    // Built on the first call and kept until the program ends. EditLoadOut changes this same
    // object and StartMission hands its address to the run, so edits carry over from one mission
    // to the next.
    static CLoadOut current;
    return current;
}

// ---- The mission list ------------------------------------------------------------

CMissionsDlg::CMissionsDlg(plat::Window* parent)
    : CDIBDialog(kTemplate, parent),
      start_(&theDIBPalette, &sounds_),
      close_(&theDIBPalette, &sounds_),
      weapons_(&theDIBPalette, &sounds_),
      briefing_(&theDIBPalette, &sounds_),
      list_(&theDIBPalette) {}

void CMissionsDlg::DoDataExchange() {
    start_.SubclassDlgItem(kStart, this);
    close_.SubclassDlgItem(kClose, this);
    weapons_.SubclassDlgItem(kWeapons, this);
    briefing_.SubclassDlgItem(kBriefing, this);
    list_.SubclassDlgItem(kList, this);
}

bool CMissionsDlg::OnInitDialog() {
    CDIBDialog::OnInitDialog();
    // Without a good layout the rest of the setup is skipped, so no list images or mission
    // pictures are loaded.
    if (!LayoutOk()) return true;
    // The two frames only mark places in the template. They are hidden, and DrawPictures reads
    // their positions to put the pictures there.
    for (uint32_t frame : {kDescriptionFrame, kSmallMapFrame})
        if (plat::Window* w = GetDlgItem(frame)) w->ShowWindow(plat::SW_HIDE);
    list_.SetImages("MISLISTDS", "MISLISTSELDS", kEntryWidth);
    list_.SetCurSel(0);
    // Called directly so that the first entry's pictures are loaded without waiting for a
    // selection message from the list.
    SelectionUpdate(0);
    return true;
}

int CMissionsDlg::SelectedEntry() const {
    const int sel = list_.GetCurSel();
    return sel < 0 ? 0 : sel;
}

// Loads the entry's two pictures, maps them to the shared palette and draws them at once through a
// client device context. Since they stay in the members, a later PaintBackground draws the same
// pair without loading again.
void CMissionsDlg::SelectionUpdate(int entry) {
    const MissionEntry m = MissionOfEntry(entry);
    description_.LoadNamedResource(m.description);
    description_.MapToPalette(&theDIBPalette);
    smallMap_.LoadNamedResource(m.smallMap);
    smallMap_.MapToPalette(&theDIBPalette);
    plat::ClientDC dc(this);
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    dc.RealizePalette();
    DrawPictures(dc);
    dc.SelectPalette(old);
}

void CMissionsDlg::DrawPictures(plat::DC& dc) {
    // A control missing from the template yields the point 0, 0, so its picture is drawn in the
    // dialog's top-left corner.
    auto at = [this](uint32_t id) {
        plat::Window* w = GetDlgItem(id);
        return w ? w->GetRectInParent().TopLeft() : plat::Point{};
    };
    const plat::Point d = at(kDescriptionFrame), s = at(kSmallMapFrame);
    description_.Draw(dc, d.x, d.y);
    smallMap_.Draw(dc, s.x, s.y);
}

void CMissionsDlg::PaintBackground(plat::DC& dc) {
    CDIBDialog::PaintBackground(dc);
    DrawPictures(dc);
}

void CMissionsDlg::OnPaint() {
    plat::PaintDC dc(this);
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    dc.RealizePalette();
    PaintBackground(dc);
    dc.SelectPalette(old);
}

bool CMissionsDlg::OnQueryNewPalette() {
    // Repainting is needed only when realizing changed some entries, because the pixels already on
    // screen were matched to the old ones.
    if (RealizeShared(this)) Invalidate(true);
    return true;
}

void CMissionsDlg::OnPaletteChanged(plat::Window* focusWnd) {
    // A change this window caused itself is ignored; answering it by realizing again could set off
    // an endless round of palette messages.
    if (focusWnd != this && RealizeShared(this)) Invalidate(true);
}

// Handles the list and the two buttons that open other screens. Start and Close have the ids 1 and
// 2, the standard OK and Cancel, and are left to the base class.
bool CMissionsDlg::OnCommand(plat::WPARAM wp, plat::LPARAM lp) {
    const uint32_t id = plat::LoWord(wp), code = plat::HiWord(wp);
    if (id == kList && code == plat::LBN_SELCHANGE) {
        SelectionUpdate(SelectedEntry());
        return true;
    }
    if (code == plat::BN_CLICKED && id == kWeapons) {
        EditLoadOut();
        return true;
    }
    if (code == plat::BN_CLICKED && id == kBriefing) {
        ShowBriefingMap();
        return true;
    }
    return CDIBDialog::OnCommand(wp, lp);
}

// Start, and Enter: the screen stays open whatever the run's outcome.
void CMissionsDlg::OnOK() { StartMission(SelectedEntry()); }

void CMissionsDlg::EditLoadOut() { RunLoadOutScreen(CurrentLoadOut()); }

void CMissionsDlg::ShowBriefingMap() {
    CBriefingMapDlg map(SelectedEntry(), nullptr);
    map.DoModal();
}

int CMissionsDlg::StartMission(int entry) {
    const MissionEntry m = MissionOfEntry(entry);
    // The run keeps working with the mission and the map window, so all three live here until
    // RunLoop is done. Locals are destroyed in reverse order: the map goes first, then the run,
    // and the mission last.
    CMission mission(m.mission, TerrainDataBaseOf(m.mission), ModelsDataBaseOf(m.mission));
    CSimulation run(&mission, &CurrentLoadOut(), false, false);
    std::unique_ptr<CSimPauseDialog> map = MakeMissionMap(entry, this);
    std::string path;
    bool go = true;

    // The keys are read once, before any dialog opens, so letting go of them later does not alter
    // the choice. With neither combination held the path stays empty and no file is asked for.
    const bool ctrl = Held(plat::VK_CONTROL);
    const bool record = ctrl && Held(plat::VK_MENU);
    const bool playback = ctrl && Held(plat::VK_SHIFT);
    if (record) {
        // Only a recording gets a suggested name; for playback the file dialog opens with an empty
        // one.
        path = RecordingName(m.mission);
    }
    if (record || playback) {
        RecordingFileDialog dialog(playback, LoadHostString(kStrRecordingExt), path,
                                   plat::OFN_HIDEREADONLY | plat::OFN_OVERWRITEPROMPT, LoadHostString(kStrRecordingFilter),
                                   LoadHostString(record ? kStrSaveTitle : kStrOpenTitle));
        go = dialog.DoModal() == plat::IDOK;
        if (go) path = dialog.GetPathName();
    }
    // Cancelling the file dialog ends here, before the music, the window or the preferences have
    // been touched.
    if (!go) return 1;

    CZevVeskApp* app = CZevVeskApp::Instance();
    if (app) app->MusicOff();
    // The list is disabled for the length of the run, so no second mission can be started from it.
    // It must be enabled again before it is made active.
    EnableWindow(false);
    CGamePrefs* prefs = app ? &app->Prefs() : nullptr;
    // Mission 5 is flown with the medium terrain detail at least, for this
    // run only.
    const bool raisedTerrain = m.mission == 5 && prefs && prefs->terrain == 1;
    // The condition holds only for a setting of exactly 1, so putting back 1 after the run
    // restores the user's own value. Other settings are not touched, and the reset also happens
    // when Start fails.
    if (raisedTerrain) prefs->terrain = 2;
    if (run.Start(map.get(), playback, path)) run.RunLoop();
    if (raisedTerrain) prefs->terrain = 1;
    EnableWindow(true);
    SetActiveWindow();
    return 1;
}

// ---- The briefing map ---------------------------------------------------------------

CBriefingMapDlg::CBriefingMapDlg(int entry, plat::Window* parent)
    : CDIBDialog(kTemplate, parent), ok_(&theDIBPalette, &sounds_), entry_(uint8_t(entry)) {}

// The entry is held in one byte, which is ample for the list's 0 to 15.
void CBriefingMapDlg::DoDataExchange() { ok_.SubclassDlgItem(plat::IDOK, this); }

bool CBriefingMapDlg::OnInitDialog() {
    CDIBDialog::OnInitDialog();
    if (!LayoutOk()) return true;
    // As in the mission list, the frame is hidden and serves only as the place where
    // PaintBackground draws the map.
    if (plat::Window* w = GetDlgItem(kMapFrame)) w->ShowWindow(plat::SW_HIDE);
    map_.LoadNamedResource(MissionOfEntry(entry_).briefingMap);
    map_.MapToPalette(&theDIBPalette);
    return true;
}

void CBriefingMapDlg::PaintBackground(plat::DC& dc) {
    CDIBDialog::PaintBackground(dc);
    plat::Window* frame = GetDlgItem(kMapFrame);
    // The frame's position is looked up at each paint; without a frame the map is drawn from the
    // corner 0, 0.
    const plat::Point at = frame ? frame->GetRectInParent().TopLeft() : plat::Point{};
    map_.Draw(dc, at.x, at.y);
}

void CBriefingMapDlg::OnPaint() {
    plat::PaintDC dc(this);
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    dc.RealizePalette();
    PaintBackground(dc);
    dc.SelectPalette(old);
}

} // namespace vesk
