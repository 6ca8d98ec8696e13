// The network-game screen and the score window, walked with injected events
// on the headless desktop: a game created through the screens while another
// machine of the same process looks for it over loopback UDP, a game joined
// through the screens, the score window's rows, re-arm, resume and end, and
// the screen's refusals.
#include "frontend/host/SessionFixture.h"

#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBPalette.h"
#include "frontend/host/SimInfo.h"
#include "frontend/host/UdpNetwork.h"
#include "frontend/host/WindowsInfo.h"
#include "frontend/shell/NetMissionScoreDlg.h"
#include "frontend/shell/NetworkDlg.h"
#include "frontend/shell/ShellTestSupport.h"
#include "platform/windows/ComboBox.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/VirtualKeys.h"
#include "support/FreshPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::test {
namespace {

using plat::HeadlessDesktop;

using testsupport::FreshPort;

// The screen with the stand-in engine and the test's data bases.
class TestNetworkDlg : public CNetworkDlg {
public:
    // Both paths are kept because the mission is made later, when a game is started from the
    // screen.
    TestNetworkDlg(std::string terrain, std::string models)
        : CNetworkDlg(nullptr), terrain_(std::move(terrain)), models_(std::move(models)) {}
    // Written by MakeMission, so it stays 0 for a screen that never got as far as making a
    // mission.
    uint32_t missionNumber = 0;
    bool hostRun = false;
    int runs = 0;
    // Read when a run is made. A test that points it at a missing library before DoModal gets a
    // run that cannot start.
    std::string enginePath = RunEnginePath();

protected:
    // The arena is an index from 0 and is added to the first arena's mission: arena 2 gives
    // mission 16, arena 1 gives 15. The number is kept so a test can check which entry of the
    // arena list was used.
    std::unique_ptr<CMission> MakeMission(int arena) override {
        missionNumber = kFirstArenaMission + uint32_t(arena);
        return std::make_unique<CMission>(missionNumber, terrain_, models_);
    }
    // Notes whether the screen asked for a hosting run and counts the runs made. The object is a
    // WatchedRun, which Flying relies on when it casts Running().
    std::unique_ptr<CSimulation> MakeRun(CMission& mission, bool host) override {
        hostRun = host;
        ++runs;
        return std::make_unique<WatchedRun>(&mission, nullptr, true, host, enginePath);
    }

private:
    std::string terrain_, models_;
};

// Drives a modal dialog from the desktop's idle turns. A test builds its network and dialog, hands
// Script a list of steps, then calls DoModal, which blocks until a step presses Cancel. The steps
// copy what they see into the test's locals, and the checks are made once the loop has ended.
class NetScreens : public SessionTest {
protected:
    NetScreens() {
        // Missions 0 to 17: the four arenas fly 14 to 17.
        testsupport::WriteBytes(ModelsPath(), SmallWorldImage(18));
        // The caches and the palette belong to the process, not to the fixture, so they are
        // emptied here to keep one test's data base out of the next.
        CDIB::ClearResourceCaches();
        theDIBPalette.DeleteObject();
        // The preferences are shared too, and a game started on the screen writes call sign, badge
        // and game name into them. Each test starts from the defaults.
        NetScreenPrefs() = CGamePrefs{};
    }
    // The idle hook holds this fixture and references to the test's locals, so it is taken off
    // before they can be used after their end.
    ~NetScreens() override { desk.OnIdle(nullptr); }

    // Runs the steps on the desktop's idle turns, each once its condition
    // holds (whatever modal loop or run is turning then); `each` runs at
    // every idle turn.
    struct Step {
        // Asked only when the step's turn has come, so it may rely on what earlier steps brought
        // about, such as a score window that is already up.
        std::function<bool()> ready;
        std::function<void()> act;
    };
    // Runs at most one step an idle turn and returns whether one ran. The list moves into the
    // hook, but what the steps capture by reference must live until the hook is replaced or
    // removed.
    void Script(std::vector<Step> steps, std::function<void()> each = nullptr) {
        next_ = 0;
        desk.OnIdle([this, steps = std::move(steps), each = std::move(each)]() mutable {
            // Comes before the check for the end of the list, so this work goes on while a step is
            // waiting and after the last one has run.
            if (each) each();
            if (next_ >= steps.size() || !steps[next_].ready()) return false;
            if (std::getenv("ZEV_NET_SCRIPT_TRACE")) std::fprintf(stderr, "step %zu\n", next_);
            // The index moves on before the act runs. An act may open a modal loop or start a run,
            // which brings new idle turns inside this call; those must find the next step and not
            // the same one again.
            steps[next_++].act();
            return true;
        });
    }
    // Counts steps begun, since the index moves before the act.
    size_t StepsDone() const { return next_; }

