/*
 * Plays a user at the load-out screen on a headless desktop and checks what the screen shows and
 * what it hands back. Run copies a load-out into the dialog, queues the test's steps, blocks in
 * DoModal and afterwards copies the dialog's working load-out out again. The steps act through
 * real keys and clicks, and read the counts, picture, note and fuel bar back from the screen.
 * Message boxes are answered at once by the application object, so only file dialogs take a step
 * of their own. The tables of stores and counts serve as the expected values.
 */
#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBPalette.h"
#include "frontend/host/LoadOut.h"
#include "frontend/shell/LoadOutDlg.h"
#include "frontend/shell/ShellTestSupport.h"
#include "platform/windows/Application.h"
#include "platform/base/ProgramPath.h"
#include "platform/windows/FileDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace vesk;
using namespace plat;

namespace {

// Takes the message boxes: records their texts and answers OK.
struct BoxApp : Application {
    std::vector<std::string> texts;
    // No box opens, so a script needs no step to close one, and the texts stay in the order in
    // which they came.
    int DoMessageBox(std::string_view text, uint32_t, uint32_t) override {
        texts.emplace_back(text);
        return IDOK;
    }
};

struct LoadOutScreen : ::testing::Test, shelltest::Desk {
    testsupport::TempDir dir;
    BoxApp app;

    void SetUp() override {
        CDIB::ClearResourceCaches();
        theDIBPalette.DeleteObject();
    }

