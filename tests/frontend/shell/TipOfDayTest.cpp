/*
 * Runs the tip of the day dialog on small tips files and checks which tip it picks, what it stores
 * and what it reports. The dialog chooses its first tip when it is constructed, so GetTip can be
 * checked before anything is shown. Run then scripts the user's acts, enters the modal dialog and
 * collects the text seen before each act; the last act has to close the dialog, or DoModal would
 * not return. Reading position, time stamp and start-up flag live in a CGamePrefs, and the tests
 * load a second one from their own registry file to see what was really saved.
 */
#include "frontend/shell/DIBMessageDlg.h"
#include "frontend/shell/TipOfDayDlg.h"
#include "frontend/shell/ShellTestSupport.h"
#include "platform/base/Resources.h"
#include "platform/windows/Button.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

using namespace vesk;
using namespace plat;

namespace {

// Comments and blank or indented lines are no tips; the last tip has no line end.
const std::string kTips =
    "; Tips of the test\n"
    "\n"
    "First tip\n"
    "  indented: no tip\n"
    "\tafter a tab: no tip\n"
    "Second tip\r\n"
    ";Third is a comment\n"
    "\r\n"
    "Third tip";

// The registry member comes before prefs, so the path already points to the test's own file when
// the preferences are made.
struct TipOfDay : ::testing::Test, shelltest::Desk {
    shelltest::Registry registry;
    testsupport::TempDir dir;
    std::string tips = dir / "ZevVesk.tip";
    CGamePrefs prefs;

    // Loading and saving once gives every test a registry file that agrees with prefs.
    void SetUp() override {
        Write(kTips);
        prefs.Load();
        prefs.Save();
    }
    // Binary mode keeps CR, LF and NUL bytes as given, so offsets in the string are offsets in the
    // file. The temporary stream closes at the end of the statement, which puts the text on disk
    // before a dialog reads it.
    void Write(const std::string& text) { std::ofstream(tips, std::ios::binary) << text; }
    std::string Shown(CTipOfDayDlg& d) { return d.GetDlgItem(CTipOfDayDlg::kTipText)->GetWindowText(); }
    // Shows the dialog, doing the steps, and returns what it showed before each.
    std::vector<std::string> Run(CTipOfDayDlg& d, std::vector<std::function<void()>> acts, int* result = nullptr) {
        std::vector<std::string> seen;
        std::vector<std::function<void()>> steps;
        for (auto& a : acts)
            steps.push_back([&, a] {
                // Read before the act is done, so seen[i] is the text that act i was answering,
                // and seen has one entry for each act that ran.
                seen.push_back(Shown(d));
                a();
            });
        // Has to come before DoModal, which holds the test until one of the steps closes the
        // dialog.
        desk.Script(std::move(steps));
        int r = d.DoModal();
        if (result) *result = r;
        return seen;
    }
    // Returns the act instead of doing it: the button is looked up when the step runs, with the
    // dialog on the screen.
    std::function<void()> Next(CTipOfDayDlg& d) {
        return [this, &d] { Click(d.GetDlgItem(CTipOfDayDlg::kNextTip)); };
    }
    std::function<void()> Close(CTipOfDayDlg& d) {
        return [this, &d] { Click(d.GetDlgItem(IDOK)); };
    }
};

TEST_F(TipOfDay, NextStepsThroughTheTipsAndWrapsAtTheEnd) {
    CTipOfDayDlg d(prefs, nullptr, tips);
    EXPECT_EQ(d.GetTip(), "First tip");
    int result = 0;
    // Four times Next gives five texts: the three tips, then the first and second again. "Second
    // tip" is expected without the CR that ends its line in the file.
    auto seen = Run(d, {Next(d), Next(d), Next(d), Next(d), Close(d)}, &result);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{"First tip", "Second tip", "Third tip", "First tip", "Second tip"}));
}