    // The button must be there and visible, as a player could not click it otherwise. The
    // assertions leave this helper only: the test fails, but the calling step and the script go
    // on.
    void Press(plat::Window& dlg, uint32_t id) {
        plat::Window* b = dlg.GetDlgItem(id);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->IsWindowVisible()) << id;
        desk.Click(HeadlessDesktop::CenterOf(b));
    }
    void ClickEntry(const plat::ListBox& l, int index) {
        desk.Click(shelltest::ScreenCentre(&l, l.GetItemRect(index)));
    }
    // The badge chosen with the keyboard from the first: the layout's
    // height leaves the drop-down list no room for more than a row.
    void PickBadge(CDIBComboBox& c, int badge) {
        // Keys go to the window with the focus. Home puts the selection on entry 0 whatever it
        // was, so badge 5 is Home and then five times Down.
        c.SetFocus();
        desk.Key(plat::VK_HOME);
        for (int i = 0; i < badge; ++i) desk.Key(plat::VK_DOWN);
    }
    // The characters go to whatever has the focus, and nothing is cleared first. Callers focus the
    // field, and select its old text where that has to go.
    void Type(const std::string& text) {
        for (char ch : text) desk.Char(ch);
    }
    // The network screen makes the name box itself, so a test has no pointer to it. It is
    // recognised by its edit field having the focus; with no focus at all the answer is false.
    static bool NewGameBoxUp() {
        const plat::Window* f = plat::GetFocus();
        return f && f->GetDlgCtrlID() == CNewGameDlg::kName;
    }
    // The cast holds because MakeRun makes nothing but WatchedRun. A null run or a paused one is
    // not flying.
    static bool Flying(const CNetworkDlg& dlg, uint32_t frames) {
        const auto* run = static_cast<const WatchedRun*>(dlg.Running());
        return run && !run->IsPaused() && run->presented >= frames;
    }
    // The run's pause and the window are both asked for, and IsWindow as well as the pointer,
    // since a dialog object can exist without its window.
    static bool ScoresUp(const CNetworkDlg& dlg) {
        return dlg.Running() && dlg.Running()->IsPaused() && dlg.ScoreWindow() && dlg.ScoreWindow()->IsWindow();
    }
    static std::vector<std::string> Texts(const plat::ListBox& l) {
        std::vector<std::string> out;
        for (int i = 0; i < l.GetCount(); ++i) out.push_back(l.GetText(i));
        return out;
    }
    // The lists keep a picture's frame number in the item data. It goes through intptr_t, which is
    // wide enough for a pointer, before it is narrowed to int.
    static std::vector<int> Frames(const plat::ListBox& l) {
        std::vector<int> out;
        for (int i = 0; i < l.GetCount(); ++i) out.push_back(int(intptr_t(l.GetItemData(i))));
        return out;
    }

    shelltest::Registry registry;
    // Index of the next step, set back to 0 by Script.
    size_t next_ = 0;
};

// Until the condition holds, for at most five seconds of the wall clock.
bool Until(const std::function<bool()>& done) {
    // The condition is called on each turn, so it may also do the work that brings it about, such
    // as servicing a socket.
    for (int i = 0; i < 5000; ++i) {
        if (done()) return true;
        ::usleep(1000);
    }
    // One more look, for a change that came during the last sleep.
    return done();
}

// One machine on loopback, found by its address only.
struct Machine {
    explicit Machine(uint16_t port) {
        net.SetPort(port);
        // Without broadcasts a machine finds another only at a typed address, so games elsewhere
        // on the local network cannot get into the lists under test.
        net.SetBroadcast(false);
        net.SetWaits(300, 3000);
        net.EnumTransports();
    }
    // Tests declare their machines before the dialog, so the transport that Devices() points to
    // outlives the screen using it.
    CUdpNetwork net;
};

