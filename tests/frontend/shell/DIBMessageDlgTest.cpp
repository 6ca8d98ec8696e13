/*
 * Runs real message boxes on a headless desktop and checks what a user would see, hear and get
 * back. Most tests call Run, which opens a box modally and, the first time the desktop goes idle,
 * lets a callback inspect the box and send the key or click that ends it. The box's result comes
 * back through Run, while its sounds land in a log owned by the fixture. Two tests go round Run:
 * one gives the box a cut-off layout, the other calls the word breaking directly with no box at
 * all.
 */
#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBPalette.h"
#include "frontend/shell/DIBMessageDlg.h"
#include "platform/base/Resources.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/Headless.h"
#include "platform/windows/VirtualKeys.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace plat;

namespace {

struct FakeSounds : MessageBoxSounds {
    std::vector<std::string> log;
    struct Buttons : CDIBButtonSound {
        // Not owned. MakeButtonSounds sets it before handing the object out, and both Load and
        // Play write through it, so the FakeSounds has to outlive the buttons.
        FakeSounds* owner;
        void Load(std::string_view b) override { owner->log.push_back("load " + std::string(b)); }
        void Play(bool down) override { owner->log.push_back(down ? "click down" : "click up"); }
    };
    std::unique_ptr<CDIBButtonSound> MakeButtonSounds() override {
        auto b = std::make_unique<Buttons>();
        b->owner = this;
        return b;
    }
    void PlaySchemeSound(const std::string& key) override { log.push_back("scheme " + key); }
    void StopInterfaceSound() override { log.push_back("stop"); }
};

struct MessageBox : ::testing::Test {
    HeadlessDesktop desk;
    FakeSounds sounds;
    void SetUp() override {
        // The caches and the palette are global, so they are emptied here to keep one test's state
        // out of the next.
        CDIB::ClearResourceCaches();
        theDIBPalette.DeleteObject();
        SetMessageBoxSounds(&sounds);
    }
    // The sounds object dies with the fixture, so the registered pointer is taken back first.
    void TearDown() override { SetMessageBoxSounds(nullptr); }
    // Runs a box, doing `act` once it is up; returns the result.
    int Run(uint32_t type, const std::function<void(CDIBMessageDlg&)>& act, const char* text = "A message.") {
        CDIBMessageDlg dlg(nullptr, text, type);
        bool done = false;
        // Returning true says that input was given, false that there is none left. A box still
        // open at that point ends with -1 from DoModal, which the Esc test counts on.
        desk.OnIdle([&] {
            if (done) return false;
            // Set before act runs, so that an idle call made while act pumps the desktop cannot
            // run it a second time.
            done = true;
            act(dlg);
            return true;
        });
        return dlg.DoModal();
    }
    // A failed ASSERT leaves only this helper, not the test; the box then gets no click.
    void ClickControl(CDIBMessageDlg& dlg, uint32_t id) {
        Window* b = dlg.GetDlgItem(id);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->IsWindowVisible()) << id;
        desk.Click(HeadlessDesktop::CenterOf(b));
    }
};

// These are control ids, not results. OK and Cancel use the same number for both, the other five
// have ids of their own, which is why the cases below list buttons and results separately.
constexpr uint32_t OK = IDOK, CANCEL = IDCANCEL, YES = CDIBMessageDlg::kYes, NO = CDIBMessageDlg::kNo,
                   ABORT = CDIBMessageDlg::kAbort, RETRY = CDIBMessageDlg::kRetry, IGNORE = CDIBMessageDlg::kIgnore;

TEST_F(MessageBox, EveryTypeShowsItsButtonsAndEachGivesItsResult) {
    struct Case {
        uint32_t type;
        std::vector<uint32_t> buttons;  // left to right
        std::vector<int> results;       // of each button
    } cases[] = {
        {MB_OK, {OK}, {IDOK}},
        {MB_OKCANCEL, {CANCEL, OK}, {IDCANCEL, IDOK}},
        {MB_ABORTRETRYIGNORE, {ABORT, RETRY, IGNORE}, {IDABORT, IDRETRY, IDIGNORE}},
        {MB_YESNOCANCEL, {YES, NO, CANCEL}, {IDYES, IDNO, IDCANCEL}},
        {MB_YESNO, {YES, NO}, {IDYES, IDNO}},
        {MB_RETRYCANCEL, {RETRY, CANCEL}, {IDRETRY, IDCANCEL}},
        {6, {OK}, {IDOK}},   // a type without buttons of its own still closes with OK
        {15, {OK}, {IDOK}},
    };
    for (const Case& c : cases) {
        // A click ends the box, so every button needs a box of its own.
        for (size_t i = 0; i < c.buttons.size(); ++i) {
            std::vector<uint32_t> shown;
            // The button type sits in the low four bits and the icon bits lie above them, so
            // adding an icon leaves even the types 6 and 15 as they are.
            int r = Run(c.type | MB_ICONQUESTION, [&](CDIBMessageDlg& dlg) {
                for (uint32_t id : {OK, CANCEL, YES, NO, ABORT, RETRY, IGNORE})
                    if (dlg.GetDlgItem(id)->IsWindowVisible()) shown.push_back(id);
                ClickControl(dlg, c.buttons[i]);
            });
            EXPECT_EQ(r, c.results[i]) << "type " << c.type << " button " << c.buttons[i];
            // The ids were collected in the loop's order, the case lists them from left to right.
            // Sorting both compares which buttons show, not where they stand.
            std::vector<uint32_t> expect = c.buttons;
            std::sort(expect.begin(), expect.end());
            std::sort(shown.begin(), shown.end());
            EXPECT_EQ(shown, expect) << "type " << c.type;
        }
    }
}

