// The network-game screen: the player picks an arena, a badge and a call
// sign, sees the games open in that arena with their players, and creates a
// new game (asking its name) or joins the selected one.  Both end in a
// network run of mission 14 plus the arena on the network pair of data
// bases, with the score window as its pause window.
#pragma once

#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBButton.h"
#include "frontend/dibkit/DIBDialog.h"
#include "frontend/dibkit/DIBListBox.h"
#include "frontend/dibkit/DIBListCtrl.h"
#include "frontend/host/ButtonSounds.h"
#include "platform/windows/Edit.h"
#include "platform/windows/ListBox.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesk {

class CGamePrefs;
class CMission;
class CNetwork;
class CNetMissionScoreDlg;
struct CNetSession;
class CSimulation;

// A text list in four colours: green text on black, the selected item
// inverted; the fixed-pitch face, four pixels in from the left.
class CClrListBox : public plat::ListBox {
public:
    CClrListBox();
    void DrawItem(plat::DrawItemStruct& dis) override;
    const plat::Brush* CtlColor(plat::DC& dc, uint32_t msg) override;

    plat::ColorRef normalText, normalBack, selectedText, selectedBack;

private:
    plat::Brush brush_;
};

// Asks the name of a new game (kept as the GameName preference on OK).
class CNewGameDlg : public CDIBDialog {
public:
    static constexpr uint32_t kTemplate = 229;
    enum : uint16_t { kName = 1130 };

    explicit CNewGameDlg(plat::Window* parent = nullptr);
    ~CNewGameDlg() override;

    plat::Edit& NameEdit() { return edit_; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange() override;
    void OnOK() override;
    const plat::Brush* OnCtlColor(plat::DC& dc, plat::Window* ctrl, uint32_t msg) override;
    void OnMove(plat::Point) override {}
    // The background picture, whose well frames the name's edit (the kit's
    // dialog paints nothing of its own).
    void OnPaint() override;

private:
    CDIBButton ok_, cancel_;
    plat::Edit edit_;

public:
    std::string m_gameName;
};

class CNetworkDlg : public CDIBDialog {
public:
    static constexpr uint32_t kTemplate = 194;
    enum : uint16_t {
        kSessions = 1129, kCallSign = 1070, kJoin = 1086, kNew = 1, kCancel = 2,
        kArenas = 1101, kPlayers = 1067, kBadge = 1071, kPictureFrame = 1090, kAddress = 1131
    };
    static constexpr uint32_t kRefreshTimer = 4;
    static constexpr uint32_t kRefreshMs = 900000;
    static constexpr size_t kCallSignMax = 20;
    static constexpr size_t kAddressMax = 64;
    static constexpr uint32_t kMaximumPlayers = 8;
    static constexpr uint32_t kFirstArenaMission = 14;
    static constexpr uint32_t kStrNoCallSign = 20200, kStrNoPlayer = 4004, kStrNoSession = 4005,
                              kStrNoJoin = 4016, kStrNoStart = 4017, kStrBadAddress = 4018, kStrNetModels = 5005, kStrNetTerrain = 5006;

    explicit CNetworkDlg(plat::Window* parent = nullptr);
    ~CNetworkDlg() override;

    // Runs one network game from the open session and its local player;
    // nonzero when the run started.  A game name is given by the player who
    // created the game (the host).
    int StartNetworkMission(int arena, int badge, const std::string& callSign, const std::string* gameName);

    // The one-character name that carries a badge: "0" plus the badge.
    static std::string BadgeName(int badge) { return std::string(1, char('0' + badge)); }
    // The models and terrain data bases of a network run, in the missions folder.
    static std::string NetModelsPath();
    static std::string NetTerrainPath();

    // What the screen shows (for the program's tests and watchers).
    int Arena() const;
    int BadgeChoice() const;
    CClrListBox& SessionList() { return sessions_; }
    CDIBListCtrl& PlayerList() { return players_; }
    CDIBListBox& ArenaList() { return arenas_; }
    CDIBComboBox& BadgeList() { return badge_; }
    plat::Edit& CallSignEdit() { return callSignEdit_; }
    // The address field: where games are looked for besides the local
    // network, "host" or "host:port".  The typed text is taken when the field
    // loses the focus or Enter is pressed in it; the address in use is
    // Address() (empty: the local network only).
    plat::Edit& AddressEdit() { return addressEdit_; }
    const std::string& Address() const { return address_; }
    const CNetSession* ListedSession(int index) const;
    const std::string& PictureName() const { return pictureName_; }
    uint32_t Refreshes() const { return refreshes_; }
    // During a network run: the run and its score window (else null).
    CSimulation* Running() const { return running_; }
    CNetMissionScoreDlg* ScoreWindow() const { return scoreWindow_; }

    void PaintBackground(plat::DC& dc) override;

protected:
    // The run's mission and the run itself (tests give their own engine and
    // data bases).
    virtual std::unique_ptr<CMission> MakeMission(int arena);
    virtual std::unique_ptr<CSimulation> MakeRun(CMission& mission, bool host);
    // The new game's name: the new-game box run modally; false on Cancel.
    virtual bool AskGameName(std::string& name);

    bool OnInitDialog() override;
    void DoDataExchange() override;
    void OnPaint() override;
    bool OnCommand(plat::WPARAM wp, plat::LPARAM lp) override;
    void OnOK() override;
    void OnTimer(uint32_t id) override;
    void OnDestroy() override;
    bool OnQueryNewPalette() override;
    void OnPaletteChanged(plat::Window* focusWnd) override;
    const plat::Brush* OnCtlColor(plat::DC& dc, plat::Window* ctrl, uint32_t msg) override;

private:
    void RefreshSessions(int arena);
    void RefreshPlayers();
    void ArenaChanged();
    // The address field's text taken: a new address looks for the games
    // there; one the transport cannot read gives the message.
    void AddressChanged();
    // After New: the hosted game's address in the address field when its
    // port is not the usual one.
    void ShowHostedAddress(const CNetwork& network);
    // The call sign and badge read and kept as preferences; false (with the
    // message) when the call sign is empty.
    bool ReadChoices(int& arena, int& badge);
    void NewGame();
    void Join();
    void ClearSessions();

    CClrListBox sessions_;
    plat::Edit callSignEdit_;
    plat::Edit addressEdit_;
    std::string address_;
    CDIBButton join_, new_, cancel_;
    CDIBListBox arenas_;
    CDIBListCtrl players_;
    CDIBComboBox badge_;
    CButtonSounds sounds_;
    CDIB picture_;
    std::string pictureName_;
    std::vector<std::unique_ptr<CNetSession>> listed_;
    uint32_t refreshes_ = 0;
    CSimulation* running_ = nullptr;
    CNetMissionScoreDlg* scoreWindow_ = nullptr;

public:
    std::string m_callSign;
};

// The preferences the network screens keep: the application's, or a record
// of their own when there is no application (tests).
CGamePrefs& NetScreenPrefs();

} // namespace vesk
