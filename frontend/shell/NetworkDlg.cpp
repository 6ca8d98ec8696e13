/*
 * Lets the user host or join a network game and flies it. The chosen arena drives the screen: it
 * selects the picture, filters the sessions found on the network and gives the mission number.
 * Each list item points at a session owned by listed_, so the list and its owner are emptied and
 * filled together. New and Join both store the choices, set up the session, create the player and
 * then call StartNetworkMission, which returns only when the run is over; the network is closed
 * after that. Preferences are read and written through NetScreenPrefs, whether or not an
 * application object exists.
 */
#include "frontend/shell/NetworkDlg.h"

#include "frontend/dibkit/WinAppEx.h"
#include "frontend/host/GamePrefs.h"
#include "frontend/host/HostDevices.h"
#include "frontend/host/Mission.h"
#include "frontend/host/Network.h"
#include "frontend/host/Simulation.h"
#include "frontend/host/UdpNetwork.h"
#include "frontend/host/ZevVeskApp.h"
#include "frontend/shell/MissionsDlg.h"
#include "frontend/shell/NetMissionScoreDlg.h"
#include "platform/base/Resources.h"
#include "platform/windows/Application.h"
#include "platform/windows/Desktop.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace vesk {
namespace {

constexpr int32_t kArenaFrameWidth = 271, kBadgeComboFrameWidth = 225, kBadgeListFrameWidth = 143;
const plat::ColorRef kGreen = plat::Rgb(0, 255, 0);
const plat::ColorRef kListGreen = plat::Rgb(6, 183, 0);

void Warn(uint32_t text) { plat::AppMessageBox(plat::LoadString(text), plat::MB_OK | plat::MB_ICONEXCLAMATION); }

// True when realizing the shared palette changed system entries, meaning that what is on screen
// has to be drawn again.
bool RealizeShared(plat::Window* w) {
    plat::ClientDC dc(w);
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    const bool changed = dc.RealizePalette() > 0;
    dc.SelectPalette(old);
    return changed;
}

std::string InMissions(uint32_t name) {
    CZevVeskApp* app = CZevVeskApp::Instance();
    const std::string file = plat::LoadString(name);
    // Without an application object there are no folders to search, and the bare file name is
    // returned.
    return app ? FindDataBase(app->MissionsFolder(), app->ProgramDirectory(), file) : file;
}

} // namespace

CGamePrefs& NetScreenPrefs() {
    // Stands in for the application's preferences when there is no application object. A reference
    // is returned in both cases, so what the dialogs write is still there at the next call.
    static CGamePrefs own;
    CZevVeskApp* app = CZevVeskApp::Instance();
    return app ? app->Prefs() : own;
}

// ---- The coloured text list ---------------------------------------------------------

CClrListBox::CClrListBox()
    : normalText(kListGreen), normalBack(plat::Rgb(0, 0, 0)), selectedText(plat::Rgb(0, 0, 0)), selectedBack(kListGreen) {}

void CClrListBox::DrawItem(plat::DrawItemStruct& dis) {
    // A negative item id marks an empty list with nothing to draw. Actions that concern the focus
    // alone are skipped, as no focus rectangle is drawn here.
    if (dis.itemID < 0 || !(dis.itemAction & (plat::ODA_DRAWENTIRE | plat::ODA_SELECT))) return;
    plat::DC& dc = *dis.hDC;
    const bool selected = (dis.itemState & plat::ODS_SELECTED) != 0;
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle(), false);
    dc.RealizePalette();
    // The background is filled for the whole row first, so a change of selection leaves nothing of
    // the old colour behind the transparent text.
    dc.FillSolidRect(dis.rcItem, selected ? selectedBack : normalBack);
    const plat::Font* oldFont = dc.SelectFont(plat::GetStockFont(plat::StockFont::AnsiFixed));
    const plat::ColorRef oldColour = dc.SetTextColor(selected ? selectedText : normalText);
    const int oldMode = dc.SetBkMode(plat::TRANSPARENT);
    plat::Rect r = dis.rcItem;
    r.left += 4;
    // DT_NOPREFIX shows an ampersand in a name as it was typed instead of underlining the next
    // letter. The text starts 4 pixels in from the row's left edge.
    dc.DrawText(GetText(dis.itemID), r, plat::DT_LEFT | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
    // The device context belongs to the caller, so mode, colour, font and palette are put back to
    // what they were before this item.
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColour);
    dc.SelectFont(oldFont);
    dc.SelectPalette(old, false);
}