// The screen drives the host, and the second machine is a bare transport that looks for games in
// the middle of the flight. The choices made in the first steps (arena 2, Viper, badge 5, Friday
// Fight) are then checked in the session, the player, the preferences and the score window.
TEST_F(NetScreens, AGameCreatedOnTheScreenIsFoundElsewhereFlownPausedReArmedAndEnded) {
    Machine host(FreshPort()), other(FreshPort());
    other.net.SetTypedAddresses({"127.0.0.1:" + std::to_string(host.net.Port())});
    // Both machines share one thread. While this one waits for answers, the host has to be
    // serviced from inside the wait or nobody would reply.
    other.net.SetWaitWork([&] { host.net.Service(); });
    Devices().network = &host.net;
    NetScreenPrefs().gameName = "Old name";
    // The answer to the question that End asks before it stops the mission.
    app.answer = plat::IDYES;
    TestNetworkDlg dlg(TerrainPath(), ModelsPath());

    std::vector<std::unique_ptr<CNetSession>> found;
    std::string localFormal, localFriendly;
    // No arena has the number 99, so a step that found no session shows up in the check.
    uint32_t sessionUser = 99;
    std::vector<std::string> badgeRows, reArm;
    std::vector<int> badgeFrames;
    bool reArmHidden = false, resumeFocused = false, pointerOnResume = false;
    Script({
        {[&] { return dlg.IsWindow(); },
         [&] {
             // Arena 2 should come out as session user 2 and as mission 16.
             ClickEntry(dlg.ArenaList(), 2);
             desk.Click(HeadlessDesktop::CenterOf(&dlg.CallSignEdit()));
             Type("Viper");
         }},
        {[&] { return true; },
         [&] {
             PickBadge(dlg.BadgeList(), 5);
             // The name box opens from this click, and the next step runs while it is up.
             Press(dlg, CNetworkDlg::kNew);
         }},
        {NewGameBoxUp,
         [&] {
             // Control and A select the name offered from the preferences, so that the typing
             // replaces "Old name" and does not add to it.
             desk.KeyDown(plat::VK_CONTROL);
             desk.Key('A');
             desk.KeyUp(plat::VK_CONTROL);
             Type("Friday Fight");
             desk.Key(plat::VK_RETURN);
         }},
        {[&] { return Flying(dlg, 3); },
         [&] {
             host.net.Service();
             sessionUser = host.net.Session() ? host.net.Session()->user : 99;
             if (CNetPlayer* p = host.net.LocalPlayer()) {
                 localFormal = p->formalName;
                 localFriendly = p->friendlyName;
             }
             // The other machine looks for games while this one flies.
             other.net.EnumSessions(found);
             // Escape pauses the run and brings up the score window, which the next step waits
             // for.
             desk.Key(plat::VK_ESCAPE);
         }},
        {[&] { return ScoresUp(dlg); },
         [&] {
             CNetMissionScoreDlg& s = *dlg.ScoreWindow();
             badgeRows = Texts(s.BadgeList());
             badgeFrames = Frames(s.BadgeList());
             // The network scenario has not made the aircraft yet: no re-arm.
             reArmHidden = !s.GetDlgItem(CNetMissionScoreDlg::kReArm)->IsWindowVisible();
             resumeFocused = plat::GetFocus() == s.GetDlgItem(CNetMissionScoreDlg::kResume);
             const plat::Rect resume = s.GetDlgItem(CNetMissionScoreDlg::kResume)->GetWindowRect();
             // The pointer is expected at the centre of Resume, with halves rounded down as in the
             // integer division here.
             pointerOnResume = plat::GetCursorPos() == plat::Point{resume.left + resume.Width() / 2, resume.top + resume.Height() / 2};
             // Now it has: the window shows re-arm at its next update.
             CSimInfo::OnVehicleAssigned(dlg.Running()->Blocks()->Sim().slots[0], 0x10000005);
         }},
        {[&] { return dlg.ScoreWindow()->GetDlgItem(CNetMissionScoreDlg::kReArm)->IsWindowVisible(); },
         [&] {
             // Emptied before the press, so the lines read in the next step come from the re-arm
             // and not from the start of the run.
             log.Clear();
             Press(*dlg.ScoreWindow(), CNetMissionScoreDlg::kReArm);
         }},
        {[&] { return true; },
         [&] {
             // Other engine calls may be logged in between; only the two loading calls are
             // compared.
             reArm = log.Only({"LoadSetStation", "LoadSetFuel"});
             Press(*dlg.ScoreWindow(), CNetMissionScoreDlg::kEnd);
         }},
        {[&] { return !dlg.Running(); }, [&] { Press(dlg, CNetworkDlg::kCancel); }},
    });
    const int result = dlg.DoModal();
    EXPECT_EQ(result, plat::IDCANCEL);
    EXPECT_EQ(StepsDone(), 8u);

    EXPECT_EQ(dlg.runs, 1);
    EXPECT_EQ(dlg.missionNumber, 16u);  // arena 2
    EXPECT_TRUE(dlg.hostRun);
    EXPECT_EQ(sessionUser, 2u);
    EXPECT_EQ(localFormal, "Viper");
    // The badge travels as text in the player's friendly name.
    EXPECT_EQ(localFriendly, "5");
    EXPECT_EQ(NetScreenPrefs().callSign, "Viper");
    EXPECT_EQ(NetScreenPrefs().planeColour, 5);
    EXPECT_EQ(NetScreenPrefs().gameName, "Friday Fight");
    // An assertion and not an expectation, because the next lines index the list.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->name, "Friday Fight");
    EXPECT_EQ(found[0]->user, 2u);

    // A row's text is the score, a bar and the call sign. With no kills and no deaths the score is
    // 0.
    EXPECT_EQ(badgeRows, (std::vector<std::string>{"0|Viper"}));
    EXPECT_EQ(badgeFrames, (std::vector<int>{5}));
    EXPECT_TRUE(reArmHidden);
    EXPECT_TRUE(resumeFocused);
    EXPECT_TRUE(pointerOnResume);
    // The log shows weapon names as numbers, so the test works them out with the same hash: start
    // at 5, multiply by 31 and add each character, keep the low 15 bits. "A" alone would give 5 *
    // 31 + 65 = 220. Wrapping at 32 bits does not change the low bits.
    auto atom = [](const char* name) {
        uint32_t h = 5;
        for (const char* p = name; *p; ++p) h = h * 31 + uint8_t(*p);
        return std::to_string(h & 0x7FFF);
    };
    const std::string aim = atom("AIM9L"), agm = atom("AGM65E"), mk = atom("Mk82LG");
    // The order counts as well as the content. Stations are loaded in pairs whose numbers add up
    // to 12, from 1 and 11 inwards to 4 and 8, and the fuel comes last.
    EXPECT_EQ(reArm, (std::vector<std::string>{"LoadSetStation 1 " + aim + " 2", "LoadSetStation 11 " + aim + " 2",
                                               "LoadSetStation 2 " + aim + " 2", "LoadSetStation 10 " + aim + " 2",
                                               "LoadSetStation 3 " + agm + " 2", "LoadSetStation 9 " + agm + " 2",
                                               "LoadSetStation 4 " + mk + " 1", "LoadSetStation 8 " + mk + " 1",
                                               "LoadSetFuel 3488"}));
    ASSERT_EQ(app.texts.size(), 1u);
    EXPECT_EQ(app.texts[0], "Are you sure you wish to end this mission?");
    // The session is closed after the run.
    EXPECT_EQ(host.net.Session(), nullptr);
    EXPECT_EQ(host.net.LocalPlayer(), nullptr);
}

