// The tip of the day: one line of the tips file "ZevVesk.tip" in the
// program folder per showing, stepping through the file and wrapping at its
// end.  Lines whose first character is a blank, a tab, a line end or ';'
// are not tips.  The file position of the next tip, the file's time stamp
// and whether to show tips at start-up are kept in the preferences
// ("TipFilePos", "TipTimeStamp", "TipStartUp"); a file changed since the
// time stamp starts again from its first tip.
#pragma once

#include "frontend/host/GamePrefs.h"
#include "frontend/shell/TipsFile.h"
#include "platform/windows/Dialog.h"

#include <cstdio>
#include <memory>
#include <string>

namespace vesk {

class CTipOfDayDlg : public plat::Dialog {
public:
    static constexpr uint32_t kTemplate = 104;
    enum : uint32_t { kFrame = 1000, kStartUp = 1001, kNextTip = 1002, kTipText = 1004 };
    enum : uint32_t { kBulbBitmap = 103, kHeading = 108, kNoFile = 109, kTrouble = 110, kNoTips = 111 };
    static constexpr size_t kMaxTip = kMaxTipLength;

    // Reads the tip settings of `prefs` (kept by reference) and the first
    // tip of the tips file (the one in the program folder unless named).
    explicit CTipOfDayDlg(CGamePrefs& prefs, plat::Window* parent = nullptr, const std::string& tipsFile = TipsFilePath());
    ~CTipOfDayDlg() override;

    // The start-up check box's value (what the start-up looks at).
    int m_bStartup = 0;
    // The tip shown (its line end removed).
    const std::string& GetTip() const { return tip_; }
    bool HasTipsFile() const { return file_ != nullptr; }

    // The tips file's name in the program folder.
    static std::string TipsFilePath();

protected:
    bool OnInitDialog() override;
    void DoDataExchange() override;
    bool OnCommand(plat::WPARAM wp, plat::LPARAM lp) override;
    void OnOK() override;
    void OnPaint() override;
    const plat::Brush* OnCtlColor(plat::DC& dc, plat::Window* ctrl, uint32_t msg) override;

private:
    void ReadNextTip();
    void Trouble();

    CGamePrefs& prefs_;
    plat::Window* parentWnd_;
    std::FILE* file_ = nullptr;
    std::string tip_;
    std::unique_ptr<plat::Font> headingFont_;
};

} // namespace vesk
