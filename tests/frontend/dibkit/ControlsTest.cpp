/*
 * Drives the dibkit controls on a headless desktop and checks them by screen pixels, click
 * notifications, logged sounds and the virtual clock. Pictures are filled with palette values that
 * differ by state or frame, so one pixel tells which picture was drawn. A control is created plain
 * under a host window, taken over by a kit object and loaded with its images before input is sent.
 * The tests call Pump before they read a pixel, so that pending messages and painting are done by
 * then.
 */
#include "KitFixtures.h"

#include "frontend/dibkit/DIBAnimateCtrl.h"
#include "frontend/dibkit/DIBButton.h"
#include "frontend/dibkit/DIBListBox.h"
#include "frontend/dibkit/DIBListCtrl.h"
#include "frontend/dibkit/DIBSliderCtrl.h"
#include "frontend/dibkit/WinAppEx.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/VirtualKeys.h"

#include <gtest/gtest.h>

using namespace vesk;
using kittest::KitDesk;

namespace {

// A top-level window that hears the clicks of its controls.
class Host : public plat::Window {
public:
    std::vector<uint32_t> clicks;

protected:
    bool OnCommand(plat::WPARAM wp, plat::LPARAM) override {
        if (plat::HiWord(wp) == plat::BN_CLICKED) clicks.push_back(plat::LoWord(wp));
        return true;
    }
};

struct Sounds : CDIBButtonSound {
    std::vector<std::string> events;
    void Load(std::string_view b) override { events.push_back("load " + std::string(b)); }
    void Play(bool down) override { events.push_back(down ? "down" : "up"); }
};

// Members are destroyed in reverse order, so the host window goes before the desktop and archive.
// The host sits at 0, 0, which makes a control's position in its parent also its desktop position.
struct Controls : ::testing::Test {
    KitDesk kit;
    Host host;
    void SetUp() override {
        ASSERT_TRUE(host.Create("", plat::WS_POPUP | plat::WS_VISIBLE, plat::Rect::FromSize(0, 0, 640, 480), nullptr));
    }
    // The red channel of a desktop pixel: the palette value there (see kittest::ColourOf).
    int ValueAt(plat::Point p) {
        // Red sits in bits 16 to 23 and equals the index in the shared table, so palette value 101
        // comes back as 101.
        plat::Surface s = kit.desk.Screenshot();
        return (s.at(p.x, p.y) >> 16) & 0xFF;
    }
    // A control made as a dialog would, then taken over by the kit's object.
    template <class T>
    void Make(T& obj, const char* cls, uint32_t style, uint32_t id, const char* text, plat::Rect r) {
        // The plain window is released from its owning pointer and set to delete itself, since
        // nothing here keeps hold of it. The kit object then finds it by id, so ids must differ
        // within one test.
        auto* plain = plat::CreateControlOfClass(cls).release();
        plain->SetAutoDelete(true);
        ASSERT_TRUE(plain->Create(text, plat::WS_CHILD | plat::WS_VISIBLE | style, r, &host, id));
        ASSERT_TRUE(obj.SubclassDlgItem(id, &host));
    }
};

TEST_F(Controls, BitmapButtonShowsItsPicturesByStateAndSoundsItsPresses) {
    kit.Dib("MESOKU", kittest::Solid(40, 20, 101));
    kit.Dib("MESOKD", kittest::Solid(40, 20, 102));
    kit.Dib("MESOKF", kittest::Solid(40, 20, 103));
    Sounds sounds;
    CDIBButton b(&theDIBPalette, &sounds);
    // The control's text is the stem of its picture names: MESOK leads to MESOKU, MESOKD and
    // MESOKF. AutoLoad replaces the 5 by 5 size with the pictures' 40 by 20.
    Make(b, "BUTTON", plat::BS_OWNERDRAW, 1, "MESOK", plat::Rect::FromSize(50, 60, 5, 5));
    ASSERT_TRUE(b.AutoLoad(1, &host));
    EXPECT_EQ(b.GetRectInParent(), plat::Rect::FromSize(50, 60, 40, 20));
    kit.desk.Pump();
    plat::Point at{60, 65};
    EXPECT_EQ(ValueAt(at), 101);
    kit.desk.LButtonDown(at);
    kit.desk.Pump();
    EXPECT_EQ(ValueAt(at), 102);
    // Released away from the button: both sounds, no click, and the focus picture.
    kit.desk.MouseMove({300, 300});
    kit.desk.LButtonUp({300, 300});
    kit.desk.Pump();
    EXPECT_EQ(ValueAt(at), 103);
    EXPECT_TRUE(host.clicks.empty());
    EXPECT_EQ(sounds.events, (std::vector<std::string>{"load MESOK", "down", "up"}));
    kit.desk.Click(at);
    kit.desk.Pump();
    EXPECT_EQ(host.clicks, (std::vector<uint32_t>{1}));
    // A button without a sound object is silent, and one without pictures keeps its size.
    CDIBButton silent(&theDIBPalette);
    Make(silent, "BUTTON", plat::BS_OWNERDRAW, 2, "NOPICS", plat::Rect::FromSize(200, 60, 33, 22));
    EXPECT_TRUE(silent.AutoLoad(2, &host));
    EXPECT_EQ(silent.GetRectInParent(), plat::Rect::FromSize(200, 60, 33, 22));
    kit.desk.Click({210, 70});
    kit.desk.Pump();
    EXPECT_EQ(host.clicks, (std::vector<uint32_t>{1, 2}));
}

TEST_F(Controls, FlipButtonOpensWithTheFocusAndClicksOnlyOnTheLowerPartOfTheOpenFlap) {
    // Fourteen frames of 20 by 30: frame f filled with value 50 + f.
    kit.Dib("FLAPA", kittest::Bmp(280, 30, [](int x, int) { return uint8_t(50 + x / 20); }));
    CDIBFlipButton flap(&theDIBPalette);
    // The text holds the strip's name and then its numbers. With these the flap is 20 by 30,
    // splits at row 10 and takes 30 ms for a frame; the strip itself is stored as FLAPA.
    Make(flap, "BUTTON", plat::BS_OWNERDRAW, 5, "FLAP 13 20 30 30 10", plat::Rect::FromSize(100, 100, 1, 1));
    ASSERT_TRUE(flap.AutoLoad(5, &host));
    EXPECT_EQ(flap.GetRectInParent(), plat::Rect::FromSize(100, 100, 20, 30));
    // A rectangle's bottom edge is not part of it, so the upper part is rows 0 to 9, the lower
    // rows 11 to 29, and row 10 belongs to neither.
    EXPECT_EQ(flap.upper(), (plat::Rect{0, 0, 20, 10}));
    EXPECT_EQ(flap.lower(), (plat::Rect{0, 11, 20, 30}));
    EXPECT_EQ(flap.strip().currentFrame, 0);
    // Opening shows frames 1 to 12, 30 ms each.
    uint32_t t0 = kit.desk.clock().Milliseconds();
    // The opening runs to its end inside SetFocus: frame 12 is reached and 360 ms have passed on
    // the clock when the call returns, without any Pump.
    flap.SetFocus();
    EXPECT_TRUE(flap.IsOpen());
    EXPECT_EQ(flap.strip().currentFrame, 12);
    EXPECT_EQ(kit.desk.clock().Milliseconds() - t0, 12u * 30u);
    kit.desk.Pump();
    EXPECT_EQ(ValueAt({105, 120}), 62);
    // A press on the split row only keeps the focus.
    kit.desk.Click({105, 110});
    kit.desk.Pump();
    EXPECT_TRUE(host.clicks.empty());
    EXPECT_TRUE(flap.IsOpen());
    // The lower part shows the pressed frame while held and clicks on release.
    kit.desk.LButtonDown({105, 120});
    kit.desk.Pump();
    EXPECT_EQ(flap.strip().currentFrame, 13);
    EXPECT_EQ(ValueAt({105, 120}), 63);
    kit.desk.LButtonUp({105, 120});
    kit.desk.Pump();
    EXPECT_EQ(flap.strip().currentFrame, 12);
    EXPECT_EQ(host.clicks, (std::vector<uint32_t>{5}));
    // The upper part closes it (11 down to 0).
    kit.desk.Click({105, 5 + 100});
    kit.desk.Pump();
    EXPECT_FALSE(flap.IsOpen());
    EXPECT_EQ(flap.strip().currentFrame, 0);
    // A press on the lower part of the closed flap opens it, no click.
    kit.desk.Click({105, 120});
    kit.desk.Pump();
    EXPECT_TRUE(flap.IsOpen());
    EXPECT_EQ(host.clicks.size(), 1u);
    // Losing the focus closes it.
    plat::Window other;
    ASSERT_TRUE(other.Create("", plat::WS_CHILD | plat::WS_VISIBLE, plat::Rect::FromSize(0, 0, 5, 5), &host));
    other.SetFocus();
    EXPECT_FALSE(flap.IsOpen());
}

TEST_F(Controls, AnimatedButtonTextWithoutItsNumbersFailsToLoad) {
    CDIBAnimateButton b(&theDIBPalette);
    Make(b, "BUTTON", plat::BS_OWNERDRAW, 6, "ONLYNAME 3", plat::Rect::FromSize(0, 0, 5, 5));
    EXPECT_FALSE(b.AutoLoad(6, &host));
}

TEST_F(Controls, ListBoxItemsAreTheFramesOfItsStrip) {
    kit.Dib("MISLISTDS", kittest::Bmp(4336, 8, [](int x, int) { return uint8_t(20 + x / 271); }));
    kit.Dib("MISLISTSELDS", kittest::Bmp(4336, 8, [](int x, int) { return uint8_t(100 + x / 271); }));
    CDIBListBox list(&theDIBPalette);
    Make(list, "LISTBOX", plat::LBS_OWNERDRAWFIXED | plat::LBS_NOTIFY, 30, "", plat::Rect::FromSize(10, 10, 271, 40));
    // The items come from the strip: 4336 / 271 = 16, each as high as the strip. Item f shows 20 +
    // f, or 100 + f when selected, and the first item starts out selected.
    ASSERT_TRUE(list.SetImages("MISLISTDS", "MISLISTSELDS", 271));
    EXPECT_EQ(list.GetCount(), 16);
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_EQ(list.GetItemHeight(0), 8);
    kit.desk.Pump();
    EXPECT_EQ(ValueAt({15, 12}), 100);  // item 0 selected
    EXPECT_EQ(ValueAt({15, 20}), 21);   // item 1
    kit.desk.Click({15, 20});
    kit.desk.Pump();
    EXPECT_EQ(ValueAt({15, 12}), 20);
    EXPECT_EQ(ValueAt({15, 20}), 101);
    // An item beyond the strip's frames draws nothing.
    list.AddString("extra");
    // With item 12 on top, the 40 rows show items 12 to 16. The extra item 16 starts (16 - 12) * 8
    // = 32 rows down and has no frame, as the frames end at 15.
    list.SetTopIndex(12);
    kit.desk.Pump();
    EXPECT_EQ(ValueAt({15, 12 + 32}), 0);
    // A frame width of 0 makes no items.
    CDIBListBox none(&theDIBPalette);
    Make(none, "LISTBOX", plat::LBS_OWNERDRAWFIXED, 31, "", plat::Rect::FromSize(300, 10, 50, 40));
    none.SetImages("MISLISTDS", "MISLISTSELDS", 0);
    EXPECT_EQ(none.GetCount(), 0);
}

TEST_F(Controls, ComboFieldWithNothingSelectedShowsFrameZero) {
    kit.Dib("SEL", kittest::Bmp(60, 10, [](int x, int) { return uint8_t(40 + x / 20); }));
    kit.Dib("SELSEL", kittest::Bmp(60, 10, [](int x, int) { return uint8_t(80 + x / 20); }));
    CDIBComboBox combo(&theDIBPalette);
    Make(combo, "COMBOBOX", plat::CBS_DROPDOWNLIST | plat::CBS_OWNERDRAWFIXED, 40, "", plat::Rect::FromSize(10, 10, 40, 60));
    ASSERT_TRUE(combo.SetImages("SEL", "SELSEL", 20));
    EXPECT_EQ(combo.GetCount(), 3);
    EXPECT_EQ(combo.GetCurSel(), -1);
    // The 60 rows asked for include the list that drops down; the field itself is as high as the
    // strip.
    EXPECT_EQ(combo.GetWindowRect().Height(), 10);
    kit.desk.Pump();
    EXPECT_EQ(ValueAt({12, 12}), 40);
    combo.SetCurSel(2);
    combo.SetFocus();
    kit.desk.Pump();
    EXPECT_EQ(ValueAt({12, 12}), 82);  // the focused field draws from the selected strip
}

TEST_F(Controls, KeyedListsRunFromTheLargestKeyAndBarItemsShowTheirCounts) {
    CDIBListCtrl names(&theDIBPalette);
    Make(names, "LISTBOX", plat::LBS_OWNERDRAWFIXED, 50, "", plat::Rect::FromSize(0, 0, 100, 100));
    // A keyed list stores each text behind its key and a bar, and sorts by falling key. Equal keys
    // keep the order in which they were added: 5|a stays before 5|c.
    names.keyed = 1;
    const char* texts[] = {"a", "b", "c", "d"};
    int keys[] = {5, 9, 5, 7};
    for (int i = 0; i < 4; ++i) names.AddItem(i, texts[i], keys[i]);
    std::vector<std::string> order;
    for (int i = 0; i < names.GetCount(); ++i) order.push_back(names.GetText(i));
    EXPECT_EQ(order, (std::vector<std::string>{"9|b", "7|d", "5|a", "5|c"}));
    EXPECT_EQ(ShownPart(order[0], true), "b");

    kit.Dib("B1", kittest::Solid(3, 6, 61));
    kit.Dib("M1", kittest::Solid(2, 6, 62));
    kit.Dib("E1", kittest::Solid(1, 6, 63));
    kit.Dib("B2", kittest::Solid(3, 6, 71));
    kit.Dib("M2", kittest::Solid(2, 6, 72));
    kit.Dib("E2", kittest::Solid(1, 6, 73));
    CDIBListBarCtrl bars(&theDIBPalette);
    Make(bars, "LISTBOX", plat::LBS_OWNERDRAWFIXED, 51, "", plat::Rect::FromSize(200, 0, 200, 60));
    ASSERT_TRUE(bars.SetImages("B1", "M1", "E1", "B2", "M2", "E2", 20, 200));
    bars.bar1Pos = {0, 0};
    bars.bar2Pos = {0, 10};
    // The second bar gets three middles and spans 3 + 3 * 2 + 1 = 10 pixels, columns 200 to 209.
    // The first has none and leaves out its begin and end as well.
    bars.AddBars(0, 0, 3, 0);
    kit.desk.Pump();
    EXPECT_EQ(ValueAt({201, 2}), 0);       // no first bar
    EXPECT_EQ(ValueAt({200, 10}), 71);     // second bar: begin
    EXPECT_EQ(ValueAt({203 + 5, 10}), 72); // three middles, 6 pixels
    EXPECT_EQ(ValueAt({209, 10}), 73);     // end
    EXPECT_EQ(ValueAt({210, 10}), 0);
}

TEST_F(Controls, SliderKeepsItsValueAndReadsTheUsersFill) {
    kit.Dib("FULL", kittest::Solid(236, 30, 90));
    kit.Dib("EMPTY", kittest::Solid(236, 30, 91));
    CDIBSliderCtrl s(&theDIBPalette);
    Make(s, "STATIC", 0, 60, "", plat::Rect::FromSize(20, 20, 236, 30));
    ASSERT_TRUE(s.SetImages("FULL", "EMPTY"));
    s.minimum = 0;
    s.maximum = 10000;
    s.pixelMinimum = 18;
    s.pixelMaximum = 218;
    // The range of 10000 is spread over 218 - 18 = 200 pixels, 50 to a pixel, so 5000 fills 18 +
    // 100 = 118.
    s.SetPos(5000);
    EXPECT_EQ(s.FillWidth(), 118);
    // Values set are read back unchanged, however the fill rounds them.
    for (int v : {0, 1, 49, 2000, 2017, 5001, 9999, 10000}) {
        // The fill cannot give back a value between two pixels: 2017 would lie at 58.34. The value
        // set must be kept apart from it, and the second read shows that GetPos does not alter it.
        s.SetPos(v);
        EXPECT_EQ(s.GetPos(), v);
        EXPECT_EQ(s.GetPos(), v);
    }
    // Outside the pixel range the value is held at its limit while the fill still follows the
    // pointer: x = 10 gives 0. Inside, x = 100 gives (100 - 18) * 50 = 4100.
    struct Case {
        int x;
        int value;
    } cases[] = {{118, 5000}, {10, 0}, {230, 10000}, {100, 4100}, {18, 0}, {218, 10000}};
    for (const Case& c : cases) {
        kit.desk.Click({20 + c.x, 30});
        kit.desk.Pump();
        EXPECT_EQ(s.FillWidth(), c.x);
        EXPECT_EQ(s.GetPos(), c.value) << c.x;
    }
    // Dragging with the button held follows the pointer.
    kit.desk.LButtonDown({20 + 50, 30});
    kit.desk.MouseMove({20 + 60, 30});
    kit.desk.Pump();
    EXPECT_EQ(s.FillWidth(), 60);
    kit.desk.LButtonUp({20 + 60, 30});
    kit.desk.Pump();
    EXPECT_EQ(ValueAt({20 + 59, 30}), 90);
    EXPECT_EQ(ValueAt({20 + 60, 30}), 91);
}

// Frame f of the icon's strip is filled with 30 + f. The icon belongs to the derived fixture, so
// it is destroyed before the host window and the desktop.
struct Animation : Controls {
    CDIBAnimateCtrl icon{&theDIBPalette};
    void Load(int stripWidth) {
        kit.Dib("ICONA", kittest::Bmp(stripWidth, 10, [](int x, int) { return uint8_t(30 + x / 101); }));
        Make(icon, "STATIC", 0, 70, "", plat::Rect::FromSize(10, 10, 101, 10));
        ASSERT_TRUE(icon.Load("ICONA", 101, 100));
    }
    // Returns steps + 1 frame numbers, the first from before the clock moves. They are read from
    // the screen, so a frame counts once it is painted.
    std::vector<int> Frames(int steps) {
        std::vector<int> seen;
        kit.desk.Pump();
        seen.push_back(ValueAt({20, 12}) - 30);
        for (int i = 0; i < steps; ++i) {
            // The clock has to move first, so that the next frame falls due; Pump then brings it
            // to the screen.
            kit.desk.Advance(100);
            kit.desk.Pump();
            seen.push_back(ValueAt({20, 12}) - 30);
        }
        return seen;
    }
};

TEST_F(Animation, LoopsOverTheStripOnTheVirtualClock) {
    Load(606);
    EXPECT_EQ(icon.FrameCount(), 6);
    ASSERT_TRUE(icon.Play(true));
    EXPECT_EQ(Frames(8), (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 2}));
    EXPECT_TRUE(icon.IsPlaying());
}