// Here the screen is the guest's. The host is a bare transport without a run, so its player's
// scores exist only in the guest's run, where the test sets them.
TEST_F(NetScreens, AGameJoinedOnTheScreenShowsItsPlayersAndTheScoresOfBothMachines) {
    Machine host(FreshPort()), guest(FreshPort());
    // The user value 1 puts the game under arena 1, so the list is empty while the screen still
    // shows arena 0.
    ASSERT_EQ(host.net.CreateSession("Dawn Patrol", 1, 8), 1);
    ASSERT_NE(host.net.CreatePlayer("Eagle", "3"), nullptr);
    guest.net.SetTypedAddresses({"127.0.0.1:" + std::to_string(host.net.Port())});
    guest.net.SetWaitWork([&] { host.net.Service(); });
    Devices().network = &guest.net;
    app.answer = plat::IDYES;
    TestNetworkDlg dlg(TerrainPath(), ModelsPath());

    bool joinHiddenFirst = false, joinShown = false;
    int sessionsFirst = -1;
    std::vector<std::string> sessions, players, badgeRows, barRows, scoreRows, equalRows;
    std::vector<int> playerFrames, badgeFrames;
    std::string picture;
    uint32_t refreshesBefore = 0, refreshesAfterTimer = 0, fillsBefore = 0;
    size_t hostPlayersFlying = 0;
    plat::Surface screenShot, scoreShot;
    plat::Rect screenAt, scoreAt;
    // Writes kills and deaths straight into the run's score records, telling the two players apart
    // by call sign, then lets the desktop's clock pass the window's next refresh.
    auto setScores = [&](uint32_t hawkKills, uint32_t hawkDeaths, uint32_t eagleKills, uint32_t eagleDeaths) {
        for (const auto& [player, score] : dlg.Running()->Scores()) {
            const bool hawk = player->formalName == "Hawk";
            score->kills = hawk ? hawkKills : eagleKills;
            score->deaths = hawk ? hawkDeaths : eagleDeaths;
        }
        // Taken after the scores are set and before the clock moves, so that "filled" becomes true
        // only through a refresh that saw the new numbers.
        fillsBefore = dlg.ScoreWindow()->Fills();
        desk.RunFor(1100);  // the window's one-second refresh
    };
    auto filled = [&] { return dlg.ScoreWindow()->Fills() > fillsBefore; };
    Script(
        {
            {[&] { return dlg.IsWindow(); },
             [&] {
                 // Arena 0 has no game: nothing to join.
                 sessionsFirst = dlg.SessionList().GetCount();
                 joinHiddenFirst = !dlg.GetDlgItem(CNetworkDlg::kJoin)->IsWindowVisible();
                 ClickEntry(dlg.ArenaList(), 1);
             }},
            {[&] { return dlg.SessionList().GetCount() > 0; },
             [&] {
                 sessions = Texts(dlg.SessionList());
                 players = Texts(dlg.PlayerList());
                 playerFrames = Frames(dlg.PlayerList());
                 joinShown = dlg.GetDlgItem(CNetworkDlg::kJoin)->IsWindowVisible();
                 picture = dlg.PictureName();
                 desk.Click(HeadlessDesktop::CenterOf(&dlg.CallSignEdit()));
                 Type("Hawk");
             }},
            {[&] { return true; },
             [&] {
                 // Badge 4 is the frame expected beside Hawk in the score window.
                 PickBadge(dlg.BadgeList(), 4);
                 // Fifteen minutes on: the list looks again.
                 refreshesBefore = dlg.Refreshes();
                 // The desktop's clock is moved on, so the test does not really wait for the
                 // interval.
                 desk.Advance(CNetworkDlg::kRefreshMs);
             }},
            {[&] { return dlg.Refreshes() > refreshesBefore; },
             [&] {
                 refreshesAfterTimer = dlg.Refreshes();
                 screenAt = dlg.GetWindowRect();
                 // Taken before Join, while the screen still shows the lists, the call sign and
                 // the badge. It is compared after the modal loop has ended.
                 screenShot = desk.Screenshot();
                 Press(dlg, CNetworkDlg::kJoin);
             }},
            {[&] { return Flying(dlg, 3) && host.net.Players().size() == 2; },
             [&] {
                 hostPlayersFlying = host.net.Players().size();
                 // The step's condition also waits for the host to know two players, which shows
                 // that the join reached the other machine and not just the guest's own list.
                 desk.Key(plat::VK_ESCAPE);
             }},
            {[&] { return ScoresUp(dlg); }, [&] { setScores(3, 1, 0, 2); }},
            {filled,
             [&] {
                 CNetMissionScoreDlg& s = *dlg.ScoreWindow();
                 badgeRows = Texts(s.BadgeList());
                 badgeFrames = Frames(s.BadgeList());
                 barRows = Texts(s.BarList());
                 scoreRows = Texts(s.ScoreList());
                 scoreAt = s.GetWindowRect();
                 scoreShot = desk.Screenshot();
                 Press(s, CNetMissionScoreDlg::kResume);
             }},
            {[&] { return Flying(dlg, 8); }, [&] { desk.Key(plat::VK_ESCAPE); }},
            {[&] { return ScoresUp(dlg); }, [&] { setScores(1, 1, 2, 2); }},
            {filled,
             [&] {
                 // Hawk has 1 - 1 and Eagle 2 - 2, both 0, so the order here comes from the ids
                 // alone.
                 equalRows = Texts(dlg.ScoreWindow()->BadgeList());
                 Press(*dlg.ScoreWindow(), CNetMissionScoreDlg::kEnd);
             }},
            {[&] { return !dlg.Running(); }, [&] { Press(dlg, CNetworkDlg::kCancel); }},
        },
        [&] { host.net.Service(); });
    // The host is serviced at every idle turn by the script's second argument, as it has no loop
    // of its own.
    EXPECT_EQ(dlg.DoModal(), plat::IDCANCEL);
    EXPECT_EQ(StepsDone(), 11u);

    EXPECT_EQ(sessionsFirst, 0);
    EXPECT_TRUE(joinHiddenFirst);
    EXPECT_EQ(sessions, (std::vector<std::string>{"Dawn Patrol"}));
    EXPECT_EQ(players, (std::vector<std::string>{"Eagle"}));
    EXPECT_EQ(playerFrames, (std::vector<int>{3}));
    EXPECT_TRUE(joinShown);
    EXPECT_EQ(picture, "NETWMIS1");
    // One interval gives exactly one more look.
    EXPECT_EQ(refreshesAfterTimer, refreshesBefore + 1);
    EXPECT_EQ(dlg.missionNumber, 15u);
    EXPECT_FALSE(dlg.hostRun);
    EXPECT_EQ(hostPlayersFlying, 2u);

    // 3 kills and 1 death over 0 and 2: +3/-1 with 2, then +0/-2 with -2.
    EXPECT_EQ(badgeRows, (std::vector<std::string>{"2|Hawk", "-2|Eagle"}));
    EXPECT_EQ(badgeFrames, (std::vector<int>{4, 3}));
    // The bar rows carry the score and then kills and deaths, while the score rows below repeat
    // the score as their text.
    EXPECT_EQ(barRows, (std::vector<std::string>{"2|3,1", "-2|0,2"}));
    EXPECT_EQ(scoreRows, (std::vector<std::string>{"2|2", "-2|-2"}));
    // Equal scores: in the order of the players' ids, the host's first.
    EXPECT_EQ(equalRows, (std::vector<std::string>{"0|Eagle", "0|Hawk"}));

    EXPECT_EQ(guest.net.Session(), nullptr);
    // The guest's leaving reaches the host as a datagram, so the host is serviced until its own
    // player is the only one left.
    EXPECT_TRUE(Until([&] {
        host.net.Service();
        return host.net.Players().size() == 1;
    }));

    std::string message;
    EXPECT_EQ(screenAt.Width(), 642);
    // Only the window's rectangle is compared, so the rest of the desktop does not matter. On a
    // mismatch the message holds the reason.
    EXPECT_TRUE(plat::MatchesGolden(shelltest::CutOut(screenShot, screenAt),
                                    ZEV_SOURCE_DIR "/tests/frontend/shell/golden/network_game.png", &message))
        << message;
    EXPECT_TRUE(plat::MatchesGolden(shelltest::CutOut(scoreShot, scoreAt),
                                    ZEV_SOURCE_DIR "/tests/frontend/shell/golden/network_scores.png", &message))
        << message;
}