const plat::Brush* CClrListBox::CtlColor(plat::DC&, uint32_t) {
    // The brush is a member because its address is returned and must stay valid after the call.
    // Making it anew each time lets a changed normalBack take effect.
    brush_ = plat::Brush::SolidBrush(normalBack);
    return &brush_;
}

// ---- The new game's name ------------------------------------------------------------

CNewGameDlg::CNewGameDlg(plat::Window* parent)
    : CDIBDialog(kTemplate, parent), ok_(&theDIBPalette), cancel_(&theDIBPalette), m_gameName(NetScreenPrefs().gameName) {}

CNewGameDlg::~CNewGameDlg() {
    if (IsWindow()) DestroyWindow();
}

void CNewGameDlg::DoDataExchange() {
    ok_.SubclassDlgItem(plat::IDOK, this);
    cancel_.SubclassDlgItem(plat::IDCANCEL, this);
    edit_.SubclassDlgItem(kName, this);
}

bool CNewGameDlg::OnInitDialog() {
    CDIBDialog::OnInitDialog();
    if (!LayoutOk()) return true;
    // The box opens with the name kept in the preferences, which the constructor copied into
    // m_gameName.
    edit_.SetWindowText(m_gameName);
    edit_.SetFont(plat::GetStockFont(plat::StockFont::AnsiFixed));
    GotoDlgCtrl(&edit_);
    // False because the focus was placed on the edit field above and should stay there.
    return false;
}

void CNewGameDlg::OnOK() {
    // The text is taken while the edit window still exists. An empty name is accepted and stored
    // here; it is NewGame that stops on it. AskGameName reads m_gameName after the box has closed.
    m_gameName = edit_.GetWindowText();
    NetScreenPrefs().gameName = m_gameName;
    EndDialog(plat::IDOK);
}

void CNewGameDlg::OnPaint() {
    plat::PaintDC dc(this);
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    dc.RealizePalette();
    PaintBackground(dc);
    dc.SelectPalette(old);
}

const plat::Brush* CNewGameDlg::OnCtlColor(plat::DC& dc, plat::Window* ctrl, uint32_t msg) {
    // The edit field draws its text opaquely on black, so that newly typed characters cover the
    // old ones, while static text is transparent over the black brush.
    if (msg == plat::WM_CTLCOLORSTATIC || msg == plat::WM_CTLCOLOREDIT) {
        dc.SetTextColor(kListGreen);
        dc.SetBkColor(plat::Rgb(0, 0, 0));
        dc.SetBkMode(msg == plat::WM_CTLCOLOREDIT ? plat::OPAQUE : plat::TRANSPARENT);
        return plat::GetStockBrush(plat::StockBrush::Black);
    }
    return CDIBDialog::OnCtlColor(dc, ctrl, msg);
}

// ---- The network-game screen --------------------------------------------------------

CNetworkDlg::CNetworkDlg(plat::Window* parent)
    : CDIBDialog(kTemplate, parent),
      join_(&theDIBPalette, &sounds_),
      new_(&theDIBPalette, &sounds_),
      cancel_(&theDIBPalette, &sounds_),
      arenas_(&theDIBPalette),
      players_(&theDIBPalette),
      badge_(&theDIBPalette),
      m_callSign(NetScreenPrefs().callSign.substr(0, kCallSignMax)) {}

CNetworkDlg::~CNetworkDlg() {
    if (IsWindow()) DestroyWindow();
}

// Both paths are worked out at each call, so a data base is looked for in the Missions folder anew
// whenever a mission is made.
std::string CNetworkDlg::NetModelsPath() { return InMissions(kStrNetModels); }
std::string CNetworkDlg::NetTerrainPath() { return InMissions(kStrNetTerrain); }

void CNetworkDlg::DoDataExchange() {
    sessions_.SubclassDlgItem(kSessions, this);
    callSignEdit_.SubclassDlgItem(kCallSign, this);
    addressEdit_.SubclassDlgItem(kAddress, this);
    join_.SubclassDlgItem(kJoin, this);
    new_.SubclassDlgItem(kNew, this);
    cancel_.SubclassDlgItem(kCancel, this);
    arenas_.SubclassDlgItem(kArenas, this);
    players_.SubclassDlgItem(kPlayers, this);
    badge_.SubclassDlgItem(kBadge, this);
}