TEST_F(TipOfDay, TheNextStartShowsTheTipAfterTheLastOneShown) {
    {
        CTipOfDayDlg d(prefs, nullptr, tips);
        // Leaving with Esc still saves the position, unlike the start-up box, which only Close
        // stores.
        Run(d, {Next(d), [this] { desk.Key(VK_ESCAPE); }});
    }
    // The position was saved with the preferences.
    CGamePrefs saved;
    saved.Load();
    // The position is the byte after the last tip shown, line end included: "Second tip" starts at
    // 70 and takes 10 letters, CR and LF, which makes 82. Reading on from there skips the comment
    // and the blank line and reaches "Third tip".
    EXPECT_EQ(saved.tipFilePos, int32_t(kTips.find("Second tip\r\n") + 12));
    EXPECT_NE(saved.tipTimeStamp, "");
    CTipOfDayDlg again(saved, nullptr, tips);
    EXPECT_EQ(again.GetTip(), "Third tip");
}

TEST_F(TipOfDay, AFileChangedSinceItsTimeStampStartsFromItsFirstTip) {
    {
        CTipOfDayDlg d(prefs, nullptr, tips);
        Run(d, {Next(d), Close(d)});
    }
    // Makes sure that there is a position to drop; from 0 the first tip would come up anyway.
    EXPECT_NE(prefs.tipFilePos, 0);
    // A stamp that differs from the file's stands for a file changed since the last start.
    prefs.SetTipTimeStamp("Mon Jan  1 00:00:00 1990");
    CTipOfDayDlg d(prefs, nullptr, tips);
    EXPECT_EQ(d.GetTip(), "First tip");
    // The constructor has replaced the old stamp; otherwise each later start would begin at the
    // first tip again.
    EXPECT_NE(prefs.tipTimeStamp, "Mon Jan  1 00:00:00 1990");
}