// A transport whose answers the test sets, and that writes what it is asked.
// The address field: a game hosted at a typed address (nothing is
// broadcast) is listed once Enter is pressed in the field; an address that
// cannot be read gives the message and leaves the list to the local network.
TEST_F(NetScreens, TheTypedAddressIsWhereTheGamesAreLookedFor) {
    Machine host(FreshPort()), guest(FreshPort());
    // Arena 0 is the one the screen opens with, so no arena has to be picked.
    ASSERT_EQ(host.net.CreateSession("Dusk Patrol", 0, 8), 1);
    ASSERT_NE(host.net.CreatePlayer("Eagle", "3"), nullptr);
    // The guest is given no typed address here, unlike the other tests: the screen has to pass on
    // what is entered in the field.
    guest.net.SetWaitWork([&] { host.net.Service(); });
    Devices().network = &guest.net;
    TestNetworkDlg dlg(TerrainPath(), ModelsPath());
    const std::string at = "127.0.0.1:" + std::to_string(host.net.Port());
    // In turn: a port above 65535, a colon with no port, a port with no computer, and a port that
    // is not wholly digits.
    const std::string bad[] = {"127.0.0.1:99999", "127.0.0.1:", ":" + std::to_string(host.net.Port()), "127.0.0.1:2x"};

    int before = -1;
    std::vector<std::string> found, players, listedAfterBad;
    std::vector<std::string> badMessages;
    std::string address;
    size_t badCase = 0;
    // Clears the field through the keyboard before typing, so an empty field and one with an
    // earlier address end up the same.
    auto retype = [&](const std::string& text) {
        desk.Click(HeadlessDesktop::CenterOf(&dlg.AddressEdit()));
        desk.KeyDown(plat::VK_CONTROL);
        desk.Key('A');
        desk.KeyUp(plat::VK_CONTROL);
        desk.Key(plat::VK_DELETE);
        Type(text);
    };
    std::vector<Step> steps = {
        {[&] { return dlg.IsWindow(); },
         [&] {
             before = dlg.SessionList().GetCount();
             retype(at);
             desk.Key(plat::VK_RETURN);  // in the field: a look, not a new game
         }},
        {[&] { return dlg.SessionList().GetCount() > 0; },
         [&] {
             found = Texts(dlg.SessionList());
             players = Texts(dlg.PlayerList());
             address = dlg.Address();
         }},
    };
    // Two steps for each bad address: one enters it and leaves the field, the next waits for the
    // message. The index is captured by value because the steps run long after this loop is over.
    for (size_t i = 0; i < std::size(bad); ++i) {
        steps.push_back({[&] { return true; },
                         [&, i] {
                             // The next step waits for a message, so one left from the case before
                             // must not satisfy it.
                             app.texts.clear();
                             retype(bad[i]);
                             desk.Key(plat::VK_TAB);  // the field loses the focus
                         }});
        steps.push_back({[&] { return !app.texts.empty(); },
                         [&] {
                             badMessages.push_back(app.texts.back());
                             // Puts the list's length and the place of the focus in one string. "0
                             // field" means that no game is listed and that the player is back in
                             // the field to correct it.
                             listedAfterBad.push_back(std::to_string(dlg.SessionList().GetCount()) + " " +
                                                      (plat::GetFocus() == &dlg.AddressEdit() ? "field" : "elsewhere"));
                             ++badCase;
                         }});
    }
    steps.push_back({[&] { return true; }, [&] { Press(dlg, CNetworkDlg::kCancel); }});
    Script(std::move(steps), [&] { host.net.Service(); });
    EXPECT_EQ(dlg.DoModal(), plat::IDCANCEL);

    EXPECT_EQ(before, 0);
    EXPECT_EQ(found, std::vector<std::string>{"Dusk Patrol"});
    EXPECT_EQ(players, std::vector<std::string>{"Eagle"});
    EXPECT_EQ(address, at);
    // Guards the indexing below: each case must have left its message.
    ASSERT_EQ(badCase, std::size(bad));
    for (size_t i = 0; i < std::size(bad); ++i) {
        SCOPED_TRACE(bad[i]);
        EXPECT_EQ(badMessages[i], "The address " + bad[i] +
                                      " cannot be used.  Type the name or number of the computer that hosts the game, "
                                      "with a colon and the port after it when the game is not on the usual port (for "
                                      "example 192.168.1.20:28760).");
        EXPECT_EQ(listedAfterBad[i], "0 field");
    }
    // The test opened this session directly, so closing it is not the screen's task.
    host.net.Close();
}