bool CNetworkDlg::OnInitDialog() {
    CDIBDialog::OnInitDialog();
    // When the layout failed, no pictures are loaded, no sessions are looked for and the refresh
    // timer is not started.
    if (!LayoutOk()) return true;
    // The frame only marks where PaintBackground and ArenaChanged find the picture's rectangle.
    if (plat::Window* frame = GetDlgItem(kPictureFrame)) frame->ShowWindow(plat::SW_HIDE);
    callSignEdit_.SetWindowText(m_callSign);
    // Keeps typing within the length that the constructor and ReadChoices cut the call sign to.
    callSignEdit_.SetLimitText(int(kCallSignMax));
    badge_.SetImages("NETWBADGECMBDS", "NETWBADGECMBSELDS", kBadgeComboFrameWidth);
    players_.SetImage("NETWBADGEDS", kBadgeListFrameWidth);
    players_.textOffset = {0, 10};
    players_.textColour = kGreen;
    arenas_.SetImages("NETWARENALISTDS", "NETWARENALISTSELDS", kArenaFrameWidth);
    // The arena must be selected before RefreshSessions is called below, as Arena() supplies its
    // filter. NETWMIS0 is the picture that goes with this first arena.
    arenas_.SetCurSel(0);
    pictureName_ = "NETWMIS0";
    picture_.LoadNamedResource(pictureName_);
    picture_.MapToPalette(&theDIBPalette);
    RefreshSessions(Arena());
    SetTimer(kRefreshTimer, kRefreshMs);
    callSignEdit_.SetFont(plat::GetStockFont(plat::StockFont::AnsiFixed));
    addressEdit_.SetLimitText(int(kAddressMax));
    addressEdit_.SetFont(plat::GetStockFont(plat::StockFont::AnsiFixed));
    GotoDlgCtrl(&callSignEdit_);
    const int32_t colour = NetScreenPrefs().planeColour;
    // A stored colour outside the badge list selects nothing. BadgeChoice then reports 0 until the
    // user picks a badge.
    badge_.SetCurSel(colour >= 0 && colour < badge_.GetCount() ? colour : -1);
    return false;
}

// GetCurSel gives -1 when nothing is selected, which max turns into 0, the first arena.
// BadgeChoice does the same for badges.
int CNetworkDlg::Arena() const { return std::max(arenas_.GetCurSel(), 0); }
int CNetworkDlg::BadgeChoice() const { return std::max(badge_.GetCurSel(), 0); }

const CNetSession* CNetworkDlg::ListedSession(int index) const {
    if (index < 0 || index >= sessions_.GetCount()) return nullptr;
    // The item data is the address that RefreshSessions stored. It is good only until the next
    // ClearSessions, so callers must not hold on to the pointer across a refresh.
    return reinterpret_cast<const CNetSession*>(sessions_.GetItemData(index));
}

void CNetworkDlg::ClearSessions() {
    // The list goes first: its items hold plain pointers to the sessions that clearing listed_
    // frees.
    sessions_.ResetContent();
    listed_.clear();
}

// Asks the network for sessions and rebuilds the list with those of one arena, then the players of
// the first session. It runs at setup, on the timer, on a change of arena or address, and after a
// run. Without a network the lists simply end up empty and Join is hidden.
void CNetworkDlg::RefreshSessions(int arena) {
    CCaptureWaitCursor wait(this);
    ++refreshes_;
    ClearSessions();
    if (CNetwork* network = Devices().network) {
        std::vector<std::unique_ptr<CNetSession>> found;
        network->EnumSessions(found);
        for (std::unique_ptr<CNetSession>& s : found) {
            // The session's user value is matched against the arena number. With arena 2 chosen, a
            // session whose value is 1 is left in found and freed when that vector goes out of
            // scope.
            if (s->user != uint32_t(arena)) continue;  // another arena's: dropped with the list
            // The index comes from AddString rather than from a counter, so the pointer lands on
            // the right row even if the list places the name elsewhere.
            const int index = sessions_.AddString(s->name);
            sessions_.SetItemData(index, reinterpret_cast<uintptr_t>(s.get()));
            // Moving the unique_ptr hands over ownership without moving the session itself, so the
            // address stored in the item stays valid.
            listed_.push_back(std::move(s));
        }
    }
    // Selecting the first session gives RefreshPlayers one to ask about; with an empty list it
    // finds none and leaves the player list empty.
    sessions_.SetCurSel(0);
    RefreshPlayers();
    // No transport of this build is a slow link: Join shows when there is
    // something to join.
    join_.ShowWindow(sessions_.GetCount() > 0 ? plat::SW_SHOW : plat::SW_HIDE);
}

