/*
 * Runs the load-out screen as a round trip between m_loadOut and the controls. OnInitDialog
 * spreads the caller's load-out over the station lists, the fuel bar and the note; ReadStations
 * and ReadNote gather it back for Save and OnOK. The lists work in entry numbers, not store types:
 * EntryOf turns a type into an entry of its station's list and ShownStore turns the selected entry
 * back. The counts and the picture are derived from those selections, so they are refreshed after
 * the lists change. The folder of the last file dialog is shared by every instance of the screen.
 */
#include "frontend/shell/LoadOutDlg.h"

#include "frontend/shell/StationLists.h"

#include "frontend/host/HostStrings.h"
#include "frontend/host/ZevVeskApp.h"
#include "platform/base/ProgramPath.h"
#include "platform/base/Resources.h"
#include "platform/windows/Application.h"
#include "platform/windows/FileDialog.h"

#include <cstdio>
#include <filesystem>

namespace vesk {
namespace {

using stations::kLists;
using stations::ListOf;

constexpr int32_t kStripFrameWidth = 212;

// Indexed by station minus 1. The ids skip 1103 and 1111, so they cannot be reckoned from the
// station number: station 1 is 1102 but station 2 is 1104.
const uint16_t kCountControls[kStationCount] = {1102, 1104, 1105, 1106, 1107, 1108, 1109, 1110, 1112, 1113, 1114};

// Where the file dialogs opened last: the next one opens there again.  The
// first opens in the program's LoadOuts folder, where the load-outs belong
// (not in whatever folder the program was started from).
std::string g_lastFolder;

// Asks the running app for its folder and falls back to one beside the program. An empty result
// means that the folder does not exist, and the callers then leave the dialog's starting folder
// unset.
std::string FirstFolder() {
    std::string folder;
    if (const CZevVeskApp* app = CZevVeskApp::Instance()) folder = app->LoadOutFolder();
    if (folder.empty()) folder = plat::ProgramDirectory() + "/" + LoadHostString(kStrLoadOutsFolder);
    // With an error code passed in, a path that cannot be examined counts as no directory instead
    // of throwing.
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

std::string DialogFolder() { return g_lastFolder.empty() ? FirstFolder() : g_lastFolder; }

// The filter as the file dialog reads it: the string table's entry without
// the line break after it.
std::string FileFilter() {
    std::string f = plat::LoadString(CLoadOutDlg::kStrFilter);
    while (!f.empty() && (f.back() == '\n' || f.back() == '\r')) f.pop_back();
    return f;
}

constexpr uint32_t kStrLoadCancelled = 20303, kStrSaveCancelled = 20304;

} // namespace

CLoadOutDlg::CLoadOutDlg(plat::Window* parent)
    : CDIBDialog(kTemplate, parent),
      fuelBar_(&theDIBPalette),
      clear_(&theDIBPalette, &sounds_),
      default_(&theDIBPalette, &sounds_),
      ok_(&theDIBPalette, &sounds_),
      cancel_(&theDIBPalette, &sounds_),
      save_(&theDIBPalette, &sounds_),
      load_(&theDIBPalette, &sounds_) {
    // The array starts as null pointers. Each needs its list here because DoDataExchange and
    // StationList dereference them unchecked.
    for (auto& s : stations_) s = std::make_unique<CDIBComboBox>(&theDIBPalette);
}

CLoadOutDlg::~CLoadOutDlg() {
    // The window goes while the controls it is bound to still exist; the members are destroyed
    // only after this body.
    if (IsWindow()) DestroyWindow();
}

const std::vector<uint8_t>& CLoadOutDlg::StationStores(int station) {
    // Static, so that the reference returned for a station out of range stays valid.
    static const std::vector<uint8_t> none;
    if (station < 1 || station > kStationCount) return none;
    // ListOf numbers the lists from 1: list 1 is kLists[0].
    return kLists[size_t(ListOf(station) - 1)];
}

// The first match wins. A result of 0 can mean a store found at entry 0 or one that is not in the
// list.
int CLoadOutDlg::EntryOf(int station, uint8_t store) {
    const std::vector<uint8_t>& list = StationStores(station);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == store) return int(i);
    return 0;
}

uint16_t CLoadOutDlg::CountControl(int station) {
    return station >= 1 && station <= kStationCount ? kCountControls[station - 1] : 0;
}

std::string CLoadOutDlg::PictureName(uint8_t store) {
    return "WEP" + std::to_string(store < kStoreTypeCount ? store : 0);
}

uint8_t CLoadOutDlg::ShownStore(int station) const {
    const std::vector<uint8_t>& list = StationStores(station);
    // This also guards the array access below: a station out of range has an empty list and leaves
    // before station - 1 is used as an index.
    if (list.empty()) return 0;
    const int sel = stations_[size_t(station - 1)]->GetCurSel();
    return sel >= 0 && size_t(sel) < list.size() ? list[size_t(sel)] : 0;
}

std::string CLoadOutDlg::ShownCount(int station) const {
    const plat::Window* c = GetDlgItem(CountControl(station));
    return c ? c->GetWindowText() : std::string();
}

void CLoadOutDlg::DoDataExchange() {
    noteEdit_.SubclassDlgItem(kNote, this);
    fuelBar_.SubclassDlgItem(kFuelBar, this);
    for (int n = kStationCount; n >= 1; --n) stations_[size_t(n - 1)]->SubclassDlgItem(uint32_t(kFirstStation + n - 1), this);
    clear_.SubclassDlgItem(kClear, this);
    default_.SubclassDlgItem(kDefault, this);
    ok_.SubclassDlgItem(plat::IDOK, this);
    cancel_.SubclassDlgItem(plat::IDCANCEL, this);
    save_.SubclassDlgItem(kSave, this);
    load_.SubclassDlgItem(kLoad, this);
}

bool CLoadOutDlg::OnInitDialog() {
    CDIBDialog::OnInitDialog();
    // Without a usable layout nothing is filled in and ready_ stays false, so ShowPicture will not
    // draw.
    if (!LayoutOk()) return true;
    fuelBar_.SetImages("WEPFUELBARFULL", "WEPFUELBAREMPTY");
    for (int n = 1; n <= kStationCount; ++n) {
        CDIBComboBox& list = StationList(n);
        const std::string k = std::to_string(ListOf(n));
        // Both picture names carry the list's number, not the station's: list 3 uses WEPSTA3DS and
        // WEPSTA3SELDS.
        list.SetImages("WEPSTA" + k + "DS", "WEPSTA" + k + "SELDS", kStripFrameWidth);
        // The open list takes the room below the field down to the screen's
        // foot, and scrolls when its entries need more.
        const plat::Rect field = list.GetRectInParent();
        // For a field 20 high with 6 entries this asks for 124. If the field ends at 400 on a
        // background 480 high, the room is 80 and the window becomes 20 + 80 = 100 high. The two
        // max calls keep space for one row when the list is empty or the field is close to the
        // foot.
        const int32_t rows = std::max(list.GetCount(), 1) * field.Height() + 4;
        const int32_t room = std::max(Background().GetHeight() - field.bottom, field.Height() + 4);
        list.MoveWindow(field.left, field.top, field.Width(), field.Height() + std::min(rows, room), false);
    }
    SetEntries(m_loadOut.stations);
    // ready_ is still false, so this loads the picture without drawing it; its place is not known
    // until the frame is read below.
    ShowPicture(m_loadOut.stations[0]);
    fuelBar_.minimum = 0;
    fuelBar_.maximum = kFuelMaximum;
    fuelBar_.pixelMinimum = 18;
    fuelBar_.pixelMaximum = 218;
    fuelBar_.SetPos(int32_t(m_loadOut.fuel));
    // Reads the selections made by SetEntries, so it has to come after it.
    ShowCounts();
    noteEdit_.SetLimitText(int(kNoteLimit));
    m_note = m_loadOut.name;
    noteEdit_.SetFont(plat::GetStockFont(plat::StockFont::AnsiFixed));
    // The frame control only marks where the picture goes. Its rectangle is kept and the control
    // hidden, because the dialog paints the picture itself.
    if (plat::Window* frame = GetDlgItem(kPictureFrame)) {
        pictureFrame_ = frame->GetRectInParent();
        frame->ShowWindow(plat::SW_HIDE);
    }
    noteEdit_.SetWindowText(m_note);
    // From here on ShowPicture draws at once.
    ready_ = true;
    return true;
}

// A store that its station does not offer selects entry 0, and the next ReadStations then writes
// that entry's store into m_loadOut.
void CLoadOutDlg::SetEntries(const std::array<uint8_t, kStationCount>& stores) {
    for (int n = 1; n <= kStationCount; ++n) StationList(n).SetCurSel(EntryOf(n, stores[size_t(n - 1)]));
}

void CLoadOutDlg::ShowCounts() {
    for (int n = 1; n <= kStationCount; ++n)
        if (plat::Window* c = GetDlgItem(CountControl(n))) {
            char text[16];
            // StationCapacity counts stations from 0, the screen from 1.
            std::snprintf(text, sizeof text, "%d", int(StationCapacity(ShownStore(n), n - 1)));
            c->SetWindowText(text);
        }
}

void CLoadOutDlg::ShowPicture(uint8_t store) {
    // The same limit as in PictureName, so PictureStore agrees with the picture that was loaded.
    pictureStore_ = store < kStoreTypeCount ? store : 0;
    picture_.LoadNamedResource(PictureName(store));
    picture_.MapToPalette(&theDIBPalette);
    if (!ready_ || !IsWindow()) return;
    // Only the picture is drawn again.
    plat::ClientDC dc(this);
    // The palette has to be in the device context before the picture is drawn, and the old one
    // goes back before the context is released.
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    dc.RealizePalette();
    DrawPicture(dc);
    dc.SelectPalette(old);
}

void CLoadOutDlg::DrawPicture(plat::DC& dc) { picture_.Draw(dc, pictureFrame_.left, pictureFrame_.top); }

void CLoadOutDlg::ReadStations() {
    for (int n = 1; n <= kStationCount; ++n) m_loadOut.stations[size_t(n - 1)] = ShownStore(n);
    // A negative position becomes 0 before the cast, which would otherwise turn it into a huge
    // amount of fuel.
    m_loadOut.fuel = uint32_t(std::max(fuelBar_.GetPos(), 0));
}

void CLoadOutDlg::ReadNote() {
    m_note = noteEdit_.GetWindowText();
    m_loadOut.name = m_note;
}

// Changes the lists and counts only. Fuel, note and picture stay, and m_loadOut follows when
// ReadStations next runs.
void CLoadOutDlg::Clear() {
    for (int n = 1; n <= kStationCount; ++n) StationList(n).SetCurSel(0);
    ShowCounts();
}

void CLoadOutDlg::Default() {
    // A newly made CLoadOut carries the default stores. Only its stations are used, so fuel and
    // note keep their values.
    SetEntries(CLoadOut().stations);
    ShowCounts();
    ShowPicture(1);  // AIM9L, the default store of station 1
}

void CLoadOutDlg::ForgetFileFolder() { g_lastFolder.clear(); }

void CLoadOutDlg::Save() {
    // The controls are read first so that the file gets what the screen shows; m_loadOut keeps
    // these values even if the dialog is cancelled.
    ReadNote();
    ReadStations();
    plat::FileDialog dlg(false, plat::LoadString(kStrDefaultExt), plat::LoadString(kStrDefaultName),
                         plat::OFN_HIDEREADONLY, FileFilter(), this);
    if (const std::string folder = DialogFolder(); !folder.empty()) dlg.SetInitialFolder(folder);
    const int answer = dlg.DoModal();
    // Remembered after a cancel as well. An empty folder makes DialogFolder start from FirstFolder
    // again.
    g_lastFolder = dlg.GetFolder();
    if (answer != plat::IDOK) {
        plat::AppMessageBox(plat::LoadString(kStrSaveCancelled), plat::MB_OK | plat::MB_ICONASTERISK);
        return;
    }
    try {
        m_loadOut.Save(dlg.GetPathName());
    } catch (const LoadOutError& e) {
        plat::AppMessageBox(e.what(), plat::MB_OK | plat::MB_ICONSTOP);
    }
}

void CLoadOutDlg::Load() {
    plat::FileDialog dlg(true, plat::LoadString(kStrDefaultExt), "*.lod", plat::OFN_HIDEREADONLY, FileFilter(), this);
    if (const std::string folder = DialogFolder(); !folder.empty()) dlg.SetInitialFolder(folder);
    const int answer = dlg.DoModal();
    g_lastFolder = dlg.GetFolder();
    if (answer != plat::IDOK) {
        plat::AppMessageBox(plat::LoadString(kStrLoadCancelled), plat::MB_OK | plat::MB_ICONASTERISK);
        return;
    }
    // Read into a separate object, so a file that fails halfway leaves m_loadOut untouched.
    CLoadOut loaded;
    try {
        loaded.Load(dlg.GetPathName());
    } catch (const LoadOutError& e) {
        // The screen keeps what it shows.
        plat::AppMessageBox(e.what(), plat::MB_OK | plat::MB_ICONSTOP);
        return;
    }
    m_loadOut = loaded;
    SetEntries(m_loadOut.stations);
    ShowPicture(m_loadOut.stations[0]);
    ShowCounts();
    // The file's fuel is unsigned: 3000000000 would turn negative in the cast, so it is held at
    // 2147483647.
    fuelBar_.SetPos(int32_t(std::min<uint32_t>(m_loadOut.fuel, INT32_MAX)));
    m_note = m_loadOut.name;
    noteEdit_.SetWindowText(m_note);
}

bool CLoadOutDlg::OnCommand(plat::WPARAM wp, plat::LPARAM lp) {
    const uint32_t id = plat::LoWord(wp), code = plat::HiWord(wp);
    if (id >= kFirstStation && id < kFirstStation + kStationCount && code == plat::CBN_SELCHANGE) {
        // Control 1027, for example, is station 3. Only that station's count needs to change.
        const int n = int(id - kFirstStation) + 1;
        const uint8_t store = ShownStore(n);
        ShowPicture(store);
        char text[16];
        std::snprintf(text, sizeof text, "%d", int(StationCapacity(store, n - 1)));
        if (plat::Window* c = GetDlgItem(CountControl(n))) c->SetWindowText(text);
        return true;
    }
    if (id == kNote && code == plat::EN_CHANGE) {
        ReadNote();
        return true;
    }
    if (code == plat::BN_CLICKED) {
        switch (id) {
        case kClear: Clear(); return true;
        case kDefault: Default(); return true;
        case kSave: Save(); return true;
        case kLoad: Load(); return true;
        default: break;
        }
    }
    return CDIBDialog::OnCommand(wp, lp);
}

void CLoadOutDlg::OnOK() {
    // m_loadOut must be complete before EndDialog, since the caller takes it once DoModal returns.
    ReadStations();
    ReadNote();
    EndDialog(plat::IDOK);
}

void CLoadOutDlg::OnPaint() {
    plat::PaintDC dc(this);
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    dc.RealizePalette();
    PaintBackground(dc);
    dc.SelectPalette(old);
}

// The picture is part of the background, so a repaint of the window brings it back.
void CLoadOutDlg::PaintBackground(plat::DC& dc) {
    CDIBDialog::PaintBackground(dc);
    DrawPicture(dc);
}

const plat::Brush* CLoadOutDlg::OnCtlColor(plat::DC& dc, plat::Window* ctrl, uint32_t msg) {
    if (msg == plat::WM_CTLCOLORSTATIC) {
        dc.SetTextColor(plat::Rgb(6, 183, 0));
        dc.SetBkMode(plat::TRANSPARENT);
        return plat::GetStockBrush(plat::StockBrush::Black);
    }
    if (msg == plat::WM_CTLCOLOREDIT) {
        dc.SetTextColor(plat::Rgb(6, 183, 0));
        dc.SetBkColor(plat::Rgb(0, 0, 0));
        // Opaque here, so that each character's cell is filled with black as the text changes; the
        // returned brush covers the rest of the edit.
        dc.SetBkMode(plat::OPAQUE);
        return plat::GetStockBrush(plat::StockBrush::Black);
    }
    return CDIBDialog::OnCtlColor(dc, ctrl, msg);
}

} // namespace vesk