TEST_F(TipOfDay, TheStartUpBoxIsStoredByCloseOnly) {
    struct Case {
        const char* name;
        bool close;  // else Esc
        int32_t stored;
    } cases[] = {{"close", true, 0}, {"escape", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases start with the box on, in memory and in the registry, so a stored 0 can only
        // come from the click followed by Close.
        prefs.tipStartUp = 1;
        prefs.Save();
        {
            CTipOfDayDlg d(prefs, nullptr, tips);
            EXPECT_EQ(d.m_bStartup, 1);
            Run(d, {[&] {
                        auto* box = dynamic_cast<Button*>(d.GetDlgItem(CTipOfDayDlg::kStartUp));
                        EXPECT_EQ(box->GetCheck(), 1);
                        Click(box);
                    },
                    c.close ? Close(d) : std::function<void()>([this] { desk.Key(VK_ESCAPE); })});
        }
        // Loaded afresh from the registry, since prefs would show only what is in memory.
        CGamePrefs saved;
        saved.Load();
        EXPECT_EQ(saved.tipStartUp, c.stored);
    }
}

TEST_F(TipOfDay, AMissingFileSaysSoAndWritesNothingBackButTheStartUpBox) {
    std::string missing = dir / "none.tip";
    prefs.tipFilePos = 17;
    prefs.Save();
    // The whole file is compared later, so a change to any stored preference would show, not just
    // one to the tip's own values.
    const auto before = testsupport::ReadBytes(registry.file);
    {
        CTipOfDayDlg d(prefs, nullptr, missing);
        EXPECT_FALSE(d.HasTipsFile());
        auto seen = Run(d, {[&] { EXPECT_FALSE(d.GetDlgItem(CTipOfDayDlg::kNextTip)->IsWindowEnabled()); },
                            [this] { desk.Key(VK_ESCAPE); }});
        EXPECT_EQ(seen[0], "Tips file does not exist in the proper directory");
    }
    EXPECT_EQ(testsupport::ReadBytes(registry.file), before);
    {
        // This time the box is clicked off and Close is used: the start-up flag is stored as 0,
        // while the position 17 of the file that could not be read is kept.
        CTipOfDayDlg d(prefs, nullptr, missing);
        Run(d, {[&] { Click(d.GetDlgItem(CTipOfDayDlg::kStartUp)); }, Close(d)});
    }
    CGamePrefs saved;
    saved.Load();
    EXPECT_EQ(saved.tipStartUp, 0);
    EXPECT_EQ(saved.tipFilePos, 17);
}

TEST_F(TipOfDay, AFileWithoutTipsShowsTheNoTipMessage) {
    // An empty file, one with only comments and indented lines, and one with only blank lines.
    for (const char* text : {"", "; only comments\n\n  and indented lines\n", "\n\n\n"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        Write(text);
        CTipOfDayDlg d(prefs, nullptr, tips);
        EXPECT_EQ(d.GetTip(), "The tips file holds no tips.");
        // Next has to come to an end as well: a search that wrapped round for as long as it found
        // no tip would never return.
        auto seen = Run(d, {Next(d), Close(d)});
        EXPECT_EQ(seen[1], "The tips file holds no tips.");
    }
}

// A line that starts with a NUL byte would show nothing: it is skipped like
// a comment.
TEST_F(TipOfDay, ALineStartingWithANulByteIsNoTip) {
    // The length is passed because a plain literal would end at its first NUL: 8 bytes for the
    // hidden line, 9 for the real tip and 3 for the last line make 20.
    Write(std::string("\0hidden\nReal tip\n\0\0\n", 20));
    CTipOfDayDlg d(prefs, nullptr, tips);
    EXPECT_EQ(d.GetTip(), "Real tip");
    auto seen = Run(d, {Next(d), Close(d)});
    EXPECT_EQ(seen[1], "Real tip");  // round the file to the one tip again
    Write(std::string("\0\n", 2));
    CTipOfDayDlg none(prefs, nullptr, tips);
    EXPECT_EQ(none.GetTip(), "The tips file holds no tips.");
}

TEST_F(TipOfDay, ALineLongerThanATipShowsItsStartAndItsRestIsNoTip) {
    std::string longTip(1500, 'a');
    // The L marks the start of the line, so a tip taken from the middle of it would differ by its
    // first letter.
    longTip[0] = 'L';
    Write(longTip + "\nShort tip\n");
    CTipOfDayDlg d(prefs, nullptr, tips);
    EXPECT_EQ(d.GetTip(), longTip.substr(0, CTipOfDayDlg::kMaxTip));
    auto seen = Run(d, {Next(d), Next(d), Close(d)});
    // The next tip is the following line and not a run of a's, so the part beyond kMaxTip was
    // skipped.
    EXPECT_EQ(seen[1], "Short tip");
    EXPECT_EQ(seen[2].size(), CTipOfDayDlg::kMaxTip);
}

TEST_F(TipOfDay, APositionThatCannotBeReachedIsReportedAndTheFirstTipShown) {
    for (const int32_t stored : {-40, -1}) {
        // The same time stamp as the file, so that the stored position is used.
        {
            CTipOfDayDlg d(prefs, nullptr, tips);
        }
        prefs.tipFilePos = stored;
        bool reported = false;
        // The constructor below brings up the message box itself, so the callback that answers it
        // must be set first. It returns false until that box is the active window, presses Return
        // once, and does nothing from then on.
        desk.OnIdle([&] {
            if (reported) return false;
            auto* box = dynamic_cast<CDIBMessageDlg*>(desk.desktop().GetActiveWindow());
            if (!box) return false;
            reported = true;
            desk.Key(VK_RETURN);
            return true;
        });
        CTipOfDayDlg d(prefs, nullptr, tips);
        // Checked before Run, so the report belongs to the construction and not to showing the
        // dialog.
        EXPECT_TRUE(reported) << stored;
        EXPECT_EQ(Run(d, {Close(d)}), std::vector<std::string>{"First tip"}) << stored;
    }
}

TEST_F(TipOfDay, IsDrawnAsItsGoldenPicture) {
    // A fixed text as the file's only tip keeps the picture the same on every run.
    Write("Keep your speed up in a turning fight: a slow aircraft turns tightly for a moment, then sinks and becomes an "
          "easy target.\n");
    CTipOfDayDlg d(prefs, nullptr, tips);
    Run(d, {[&] {
                // Cut to the dialog's rectangle, so that the rest of the desktop has no part in
                // the comparison.
                Surface shot = shelltest::CutOut(desk.Screenshot(), d.GetWindowRect());
                std::string message;
                EXPECT_TRUE(MatchesGolden(shot, ZEV_SOURCE_DIR "/tests/frontend/shell/golden/tip_of_the_day.png", &message))
                    << message;
            },
            Close(d)});
}

} // namespace