void CNetworkDlg::RefreshPlayers() {
    CCaptureWaitCursor wait(this);
    // Emptied before the checks, so that players of a session no longer selected do not stay on
    // show.
    players_.ResetContent();
    const CNetSession* session = ListedSession(sessions_.GetCurSel());
    CNetwork* network = Devices().network;
    if (!session || !network) return;
    std::vector<std::unique_ptr<CNetPlayer>> list;
    network->EnumPlayers(*session, list);
    for (const std::unique_ptr<CNetPlayer>& p : list) {
        // The same rule as CNetMissionScoreDlg::BadgeOf: the first character's distance from '0',
        // or -1 for an empty name.
        const int badge = p->friendlyName.empty() ? -1 : int(uint8_t(p->friendlyName[0])) - '0';
        players_.AddItem(badge, p->formalName, 0);  // a badge outside the strip draws no frame
    }
}

void CNetworkDlg::ArenaChanged() {
    const int arena = arenas_.GetCurSel();
    // Pictures are loaded for arenas 0 to 3 only; with any other value, or no selection, the
    // previous picture stays.
    if (arena >= 0 && arena <= 3) {
        pictureName_ = "NETWMIS" + std::to_string(arena);
        picture_.LoadNamedResource(pictureName_);
        picture_.MapToPalette(&theDIBPalette);
    }
    if (plat::Window* frame = GetDlgItem(kPictureFrame)) {
        const plat::Rect r = frame->GetRectInParent();
        // Only the picture's rectangle is repainted, and without erasing, since the new picture is
        // drawn over the old one.
        InvalidateRect(&r, false);
    }
    RefreshSessions(Arena());
    GotoDlgCtrl(&callSignEdit_);
}

bool CNetworkDlg::OnCommand(plat::WPARAM wp, plat::LPARAM lp) {
    const uint32_t id = plat::LoWord(wp), code = plat::HiWord(wp);
    if (id == kArenas && code == plat::LBN_SELCHANGE) {
        ArenaChanged();
        return true;
    }
    if (id == kSessions && code == plat::LBN_SELCHANGE) {
        RefreshPlayers();
        join_.ShowWindow(sessions_.GetCount() > 0 ? plat::SW_SHOW : plat::SW_HIDE);
        return true;
    }
    // Leaving the field counts as entering the address. AddressChanged returns at once when the
    // text is the same, so Enter followed by a click elsewhere does not search twice.
    if (id == kAddress && code == plat::EN_KILLFOCUS) {
        AddressChanged();
        return true;
    }
    if (id == kJoin && code == plat::BN_CLICKED) {
        Join();
        return true;
    }
    return CDIBDialog::OnCommand(wp, lp);
}

// Enter in the address field looks there; anywhere else it is New.
void CNetworkDlg::OnOK() {
    if (plat::GetFocus() == &addressEdit_) {
        AddressChanged();
        return;
    }
    NewGame();
}

void CNetworkDlg::AddressChanged() {
    std::string text = addressEdit_.GetWindowText();
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    // Strips blanks and tabs at both ends: for two blanks, "host" and one blank, first is 2 and
    // last is 5, so four characters from position 2 are kept. A text of blanks alone becomes
    // empty.
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (text == address_) return;
    // Remembered before it is tried, so an address that cannot be read is reported once. If the
    // message box takes the focus from the field, the resulting call finds the same text and
    // returns.
    address_ = text;
    CNetwork* network = Devices().network;
    if (!network) return;  // nothing to look with
    if (network->SetSessionAddress(text)) {
        RefreshSessions(Arena());
        return;
    }
    // Nothing is looked for at an address that cannot be read: the games of
    // the local network are listed, and the text stays in the field to be
    // put right.
    std::string message = plat::LoadString(kStrBadAddress);
    // The typed text replaces the placeholder by hand; a message without "%s" is shown as loaded.
    if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, text);
    plat::AppMessageBox(message, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    RefreshSessions(Arena());
    GotoDlgCtrl(&addressEdit_);
}

