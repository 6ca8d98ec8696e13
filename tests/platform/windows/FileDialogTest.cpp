/*
 * Drives the file dialog with scripted keys and clicks over a temporary folder, and checks what it
 * lists, what it tells or asks the user and which path it gives back. The fixture fills the folder
 * and swaps the message boxes for callbacks that record their text, so nothing waits for a person.
 * A script step sends input and a later step looks at its effect; the chosen path is read once
 * DoModal has returned. Wildcard matching is tested separately, without a dialog.
 */
#include "WindowTestSupport.h"

#include "platform/windows/ComboBox.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/FileDialog.h"
#include "platform/base/Wildcard.h"
#include "platform/windows/ListBox.h"
#include "platform/windows/VirtualKeys.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace plat;

namespace {

// Case is ignored, and "*.*" matches even a name without a dot, such as "anything". "?" stands for
// exactly one character, so "rec10.rec" fails on "rec?.rec", and "lod" fails on "*.lod" because
// the dot is missing.
TEST(FilePatterns, MatchAsTheDesktopDoes) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"a.lod", "*.lod", true},     {"A.LOD", "*.lod", true},     {"a.lod.bak", "*.lod", false},
        {"anything", "*.*", true},    {"noext", "*", true},         {"rec1.rec", "rec?.rec", true},
        {"rec10.rec", "rec?.rec", false}, {"x.rec", "*.r*c", true}, {"", "*", true},
        {"abc", "a*b*c*d", false},    {"aXbYc", "a*b*c", true},     {"lod", "*.lod", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

struct Files : ::testing::Test {
    HeadlessDesktop desk;
    testsupport::TempDir dir;
    // Initialised from dir, which therefore has to be declared before it.
    std::string folder = dir.path().string();
    // The texts of the notices and of the questions, in the order they came.
    std::vector<std::string> told, asked;
    int answer = IDYES;

    void SetUp() override {
        // The first type shows a.lod and b.LOD, whose extension differs in case, and leaves out
        // c.rec. The name starting with a dot matches "*.lod" too, yet no listing is expected to
        // contain it.
        for (const char* f : {"b.LOD", "a.lod", "c.rec", ".hidden.lod"}) testsupport::WriteText(dir / f, "x");
        std::filesystem::create_directories(dir.path() / "Sub");
        testsupport::WriteText(dir / "Sub/d.lod", "x");
    }
    // The filter holds pairs of label and pattern, and the first pair is in force at the start.
    // The callbacks keep a pointer to the fixture, so the dialog must not outlive it.
    std::unique_ptr<FileDialog> Make(bool open, uint32_t flags, std::string name = {}) {
        auto d = std::make_unique<FileDialog>(open, "lod", name, flags,
                                              "Load-outs (*.lod)|*.lod|Recordings (*.rec)|*.rec|All Files (*.*)|*.*||");
        d->SetInitialFolder(folder);
        d->SetNotice([this](const std::string& t) { told.push_back(t); });
        d->SetQuestion([this](const std::string& t) {
            asked.push_back(t);
            return answer;
        });
        return d;
    }
    Window* Name(FileDialog& d) { return d.GetDlgItem(FileDialog::kName); }
    ListBox* List(FileDialog& d) { return dynamic_cast<ListBox*>(d.GetDlgItem(FileDialog::kList)); }
    void Type(FileDialog& d, const std::string& text) {
        Name(d)->SetFocus();
        // Selects the whole text so that the first character typed replaces it. The focus has to
        // be set before, as characters go to the focused window.
        Name(d)->SendMessage(EM_SETSEL, 0, -1);
        for (char c : text) desk.Char(c);
    }
    void DoubleClick(FileDialog& d, const std::string& entry) {
        auto names = d.ListedNames();
        auto it = std::find(names.begin(), names.end(), entry);
        // A failure leaves just this helper; the calling step carries on without the clicks.
        ASSERT_NE(it, names.end()) << entry;
        ListBox* l = List(d);
        // The position in ListedNames serves as the row number in the list box. The row's
        // rectangle is in client coordinates, hence the conversion before the clicks.
        Rect r = l->GetItemRect(int(it - names.begin()));
        Point p = l->ClientToScreen(Point{r.left + 5, r.top + r.Height() / 2});
        desk.Click(p);
        desk.Click(p);
    }
};

TEST_F(Files, OpenListsFoldersAndMatchingFilesAndTakesATypedName) {
    auto d = Make(true, OFN_FILEMUSTEXIST);
    desk.Script({
        [&] {
            EXPECT_EQ(d->GetWindowText(), "Open");
            EXPECT_EQ(d->ListedNames(), (std::vector<std::string>{"[..]", "[Sub]", "a.lod", "b.LOD"}));
            EXPECT_TRUE(Name(*d)->HasFocus());
            Type(*d, "zz.lod");
            desk.Key(VK_RETURN);
        },
        [&] {
            ASSERT_EQ(told.size(), 1u);
            // Compares 17 characters: the six of the name, the line break and the first ten of the
            // message.
            EXPECT_EQ(told[0].substr(0, 17), "zz.lod\nFile not f");
            // With OFN_FILEMUSTEXIST a name that is not there gives a notice and leaves the dialog
            // open for another try.
            EXPECT_TRUE(d->IsWindowVisible());
            Type(*d, "b.LOD");
            desk.Key(VK_RETURN);
        },
    });
    EXPECT_EQ(d->DoModal(), IDOK);
    EXPECT_EQ(d->GetPathName(), (dir.path() / "b.LOD").string());
    EXPECT_EQ(d->GetFileName(), "b.LOD");
    // The extension comes without its dot and in the file's own case.
    EXPECT_EQ(d->GetFileExt(), "LOD");
}

TEST_F(Files, FoldersAreEnteredAndLeftAndTheTypeOrATypedPatternFilters) {
    auto d = Make(true, OFN_FILEMUSTEXIST);
    desk.Script({
        [&] { DoubleClick(*d, "[Sub]"); },
        [&] {
            EXPECT_EQ(d->GetFolder(), (dir.path() / "Sub").string());
            EXPECT_EQ(d->ListedNames(), (std::vector<std::string>{"[..]", "d.lod"}));
            DoubleClick(*d, "[..]");
        },
        [&] {
            EXPECT_EQ(d->GetFolder(), folder);
            // A pattern in the name field filters the list instead of closing the dialog; folders
            // stay listed whatever the pattern.
            Type(*d, "*.rec");
            desk.Key(VK_RETURN);
        },
        [&] {
            EXPECT_EQ(d->ListedNames(), (std::vector<std::string>{"[..]", "[Sub]", "c.rec"}));
            // The list of types: all files.
            auto* types = dynamic_cast<ComboBox*>(d->GetDlgItem(FileDialog::kType));
            types->SetFocus();
            // End picks the last type, whose "*.*" takes the place of the typed "*.rec".
            desk.Key(VK_END);
        },
        [&] {
            EXPECT_EQ(d->ListedNames(), (std::vector<std::string>{"[..]", "[Sub]", "a.lod", "b.LOD", "c.rec"}));
            // A typed folder name enters the folder.
            Type(*d, "Sub");
            desk.Key(VK_RETURN);
        },
        [&] {
            EXPECT_EQ(d->GetFolder(), (dir.path() / "Sub").string());
            // Entering the folder uses up the typed name, so the field is empty again.
            EXPECT_EQ(Name(*d)->GetWindowText(), "");
            DoubleClick(*d, "d.lod");
        },
    });
    EXPECT_EQ(d->DoModal(), IDOK);
    EXPECT_EQ(d->GetPathName(), (dir.path() / "Sub" / "d.lod").string());
}

TEST_F(Files, ChoosingAFileInTheListPutsItsNameInTheField) {
    auto d = Make(true, 0);
    desk.Script({
        [&] {
            auto names = d->ListedNames();
            ListBox* l = List(*d);
            // Row 2 is a.lod, after "[..]" and "[Sub]". A single click fills in the name but does
            // not accept it; the OK button does that in the next step.
            Rect r = l->GetItemRect(2);
            desk.Click(l->ClientToScreen(Point{r.left + 5, r.top + 2}));
        },
        [&] {
            EXPECT_EQ(Name(*d)->GetWindowText(), "a.lod");
            desk.Click(HeadlessDesktop::CenterOf(d->GetDlgItem(IDOK)));
        },
    });
    EXPECT_EQ(d->DoModal(), IDOK);
    EXPECT_EQ(d->GetFileName(), "a.lod");
}

TEST_F(Files, SaveAddsTheExtensionAndAsksBeforeReplacingAFile) {
    struct Case {
        const char* name;
        const char* typed;
        uint32_t flags;
        std::vector<int> answers;  // to the questions asked, in turn
        int result;
        const char* path;          // relative to the folder
        size_t questions;
    } cases[] = {
        {"a new name gets the default extension", "new", OFN_OVERWRITEPROMPT, {}, IDOK, "new.lod", 0},
        {"a name with an extension keeps it", "take.rec", OFN_OVERWRITEPROMPT, {}, IDOK, "take.rec", 0},
        {"replacing: yes", "a", OFN_OVERWRITEPROMPT, {IDYES}, IDOK, "a.lod", 1},
        {"replacing: no keeps the dialog", "a", OFN_OVERWRITEPROMPT, {IDNO}, IDCANCEL, "", 1},
        {"no prompt without the flag", "a.lod", 0, {}, IDOK, "a.lod", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and would otherwise still hold the previous case's
        // questions.
        asked.clear();
        auto d = Make(false, c.flags);
        size_t turn = 0;
        std::vector<int> answers = c.answers;
        d->SetQuestion([&](const std::string& t) {
            asked.push_back(t);
            // A question beyond the planned answers gets a no, and the count check below then
            // reports it.
            return turn < answers.size() ? answers[turn++] : IDNO;
        });
        desk.Script({
            [&] {
                EXPECT_EQ(d->GetWindowText(), "Save As");
                Type(*d, c.typed);
                desk.Key(VK_RETURN);
            },
            [&] {
                // After a no the dialog is still up and would wait for more input; Escape ends it,
                // which is why that case expects IDCANCEL.
                if (d->IsWindowVisible()) desk.Key(VK_ESCAPE);
            },
        });
        EXPECT_EQ(d->DoModal(), c.result);
        EXPECT_EQ(asked.size(), c.questions);
        if (c.questions) {
            // The user typed "a": the extension is added before the dialog looks for an existing
            // file.
            EXPECT_EQ(asked[0], "a.lod already exists.\nDo you want to replace it?");
        }
        if (c.result == IDOK) {
            EXPECT_EQ(d->GetPathName(), (dir.path() / c.path).string());
        }
    }
}

TEST_F(Files, IsDrawnAsItsGoldenPicture) {
    // Gives the list many more rows than the fixture's own files do, and a file that matches the
    // name preset below.
    for (int i = 0; i < 12; ++i) testsupport::WriteText(dir / ("mission" + std::to_string(i) + ".lod"), "x");
    auto d = Make(false, 0, "mission3");
    desk.Script({[&] {
        // The folder's name differs from run to run: show a fixed one.
        d->GetDlgItem(FileDialog::kFolderText)->SetWindowText("/home/pilot/LoadOuts");
        Surface shot = desk.Screenshot();
        Surface cut(d->GetWindowRect().Width(), d->GetWindowRect().Height());
        cut.Blit(0, 0, shot, d->GetWindowRect());
        std::string message;
        EXPECT_TRUE(MatchesGolden(cut, ZEV_SOURCE_DIR "/tests/platform/windows/golden/file_dialog.png", &message)) << message;
        // The list shows whole rows: no row is cut at its bottom.
        auto* list = static_cast<ListBox*>(d->GetDlgItem(FileDialog::kList));
        // The row height is the distance between the tops of two neighbouring rows. The gap above
        // the first row is assumed below the last one too; with a gap of 2 and rows of 16, a
        // height of 164 leaves 160, which is ten whole rows.
        const int32_t row = list->GetItemRect(list->GetTopIndex() + 1).top - list->GetItemRect(list->GetTopIndex()).top;
        const int32_t top = list->GetItemRect(list->GetTopIndex()).top;
        EXPECT_EQ((list->GetClientRect().Height() - 2 * top) % row, 0);
        desk.Key(VK_ESCAPE);
    }});
    EXPECT_EQ(d->DoModal(), IDCANCEL);
}

TEST_F(Files, AMissingFolderIsNoPlaceToSave) {
    auto d = Make(false, 0);
    desk.Script({
        [&] {
            Type(*d, "nowhere/x.lod");
            desk.Key(VK_RETURN);
        },
        [&] {
            ASSERT_EQ(told.size(), 1u);
            // The notice names just the file, not the typed path. The dialog stays open, so Escape
            // is needed to end it.
            EXPECT_EQ(told[0], "x.lod\nThe folder does not exist.");
            desk.Key(VK_ESCAPE);
        },
    });
    EXPECT_EQ(d->DoModal(), IDCANCEL);
}

} // namespace