TEST_F(MessageBox, EnterAndEscapeGiveTheResultsOfTheirType) {
    struct Case {
        uint32_t type;
        int enter;
        int esc;  // -1: the box stays
    } cases[] = {
        {MB_OK, IDOK, IDOK},           {MB_OKCANCEL, IDOK, IDCANCEL},   {MB_ABORTRETRYIGNORE, IDRETRY, IDABORT},
        {MB_YESNOCANCEL, IDYES, IDCANCEL}, {MB_YESNO, IDYES, IDNO},       {MB_RETRYCANCEL, IDRETRY, IDCANCEL},
        {7, IDOK, -1},
    };
    for (const Case& c : cases) {
        // Enter need not mean the leftmost button: with Abort, Retry and Ignore it gives Retry.
        EXPECT_EQ(Run(c.type, [&](CDIBMessageDlg&) { desk.Key(VK_RETURN); }), c.enter) << c.type;
        int esc = Run(c.type, [&](CDIBMessageDlg&) { desk.Key(VK_ESCAPE); });
        // A box that ignores Esc is still up when the test runs out of input.
        EXPECT_EQ(esc, c.esc) << c.type;
    }
}

TEST_F(MessageBox, IconsPlayTheirStripAndSchemeSoundAndStopWhenTheBoxCloses) {
    struct Case {
        uint32_t icon;
        const char* strip;
        const char* event;
    } cases[] = {{MB_ICONSTOP, "MESSTOPA", "AppGPFault"},
                 {MB_ICONQUESTION, "MESQUESTIONA", "SystemQuestion"},
                 {MB_ICONEXCLAMATION, "MESEXCLAMATIONA", "SystemExclamation"},
                 {MB_ICONASTERISK, "MESINFORMATIONA", "SystemAsterisk"}};
    for (const Case& c : cases) {
        sounds.log.clear();
        std::vector<int> frames;
        bool iconShown = false;
        int r = Run(MB_OK | c.icon, [&](CDIBMessageDlg& dlg) {
            iconShown = dlg.icon().IsWindowVisible();
            EXPECT_EQ(dlg.icon().FrameCount(), 6);
            // The first sample is taken before any time passes, the seventh after 600 ms. With six
            // frames of 100 ms each, that last one shows the strip starting again at 0.
            for (int i = 0; i < 7; ++i) {
                frames.push_back(dlg.icon().CurrentFrame());
                desk.Advance(100);
            }
            desk.Key(VK_RETURN);
        });
        EXPECT_EQ(r, IDOK);
        EXPECT_TRUE(iconShown);
        EXPECT_EQ(CDIBMessageDlg::IconStrip(c.icon), c.strip);
        EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 4, 5, 0}));
        std::string scheme = std::string("scheme AppEvents\\Schemes\\Apps\\.Default\\") + c.event + "\\.Current";
        EXPECT_NE(std::find(sounds.log.begin(), sounds.log.end(), scheme), sounds.log.end()) << c.event;
        // The stop has to be the last entry, after whatever the box played while it was up.
        EXPECT_EQ(sounds.log.back(), "stop");
    }
    // Without icon bits: no icon, no scheme sound.
    sounds.log.clear();
    // Starts as true so that the check below fails if the callback never ran.
    bool iconShown = true;
    EXPECT_EQ(Run(MB_YESNO, [&](CDIBMessageDlg& dlg) {
                  iconShown = dlg.icon().IsWindowVisible();
                  desk.Key(VK_ESCAPE);
              }),
              IDNO);
    EXPECT_FALSE(iconShown);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    for (const std::string& s : sounds.log) EXPECT_EQ(s.rfind("scheme", 0), std::string::npos) << s;
}

TEST_F(MessageBox, ButtonsShareOneSoundObjectThatKeepsTheFirstSounds) {
    Run(MB_OKCANCEL, [&](CDIBMessageDlg& dlg) { ClickControl(dlg, IDOK); });
    size_t loads = std::count_if(sounds.log.begin(), sounds.log.end(), [](const std::string& s) { return s.rfind("load", 0) == 0; });
    // The loads match the seven button controls that a box holds whatever its type, not the two
    // that this type shows.
    EXPECT_EQ(loads, 7u);
    EXPECT_NE(std::find(sounds.log.begin(), sounds.log.end(), "click down"), sounds.log.end());
    EXPECT_NE(std::find(sounds.log.begin(), sounds.log.end(), "click up"), sounds.log.end());
}