// Answers from three flags and writes each request except a look for games as a line of text. The
// tests compare those lines in order, which shows what the screen asked for and also what it did
// not ask for after a refusal.
class ScriptedNetwork : public CNetwork {
public:
    int CreateSession(const std::string& name, uint32_t user, uint32_t maximum) override {
        calls.push_back("CreateSession " + name + " " + std::to_string(user) + " " + std::to_string(maximum));
        return createOk;
    }
    CNetPlayer* CreatePlayer(const std::string& formal, const std::string& friendly) override {
        calls.push_back("CreatePlayer " + formal + " " + friendly);
        // Points at a member of this object, so the network has to outlive the dialog and the run
        // that use the player.
        return playerOk ? &player : nullptr;
    }
    int JoinSession(const CNetSession* s) override {
        calls.push_back("JoinSession " + (s ? s->name : std::string("none")));
        return joinOk;
    }
    void EnumSessions(std::vector<std::unique_ptr<CNetSession>>& list) override {
        // Offers a game for arenas 0 and 3, with the arena in the user value. Looks are not
        // written to calls, because how often the screen looks is not what the cases test.
        for (uint32_t arena : {0u, 3u}) {
            auto s = std::make_unique<CNetSession>();
            s->name = "Game of arena " + std::to_string(arena);
            s->user = arena;
            list.push_back(std::move(s));
        }
    }
    void Close() override { calls.push_back("Close"); }
    int createOk = 1, playerOk = 1, joinOk = 1;
    CNetPlayer player{"me", "0", 7};
    std::vector<std::string> calls;
};