// A game hosted on another port than the usual one (another program held
// it) cannot be found by its address alone: the address field shows this
// machine's name and the port, for the other players to type.
void CNetworkDlg::ShowHostedAddress(const CNetwork& network) {
    const CNetSession* session = network.Session();
    if (!session) return;
    const size_t colon = session->address.rfind(':');
    // The port is whatever follows the last colon. Without a colon, without digits after it, or
    // with the default port, the address field is left alone.
    if (colon == std::string::npos) return;
    const std::string port = session->address.substr(colon + 1);
    if (port.empty() || port == std::to_string(CUdpNetwork::kDefaultPort)) return;
    char name[256] = {};
    // The buffer is zeroed and one byte is held back, so the name stays terminated even if it is
    // cut short. A failed or empty lookup falls back to "localhost".
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) std::strcpy(name, "localhost");
    // address_ is set along with the field, so that AddressChanged sees no new text when the field
    // loses focus and does not turn the search to this machine.
    address_ = std::string(name) + ":" + port;
    addressEdit_.SetWindowText(address_);
}

bool CNetworkDlg::ReadChoices(int& arena, int& badge) {
    m_callSign = callSignEdit_.GetWindowText().substr(0, kCallSignMax);
    arena = Arena();
    badge = BadgeChoice();
    CGamePrefs& prefs = NetScreenPrefs();
    // The choices are stored before the call sign is checked, so the badge is remembered even when
    // the user is sent back to enter a name.
    prefs.callSign = m_callSign;
    prefs.planeColour = badge;
    if (m_callSign.empty()) {
        Warn(kStrNoCallSign);
        return false;
    }
    return true;
}

bool CNetworkDlg::AskGameName(std::string& name) {
    // The box is modal, so its result can be read from m_gameName right after OK. On Cancel the
    // caller's name is not changed.
    CNewGameDlg dlg(nullptr);
    if (dlg.DoModal() != plat::IDOK) return false;
    name = dlg.m_gameName;
    return true;
}

void CNetworkDlg::NewGame() {
    int arena = 0, badge = 0;
    if (!ReadChoices(arena, badge)) return;
    std::string name;
    // Cancel in the name box ends here, as an empty name does.
    if (!AskGameName(name)) return;
    if (CZevVeskApp* app = CZevVeskApp::Instance()) app->MusicOff();
    if (name.empty()) return;
    CNetwork* network = Devices().network;
    // The arena number goes into the session along with its name and the limit on players.
    if (!network || !network->CreateSession(name, uint32_t(arena), kMaximumPlayers)) {
        Warn(kStrNoSession);
        return;
    }
    if (!network->CreatePlayer(m_callSign, BadgeName(badge))) {
        Warn(kStrNoPlayer);
        // The session was already created at this point and has to be closed again, or a game
        // without its host's player would stay open.
        network->Close();
        return;
    }
    // Shown before the run starts, because StartNetworkMission does not come back until the flight
    // is over and others need the address in order to join.
    ShowHostedAddress(*network);
    // Passing the name's address is what marks this machine as the host; Join passes null.
    StartNetworkMission(arena, badge, m_callSign, &name);
    network->Close();
}

void CNetworkDlg::Join() {
    int arena = 0, badge = 0;
    if (!ReadChoices(arena, badge)) return;
    const int sel = sessions_.GetCurSel();
    // With no row selected the first session is taken. It stays owned by listed_ and is not used
    // after the run, whose closing refresh frees it. The listed sessions were filtered by arena,
    // so the arena read above fits the one being joined.
    const CNetSession* session = ListedSession(sel < 0 ? 0 : sel);
    CNetwork* network = Devices().network;
    if (!network || !network->JoinSession(session)) {
        Warn(kStrNoJoin);
        return;
    }
    // The mission starts only once the player exists. Whichever step fails, the joined session is
    // closed below.
    if (!network->CreatePlayer(m_callSign, BadgeName(badge))) Warn(kStrNoPlayer);
    else if (!StartNetworkMission(arena, badge, m_callSign, nullptr)) Warn(kStrNoStart);
    network->Close();
}

