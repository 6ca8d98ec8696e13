/*
 * Runs dialogs on a headless desktop and checks focus movement, commands, modality, lifetime, unit
 * conversion and the template byte format. The templates are built in memory. DoModal does not
 * return until its dialog ends, so the modal tests queue their keys or script steps first and look
 * at the results afterwards.
 */
#include "WindowTestSupport.h"

#include "formats/ByteIo.h"
#include "platform/windows/Button.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/VirtualKeys.h"

#include <gtest/gtest.h>

using namespace plat;
using wintest::Item;
using wintest::RecordingDialog;
using wintest::Template;

namespace {

// Ids 1 and 2 are IDOK and IDCANCEL, so Enter and Escape have a button to stand for. The
// owner-drawn buttons 2 and 5 show that such a style cannot be the default button. The round-trip
// test indexes the items by position, so their order matters.
DialogTemplate ThreeButtons() {
    return Template({
        Item("BUTTON", 1, WS_TABSTOP | BS_PUSHBUTTON, Rect::FromSize(10, 10, 40, 14), "OK"),
        Item("BUTTON", 2, WS_TABSTOP | BS_OWNERDRAW, Rect::FromSize(60, 10, 40, 14), "Cancel"),
        Item("STATIC", 3, SS_LEFT, Rect::FromSize(10, 40, 80, 10), "text"),
        Item("BUTTON", 4, WS_TABSTOP | BS_PUSHBUTTON, Rect::FromSize(110, 10, 40, 14), "Hidden"),
        Item("BUTTON", 5, WS_TABSTOP | BS_OWNERDRAW, Rect::FromSize(160, 10, 30, 14), "Other"),
    });
}

// Hides button 4 so that a tab stop exists which Tab has to skip, and lets button 5 end the dialog
// with 55, a result that neither Enter nor Escape gives.
class ThreeButtonDialog : public RecordingDialog {
public:
    ThreeButtonDialog() : RecordingDialog(ThreeButtons()) {}
    std::vector<uint32_t> focusOrder;
    // Runs during OnInitDialog, after button 4 is hidden. It is expected to set the focus itself,
    // because the dialog then returns false.
    std::function<void(ThreeButtonDialog&)> onInit;

protected:
    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        GetDlgItem(4)->ShowWindow(SW_HIDE);
        // True leaves the first focus to the dialog manager, which puts it on button 1 in the Tab
        // test.
        if (!onInit) return true;
        onInit(*this);
        return false;  // the focus is set
    }
    bool OnCommand(WPARAM wp, LPARAM lp) override {
        // The low word carries the control's id. Command 5 never reaches the base handler, so it
        // has to be recorded here.
        if (LoWord(wp) == 5) {
            commands.push_back(5);
            EndDialog(55);
            return true;
        }
        return RecordingDialog::OnCommand(wp, lp);
    }
};

TEST(DialogManager, TabMovesBetweenVisibleTabStopsBothWays) {
    HeadlessDesktop desk;
    ThreeButtonDialog dlg;
    std::vector<uint32_t> seen;
    // Records 0 when no window has the focus, so a lost focus shows up as a wrong entry in the
    // list.
    auto record = [&] { seen.push_back(GetFocus() ? GetFocus()->GetDlgCtrlID() : 0); };
    desk.Script({
        record,
        [&] { desk.Key(VK_TAB); }, record,
        [&] { desk.Key(VK_TAB); }, record,
        [&] { desk.Key(VK_TAB); }, record,
        [&] { desk.KeyDown(VK_SHIFT); desk.Key(VK_TAB); desk.KeyUp(VK_SHIFT); }, record,
        [&] { desk.Key(VK_ESCAPE); },
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Starts on 1; Tab goes to 2, then past the text 3 and the hidden 4 to 5, then wraps to 1.
    // Shift+Tab wraps back to 5.
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 5, 1, 5}));
}

TEST(DialogManager, EnterAndEscapeGiveTheirCommands) {
    struct Case {
        uint32_t focusId;
        uint32_t key;
        int result;
        uint32_t command;
    } cases[] = {
        {1, VK_RETURN, IDOK, 1},       // a focused push button is the default
        {2, VK_RETURN, IDOK, 1},       // an owner-drawn one is not: the default id
        {5, VK_RETURN, IDOK, 1},
        {5, VK_ESCAPE, IDCANCEL, 2},
        {1, VK_ESCAPE, IDCANCEL, 2},
        {5, VK_SPACE, 55, 5},          // space clicks the focused button
    };
    for (const Case& c : cases) {
        // A new desktop for each case keeps focus and queued input from carrying over to the next.
        HeadlessDesktop desk;
        ThreeButtonDialog dlg;
        dlg.onInit = [&](ThreeButtonDialog& d) { d.GetDlgItem(c.focusId)->SetFocus(); };
        // Queued before the dialog exists; by the time the loop handles it, onInit has already
        // moved the focus to focusId.
        desk.Key(c.key);
        EXPECT_EQ(dlg.DoModal(), c.result) << c.focusId << " " << c.key;
        ASSERT_EQ(dlg.commands.size(), 1u);
        EXPECT_EQ(dlg.commands[0], c.command);
    }
}

