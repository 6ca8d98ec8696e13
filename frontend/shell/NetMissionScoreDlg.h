// The score window: the pause window of a network run.  One row per player,
// in descending score (kills minus deaths): the badge with the call sign,
// the kill and death bars, the score.  The rows follow the run's scores
// while the window is up; re-arm gives the player's aircraft the network
// load-out; resume flies on; end asks first.
#pragma once

#include "frontend/dibkit/DIBButton.h"
#include "frontend/dibkit/DIBDialog.h"
#include "frontend/dibkit/DIBListCtrl.h"
#include "frontend/host/SimPauseDialog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

class CSimPlayerScore;
class CSimulation;

// One row of the score window.
struct ScoreRow {
    int badge;             // the badge frame; one outside 0 to 7 draws none
    std::string callSign;
    uint32_t kills, deaths;
    int32_t score;         // kills minus deaths
};

class CNetMissionScoreDlg : public CDIBDialog, public CSimPauseDialog {
public:
    static constexpr uint32_t kTemplate = 218;
    enum : uint16_t { kResume = 1, kEnd = 1138, kReArm = 1086, kBars = 1068, kBadges = 1069, kScores = 1067 };
    static constexpr uint32_t kRefreshTimer = 20;
    static constexpr uint32_t kRefreshMs = 1000;
    static constexpr uint32_t kStrEndQuestion = 6000;
    static constexpr int32_t kReArmFuel = 3488;

    explicit CNetMissionScoreDlg(plat::Window* parent = nullptr);
    ~CNetMissionScoreDlg() override;

    using CDIBDialog::Create;
    int Create(CSimulation* run, plat::Window* parent) override;
    void Update() override;
    int PreTranslate(plat::Msg& msg) override;

    // The rows of a run's scores in the order the lists show them: by
    // descending score, equal scores in the order of the players' ids.
    static std::vector<ScoreRow> Rows(const CSimulation& run);
    // The badge a player's one-character name carries.
    static int BadgeOf(const std::string& name);
    // Gives the local player's aircraft the network load-out through the
    // run's load-out block.
    static void ReArm(CSimulation& run);

    CDIBListCtrl& BadgeList() { return badges_; }
    CDIBListBarCtrl& BarList() { return bars_; }
    CDIBListCtrl& ScoreList() { return scores_; }
    uint32_t Fills() const { return fills_; }

    void PaintBackground(plat::DC& dc) override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange() override;
    void OnPaint() override;
    bool OnCommand(plat::WPARAM wp, plat::LPARAM lp) override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(uint32_t id) override;
    void OnMove(plat::Point) override {}

private:
    void Fill();
    void ShowReArm();
    void Resume();
    void EndMission();

    CDIBButton resume_, end_, reArm_;
    CDIBListBarCtrl bars_;
    CDIBListCtrl badges_, scores_;
    CSimulation* run_ = nullptr;
    uint32_t fills_ = 0;
};

} // namespace vesk