std::unique_ptr<CMission> CNetworkDlg::MakeMission(int arena) {
    // Arenas are numbered onward from kFirstArenaMission, so arena 2 flies that number plus 2. The
    // data bases are the network pair.
    return std::make_unique<CMission>(kFirstArenaMission + uint32_t(arena), NetTerrainPath(), NetModelsPath());
}

std::unique_ptr<CSimulation> CNetworkDlg::MakeRun(CMission& mission, bool host) {
    // Unlike a single-player run, this one gets no load-out from the shared CurrentLoadOut; stores
    // can be set in flight through the score window's re-arm.
    return std::make_unique<CSimulation>(&mission, nullptr, true, host);
}

// Makes the mission, the run and its score window, flies the run and returns what Start gave, 0
// being failure. Badge and call sign go unused, as the player was created before the call, and
// gameName counts only as null or not.
int CNetworkDlg::StartNetworkMission(int arena, int, const std::string&, const std::string* gameName) {
    std::unique_ptr<CMission> mission = MakeMission(arena);
    std::unique_ptr<CSimulation> run = MakeRun(*mission, gameName != nullptr);
    // Declared last, so it is destroyed first, then the run, then the mission that the run refers
    // to.
    CNetMissionScoreDlg scores(this);
    running_ = run.get();
    scoreWindow_ = &scores;
    const int started = run->Start(&scores, false, "");
    if (started) {
        // The session search is stopped for the flight and taken up again afterwards, with one
        // refresh at once so the list is not left stale until the next tick.
        KillTimer(kRefreshTimer);
        EnableWindow(false);
        run->RunLoop();
        EnableWindow(true);
        SetActiveWindow();
        RefreshSessions(Arena());
        SetTimer(kRefreshTimer, kRefreshMs);
    }
    // Cleared whether or not the run started, because both objects end with this function and the
    // pointers would otherwise dangle.
    running_ = nullptr;
    scoreWindow_ = nullptr;
    return started;
}

void CNetworkDlg::OnTimer(uint32_t id) {
    if (id == kRefreshTimer) RefreshSessions(Arena());
    else CDIBDialog::OnTimer(id);
}

void CNetworkDlg::OnDestroy() {
    // Done while the list control still exists, so its items are removed before their sessions are
    // freed. The base class finishes last.
    ClearSessions();
    KillTimer(kRefreshTimer);
    CDIBDialog::OnDestroy();
}

void CNetworkDlg::PaintBackground(plat::DC& dc) {
    CDIBDialog::PaintBackground(dc);
    if (plat::Window* frame = GetDlgItem(kPictureFrame)) {
        // The frame is hidden but keeps its place, which is read at each paint. Without the frame
        // no picture is drawn.
        const plat::Point at = frame->GetRectInParent().TopLeft();
        picture_.Draw(dc, at.x, at.y);
    }
}

void CNetworkDlg::OnPaint() {
    plat::PaintDC dc(this);
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    // The palette is realized before drawing because the picture was mapped to it; the old one
    // goes back before the paint context ends.
    dc.RealizePalette();
    PaintBackground(dc);
    dc.SelectPalette(old);
}

bool CNetworkDlg::OnQueryNewPalette() {
    if (RealizeShared(this)) Invalidate(true);
    return true;
}

void CNetworkDlg::OnPaletteChanged(plat::Window* focusWnd) {
    // Changes made by this window itself are passed over, which keeps it from answering its own
    // palette messages without end.
    if (focusWnd != this && RealizeShared(this)) Invalidate(true);
}

const plat::Brush* CNetworkDlg::OnCtlColor(plat::DC& dc, plat::Window* ctrl, uint32_t msg) {
    // Edit fields and list boxes get green text on black; other controls keep the base class's
    // colours.
    if (msg == plat::WM_CTLCOLOREDIT || msg == plat::WM_CTLCOLORLISTBOX) {
        dc.SetTextColor(kGreen);
        dc.SetBkMode(plat::TRANSPARENT);
        return plat::GetStockBrush(plat::StockBrush::Black);
    }
    return CDIBDialog::OnCtlColor(dc, ctrl, msg);
}

} // namespace vesk