    // Runs the screen on `in`; each step runs once the screen (or a dialog
    // over it) waits for input.  Returns the result; `out` gets the
    // working load-out as the screen ended.
    int Run(const CLoadOut& in, std::vector<std::function<void(CLoadOutDlg&)>> steps, CLoadOut* out = nullptr) {
        // Steps run inside DoModal, so the load-out and the script must both be in place before
        // that call. The working load-out is copied to `out` whatever the result, so after Cancel
        // it can hold edits that the user gave up.
        CLoadOutDlg dlg(nullptr);
        dlg.m_loadOut = in;
        std::vector<std::function<void()>> bound;
        // The step is captured by value because the vector it came from may be gone when it runs;
        // the dialog is captured by reference because it lives until Run returns.
        for (auto& s : steps) bound.push_back([&dlg, s] { s(dlg); });
        desk.Script(std::move(bound));
        const int r = dlg.DoModal();
        // Takes the script away, since its steps refer to the dialog that ends with this function.
        desk.OnIdle(nullptr);
        if (out) *out = dlg.m_loadOut;
        return r;
    }
    // Chooses entry `entry` of station n's list as the user does with the
    // keys: Home, then Down once an entry.
    void Choose(CLoadOutDlg& dlg, int station, int entry) {
        // `station` counts from 1 and `entry` is a position in that station's list, not a store
        // number. Entry 3 of station 3 is Home and three Downs, which gives AGM65E, store 5. The
        // pump lets the screen take in the choice before the caller reads it.
        CDIBComboBox& list = dlg.StationList(station);
        list.SetFocus();
        desk.Key(VK_HOME);
        for (int i = 0; i < entry; ++i) desk.Key(VK_DOWN);
        desk.Pump();
    }
    void Press(CLoadOutDlg& dlg, uint32_t id) {
        desk.Click(HeadlessDesktop::CenterOf(dlg.GetDlgItem(id)));
        desk.Pump();
    }
    // Types a path into the open file dialog's name field and presses Enter.
    void TypeFileName(const std::string& path) {
        auto* fd = dynamic_cast<FileDialog*>(Desktop::Get().GetActiveWindow());
        // Fails when the step before did not open the dialog, or when something else is in front
        // of it. It leaves only this helper; the script's later steps still run.
        ASSERT_NE(fd, nullptr) << "no file dialog";
        Window* name = fd->GetDlgItem(FileDialog::kName);
        name->SetFocus();
        // Typing replaces a selection, so a name that is already in the field does not end up in
        // front of the path.
        SelectAll();
        Type(path);
        desk.Key(VK_RETURN);
    }
    void CancelFileDialog() {
        ASSERT_NE(dynamic_cast<FileDialog*>(Desktop::Get().GetActiveWindow()), nullptr) << "no file dialog";
        desk.Key(VK_ESCAPE);
    }
};

const char* Name(uint8_t t) {
    // The position is the store number used in CLoadOut::stations: 1 is AIM9L, 6 is AGM88, 17 is
    // rockeye. The expected numbers in the tests below rest on this order.
    static const char* const n[18] = {"Empty", "AIM9L", "ECMpod", "AGM65B", "AGM65D", "AGM65E", "AGM88", "helfir", "HVR",
                                      "durndl", "Mk82", "Mk82HD", "Mk82LG", "Mk83", "Mk83LG", "Mk84", "Mk84LG", "rockeye"};
    return t < 18 ? n[t] : "?";
}

// Each station's list, entry by entry, with the count the screen shows for it.
struct Offer {
    // Spelled as in Name, because the capacity check finds the store number by comparing the two.
    const char* store;
    int count;
};
// The order matters, since each position is an entry of the station's list. It differs from the
// store number: durndl is entry 4 here but store 9.
const std::vector<Offer> kList1 = {{"Empty", 0}, {"AIM9L", 2}, {"ECMpod", 1}, {"AGM88", 1},
                                   {"durndl", 1}, {"Mk82", 1}, {"Mk82HD", 1}, {"Mk82LG", 1}};
const std::vector<Offer> kList2 = {{"Empty", 0}, {"AGM88", 1}, {"HVR", 19}, {"durndl", 1}, {"Mk82", 1},
                                   {"Mk82HD", 1}, {"Mk82LG", 1}, {"Mk83", 1}, {"Mk83LG", 1}};
const std::vector<Offer> kList3 = {{"Empty", 0}, {"AGM65B", 3}, {"AGM65D", 3}, {"AGM65E", 3}, {"AGM88", 1},
                                   {"helfir", 4}, {"HVR", 19},  {"durndl", 3}, {"Mk82", 3},   {"Mk82HD", 3},
                                   {"Mk82LG", 3}, {"Mk83", 1},  {"Mk83LG", 1}, {"Mk84", 1},   {"Mk84LG", 1},
                                   {"rockeye", 1}};
const std::vector<Offer> kList4 = {{"Empty", 0}, {"AGM88", 1}, {"helfir", 4}, {"HVR", 19},  {"durndl", 3},
                                   {"Mk82", 3},  {"Mk82HD", 3}, {"Mk82LG", 3}, {"Mk83", 1},  {"Mk83LG", 1},
                                   {"Mk84", 1},  {"Mk84LG", 1}, {"rockeye", 1}};
const std::vector<Offer> kList5 = {{"Empty", 0}, {"durndl", 1}, {"Mk82", 1}, {"Mk82HD", 1}, {"Mk82LG", 1},
                                   {"Mk83", 1},  {"Mk83LG", 1}, {"Mk84", 1}, {"Mk84LG", 1}};
// Station 6 carries nothing, yet its list still has the Empty entry.
const std::vector<Offer> kList6 = {{"Empty", 0}};
// The stations on either side share their lists: 1 and 11, 2 and 10, 3 and
// 9, 4 and 8, 5 and 7.
const std::vector<Offer>* const kOffers[11] = {&kList1, &kList2, &kList3, &kList4, &kList5, &kList6,
                                               &kList5, &kList4, &kList3, &kList2, &kList1};

TEST_F(LoadOutScreen, EachStationOffersItsStoresWithTheCountsTheAircraftGets) {
    std::vector<std::string> seen, expected;
    CLoadOut out;
    CLoadOut in;
    // With all stations empty, each list starts on entry 0, so every later entry is a real change
    // of choice.
    in.stations.fill(0);
    int r = Run(in, {[&](CLoadOutDlg& dlg) {
                    for (int n = 1; n <= 11; ++n) {
                        const std::vector<Offer>& offers = *kOffers[n - 1];
                        EXPECT_EQ(dlg.StationList(n).GetCount(), int(offers.size())) << "station " << n;
                        for (size_t i = 0; i < offers.size(); ++i) {
                            Choose(dlg, n, int(i));
                            // Both sides are written as "station store count", for example "3
                            // AGM65E 3", and compared as whole lists at the end, so a mismatch
                            // shows the station and the store it belongs to.
                            expected.push_back(std::to_string(n) + " " + offers[i].store + " " +
                                               std::to_string(offers[i].count));
                            const uint8_t store = dlg.ShownStore(n);
                            seen.push_back(std::to_string(n) + " " + Name(store) + " " + dlg.ShownCount(n));
                            // A choice shows its store's picture (entry 0 is chosen already).
                            if (i > 0) {
                                EXPECT_EQ(dlg.PictureStore(), store);
                            }
                        }
                    }
                    // The last entry of each list stays chosen and comes back after OK.
                    desk.Key(VK_RETURN);
                }},
                &out);
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(seen, expected);
    // The store numbers of the last entries: Mk82LG (12) ends list 1, Mk83LG (14) list 2, rockeye
    // (17) lists 3 and 4, Mk84LG (16) list 5. Station 6 stays at 0.
    const std::array<uint8_t, 11> last = {12, 14, 17, 17, 16, 0, 16, 17, 17, 14, 12};
    EXPECT_EQ(out.stations, last);
    // The counts shown are the ones the session gives the engine.
    for (int n = 1; n <= 11; ++n)
        for (const Offer& o : *kOffers[n - 1]) {
            // Turns the name back into its store number; the search stops at 18 if no name
            // matches. StationCapacity counts stations from 0, the screen from 1, hence n - 1.
            uint8_t t = 0;
            while (t < 18 && std::string(Name(t)) != o.store) ++t;
            EXPECT_EQ(StationCapacity(t, n - 1), o.count) << n << " " << o.store;
        }
}

TEST_F(LoadOutScreen, OpensOnTheLoadOutItIsGiven) {
    struct Case {
        const char* what;
        std::array<uint8_t, 11> stations;
        std::vector<std::string> counts;       // stations 1 to 11
        std::array<uint8_t, 11> readBack;      // after OK
        // In these cases it is the store that station 1 shows: 6 for AGM88, and 0 where type 30
        // was turned into Empty.
        uint8_t picture;
    } cases[] = {
        {"the default load-out",
         CLoadOut().stations,
         {"2", "0", "3", "3", "0", "0", "0", "3", "3", "0", "1"},
         CLoadOut().stations,
         1},
        {"AGM65E on station 3, HVR on station 2",
         {6, 8, 5, 0, 0, 0, 0, 0, 0, 0, 0},
         {"1", "19", "3", "0", "0", "0", "0", "0", "0", "0", "0"},
         {6, 8, 5, 0, 0, 0, 0, 0, 0, 0, 0},
         6},
        // Stores a station cannot carry show and come back as Empty: any store
        // on station 6, AIM9L on station 3, a type beyond 17 on station 1.
        {"stores the lists lack",
         {30, 0, 1, 0, 0, 10, 0, 0, 0, 0, 0},
         {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         0},
    };
    for (const Case& c : cases) {
        CLoadOut in, out;
        in.stations = c.stations;
        std::vector<std::string> counts;
        // No store has this number, so the check also fails if the step never ran.
        uint8_t picture = 99;
        std::vector<int> entries;
        int r = Run(in, {[&](CLoadOutDlg& dlg) {
                        for (int n = 1; n <= 11; ++n) {
                            counts.push_back(dlg.ShownCount(n));
                            entries.push_back(dlg.StationList(n).GetCurSel());
                        }
                        picture = dlg.PictureStore();
                        Press(dlg, IDOK);
                    }},
                    &out);
        EXPECT_EQ(r, IDOK) << c.what;
        EXPECT_EQ(counts, c.counts) << c.what;
        EXPECT_EQ(out.stations, c.readBack) << c.what;
        EXPECT_EQ(picture, c.picture) << c.what;
        if (std::string(c.what).rfind("AGM65E", 0) == 0) {
            // Index 2 is station 3. This tells the entry apart from the store number, which is 5
            // for AGM65E.
            EXPECT_EQ(entries[2], 3);  // AGM65E is entry 3
        }
    }
}

TEST_F(LoadOutScreen, FuelFillsTheBarAndComesBackUnchangedAndTheNoteNamesTheLoadOut) {
    CLoadOut in, out;
    in.name = "old";
    int fill = 0;
    std::string noteShown;
    ASSERT_EQ(Run(in, {[&](CLoadOutDlg& dlg) {
                      fill = dlg.FuelBar().FillWidth();
                      noteShown = dlg.NoteEdit().GetWindowText();
                      dlg.NoteEdit().SetFocus();
                      // Without the selection the typed text would join "old" instead of replacing
                      // it.
                      SelectAll();
                      Type("Strike");
                      desk.Pump();
                      EXPECT_EQ(dlg.m_loadOut.name, "Strike");  // the name follows each key
                      desk.Key(VK_RETURN);
                  }},
                  &out),
              IDOK);
    EXPECT_EQ(fill, 58);  // 2000 / 10000 * 200 + 18
    EXPECT_EQ(noteShown, "old");
    EXPECT_EQ(out.fuel, 2000u);
    EXPECT_EQ(out.name, "Strike");

    // The user's fill: half way is 5000 pounds.
    ASSERT_EQ(Run(in, {[&](CLoadOutDlg& dlg) {
                      const Rect bar = dlg.FuelBar().GetWindowRect();
                      // The reverse of the sum above: the scale starts 18 pixels into the bar and
                      // is 200 long, so 118 gives (118 - 18) * 10000 / 200 = 5000. The run starts
                      // from 2000 again, so the new amount can come only from the click.
                      desk.Click({bar.left + 118, bar.top + 15});
                      desk.Pump();
                      Press(dlg, IDOK);
                  }},
                  &out),
              IDOK);
    EXPECT_EQ(out.fuel, 5000u);

    // Cancel and Esc: the caller keeps its load-out, whatever was typed.
    for (bool esc : {false, true}) {
        // Edits both the note and a station, so that each way out is tried with changes pending.
        // No `out` is passed, as only the result counts here.
        EXPECT_EQ(Run(in, {[&](CLoadOutDlg& dlg) {
                          dlg.NoteEdit().SetFocus();
                          Type("changed");
                          desk.Pump();
                          Choose(dlg, 1, 0);
                          if (esc) desk.Key(VK_ESCAPE);
                          else Press(dlg, IDCANCEL);
                      }}),
                  IDCANCEL);
    }
}

TEST_F(LoadOutScreen, ClearEmptiesTheStationsAndDefaultPutsTheDefaultStoresBack) {
    CLoadOut in, out;
    // Fuel and name are set as well, to show that Clear and Default touch the stations alone.
    in.stations = {6, 8, 5, 7, 16, 0, 16, 7, 5, 8, 6};
    in.fuel = 7000;
    in.name = "kept";
    std::vector<std::string> afterClear;
    uint8_t pictureAfterClear = 99, pictureAfterDefault = 99;
    ASSERT_EQ(Run(in, {[&](CLoadOutDlg& dlg) {
                      // Changes the picture to store 4 before Clear, so that the check below can
                      // tell a picture that stayed from one that went back to station 1's store.
                      Choose(dlg, 3, 2);  // AGM65D: its picture
                      Press(dlg, CLoadOutDlg::kClear);
                      for (int n = 1; n <= 11; ++n) afterClear.push_back(dlg.ShownCount(n));
                      pictureAfterClear = dlg.PictureStore();
                  },
                  [&](CLoadOutDlg& dlg) {
                      Press(dlg, IDOK);
                  }},
                  &out),
              IDOK);
    EXPECT_EQ(afterClear, std::vector<std::string>(11, "0"));
    EXPECT_EQ(pictureAfterClear, 4);  // the picture stays
    EXPECT_EQ(out.stations, (std::array<uint8_t, 11>{}));
    EXPECT_EQ(out.fuel, 7000u);
    EXPECT_EQ(out.name, "kept");

    // Starts from `in` again rather than from the emptied load-out, so Default has to replace
    // stores that are there.
    ASSERT_EQ(Run(in, {[&](CLoadOutDlg& dlg) {
                      Press(dlg, CLoadOutDlg::kDefault);
                      pictureAfterDefault = dlg.PictureStore();
                      Press(dlg, IDOK);
                  }},
                  &out),
              IDOK);
    EXPECT_EQ(out.stations, CLoadOut().stations);
    EXPECT_EQ(pictureAfterDefault, 1);
    EXPECT_EQ(out.fuel, 7000u);
    EXPECT_EQ(out.name, "kept");
}

TEST_F(LoadOutScreen, SavesAndLoadsLoadOutFilesThroughTheFileDialog) {
    const std::string file = dir / "strike.lod";
    CLoadOut in, out;
    // Every station holds a store that its own list offers. Anything else would be shown, and
    // saved, as Empty, and the comparison after loading would fail.
    in.stations = {6, 8, 3, 10, 13, 0, 15, 7, 17, 9, 2};
    in.fuel = 4321;
    // Saved from one screen ...
    ASSERT_EQ(Run(in, {[&](CLoadOutDlg& dlg) {
                          dlg.NoteEdit().SetFocus();
                          Type("Bridge strike");
                          desk.Pump();
                          // Made after the screen opened, so the file can hold store 5 at station
                          // 3 only if Save writes the working load-out and not the one that was
                          // passed in.
                          Choose(dlg, 3, 3);  // AGM65E instead of AGM65B
                          Press(dlg, CLoadOutDlg::kSave);
                      },
                      [&](CLoadOutDlg&) { TypeFileName(file); },
                      [&](CLoadOutDlg& dlg) { Press(dlg, IDCANCEL); }}),
              IDCANCEL);
    // A save that works shows no message.
    EXPECT_TRUE(app.texts.empty());
    CLoadOut saved;
    ASSERT_EQ(saved.Load(file), 1);  // the saved file stays after Cancel
    EXPECT_EQ(saved.stations, (std::array<uint8_t, 11>{6, 8, 5, 10, 13, 0, 15, 7, 17, 9, 2}));
    EXPECT_EQ(saved.fuel, 4321u);
    EXPECT_EQ(saved.name, "Bridge strike");

    // ... and loaded into a new one, which shows it and gives it back on OK.
    uint8_t picture = 99;
    std::string note, count3;
    int fill = 0;
    // Begins with the default load-out, so the stores, fuel and note seen afterwards must have
    // come from the file.
    ASSERT_EQ(Run(CLoadOut(), {[&](CLoadOutDlg& dlg) { Press(dlg, CLoadOutDlg::kLoad); },
                               [&](CLoadOutDlg&) { TypeFileName(file); },
                               [&](CLoadOutDlg& dlg) {
                                   picture = dlg.PictureStore();
                                   note = dlg.NoteEdit().GetWindowText();
                                   count3 = dlg.ShownCount(3);
                                   fill = dlg.FuelBar().FillWidth();
                                   Press(dlg, IDOK);
                               }},
                  &out),
              IDOK);
    EXPECT_EQ(picture, 6);  // AGM88 on station 1
    EXPECT_EQ(note, "Bridge strike");
    EXPECT_EQ(count3, "3");
    // Whole-number arithmetic, multiplied before it is divided: 864200 / 10000 is 86, and 18 more
    // gives 104. Dividing first would give 0.
    EXPECT_EQ(fill, 4321 * 200 / 10000 + 18);
    EXPECT_EQ(out.stations, saved.stations);
    EXPECT_EQ(out.fuel, 4321u);
    EXPECT_EQ(out.name, "Bridge strike");
    EXPECT_TRUE(app.texts.empty());
}

// The first save and load dialogs open in the program's LoadOuts folder,
// not in the working folder.
TEST_F(LoadOutScreen, TheFirstFileDialogOpensInTheLoadOutsFolder) {
    // The build makes the folder beside the programs; a tree that built only
    // the test programs has none yet.
    const std::filesystem::path loadOuts = plat::ProgramDirectory() + "/LoadOuts";
    std::filesystem::create_directories(loadOuts);
    ASSERT_TRUE(std::filesystem::is_directory(loadOuts));
    for (uint32_t button : {CLoadOutDlg::kSave, CLoadOutDlg::kLoad}) {
        // The remembered folder is kept outside the dialog object and so outlasts a screen. It is
        // dropped in each round so that the Load dialog, too, opens as the first one.
        CLoadOutDlg::ForgetFileFolder();
        std::string shown;
        Run(CLoadOut(), {[&](CLoadOutDlg& dlg) { Press(dlg, button); },
                         [&](CLoadOutDlg&) {
                             shown = dynamic_cast<FileDialog*>(Desktop::Get().GetActiveWindow())->GetFolder();
                             CancelFileDialog();
                         },
                         [&](CLoadOutDlg& dlg) { Press(dlg, IDCANCEL); }});
        // Both paths are resolved before the comparison, so symbolic links or dot parts in one of
        // them make no difference.
        EXPECT_EQ(std::filesystem::weakly_canonical(shown), std::filesystem::weakly_canonical(loadOuts)) << button;
    }
    // Leaves no remembered folder behind for the tests that follow.
    CLoadOutDlg::ForgetFileFolder();
}

TEST_F(LoadOutScreen, ACancelledFileDialogOrADamagedFileTellsTheUserAndChangesNothing) {
    const std::string damaged = dir / "damaged.lod";
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the screen reads it.
    std::ofstream(damaged, std::ios::binary) << "abc";  // cut short
    CLoadOut in, out;
    in.stations = {6, 8, 5, 0, 0, 0, 0, 0, 0, 0, 0};
    in.fuel = 3000;
    in.name = "mine";
    std::vector<std::string> counts;
    // Three attempts, each a button press and then a step in the file dialog: a load cancelled, a
    // load of the damaged file, a save cancelled. Each leaves one message, and the checks below
    // rely on that order.
    ASSERT_EQ(Run(in, {[&](CLoadOutDlg& dlg) { Press(dlg, CLoadOutDlg::kLoad); },
                       [&](CLoadOutDlg&) { CancelFileDialog(); },
                       [&](CLoadOutDlg& dlg) { Press(dlg, CLoadOutDlg::kLoad); },
                       [&](CLoadOutDlg&) { TypeFileName(damaged); },
                       [&](CLoadOutDlg& dlg) { Press(dlg, CLoadOutDlg::kSave); },
                       [&](CLoadOutDlg&) { CancelFileDialog(); },
                       [&](CLoadOutDlg& dlg) {
                           for (int n = 1; n <= 11; ++n) counts.push_back(dlg.ShownCount(n));
                           Press(dlg, IDOK);
                       }},
                  &out),
              IDOK);
    // Has to stop the test on failure, because the next lines index the three texts.
    ASSERT_EQ(app.texts.size(), 3u);
    EXPECT_NE(app.texts[0].find("cancelled"), std::string::npos) << app.texts[0];
    EXPECT_NE(app.texts[1].find("damaged.lod"), std::string::npos) << app.texts[1];
    EXPECT_NE(app.texts[2].find("not saved"), std::string::npos) << app.texts[2];
    EXPECT_EQ(counts, (std::vector<std::string>{"1", "19", "3", "0", "0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(out.stations, in.stations);
    EXPECT_EQ(out.fuel, 3000u);
    EXPECT_EQ(out.name, "mine");
}

TEST_F(LoadOutScreen, WithStoresOnEveryStationIsDrawnAsTheGoldenPicture) {
    CLoadOut in;
    // Only station 6 is 0, as its list has nothing else to offer.
    in.stations = {1, 8, 5, 7, 16, 0, 16, 7, 5, 8, 2};
    in.fuel = 6500;
    in.name = "Deep strike: Mk84LG on the inner pylons, Mavericks and Hellfires outboard.";
    Surface shot;
    Rect where;
    Run(in, {[&](CLoadOutDlg& dlg) {
            // Station 3 holds this store already, but Choose goes to Empty first and comes back
            // down, so the choice changes and the picture follows it.
            Choose(dlg, 3, 3);  // AGM65E chosen last: its picture
            // Takes the focus away from the list just used, so the picture has it in a settled
            // place.
            dlg.GetDlgItem(IDOK)->SetFocus();
            desk.Pump();
            where = dlg.GetWindowRect();
            shot = desk.Screenshot();
            Press(dlg, IDCANCEL);
        }});
    EXPECT_EQ(where.Width(), 642);
    std::string message;
    // Only the dialog's own rectangle is compared, so the desktop around it has no part in the
    // golden picture.
    EXPECT_TRUE(MatchesGolden(shelltest::CutOut(shot, where), ZEV_SOURCE_DIR "/tests/frontend/shell/golden/loadout.png",
                              &message))
        << message;
}

} // namespace