// Each case breaks one stage of starting a game and gives the exact calls and messages expected.
// "Close" is expected only where CreateSession or JoinSession had succeeded before the failure.
TEST_F(NetScreens, RefusalsShowTheirMessageAndCloseTheSessionOnlyWhenOneWasOpened) {
    const std::string noCallSign = "Please enter a callsign.";
    const std::string noSession = "Could not create a new session.  Please check to see if session is already in use and there is enough memory.";
    const std::string noPlayer = "Could not add player to the game.  Please verify that there are less than the maximum number of players in the game you selected.";
    const std::string noJoin = "Could not join the session you chose.  Please verify your network or modem connection and try again.";
    const std::string noStart = "Could not start the mission you chose.  Please try again.";
    // The flags are the answers of ScriptedNetwork, where 0 is a refusal. A message of "*" stands
    // for one that must appear but whose text is not compared.
    struct Case {
        const char* what;
        bool join;
        std::string callSign;
        int createOk, playerOk, joinOk;
        std::vector<std::string> calls, messages;
    } cases[] = {
        {"new without a call sign", false, "", 1, 1, 1, {}, {noCallSign}},
        {"join without a call sign", true, "", 1, 1, 1, {}, {noCallSign}},
        {"no session made", false, "Ace", 0, 1, 1, {"CreateSession Big Game 0 8"}, {noSession}},
        {"no player made", false, "Ace", 1, 0, 1, {"CreateSession Big Game 0 8", "CreatePlayer Ace 6", "Close"}, {noPlayer}},
        {"join refused", true, "Ace", 1, 1, 0, {"JoinSession Game of arena 0"}, {noJoin}},
        {"no player in the joined game", true, "Ace", 1, 0, 1,
         {"JoinSession Game of arena 0", "CreatePlayer Ace 6", "Close"}, {noPlayer}},
        // No engine library: the run does not start.
        {"the run does not start", true, "Ace", 1, 1, 1,
         {"JoinSession Game of arena 0", "CreatePlayer Ace 6", "Close"}, {"*", noStart}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::getenv("ZEV_NET_SCRIPT_TRACE")) std::fprintf(stderr, "case %s\n", c.what);
        // A new network for each case, so the recorded calls start empty. It is declared before
        // the dialog and so outlives it.
        ScriptedNetwork net;
        net.createOk = c.createOk;
        net.playerOk = c.playerOk;
        net.joinOk = c.joinOk;
        Devices().network = &net;
        // Set again for each case, since the screen writes to the preferences.
        NetScreenPrefs().gameName = "Big Game";
        NetScreenPrefs().planeColour = 6;
        app.texts.clear();
        TestNetworkDlg dlg(TerrainPath(), ModelsPath());
        // Set in all cases, but it matters only in the last, the one case where both the session
        // and the player are granted.
        dlg.enginePath = dir / "missing.so";
        Script({
            {[&] { return dlg.IsWindow(); },
             [&] {
                 // Set directly rather than typed, which also covers the empty call sign.
                 dlg.CallSignEdit().SetWindowText(c.callSign);
                 Press(dlg, c.join ? CNetworkDlg::kJoin : CNetworkDlg::kNew);
             }},
            // The name box, where the path comes to it: its name taken as it is.
            {[&] { return true; },
             [&] {
                 // The same script serves all cases. Joining, or a missing call sign, brings no
                 // name box, and then this step does nothing.
                 if (NewGameBoxUp()) desk.Key(plat::VK_RETURN);
             }},
            {[&] { return dlg.IsWindow() && !NewGameBoxUp(); }, [&] { Press(dlg, CNetworkDlg::kCancel); }},
        });
        EXPECT_EQ(dlg.DoModal(), plat::IDCANCEL);
        EXPECT_EQ(net.calls, c.calls);
        // Guards the indexing of texts in the loop below.
        ASSERT_EQ(app.texts.size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i) {
            if (c.messages[i] == "*") continue;  // the run's own message
            EXPECT_EQ(app.texts[i], c.messages[i]);
            EXPECT_EQ(app.types[i], plat::MB_OK | plat::MB_ICONEXCLAMATION);
        }
        // The call sign is kept even when the game is refused, and an empty one is kept as empty.
        EXPECT_EQ(NetScreenPrefs().callSign, c.callSign);
        EXPECT_EQ(NetScreenPrefs().planeColour, 6);
        // The hook refers to this case's dialog, so it goes before the dialog does.
        desk.OnIdle(nullptr);
        app.types.clear();
    }
}

// New while another program holds the usual port: the game is hosted on the
// next free one, and the address field shows this machine's name and that
// port for the other players to type.
TEST_F(NetScreens, ANewGameOnATakenPortShowsItsAddress) {
    const uint16_t port = FreshPort();
    // A plain UDP socket plays the other program.
    const int other = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Bound to all local addresses, so the port is taken on loopback as well as on the network.
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    CUdpNetwork net;
    net.SetPort(port);
    net.SetBroadcast(false);
    net.SetWaits(100, 1000);
    // Success is expected although the port is already held.
    ASSERT_EQ(net.EnumTransports(), 1);
    Devices().network = &net;
    NetScreenPrefs().gameName = "Big Game";
    app.texts.clear();
    TestNetworkDlg dlg(TerrainPath(), ModelsPath());
    dlg.enginePath = dir / "missing.so";  // the run does not start: back on the screen
    std::string shown;
    Script({
        {[&] { return dlg.IsWindow(); },
         [&] {
             dlg.CallSignEdit().SetWindowText("Ace");
             Press(dlg, CNetworkDlg::kNew);
         }},
        {[&] { return true; },
         [&] {
             if (NewGameBoxUp()) desk.Key(plat::VK_RETURN);
         }},
        {[&] { return dlg.IsWindow() && !NewGameBoxUp(); },
         [&] {
             // Read once the name box is gone and the run has failed to start, when the session
             // has been made and the field can show its port.
             shown = dlg.AddressEdit().GetWindowText();
             Press(dlg, CNetworkDlg::kCancel);
         }},
    });
    EXPECT_EQ(dlg.DoModal(), plat::IDCANCEL);
    ::close(other);
    // The failed run may leave messages of its own. What must not appear is one that starts with
    // "Could not create", which would mean the taken port stopped the session.
    for (const std::string& t : app.texts) EXPECT_NE(t.rfind("Could not create", 0), 0u) << t;
    // One byte is held back so the name ends in a zero even if gethostname fills the rest.
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    ASSERT_EQ(shown.rfind(std::string(name) + ":", 0), 0u) << shown;
    // The port is what follows the last colon.
    const int at = std::atoi(shown.substr(shown.rfind(':') + 1).c_str());
    // Above the taken port and below it plus kPortsTried: with 5000 taken and 10 tried, 5001 to
    // 5009 would pass.
    EXPECT_GT(at, int(port));
    EXPECT_LT(at, int(port) + CUdpNetwork::kPortsTried);
    EXPECT_EQ(dlg.Address(), shown) << "the shown address is not looked at again";
}