TEST_F(Animation, StopsOnTheLastFrameWithoutLoopingAndIgnoresFramesBeyondTheStrip) {
    Load(606);
    ASSERT_TRUE(icon.Play(false, 2, 4));
    EXPECT_EQ(Frames(4), (std::vector<int>{2, 3, 4, 4, 4}));
    EXPECT_FALSE(icon.IsPlaying());
    // The strip's frames are 0 to 5. Play accepts a run that starts at 6, but the run ends without
    // showing anything, and the current frame stays at the 4 of the run before.
    ASSERT_TRUE(icon.Play(false, 6, 6));
    kit.desk.Pump();
    EXPECT_FALSE(icon.IsPlaying());
    EXPECT_EQ(icon.CurrentFrame(), 4);
}

TEST_F(Animation, DestroyingThePlayingControlEndsItsWorker) {
    Load(606);
    ASSERT_TRUE(icon.Play(true));
    // 250 ms falls between two frame changes, so the control is destroyed in the middle of a
    // frame's time.
    kit.desk.Advance(250);
    icon.DestroyWindow();
    EXPECT_FALSE(icon.IsPlaying());
    // No frames: playing ends at once.
    CDIBAnimateCtrl empty(&theDIBPalette);
    Make(empty, "STATIC", 0, 71, "", plat::Rect::FromSize(0, 0, 0, 10));
    // This control is 0 pixels wide, and the strip that gives the icon six frames gives it none. A
    // looping Play must still come to an end.
    empty.Load("ICONA", 101, 100);
    EXPECT_EQ(empty.FrameCount(), 0);
    empty.Play(true);
    kit.desk.Pump();
    EXPECT_FALSE(empty.IsPlaying());
}

