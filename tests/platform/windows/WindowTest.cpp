/*
 * Exercises the window layer on a headless desktop: mouse capture and clicks, timers, painting,
 * posted messages, worker threads, lists, combo boxes and subclassing. Most tests share a fixture
 * with one visible popup whose recorded commands, timers and user messages are what they check.
 * Input goes in through the desktop, Pump lets the windows handle it, and then state or a
 * screenshot is compared. Time is virtual wherever a desktop exists: RunFor passes time and
 * handles messages as it goes, while Advance moves the clock and leaves window messages to a later
 * Pump.
 */
#include "WindowTestSupport.h"

#include "platform/windows/Button.h"
#include "platform/windows/ComboBox.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/ListBox.h"
#include "platform/windows/VirtualKeys.h"
#include "platform/windows/Worker.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace plat;
using wintest::Recorder;

namespace {

// The popup's corner at (100, 50) is the offset in the screen coordinates used below, as in 100 +
// 10. The desktop is declared first so that it outlives the window. The suites further down are
// aliases of this type and differ only in name.
struct Fixture : ::testing::Test {
    HeadlessDesktop desk;
    Recorder top;
    void SetUp() override {
        ASSERT_TRUE(top.Create("top", WS_POPUP | WS_VISIBLE, Rect::FromSize(100, 50, 300, 200), nullptr));
    }
};

using Clicks = Fixture;

// A press and release on a push button: a click only when the release is over it.
TEST_F(Clicks, PressAndReleaseSendClickOnlyWhenReleasedOverTheButton) {
    // The button is 80 by 30, so (79, 29) is its last pixel, while x = 80 and y = -1 are just
    // outside.
    struct Case {
        Point releaseAt;  // button client coordinates
        bool clicked;
    } cases[] = {{{10, 10}, true}, {{79, 29}, true}, {{80, 10}, false}, {{10, -1}, false}, {{200, 150}, false}};
    Button b;
    ASSERT_TRUE(b.Create("OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, Rect::FromSize(20, 30, 80, 30), &top, 7));
    for (const Case& c : cases) {
        // The window is shared by the cases, so the commands of the last one are cleared before
        // counting.
        top.commands.clear();
        desk.LButtonDown(b.ClientToScreen(Point{40, 15}));
        desk.Pump();
        EXPECT_TRUE(b.GetState() & BST_PUSHED);
        // The capture is what brings the button the moves and the release outside its own area;
        // without it the button would stay pushed.
        EXPECT_EQ(GetCapture(), &b);
        desk.MouseMove(b.ClientToScreen(c.releaseAt));
        desk.Pump();
        // The pushed look follows the pointer while the mouse button is still down, so it already
        // tells whether a release here would click.
        EXPECT_EQ((b.GetState() & BST_PUSHED) != 0, c.clicked) << c.releaseAt.x << "," << c.releaseAt.y;
        desk.LButtonUp(b.ClientToScreen(c.releaseAt));
        desk.Pump();
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_FALSE(b.GetState() & BST_PUSHED);
        EXPECT_EQ(top.commands.size(), c.clicked ? 1u : 0u);
        if (c.clicked) {
            EXPECT_EQ(top.commands[0], (Recorder::Command{7, BN_CLICKED}));
        }
        // The press alone gives the focus, so it stays with the button even when no click came of
        // it.
        EXPECT_EQ(GetFocus(), &b);
    }
}

TEST_F(Clicks, SpaceBarClicksTheFocusedButtonAndDisabledButtonsIgnoreTheMouse) {
    Button b;
    ASSERT_TRUE(b.Create("OK", WS_CHILD | WS_VISIBLE, Rect::FromSize(20, 30, 80, 30), &top, 9));
    b.SetFocus();
    desk.Key(VK_SPACE);
    desk.Pump();
    ASSERT_EQ(top.commands.size(), 1u);
    b.EnableWindow(false);
    desk.Click(HeadlessDesktop::CenterOf(&b));
    desk.Pump();
    // Still the one command from the space bar: the click on the disabled button added none.
    EXPECT_EQ(top.commands.size(), 1u);
}

TEST_F(Clicks, AutomaticCheckBoxesFlipAndRadioButtonsExcludeEachOther) {
    Button check, r1, r2;
    ASSERT_TRUE(check.Create("c", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, Rect::FromSize(0, 0, 80, 20), &top, 1));
    ASSERT_TRUE(r1.Create("a", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, Rect::FromSize(0, 30, 80, 20), &top, 2));
    ASSERT_TRUE(r2.Create("b", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, Rect::FromSize(0, 60, 80, 20), &top, 3));
    for (int expect : {1, 0, 1}) {
        desk.Click(HeadlessDesktop::CenterOf(&check));
        desk.Pump();
        EXPECT_EQ(check.GetCheck(), expect);
    }
    // Choosing r2 must clear r1 without help from the parent, since both have the automatic style
    // and no WS_GROUP parts them.
    desk.Click(HeadlessDesktop::CenterOf(&r1));
    desk.Click(HeadlessDesktop::CenterOf(&r2));
    desk.Pump();
    EXPECT_EQ(r1.GetCheck(), 0);
    EXPECT_EQ(r2.GetCheck(), 1);
}

using Timers = Fixture;

TEST_F(Timers, FireOnTheVirtualClockAndStopWhenKilled) {
    top.SetTimer(5, 100);
    desk.RunFor(99);
    EXPECT_TRUE(top.timers.empty());
    desk.RunFor(1);
    EXPECT_EQ(top.timers.size(), 1u);
    // The clock goes from 100 to 350, passing 200 and 300, so two more messages make three.
    desk.RunFor(250);
    EXPECT_EQ(top.timers.size(), 3u);
    // A late loop does not make up the missed periods: one message.
    desk.Advance(1000);
    desk.Pump();
    EXPECT_EQ(top.timers.size(), 4u);
    EXPECT_TRUE(top.KillTimer(5));
    desk.RunFor(500);
    EXPECT_EQ(top.timers.size(), 4u);
    // The timer is already gone, so a second kill reports false.
    EXPECT_FALSE(top.KillTimer(5));
}

using Painting = Fixture;

class Painter : public Window {
public:
    ColorRef colour = Rgb(255, 0, 0);
    int paints = 0;

protected:
    void OnPaint() override {
        ++paints;
        // Constructing the PaintDC marks the window as painted. Without it the area would stay
        // invalid and the paint count would rise with each Pump.
        PaintDC dc(this);
        dc.FillSolidRect(GetClientRect(), colour);
    }
};

TEST_F(Painting, InvalidatedWindowsRepaintAndTopLevelsCompositeInStackingOrder) {
    Painter child;
    // On the screen this covers x 110 to 159 and y 60 to 99. The blue popup made next covers 130
    // to 149 and 70 to 89, so (135, 75) lies in both and shows which is on top.
    ASSERT_TRUE(child.Create("", WS_CHILD | WS_VISIBLE, Rect::FromSize(10, 10, 50, 40), &top));
    Painter over;
    over.colour = Rgb(0, 0, 255);
    ASSERT_TRUE(over.Create("", WS_POPUP | WS_VISIBLE, Rect::FromSize(130, 70, 20, 20), nullptr));
    desk.Pump();
    Surface s = desk.Screenshot();
    EXPECT_EQ(s.at(100 + 10, 50 + 10), ArgbOf(Rgb(255, 0, 0)));   // child over its parent
    EXPECT_EQ(s.at(100 + 59, 50 + 49), ArgbOf(Rgb(255, 0, 0)));
    EXPECT_NE(s.at(100 + 60, 50 + 50), ArgbOf(Rgb(255, 0, 0)));   // right and bottom exclusive
    EXPECT_EQ(s.at(135, 75), ArgbOf(Rgb(0, 0, 255)));              // the later window is on top
    int before = child.paints;
    desk.Pump();
    EXPECT_EQ(child.paints, before);  // nothing invalid: no paint
    child.colour = Rgb(0, 255, 0);
    // Changing the colour field draws nothing by itself; the window repaints because it is marked
    // invalid here.
    child.Invalidate();
    desk.Pump();
    EXPECT_EQ(desk.Screenshot().at(115, 65), ArgbOf(Rgb(0, 255, 0)));
    // Activating the lower window brings it up.
    top.SetActiveWindow();
    EXPECT_EQ(desk.Screenshot().at(135, 75), ArgbOf(Rgb(0, 255, 0)));
    // Hidden children leave their parent's picture.
    child.ShowWindow(SW_HIDE);
    desk.Pump();
    EXPECT_NE(desk.Screenshot().at(115, 65), ArgbOf(Rgb(0, 255, 0)));
}

TEST_F(Painting, MovingAChildRepaintsWhereItWasAndWhereItIs) {
    Painter child;
    ASSERT_TRUE(child.Create("", WS_CHILD | WS_VISIBLE, Rect::FromSize(0, 0, 10, 10), &top));
    desk.Pump();
    child.MoveWindow(50, 60, 10, 10);
    desk.Pump();
    Surface s = desk.Screenshot();
    EXPECT_EQ(s.at(100 + 55, 50 + 65), ArgbOf(Rgb(255, 0, 0)));
    // The old place must show the parent again, so the move has to invalidate the uncovered part
    // of the parent as well as the child.
    EXPECT_NE(s.at(100 + 5, 50 + 5), ArgbOf(Rgb(255, 0, 0)));
    EXPECT_EQ(child.GetWindowRect(), Rect::FromSize(150, 110, 10, 10));
}

using Posting = Fixture;

TEST_F(Posting, MessagesPostedFromAnotherThreadArriveAndThoseToDeadWindowsAreDropped) {
    Worker w;
    // The thread posts by id and never touches the window object, which belongs to this thread.
    WindowId id = top.GetSafeHwnd();
    std::atomic<int> posted{0};
    w.Start([&](Worker&) {
        for (int i = 0; i < 50; ++i) posted += PostMessage(id, WM_USER + 1) ? 1 : 0;
    });
    // Joining first means that the 50 messages are queued before the loop runs, so a single Pump
    // is enough.
    w.Join();
    desk.Pump();
    EXPECT_EQ(top.user.size(), 50u);
    EXPECT_EQ(posted.load(), 50);
    Recorder gone;
    ASSERT_TRUE(gone.Create("", WS_POPUP, Rect::FromSize(0, 0, 10, 10), nullptr));
    WindowId goneId = gone.GetSafeHwnd();
    // Posted while the window is alive and still queued when it is destroyed: the message must be
    // dropped, not delivered to the dead window. The post after that fails at once.
    gone.PostMessage(WM_USER + 2);
    gone.DestroyWindow();
    EXPECT_FALSE(IsWindow(goneId));
    EXPECT_FALSE(PostMessage(goneId, WM_USER + 2));
    desk.Pump();
    EXPECT_TRUE(gone.user.empty());
}

TEST(WorkerClock, WorkerSleepsFollowTheVirtualClockAndStopCutsThemShort) {
    HeadlessDesktop desk;
    std::atomic<int> ticks{0};
    Worker w;
    w.Start([&](Worker& self) {
        while (!self.StopRequested()) {
            ++ticks;
            // A false result means the sleep was cut short by a stop request, so the loop ends
            // without another tick.
            if (!self.Sleep(100)) break;
        }
    });
    desk.Pump();
    // These exact counts need Pump and Advance to return only after the worker has reached its
    // next sleep.
    EXPECT_EQ(ticks.load(), 1);
    desk.Advance(99);
    EXPECT_EQ(ticks.load(), 1);
    desk.Advance(1);
    EXPECT_EQ(ticks.load(), 2);
    desk.Advance(250);  // wakes once at the end, as a late sleeper does
    EXPECT_EQ(ticks.load(), 3);
    // The worker is asleep and the clock no longer moves, so Join returns only because the request
    // wakes it.
    w.RequestStop();
    w.Join();
    EXPECT_FALSE(w.Running());
}

// There is no desktop here, so the sleep runs on the real clock. The stop may come before or
// during the sleep, and in both cases the minute must not be waited out.
TEST(WorkerClock, RealTimeWorkerStopsWithoutWaitingOutItsSleep) {
    Worker w;
    auto start = std::chrono::steady_clock::now();
    w.Start([](Worker& self) { self.Sleep(60000); });
    w.RequestStop();
    w.Join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

using Lists = Fixture;

TEST_F(Lists, ClickDragAndKeysSelectAndNotify) {
    ListBox list;
    ASSERT_TRUE(list.Create("", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, Rect::FromSize(0, 0, 100, 60), &top, 40));
    // Rows of 10 pixels in a height of 60 show six at a time. A click at y = 25 hits row 2, and
    // the drag ending at y = 45 hits row 4.
    list.SetItemHeight(0, 10);
    for (const char* s : {"a", "b", "c", "d", "e", "f", "g", "h"}) list.AddString(s);
    EXPECT_EQ(list.GetCurSel(), -1);
    desk.Click(list.ClientToScreen(Point{5, 25}));
    desk.Pump();
    EXPECT_EQ(list.GetCurSel(), 2);
    // With LBS_NOTIFY the parent hears of the focus too.
    EXPECT_EQ(top.commands, (std::vector<Recorder::Command>{{40, LBN_SETFOCUS}, {40, LBN_SELCHANGE}}));
    // Dragging below the list selects the last visible row and beyond.
    desk.LButtonDown(list.ClientToScreen(Point{5, 5}));
    desk.MouseMove(list.ClientToScreen(Point{5, 45}));
    desk.LButtonUp(list.ClientToScreen(Point{5, 45}));
    desk.Pump();
    EXPECT_EQ(list.GetCurSel(), 4);
    desk.Key(VK_END);
    desk.Pump();
    EXPECT_EQ(list.GetCurSel(), 7);
    // Eight items less six visible rows makes 2 the first row at the end of the list.
    EXPECT_EQ(list.GetTopIndex(), 2);  // scrolled so that the selection shows
    desk.Key(VK_HOME);
    desk.Key(VK_DOWN);
    desk.Pump();
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_EQ(list.GetTopIndex(), 0);
}

TEST_F(Lists, MultiColumnItemsRunDownThenAcross) {
    ListBox list;
    ASSERT_TRUE(list.Create("", WS_CHILD | WS_VISIBLE | LBS_MULTICOLUMN, Rect::FromSize(0, 0, 90, 30), &top, 41));
    list.SetItemHeight(0, 10);
    list.SetColumnWidth(30);
    for (int i = 0; i < 9; ++i) list.AddString("x");
    // A height of 30 holds three rows, so item 4 is in column 1, row 1. The point (65, 25) is in
    // column 2, row 2, which is 2 * 3 + 2 = 8, and y = 35 is below the last row.
    EXPECT_EQ(list.GetItemRect(4), Rect::FromSize(30, 10, 30, 10));
    EXPECT_EQ(list.ItemFromPoint({65, 25}), 8);
    EXPECT_EQ(list.ItemFromPoint({65, 35}), -1);
}

TEST_F(Lists, ComboBoxOpensChoosesAndCloses) {
    ComboBox combo;
    ASSERT_TRUE(combo.Create("", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, Rect::FromSize(10, 10, 120, 100), &top, 50));
    combo.SetItemHeight(-1, 14);
    combo.SetItemHeight(0, 14);
    EXPECT_EQ(combo.GetWindowRect().Height(), 20);  // the field; the rest is the list's
    for (const char* s : {"one", "two", "three"}) combo.AddString(s);
    desk.Click(HeadlessDesktop::CenterOf(&combo));
    desk.Pump();
    ASSERT_TRUE(combo.GetDroppedState());
    Rect list = combo.GetDroppedControlRect();
    EXPECT_EQ(list.top, combo.GetWindowRect().bottom);
    // 19 pixels down is past the first row of 14 and within the second, so item 1 is chosen.
    desk.Click({list.left + 5, list.top + 14 + 5});
    desk.Pump();
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 1);
    std::vector<uint32_t> codes;
    for (auto& c : top.commands) codes.push_back(c.code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    // A click outside the open list closes it without a choice.
    desk.Click(HeadlessDesktop::CenterOf(&combo));
    desk.Pump();
    ASSERT_TRUE(combo.GetDroppedState());
    // Inside the popup, which ends at (400, 250), but away from both the field and the open list.
    desk.Click({390, 240});
    desk.Pump();
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 1);
    // Arrows on the closed combo box step the selection.
    desk.Key(VK_DOWN);
    desk.Pump();
    EXPECT_EQ(combo.GetCurSel(), 2);
}

TEST_F(Clicks, SubclassingTakesOverTheControlAndItsState) {
    ListBox* plain = new ListBox;
    // The test never deletes this object; auto-delete leaves that to the object itself, so it has
    // to come from new.
    plain->SetAutoDelete(true);
    ASSERT_TRUE(plain->Create("", WS_CHILD | WS_VISIBLE, Rect::FromSize(0, 0, 50, 50), &top, 77));
    plain->AddString("kept");
    WindowId id = plain->GetSafeHwnd();
    ListBox mine;
    // The window and its id stay while the C++ object behind them changes: lookups by handle and
    // by control id now give mine, and the item added through plain comes along. An id with no
    // control, such as 78, makes the call return false.
    ASSERT_TRUE(mine.SubclassDlgItem(77, &top));
    EXPECT_EQ(mine.GetSafeHwnd(), id);
    EXPECT_EQ(Window::FromHandle(id), &mine);
    EXPECT_EQ(top.GetDlgItem(77), &mine);
    EXPECT_EQ(mine.GetText(0), "kept");
    EXPECT_FALSE(mine.SubclassDlgItem(78, &top));
}

} // namespace