// The rows of a run's scores: signed scores, descending, and equal scores in
// the order of the players' ids whatever order the players were made in.
// The new game's name box sits in a framed well: every pixel of the ring
// just outside the edit differs from the edit's own black, on all four
// sides.
TEST_F(NetScreens, TheNewGameNameBoxHasAFrame) {
    // The box is opened alone, without the network screen. The idle hook takes the picture and
    // then closes it, since DoModal does not return before that.
    CNewGameDlg box;
    plat::Surface shot;
    plat::Rect edit;
    desk.OnIdle([&] {
        // The last condition makes this happen once: after the shot is taken the hook does nothing
        // more.
        if (!box.IsWindow() || !NewGameBoxUp() || !shot.empty()) return false;
        // Pending messages are handled before the picture is taken.
        desk.Pump();
        shot = desk.Screenshot();
        edit = box.GetDlgItem(CNewGameDlg::kName)->GetWindowRect();
        desk.Key(plat::VK_ESCAPE);
        return true;
    });
    box.DoModal();
    desk.OnIdle(nullptr);
    ASSERT_FALSE(shot.empty());
    // With the variable set, the picture is also written out to be looked at by eye.
    if (const char* out = std::getenv("ZEV_SHOT_DIR")) shot.SavePng(std::string(out) + "/new_game.png");
    // The edit's own colour, sampled near its right end at half height. The right edge is
    // exclusive, so four less is still inside.
    const uint32_t inside = shot.at(edit.right - 4, (edit.top + edit.bottom) / 2);
    int same = 0, ring = 0;
    // The rows above and below run one pixel past each side and so take in the corners.
    for (int32_t x = edit.left - 1; x <= edit.right; ++x)
        for (int32_t y : {edit.top - 1, edit.bottom}) {
            same += shot.at(x, y) == inside ? 1 : 0;
            ++ring;
        }
    // The sides leave the corners out, so no pixel is counted twice. An edit of 100 by 20 has a
    // ring of 2 * 102 + 2 * 20 = 244 pixels.
    for (int32_t y = edit.top; y < edit.bottom; ++y)
        for (int32_t x : {edit.left - 1, edit.right}) {
            same += shot.at(x, y) == inside ? 1 : 0;
            ++ring;
        }
    EXPECT_EQ(same, 0) << "of " << ring << " pixels round the edit at " << edit.left << "," << edit.top << " "
                       << edit.Width() << "x" << edit.Height();
}

// Checks the rows without opening the window: Rows takes a started run, and the scores are written
// into its records beforehand.
TEST_F(NetScreens, ScoreRowsAreSignedAndEqualScoresGoInTheOrderOfThePlayersIds) {
    SessionNetwork net;
    // Made in the reverse of their ids' order.
    net.AddPlayer(std::make_unique<CNetPlayer>("Late", "7", 0x0130));
    net.AddPlayer(std::make_unique<CNetPlayer>("Early", "2", 0x0110));
    net.AddPlayer(std::make_unique<CNetPlayer>("Middle", "", 0x0120));
    // The local player has the highest id and so comes last among equals.
    net.AddLocal(0x0140);
    Devices().network = &net;
    CMission mission(14, TerrainPath(), ModelsPath());
    WatchedRun run(&mission, nullptr, true, true, RunEnginePath());
    FakePauseDialog pause;
    ASSERT_EQ(run.Start(&pause, false, ""), 1);
    // Each pair is kills and then deaths. In the first case the four scores are 0 and the ids
    // decide. In the second Late has 3 - 1 = 2 and Early 0 - 2 = -2, which unsigned arithmetic
    // would turn into a huge number at the top of the list.
    struct Case {
        uint32_t late[2], early[2], middle[2], local[2];
        std::vector<std::string> rows;  // call sign and score
    } cases[] = {
        {{1, 1}, {2, 2}, {0, 0}, {5, 5}, {"Early 0", "Middle 0", "Late 0", "local 0"}},
        {{3, 1}, {0, 2}, {0, 0}, {1, 0}, {"Late 2", "local 1", "Middle 0", "Early -2"}},
    };
    for (const Case& c : cases) {
        for (const auto& [player, score] : run.Scores()) {
            // Players are matched by call sign, as the order in which Scores() gives them is not
            // relied on. The one left over is the local player.
            const uint32_t* kd = player->formalName == "Late"    ? c.late
                                 : player->formalName == "Early" ? c.early
                                 : player->formalName == "Middle" ? c.middle
                                                                  : c.local;
            score->kills = kd[0];
            score->deaths = kd[1];
        }
        std::vector<std::string> rows;
        for (const ScoreRow& r : CNetMissionScoreDlg::Rows(run)) rows.push_back(r.callSign + " " + std::to_string(r.score));
        EXPECT_EQ(rows, c.rows);
    }
    // Ends the run while the mission, the pause dialog and the network it was given still exist.
    run.End();
}

} // namespace
} // namespace vesk::test