TEST(WaitCursor, NestedGuardsRestoreTheCursorsInTurn) {
    plat::HeadlessDesktop desk;
    const plat::WindowCursor* arrow = plat::LoadStandardCursor(plat::CursorShape::Arrow);
    const plat::WindowCursor* hand = plat::LoadStandardCursor(plat::CursorShape::Hand);
    const plat::WindowCursor* wait = plat::LoadStandardCursor(plat::CursorShape::Wait);
    plat::SetCursor(hand);
    plat::Window w;
    ASSERT_TRUE(w.Create("", plat::WS_POPUP | plat::WS_VISIBLE, plat::Rect::FromSize(0, 0, 10, 10), nullptr));
    {
        CCaptureWaitCursor outer;
        EXPECT_EQ(plat::GetCursor(), wait);
        EXPECT_EQ(plat::GetCapture(), nullptr);
        {
            // The inner guard now has a different cursor to save than the outer one: it must put
            // back the arrow, and the outer one the hand. Restoring a fixed cursor would fail one
            // of the two checks.
            plat::SetCursor(arrow);
            CCaptureWaitCursor inner(&w);
            EXPECT_EQ(plat::GetCursor(), wait);
            EXPECT_EQ(plat::GetCapture(), &w);
        }
        EXPECT_EQ(plat::GetCursor(), arrow);
        EXPECT_EQ(plat::GetCapture(), nullptr);
    }
    EXPECT_EQ(plat::GetCursor(), hand);
    plat::SetCursor(arrow);
    CWinAppEx app;
    EXPECT_EQ(app.ReportException(nullptr, "file", 1), 5);
}

} // namespace