// A dialog with access keys on a push button, a check box, a label before
// an edit field, a disabled button and a text that shows "&" itself.
DialogTemplate AccessKeys() {
    // The label 12 must come directly before the edit field 13: its access key is expected to pass
    // to the control that follows it.
    return Template({
        Item("BUTTON", 10, WS_TABSTOP | BS_PUSHBUTTON, Rect::FromSize(10, 10, 40, 14), "&Apply"),
        Item("BUTTON", 11, WS_TABSTOP | BS_AUTOCHECKBOX, Rect::FromSize(10, 30, 60, 10), "&Music"),
        Item("STATIC", 12, SS_LEFT, Rect::FromSize(10, 50, 30, 10), "&Name:"),
        Item("EDIT", 13, WS_TABSTOP | WS_BORDER, Rect::FromSize(45, 50, 60, 12), ""),
        Item("BUTTON", 14, WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, Rect::FromSize(10, 70, 40, 14), "&Off"),
        Item("BUTTON", 15, WS_TABSTOP | BS_PUSHBUTTON, Rect::FromSize(60, 70, 40, 14), "R&&D"),
    });
}

TEST(DialogManager, AccessKeysActOnTheirControls) {
    struct Case {
        const char* name;
        uint32_t focusId;  // where the focus is first
        bool alt;
        uint32_t key;
        std::vector<uint32_t> commands;  // the commands the dialog got
        uint32_t focusAfter;
        int musicChecked;
    } cases[] = {
        {"Alt+A presses the push button", 11, true, 'A', {10}, 11, 0},
        {"A alone presses it too", 11, false, 'A', {10}, 11, 0},
        {"Alt+M ticks the check box and focuses it", 10, true, 'M', {11}, 11, 1},
        {"the label hands its key to the edit field", 10, true, 'N', {}, 13, 0},
        {"a letter alone in an edit field is typed", 13, false, 'A', {}, 13, 0},
        {"Alt+letter works from an edit field", 13, true, 'M', {11}, 11, 1},
        {"a disabled button does nothing", 10, true, 'O', {}, 10, 0},
        {"&& is no access key", 10, true, 'D', {}, 10, 0},
    };
    for (const Case& c : cases) {
        HeadlessDesktop desk;
        RecordingDialog dlg(AccessKeys());
        uint32_t focusAfter = 0;
        // Neither this value nor the 0 in focusAfter is expected by a case, so a final step that
        // never ran makes the checks fail.
        int music = -1;
        std::string typed;
        desk.Script({[&] { dlg.GetDlgItem(c.focusId)->SetFocus(); },
                     [&] {
                         if (c.alt) desk.KeyDown(VK_MENU);
                         desk.Key(c.key);
                         if (c.alt) desk.KeyUp(VK_MENU);
                     },
                     [&] {
                         // Read while the dialog is still up, since its controls are needed for
                         // the answers; EndDialog comes last for that reason.
                         focusAfter = GetFocus() ? GetFocus()->GetDlgCtrlID() : 0;
                         music = static_cast<Button*>(dlg.GetDlgItem(11))->GetCheck();
                         typed = dlg.GetDlgItem(13)->GetWindowText();
                         dlg.EndDialog(IDOK);
                     }});
        dlg.DoModal();
        // The edit field's own notifications aside.
        std::erase(dlg.commands, 13u);
        EXPECT_EQ(dlg.commands, c.commands) << c.name;
        EXPECT_EQ(focusAfter, c.focusAfter) << c.name;
        EXPECT_EQ(music, c.musicChecked) << c.name;
        // Without Shift the A key types a lower-case "a", and just one case has the focus in the
        // field without Alt. Alt+M from the field must leave it empty.
        EXPECT_EQ(typed, c.focusId == 13 && !c.alt ? "a" : "") << c.name;
    }
}