// The X11 test shows a box with the same text and type and compares it with the same picture, so a
// change to either belongs in both tests.
TEST_F(MessageBox, LaidOutFromItsLayoutAndDrawnAsTheGoldenPicture) {
    Surface shot;
    Rect where;
    int r = Run(MB_YESNOCANCEL | MB_ICONEXCLAMATION, [&](CDIBMessageDlg& dlg) {
        where = dlg.GetWindowRect();
        EXPECT_EQ(dlg.GetDlgItem(YES)->GetRectInParent(), Rect::FromSize(7, 328, 100, 32));
        EXPECT_EQ(dlg.GetDlgItem(CANCEL)->GetRectInParent(), Rect::FromSize(240, 328, 100, 32));
        EXPECT_EQ(dlg.icon().GetRectInParent(), Rect::FromSize(10, 60, 101, 109));
        // Moves the icon on by two of its 100 ms steps, then pumps so that painting is finished
        // before the screenshot.
        desk.Advance(200);
        desk.Pump();
        shot = desk.Screenshot();
        desk.Key(VK_ESCAPE);
    }, "The mission could not be started.\nThe data bases are missing or damaged. Would you like to try again?");
    EXPECT_EQ(r, IDCANCEL);
    // 464 by 368 background, two border widths and one border height more, centred.
    EXPECT_EQ(where, Rect::FromSize(87, 55, 466, 369));
    std::string message;
    EXPECT_TRUE(MatchesGolden(shot, ZEV_SOURCE_DIR "/tests/frontend/shell/golden/message_box.png", &message)) << message;
}

TEST_F(MessageBox, ABrokenLayoutEndsTheBoxWithCancelUnshown) {
    ResourceArchive broken;
    // The intact dialog resource is copied while ModuleResources still gives the usual archive,
    // that is, before the broken one is put in its place. Only the layout is then at fault.
    broken.Add("DIALOG", 217, std::vector<uint8_t>(ModuleResources().Find("DIALOG", 217)->begin(),
                                                    ModuleResources().Find("DIALOG", 217)->end()));
    broken.Add("DIBDLGRES", 217, {1, 0, 121, 0});  // no end word
    SetModuleResources(&broken);
    CDIBMessageDlg dlg(nullptr, "x", MB_OK);
    // No idle callback is set here: the box has to end by itself.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The archive is a local object, so it must not stay registered after the test.
    SetModuleResources(nullptr);
}



// A word wider than the box's text area (a file's whole path) is broken into
// lines that fit, after a '/' where one falls in the line, so that no part of
// it is cut off; what fits stays as it was.
TEST(MessageBoxText, WordsWiderThanTheAreaAreBrokenIntoLinesThatFit) {
    const Font& font = *GetStockFont(StockFont::AnsiFixed);
    // In a fixed-width font this is the room for any forty characters. The path has 54, so it
    // breaks after its last '/', at 33, although seven more would fit; ninety x's have no slash
    // and break at 40 and 80.
    const int32_t width = font.TextWidth("0123456789012345678901234567890123456789");  // forty characters
    const std::string path = "/home/someone/games/zev/Missions/VeskTrainingModels.db";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> pieces;  // the lines a long word becomes (empty: the text stays as it is)
    };
    const std::vector<Case> cases = {
        {"short words", "The data base is damaged.  Quit other applications.", {}},
        {"a path in a sentence", "The data base " + path + " is damaged.",
         {"/home/someone/games/zev/Missions/", "VeskTrainingModels.db"}},
        {"a word without a slash", std::string(90, 'x'), {std::string(40, 'x'), std::string(40, 'x'), std::string(10, 'x')}},
        {"lines of their own", "first\n" + path + "\nlast", {"/home/someone/games/zev/Missions/", "VeskTrainingModels.db"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fitted = CDIBMessageDlg::FitWords(c.text, font, width);
        // Every word of the result fits; taking the breaks out gives the text back.
        std::string rebuilt;
        size_t start = 0;
        std::vector<std::string> words;
        // Runs one step past the end so that the last word is taken too. Two spaces in a row give
        // an empty word, which has no width and passes.
        for (size_t i = 0; i <= fitted.size(); ++i) {
            if (i == fitted.size() || fitted[i] == ' ' || fitted[i] == '\n') {
                words.push_back(fitted.substr(start, i - start));
                start = i + 1;
            }
        }
        for (const std::string& w : words) EXPECT_LE(font.TextWidth(w), width) << w;
        if (c.pieces.empty()) {
            EXPECT_EQ(fitted, c.text);
            continue;
        }
        std::string pieces;
        for (size_t i = 0; i < c.pieces.size(); ++i) pieces += (i ? "\n" : "") + c.pieces[i];
        EXPECT_NE(fitted.find(pieces), std::string::npos) << fitted;
        std::string original = c.text, withoutBreaks = fitted;
        size_t at;
        // Each pass joins one broken word again. Line breaks that were in the text from the start
        // are not part of the pieces and stay.
        while ((at = withoutBreaks.find(pieces)) != std::string::npos) {
            std::string whole;
            for (const std::string& p : c.pieces) whole += p;
            withoutBreaks.replace(at, pieces.size(), whole);
        }
        EXPECT_EQ(withoutBreaks, original);
    }
}

} // namespace
