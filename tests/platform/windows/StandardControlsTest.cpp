// The standard controls driven by injected input: edit fields, radio
// groups, list and combo scrolling, the tab control, property sheets and
// the plain message box.
#include "WindowTestSupport.h"

#include "platform/windows/Button.h"
#include "platform/windows/ComboBox.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/Edit.h"
#include "platform/windows/ListBox.h"
#include "platform/windows/MessageBox.h"
#include "platform/windows/PropertySheet.h"
#include "platform/windows/TabCtrl.h"
#include "platform/windows/VirtualKeys.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace plat;
using wintest::Item;
using wintest::Template;

namespace {

using Input = std::function<void(HeadlessDesktop&)>;
// Characters go in back to back, with no Pump between them; the pump comes from Controls::Run once
// the whole text is in. The lambda keeps its own copy of the text, since a Case table holds it
// long after this call has returned.
Input T(std::string text) {
    return [text](HeadlessDesktop& d) {
        for (char c : text) d.Char(c);
    };
}
Input K(uint32_t vk) {
    return [vk](HeadlessDesktop& d) { d.Key(vk); };
}
// The modifier stays down across the repeats and comes up last, so With(VK_SHIFT, VK_LEFT, 3)
// extends one selection by three characters rather than making three separate ones.
Input With(uint32_t modifier, uint32_t vk, int times = 1) {
    return [=](HeadlessDesktop& d) {
        d.KeyDown(modifier);
        for (int i = 0; i < times; ++i) {
            d.KeyDown(vk);
            d.KeyUp(vk);
        }
        d.KeyUp(modifier);
    };
}
// Full presses, with no modifier held and no Pump between them. The dialog's messages are handled
// after the last press unless Key delivers them itself.
Input Times(uint32_t vk, int n) {
    return [=](HeadlessDesktop& d) {
        for (int i = 0; i < n; ++i) d.Key(vk);
    };
}

// A dialog that records the notifications its controls send.
class Recording : public Dialog {
public:
    using Dialog::Dialog;
    // In order of arrival and never cleared, so Count gives totals since the dialog was made, not
    // since the last step.
    std::vector<std::pair<uint32_t, uint32_t>> notes;  // id, code

protected:
    // Records before passing the command on, so a notification is in the list even if the base
    // class reacts to it by closing the dialog. The control id is in the low word of wp, the
    // notification code in the high word.
    bool OnCommand(WPARAM wp, LPARAM lp) override {
        notes.push_back({LoWord(wp), HiWord(wp)});
        return Dialog::OnCommand(wp, lp);
    }
};

// Adds one for each record where both id and code match; the order of the records plays no part.
int Count(const Recording& d, uint32_t id, uint32_t code) {
    int n = 0;
    for (auto& [i, c] : d.notes) n += i == id && c == code;
    return n;
}

// The desktop is declared before the dialog, so it is destroyed after it: the dialog's windows
// still have a desktop while they are torn down.
struct Controls : ::testing::Test {
    HeadlessDesktop desk;
    std::unique_ptr<Recording> dlg;
    // Opens the dialog modeless, which lets the test body go on driving it. An ASSERT in here
    // leaves just this function, so a test that must not go on without its controls checks the
    // pointer from Get as well.
    void Make(std::vector<DialogItemTemplate> items) {
        DialogTemplate t = Template(std::move(items), {0, 0, 260, 180});
        // Nothing in the fixture calls ShowWindow, so the template itself has to ask for the
        // dialog to be visible.
        t.style |= WS_VISIBLE;
        dlg = std::make_unique<Recording>(std::move(t));
        ASSERT_TRUE(dlg->Create(nullptr));
        desk.Pump();
    }
    // Gives null both when no control has the id and when the control is of another class, so a
    // null check covers a wrong template too.
    template <class C> C* Get(uint32_t id) { return dynamic_cast<C*>(dlg->GetDlgItem(id)); }
    // Pumps after each Input, so one step's messages are handled before the next step begins. Keys
    // that belong to a single step see no pump between them.
    void Run(const std::vector<Input>& in) {
        for (const Input& i : in) {
            i(desk);
            desk.Pump();
        }
    }
};

TEST_F(Controls, EditFieldsTakeTheEditingKeys) {
    // One row is one fresh edit field: style, first text, limit, keys, then the text and selection
    // expected. In the word case the caret goes from 13 back to 8, the start of "three", and the
    // typed X leaves it at 9. In the last case a line end would take two characters, making 6
    // where 5 are allowed, so Enter adds nothing rather than half a line end.
    struct Case {
        const char* name;
        uint32_t style;
        const char* initial;
        int limit;
        std::vector<Input> input;
        const char* text;
        int selStart, selEnd;
    } cases[] = {
        {"typing", 0, "", 0, {T("abc")}, "abc", 3, 3},
        {"the limit stops typing", 0, "", 5, {T("abcdefg")}, "abcde", 5, 5},
        {"backspace", 0, "hello", 0, {K(VK_END), K(VK_BACK), K(VK_BACK)}, "hel", 3, 3},
        {"delete at the start", 0, "hello", 0, {K(VK_HOME), K(VK_DELETE)}, "ello", 0, 0},
        {"shift and arrows select, typing replaces", 0, "hello", 0,
         {K(VK_HOME), With(VK_SHIFT, VK_RIGHT, 2), T("J")}, "Jllo", 1, 1},
        {"shift+end selects to the end", 0, "hello", 0, {K(VK_HOME), K(VK_RIGHT), With(VK_SHIFT, VK_END)}, "hello", 1, 5},
        {"an arrow ends a selection at its side", 0, "hello", 0,
         {K(VK_END), With(VK_SHIFT, VK_LEFT, 3), K(VK_LEFT)}, "hello", 2, 2},
        {"ctrl+a selects all", 0, "hello", 0, {With(VK_CONTROL, 'A'), T("x")}, "x", 1, 1},
        {"ctrl+arrows go by words", 0, "one two three", 0, {K(VK_END), With(VK_CONTROL, VK_LEFT), T("X")},
         "one two Xthree", 9, 9},
        {"backspace takes a selection", 0, "abcdef", 0, {K(VK_HOME), With(VK_SHIFT, VK_RIGHT, 3), K(VK_BACK)}, "def", 0, 0},
        {"digits only", ES_NUMBER, "", 0, {T("a1b2-3")}, "123", 3, 3},
        {"read-only", ES_READONLY, "fixed", 0, {K(VK_END), T("x"), K(VK_BACK)}, "fixed", 5, 5},
        {"one line takes no line ends", 0, "", 0, {T("ab\rcd")}, "abcd", 4, 4},
        {"multi-line: Enter adds a line, Up keeps the column", ES_MULTILINE | ES_WANTRETURN, "", 0,
         {T("abc"), K(VK_RETURN), T("d"), K(VK_UP), T("X")}, "aXbc\r\nd", 2, 2},
        {"multi-line: backspace joins lines", ES_MULTILINE | ES_WANTRETURN, "ab\r\ncd", 0,
         {With(VK_CONTROL, VK_HOME), K(VK_DOWN), K(VK_HOME), K(VK_BACK)}, "abcd", 2, 2},
        {"multi-line: the limit keeps a line end whole", ES_MULTILINE | ES_WANTRETURN, "abcd", 5, {K(VK_END), K(VK_RETURN)},
         "abcd", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make({Item("EDIT", 10, WS_TABSTOP | c.style, Rect::FromSize(10, 10, 150, 40), c.initial)});
        auto* e = Get<Edit>(10);
        ASSERT_NE(e, nullptr);
        // A limit of 0 in the table means that the field keeps its default limit.
        if (c.limit) e->SetLimitText(c.limit);
        e->SetFocus();
        // Puts the caret at the start whatever SetFocus did to the selection, so rows that don't
        // begin with Home or End start from a known place.
        e->SetSel(0, 0);
        Run(c.input);
        EXPECT_EQ(e->GetWindowText(), c.text);
        int s, en;
        e->GetSel(s, en);
        EXPECT_EQ(s, c.selStart);
        EXPECT_EQ(en, c.selEnd);
        // Takes this row's dialog off the desktop before the next one is made, so focus and input
        // can't stay with the old field.
        dlg.reset();
    }
}

TEST_F(Controls, EditFieldsNotifyTheirChangesAndTabbingInSelectsTheText) {
    Make({Item("EDIT", 10, WS_TABSTOP, Rect::FromSize(10, 10, 100, 12), "first"),
          Item("EDIT", 11, WS_TABSTOP, Rect::FromSize(10, 30, 100, 12), "second")});
    auto* a = Get<Edit>(10);
    auto* b = Get<Edit>(11);
    a->SetLimitText(7);
    a->SetFocus();
    a->SetSel(5, 5);
    // "first" has 5 characters and the limit is 7: a and b fit and send EN_CHANGE, c and d are
    // refused and send EN_MAXTEXT. That is where both counts of 2 come from.
    Run({T("abcd")});
    EXPECT_EQ(a->GetWindowText(), "firstab");
    EXPECT_EQ(Count(*dlg, 10, EN_CHANGE), 2);
    EXPECT_EQ(Count(*dlg, 10, EN_MAXTEXT), 2);
    a->SetWindowText("set");  // not the user's doing
    EXPECT_EQ(Count(*dlg, 10, EN_CHANGE), 2);
    // Tab moves the focus by way of the dialog. The field it enters selects its whole text, 0 to 6
    // for "second", which is why the single z typed below replaces everything.
    Run({K(VK_TAB)});
    EXPECT_TRUE(b->HasFocus());
    EXPECT_EQ(Count(*dlg, 10, EN_KILLFOCUS), 1);
    EXPECT_EQ(Count(*dlg, 11, EN_SETFOCUS), 1);
    int s, e;
    b->GetSel(s, e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 6);
    Run({T("z")});
    EXPECT_EQ(b->GetWindowText(), "z");
}

TEST_F(Controls, TheMousePlacesTheCaretAndDragsASelection) {
    Make({Item("EDIT", 10, WS_TABSTOP, Rect::FromSize(10, 10, 150, 14), "abcdefghij")});
    auto* e = Get<Edit>(10);
    const Font* f = e->GetFont();
    Rect r = e->GetWindowRect();
    // Turns a character index into a screen point by measuring the text before it in the field's
    // own font, so the test holds for any font. The extra pixel keeps the point clear of the
    // boundary itself.
    auto at = [&](int chars) {
        // Just right of a character boundary, inside the edge of 3 pixels.
        return Point{r.left + 3 + f->TextWidth(std::string(e->GetWindowText()).substr(0, size_t(chars))) + 1,
                     r.top + r.Height() / 2};
    };
    desk.Click(at(3));
    desk.Pump();
    EXPECT_TRUE(e->HasFocus());
    EXPECT_EQ(e->GetCaret(), 3);
    // The press fixes one end of the selection at 2 and the caret follows the pointer to 6, so
    // "cdef" is selected and the caret stands at the moving end.
    desk.LButtonDown(at(2));
    desk.MouseMove(at(6));
    desk.LButtonUp(at(6));
    desk.RunFor(600);  // no double click
    int s, en;
    e->GetSel(s, en);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(en, 6);
    EXPECT_EQ(e->GetCaret(), 6);
}

TEST_F(Controls, LongTextScrollsToKeepTheCaretInView) {
    Make({Item("EDIT", 10, WS_TABSTOP, Rect::FromSize(10, 10, 40, 14), "")});
    auto* e = Get<Edit>(10);
    e->SetFocus();
    // Forty wide letters are far more than the field can show, so the caret is in view only if the
    // text has scrolled sideways.
    Run({T(std::string(40, 'w'))});
    Surface shot = desk.Screenshot();
    // The caret (a line of the text colour) stands inside the field, near its right edge.
    Rect r = e->GetWindowRect();
    bool caretSeen = false;
    // Looks for a pixel column that is black from top to bottom in the last few pixels before the
    // right edge. Letters are expected not to fill a whole column, so such a column can be taken
    // for the caret.
    for (int x = r.right - 12; x < r.right - 3; ++x) {
        bool column = true;
        // The mask drops the alpha byte and compares colour alone. The field must be more than 12
        // pixels high: with no rows to look at, column would stay true.
        for (int y = r.top + 6; y < r.bottom - 6; ++y) column = column && (shot.at(x, y) & 0xFFFFFF) == 0;
        caretSeen = caretSeen || column;
    }
    EXPECT_TRUE(caretSeen);
}

TEST_F(Controls, ArrowsMoveAndChooseWithinARadioGroupAndTabLandsOnTheChosenOne) {
    // WS_GROUP starts a group that runs to the next control with that style: 41 to 43, then 44 and
    // 45, with the check box 46 closing the second. Only the first button of each radio group has
    // WS_TABSTOP.
    Make({Item("BUTTON", 41, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, Rect::FromSize(10, 10, 60, 10), "&One"),
          Item("BUTTON", 42, BS_AUTORADIOBUTTON, Rect::FromSize(10, 22, 60, 10), "&Two"),
          Item("BUTTON", 43, BS_AUTORADIOBUTTON, Rect::FromSize(10, 34, 60, 10), "T&hree"),
          Item("BUTTON", 44, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, Rect::FromSize(100, 10, 60, 10), "&Left"),
          Item("BUTTON", 45, BS_AUTORADIOBUTTON, Rect::FromSize(100, 22, 60, 10), "&Right"),
          Item("BUTTON", 46, BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, Rect::FromSize(10, 60, 60, 10), "&Box")});
    auto check = [&](uint32_t id) { return Get<Button>(id)->GetCheck(); };
    Get<Button>(41)->SetCheck(1);
    // Chooses the second button of the other group, so that the test can tell an untouched group
    // from one reset to its first button, and can see where Tab lands.
    Get<Button>(45)->SetCheck(1);
    Get<Button>(41)->SetFocus();
    // An arrow both moves the focus and chooses the button it reaches: 41 loses its mark, 42 gains
    // it, and the dialog gets one BN_CLICKED as if 42 had been clicked.
    Run({K(VK_DOWN)});
    EXPECT_TRUE(Get<Button>(42)->HasFocus());
    EXPECT_EQ(std::vector<int>({check(41), check(42), check(43), check(44), check(45)}), std::vector<int>({0, 1, 0, 0, 1}));
    EXPECT_EQ(Count(*dlg, 42, BN_CLICKED), 1);
    // From 42 the first Down reaches 43 and the second goes back round to 41, not on to 44.
    Run({K(VK_DOWN), K(VK_DOWN)});  // wraps within the group
    EXPECT_TRUE(Get<Button>(41)->HasFocus());
    EXPECT_EQ(check(41), 1);
    EXPECT_EQ(check(45), 1) << "the other group is left alone";
    // Tab leaves the group as a whole and skips 42 and 43. In the next group it picks the checked
    // 45, although 44 is the one that carries the tab stop.
    Run({K(VK_TAB)});
    EXPECT_TRUE(Get<Button>(45)->HasFocus()) << "Tab comes to the chosen radio button of a group";
    Run({K(VK_TAB), K(VK_SPACE)});
    EXPECT_TRUE(Get<Button>(46)->HasFocus());
    EXPECT_EQ(check(46), 1);
    Run({K(VK_SPACE)});
    EXPECT_EQ(check(46), 0);
}

TEST_F(Controls, ListsScrollByTheirScrollBar) {
    // Both lists get the same 20 items and the same size. The second lacks WS_VSCROLL, so it must
    // show no bar even though its items don't fit.
    Make({Item("LISTBOX", 20, WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP, Rect::FromSize(10, 10, 100, 40)),
          Item("LISTBOX", 21, LBS_NOTIFY, Rect::FromSize(120, 10, 100, 40))});
    auto* l = Get<ListBox>(20);
    auto* plain = Get<ListBox>(21);
    for (int i = 0; i < 20; ++i) {
        l->AddString("item " + std::to_string(i));
        plain->AddString("item " + std::to_string(i));
    }
    EXPECT_FALSE(plain->HasScrollBar());
    ASSERT_TRUE(l->HasScrollBar());
    // The number of visible rows depends on the font, so the positions below are worked out from
    // it instead of being written as numbers.
    int vis = l->VisibleCount();
    // The click at the end goes to item 20 - vis + 1, which exists only if at least two rows are
    // visible.
    ASSERT_GT(vis, 1);
    Rect bar = l->ClientToScreen(l->ScrollBarRect());
    int w = ListBox::kScrollBarWidth;
    Point down{bar.left + w / 2, bar.bottom - w / 2};
    Point up{bar.left + w / 2, bar.top + w / 2};
    // Two pixels above the down arrow, which is taken to be as high as the bar is wide. The thumb
    // has to be above this point when it is clicked, or the click would grab it instead of paging.
    Point track{bar.left + w / 2, bar.bottom - w - 2};
    // The steps depend on their order, since each starts from the position the last one left. With
    // 5 rows visible the top index would run 1, 2, 1, 6, 15, 12, 0, 15. The end key also relies on
    // the focus set in the home step.
    struct Step {
        const char* name;
        std::function<void()> act;
        int top;
    } steps[] = {
        {"down arrow", [&] { desk.Click(down); }, 1},
        {"down arrow again", [&] { desk.Click(down); }, 2},
        {"up arrow", [&] { desk.Click(up); }, 1},
        {"track below the thumb: a page", [&] { desk.Click(track); }, 1 + vis},
        {"thumb dragged to the bottom", [&] {
             // Asked for at the moment of the drag, because the earlier steps have moved the
             // thumb.
             Rect thumb = l->ClientToScreen(l->ThumbRect());
             Point grab{thumb.left + 4, thumb.top + 2};
             desk.LButtonDown(grab);
             // Goes well past the end of the bar: the list must stop at its last full page, 20 -
             // vis, and keep following the pointer outside its own area.
             desk.MouseMove({grab.x, bar.bottom + 40});
             desk.LButtonUp({grab.x, bar.bottom + 40});
         }, 20 - vis},
        {"the wheel", [&] { desk.Wheel(HeadlessDesktop::CenterOf(l), 1); }, 20 - vis - 3},
        {"home key", [&] { l->SetFocus(); desk.Key(VK_HOME); }, 0},
        {"end key", [&] { desk.Key(VK_END); }, 20 - vis},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        desk.RunFor(600);  // no double clicks between steps
        EXPECT_EQ(l->GetTopIndex(), s.top);
    }
    // A click on an item after scrolling chooses that item; the bar is no item.
    desk.Click(l->ClientToScreen(Point{10, l->GetItemRect(20 - vis + 1).top + 2}));
    desk.Pump();
    EXPECT_EQ(l->GetCurSel(), 20 - vis + 1);
    EXPECT_EQ(l->ItemFromPoint(l->ScreenToClient(down)), -1);
}

TEST_F(Controls, ADisabledComboBoxLooksDisabled) {
    Make({Item("COMBOBOX", 30, CBS_DROPDOWNLIST | WS_TABSTOP, Rect::FromSize(10, 10, 100, 60))});
    auto* c = Get<ComboBox>(30);
    c->AddString("WWWWWWWW");
    c->SetCurSel(0);
    // The rows are run on one combo box, enabled first and then disabled. Each names a colour that
    // must appear in the field, in its text and in the drop arrow.
    struct Case {
        bool enabled;
        ColorRef field, text, arrow;
    } cases[] = {
        // Enabled, it has the focus: its choice is highlighted.
        {true, GetSysColor(SysColor::Highlight), GetSysColor(SysColor::HighlightText), GetSysColor(SysColor::ButtonText)},
        {false, GetSysColor(SysColor::ButtonFace), GetSysColor(SysColor::GrayText), GetSysColor(SysColor::GrayText)},
    };
    for (const Case& k : cases) {
        c->EnableWindow(k.enabled);
        Surface shot = desk.Screenshot();
        const Rect r = c->GetWindowRect();
        // Colours in the field (left of the drop button) and on the button.
        auto count = [&](Rect area, ColorRef colour) {
            // Counts exact matches, so blended pixels at the edges of letters don't count. The
            // checks therefore ask for at least one pixel, not a certain number.
            int n = 0;
            for (int32_t y = area.top; y < area.bottom; ++y)
                for (int32_t x = area.left; x < area.right; ++x) n += shot.at(x, y) == ArgbOf(colour);
            return n;
        };
        // Leaves out the 3 pixel edge and the 20 pixels on the right, so that neither the border
        // nor the button can supply a colour the field lacks.
        const Rect field{r.left + 3, r.top + 3, r.right - 20, r.bottom - 3};
        const Rect button{r.right - 16, r.top, r.right, r.bottom};
        EXPECT_GT(count(field, k.field), 0) << k.enabled;
        EXPECT_GT(count(field, k.text), 0) << k.enabled;
        EXPECT_GT(count(button, k.arrow), 0) << k.enabled;
        // Finding the grey isn't enough: a field painted grey in part would pass the checks above,
        // so no pixel of the normal background may remain.
        if (!k.enabled) {
            EXPECT_EQ(count(field, GetSysColor(SysColor::Window)), 0);
        }
    }
}

TEST_F(Controls, ALongComboListScrollsAndKeysChooseInIt) {
    Make({Item("COMBOBOX", 30, CBS_DROPDOWNLIST | WS_TABSTOP, Rect::FromSize(10, 10, 100, 60))});
    auto* c = Get<ComboBox>(30);
    for (int i = 0; i < 12; ++i) c->AddString("choice " + std::to_string(i));
    c->SetCurSel(0);
    c->SetFocus();
    // Alt+Down opens the list; a plain Down on a closed combo box would change the choice instead.
    Run({With(VK_MENU, VK_DOWN)});
    ASSERT_TRUE(c->GetDroppedState());
    // Nine steps from item 0 reach item 9 and Enter takes it. CBN_SELCHANGE is expected once in
    // all, so moving through the open list must not report each step.
    Run({Times(VK_DOWN, 9), K(VK_RETURN)});
    EXPECT_FALSE(c->GetDroppedState());
    EXPECT_EQ(c->GetCurSel(), 9);
    EXPECT_EQ(Count(*dlg, 30, CBN_SELCHANGE), 1);
    // Up moves the mark in the open list to item 8, and Esc drops that move, leaving 9 chosen.
    Run({With(VK_MENU, VK_DOWN), K(VK_UP), K(VK_ESCAPE)});
    EXPECT_FALSE(c->GetDroppedState());
    EXPECT_EQ(c->GetCurSel(), 9) << "Esc keeps the choice";
    EXPECT_TRUE(dlg->IsWindowVisible()) << "Esc went to the list, not the dialog";
}

TEST_F(Controls, TabControlsAskBeforeTheyChangeAndTellAfter) {
    struct Parent : Window {
        std::vector<uint32_t> codes;
        bool refuse = false;
        // Records the code of each WM_NOTIFY, so the exact lists compared below also show that no
        // other notification came. A nonzero answer to TCN_SELCHANGING forbids the change; the
        // same answer to other codes is never given.
        LRESULT WindowProc(uint32_t msg, WPARAM wp, LPARAM lp) override {
            if (msg == WM_NOTIFY) {
                codes.push_back(reinterpret_cast<NotifyHeader*>(lp)->code);
                return refuse && reinterpret_cast<NotifyHeader*>(lp)->code == TCN_SELCHANGING;
            }
            return Window::WindowProc(msg, wp, lp);
        }
    } parent;
    ASSERT_TRUE(parent.Create("", WS_POPUP | WS_VISIBLE, Rect::FromSize(0, 0, 400, 200), nullptr));
    TabCtrl tab;
    ASSERT_TRUE(tab.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, Rect::FromSize(10, 10, 300, 150), &parent, 7));
    // An index of -1 appends. The first tab becomes the current one without a click, as the check
    // below expects.
    for (const char* t : {"One", "&Two", "Three"}) tab.InsertItem(-1, t);
    desk.Pump();
    EXPECT_EQ(tab.GetCurSel(), 0);
    auto clickTab = [&](int i) {
        Rect r = tab.GetItemRect(i);
        desk.Click(tab.ClientToScreen(Point{r.left + r.Width() / 2, r.top + r.Height() / 2}));
        desk.Pump();
    };
    clickTab(2);
    EXPECT_EQ(tab.GetCurSel(), 2);
    EXPECT_EQ(parent.codes, (std::vector<uint32_t>{TCN_SELCHANGING, TCN_SELCHANGE}));
    EXPECT_TRUE(tab.HasFocus());
    desk.Key(VK_LEFT);
    desk.Pump();
    EXPECT_EQ(tab.GetCurSel(), 1);
    // Drops the codes from the click on the third tab and from the Left key, so the next
    // comparison sees the refused click alone.
    parent.codes.clear();
    parent.refuse = true;
    // The parent is asked and says no, so tab 1 stays current and no TCN_SELCHANGE follows.
    clickTab(0);
    EXPECT_EQ(tab.GetCurSel(), 1);
    EXPECT_EQ(parent.codes, (std::vector<uint32_t>{TCN_SELCHANGING}));
    // The tabs follow each other; the mnemonic's "&" takes no room.
    EXPECT_EQ(tab.GetItemRect(1).left, tab.GetItemRect(0).right);
    EXPECT_EQ(tab.GetItemRect(1).Width(), tab.GetItemRect(0).Width());
    // Below the tabs the mouse goes to what lies on the panel.
    EXPECT_EQ(desk.desktop().WindowFromPoint(tab.ClientToScreen(Point{100, 80})), &parent);
    tab.DestroyWindow();
    parent.DestroyWindow();
}

// ---- Property sheets --------------------------------------------------------------

DialogTemplate PageTemplate(const char* title, int width, uint16_t firstId) {
    // Uses firstId for the edit field and firstId + 1 for the check box, so pages in one sheet
    // need first ids at least two apart.
    DialogTemplate t;
    // DS_CONTROL makes the page act as part of the dialog around it, which lets Tab go from the
    // sheet into the page's controls and out again.
    t.style = WS_CHILD | DS_CONTROL;
    t.title = title;
    t.rect = {0, 0, width, 80};
    t.items = {Item("EDIT", firstId, WS_TABSTOP, Rect::FromSize(10, 10, 80, 12)),
               Item("BUTTON", uint16_t(firstId + 1), BS_AUTOCHECKBOX | WS_TABSTOP, Rect::FromSize(10, 30, 80, 10), "Box")};
    return t;
}

// Writes each call the sheet makes to a log shared by the pages, so one list shows the order
// across them. The log is held by reference and must outlive the page.
struct LogPage : PropertyPage {
    LogPage(const char* title, int width, uint16_t firstId, std::vector<std::string>& log)
        : PropertyPage(PageTemplate(title, width, firstId)), name(title), log_(log) {}
    std::string name;
    bool refuseToLeave = false;

protected:
    bool OnInitDialog() override {
        log_.push_back(name + " made");
        return PropertyPage::OnInitDialog();
    }
    bool OnSetActive() override {
        log_.push_back(name + " shown");
        return true;
    }
    // Returning false keeps the page active. The log tells the two answers apart as "stays" and
    // "left".
    bool OnKillActive() override {
        log_.push_back(name + (refuseToLeave ? " stays" : " left"));
        return !refuseToLeave;
    }
    void OnOK() override { log_.push_back(name + " ok"); }
    void OnCancel() override { log_.push_back(name + " cancel"); }

private:
    std::vector<std::string>& log_;
};

struct Sheets : ::testing::Test {
    HeadlessDesktop desk;
    std::vector<std::string> log;
    // The log is declared before the pages that refer to it, and the sheet after them, so
    // destruction runs sheet, pages, log. Beta is the widest page but not the first, which gives
    // the size check something to prove.
    LogPage a{"Alpha", 150, 100, log}, b{"Beta", 200, 200, log}, c{"Gamma", 120, 300, log};
    PropertySheet sheet{"Settings"};
    void SetUp() override {
        for (PropertyPage* p : {static_cast<PropertyPage*>(&a), static_cast<PropertyPage*>(&b), static_cast<PropertyPage*>(&c)})
            sheet.AddPage(p);
    }
    // Sends the click without pumping. The sheet's own modal loop handles what follows, so the
    // effect is checked in the next script step.
    void ClickTab(int i) {
        Rect r = sheet.GetTabControl()->GetItemRect(i);
        desk.Click(sheet.GetTabControl()->ClientToScreen(Point{r.left + r.Width() / 2, r.top + r.Height() / 2}));
    }
    // Gives 0 when no window has the focus, so a lost focus shows up as a wrong id rather than a
    // crash.
    uint32_t Focus() { return GetFocus() ? GetFocus()->GetDlgCtrlID() : 0; }
};

TEST_F(Sheets, PagesAreMadeWhenFirstShownAndOkReachesThoseMade) {
    Rect area;
    int result = 0;
    // DoModal doesn't return until the sheet closes, so the steps are queued beforehand and run
    // from inside its loop. They capture locals by reference, which works because the test
    // function is still running then.
    desk.Script({
        [&] {
            EXPECT_TRUE(a.IsWindow());
            EXPECT_FALSE(b.IsWindow());
            EXPECT_FALSE(c.IsWindow());
            area = a.GetRectInParent();
            // As large as the largest page.
            EXPECT_GE(sheet.GetTabControl()->GetRectInParent().Width(), DialogUnitsToPixelsX(200));
            ClickTab(1);
        },
        [&] {
            EXPECT_TRUE(b.IsWindowVisible());
            EXPECT_FALSE(a.IsWindowVisible());
            EXPECT_EQ(b.GetRectInParent().TopLeft(), area.TopLeft());
            ClickTab(0);
        },
        [&] { desk.Key(VK_RETURN); },
    });
    result = sheet.DoModal();
    EXPECT_EQ(result, IDOK);
    // Alpha is made once though it is shown twice. Enter first asks the active page to let go,
    // hence the second "Alpha left", and then OK goes to Alpha and Beta in page order. Gamma was
    // never shown, so it has no entry.
    EXPECT_EQ(log, (std::vector<std::string>{"Alpha made", "Alpha shown", "Alpha left", "Beta made", "Beta shown",
                                             "Beta left", "Alpha shown", "Alpha left", "Alpha ok", "Beta ok"}));
}

TEST_F(Sheets, APageThatRefusesToBeLeftStaysAndCancelReachesThePagesMade) {
    a.refuseToLeave = true;
    desk.Script({
        [&] { ClickTab(2); },
        [&] {
            EXPECT_EQ(sheet.GetActiveIndex(), 0);
            EXPECT_EQ(sheet.GetTabControl()->GetCurSel(), 0);
            EXPECT_FALSE(c.IsWindow());
            desk.Key(VK_RETURN);  // OK asks the page too
        },
        [&] {
            EXPECT_TRUE(sheet.IsWindowVisible());
            desk.Key(VK_ESCAPE);
        },
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // The two "stays" come from the click on the third tab and from Enter. Esc adds no third one:
    // cancelling doesn't ask the page for leave.
    EXPECT_EQ(log, (std::vector<std::string>{"Alpha made", "Alpha shown", "Alpha stays", "Alpha stays", "Alpha cancel"}));
}

TEST_F(Sheets, TabRunsThroughTabsPageAndButtonsAndCtrlTabTurnsThePages) {
    std::vector<uint32_t> focus;
    std::vector<int> pages;
    // Runs as a step of its own after each key, so the focus is read once the loop has dealt with
    // the key.
    auto note = [&] { focus.push_back(Focus()); };
    desk.Script({
        note,
        [&] { desk.Key(VK_TAB); }, note,
        [&] { desk.Key(VK_TAB); }, note,
        [&] { desk.Key(VK_TAB); }, note,
        [&] { desk.Key(VK_TAB); }, note,
        [&] { desk.Key(VK_TAB); }, note,
        [&] {
            desk.KeyDown(VK_CONTROL);
            desk.Key(VK_TAB);
            desk.KeyUp(VK_CONTROL);
        },
        [&] {
            pages.push_back(sheet.GetActiveIndex());
            // Two backward turns from page 1 go to 0 and then round to 2, the last page, so the
            // second entry in pages proves the wrap.
            desk.KeyDown(VK_CONTROL);
            desk.KeyDown(VK_SHIFT);
            desk.Key(VK_TAB);
            desk.Key(VK_TAB);
            desk.KeyUp(VK_SHIFT);
            desk.KeyUp(VK_CONTROL);
        },
        [&] {
            pages.push_back(sheet.GetActiveIndex());
            desk.Key(VK_ESCAPE);
        },
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(focus, (std::vector<uint32_t>{PropertySheet::kTabId, 100, 101, IDOK, IDCANCEL, PropertySheet::kTabId}));
    EXPECT_EQ(pages, (std::vector<int>{1, 2}));
}

TEST(PlainMessageBox, EachTypeShowsItsButtonsAndEscGivesItsCancel) {
    HeadlessDesktop desk;
    // The buttons are listed by id, and esc is the result expected from the Esc key.
    // MB_ABORTRETRYIGNORE has no button that stands for cancel; its -1 matches none of its
    // buttons.
    struct Case {
        uint32_t type;
        std::vector<int> buttons;
        int esc;
    } cases[] = {
        {MB_OK, {IDOK}, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_YESNO, {IDYES, IDNO}, IDNO},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Opens the box once for each button and once more for Esc, because any answer closes it.
        // MB_YESNO thus takes three rounds: Yes, No, Esc.
        for (size_t i = 0; i <= c.buttons.size(); ++i) {
            bool esc = i == c.buttons.size();
            desk.Script({[&] {
                             // MessageBox hands out no window, so the step finds the box as the
                             // active one. The script has to be set before the call, which blocks
                             // until the box is answered.
                             Window* box = desk.desktop().GetActiveWindow();
                             ASSERT_NE(box, nullptr);
                             for (int id : c.buttons) EXPECT_NE(box->GetDlgItem(uint32_t(id)), nullptr) << id;
                             if (esc) desk.Key(VK_ESCAPE);
                             else desk.Click(HeadlessDesktop::CenterOf(box->GetDlgItem(uint32_t(c.buttons[i]))));
                         }});
            int r = MessageBox(nullptr, "Replace the file?", "Save As", c.type);
            EXPECT_EQ(r, esc ? c.esc : c.buttons[i]);
        }
    }
}

} // namespace