TEST(Dialogs, ModalDialogDisablesItsOwnerAndGivesBackActivation) {
    HeadlessDesktop desk;
    wintest::Recorder owner;
    ASSERT_TRUE(owner.Create("owner", WS_POPUP | WS_VISIBLE, Rect::FromSize(0, 0, 400, 300), nullptr));
    ThreeButtonDialog dlg;
    bool ownerDisabledDuring = false;
    desk.Script({[&] {
        // Stored here and checked after DoModal, when the owner is enabled again. The click below
        // lands just inside the corner of the owner's 400 by 300 area; Enter then ends the dialog
        // with IDOK.
        ownerDisabledDuring = !owner.IsWindowEnabled();
        // Clicks on the disabled owner do nothing.
        desk.Click({395, 295});
        desk.Key(VK_RETURN);
    }});
    Dialog* parentless = nullptr;
    (void)parentless;
    ThreeButtonDialog* d = &dlg;
    (void)d;
    int r = Dialog(ThreeButtons(), &owner).DoModal();
    EXPECT_EQ(r, IDOK);
    EXPECT_TRUE(ownerDisabledDuring);
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_EQ(GetActiveWindow(), &owner);
}

TEST(Dialogs, ALoopWithNothingToDoGivesUpInsteadOfHanging) {
    HeadlessDesktop desk;
    ThreeButtonDialog dlg;
    // No input is queued, so the loop has nothing to wait for. A missing template also gives -1;
    // Stalled() tells the two apart.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_TRUE(desk.desktop().Stalled());
    EXPECT_FALSE(dlg.IsWindow());
}

TEST(Dialogs, ModelessDialogLivesUntilDestroyed) {
    HeadlessDesktop desk;
    DialogTemplate t = ThreeButtons();
    // No ShowWindow call follows Create, so the style has to ask for visibility.
    t.style |= WS_VISIBLE;
    RecordingDialog dlg(t);
    ASSERT_TRUE(dlg.Create());
    EXPECT_TRUE(dlg.IsWindowVisible());
    desk.Key(VK_RETURN);
    // There is no modal loop here: the queued Enter is handled when the test pumps.
    desk.Pump();
    EXPECT_EQ(dlg.commands, (std::vector<uint32_t>{IDOK}));
    EXPECT_TRUE(dlg.IsWindow());     // ending a modeless dialog hides it
    EXPECT_FALSE(dlg.IsWindowVisible());
}

TEST(Dialogs, TemplateUnitsBecomePixelsAndMissingTemplatesFail) {
    HeadlessDesktop desk;
    RecordingDialog dlg(Template({Item("BUTTON", 1, 0, Rect::FromSize(8, 16, 40, 24))}, Rect::FromSize(4, 8, 200, 160)));
    ASSERT_TRUE(dlg.Create());
    // Horizontal units are scaled by 1.5 and vertical ones by 1.625: 4 becomes 6, 8 becomes 13,
    // 200 becomes 300 and 160 becomes 260. The button's rectangle follows the same factors, so its
    // height of 24 becomes 39.
    EXPECT_EQ(dlg.GetWindowRect(), Rect::FromSize(6, 13, 300, 260));
    EXPECT_EQ(dlg.GetDlgItem(1)->GetRectInParent(), Rect::FromSize(12, 26, 60, 39));
    EXPECT_NE(dynamic_cast<Button*>(dlg.GetDlgItem(1)), nullptr);
    Dialog missing(65000);
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_FALSE(missing.Create());
}

TEST(DialogTemplates, RoundTripAndRefuseBrokenBytes) {
    DialogTemplate t = ThreeButtons();
    t.title = "Title";
    std::vector<uint8_t> bytes = t.Serialize();
    DialogTemplate back = DialogTemplate::Parse(bytes);
    // Comparing the bytes written again covers everything the format stores, without comparing
    // field by field.
    EXPECT_EQ(back.Serialize(), bytes);
    ASSERT_EQ(back.items.size(), 5u);
    EXPECT_EQ(back.items[3].text, "Hidden");
    EXPECT_EQ(back.items[1].rect, Rect::FromSize(60, 10, 40, 14));
    // Empty input, two early cuts, and a template short of just its last byte must all throw.
    for (size_t cut : {size_t(0), size_t(3), size_t(10), bytes.size() - 1}) {
        std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + long(cut));
        EXPECT_THROW(DialogTemplate::Parse(shorter), formats::FormatError) << cut;
    }
    std::vector<uint8_t> longer = bytes;
    // Parse has to use up its input exactly: one extra byte is refused too.
    longer.push_back(0);
    EXPECT_THROW(DialogTemplate::Parse(longer), formats::FormatError);
    std::vector<uint8_t> badSig = bytes;
    badSig[0] = 'X';
    EXPECT_THROW(DialogTemplate::Parse(badSig), formats::FormatError);
}

} // namespace
