/*
 * Builds a modal dialog in memory from a message text and a button set, runs it, and returns the
 * id that closed it. The text is measured first, since the dialog's size and the button row both
 * follow from it. The result for Esc is fixed before the dialog starts and handed to it.
 */
#include "platform/windows/MessageBox.h"

#include "platform/windows/Dialog.h"

#include <algorithm>
#include <vector>

namespace plat {
namespace {

struct ButtonSpec {
    int id;
    const char* text;
};

std::vector<ButtonSpec> ButtonsOf(uint32_t type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
    }
}

// Closes with the id of whichever button was clicked; esc_ stands in when a cancel command arrives
// and there is no Cancel button. An esc_ of 0 swallows that command, so Abort/Retry/Ignore must be
// answered with a button.
class Box : public Dialog {
public:
    Box(DialogTemplate t, Window* parent, int escResult) : Dialog(std::move(t), parent), esc_(escResult) {}

protected:
    bool OnCommand(WPARAM wp, LPARAM lp) override {
        uint32_t id = LoWord(wp);
        if (HiWord(wp) != BN_CLICKED) return false;
        if (id == uint32_t(IDCANCEL) && !GetDlgItem(IDCANCEL)) {
            if (esc_) EndDialog(esc_);
            return true;
        }
        if (GetDlgItem(id)) {
            EndDialog(int(id));
            return true;
        }
        return Dialog::OnCommand(wp, lp);
    }

private:
    int esc_;
};

} // namespace

int MessageBox(Window* parent, std::string_view text, std::string_view caption, uint32_t type) {
    std::vector<ButtonSpec> buttons = ButtonsOf(type);
    // Measure the text in dialog units with the dialog font's average width.
    std::unique_ptr<Font> f = CreateFont("MS Sans Serif", 8 * 96 / 72 + 2);
    Rect m{0, 0, 0, 0};
    {
        MemoryDC dc(1, 1);
        dc.SelectFont(f.get());
        // DT_CALCRECT only measures, so a 1x1 surface is enough; lines wrap at 360 pixels.
        m = {0, 0, 360, 0};
        dc.DrawText(text, m, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    }
    // Pixels to dialog units, taking 6x13 pixels as 4x8 units: a 360-pixel width gives 360 * 4 / 6
    // + 2 = 242.
    int32_t textW = std::max(m.Width() * 4 / 6 + 2, 60);
    int32_t textH = std::max(m.Height() * 8 / 13 + 2, 8);
    int32_t buttonsW = int32_t(buttons.size()) * 50 + (int32_t(buttons.size()) - 1) * 4;
    int32_t w = std::max(textW, buttonsW) + 20;
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    t.title = std::string(caption);
    // The 42 units are 10 above the text, 10 between text and buttons, 14 for the buttons and 8
    // below them.
    t.rect = {0, 0, w, textH + 42};
    DialogItemTemplate s;
    s.className = "STATIC";
    s.style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
    s.rect = Rect::FromSize(10, 10, textW, textH);
    s.id = 0xFFFF;
    s.text = std::string(text);
    t.items.push_back(s);
    int32_t x = (w - buttonsW) / 2;
    for (size_t i = 0; i < buttons.size(); ++i) {
        DialogItemTemplate b;
        b.className = "BUTTON";
        b.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON | WS_GROUP : BS_PUSHBUTTON);
        b.rect = Rect::FromSize(x, textH + 20, 50, 14);
        b.id = uint16_t(buttons[i].id);
        b.text = buttons[i].text;
        t.items.push_back(b);
        // Button width 50 plus a gap of 4, matching the sum in buttonsW.
        x += 54;
    }
    uint32_t kind = type & MB_TYPEMASK;
    int esc = kind == MB_OK ? IDOK : kind == MB_YESNO ? IDNO : kind == MB_ABORTRETRYIGNORE ? 0 : IDCANCEL;
    Box box(std::move(t), parent, esc);
    box.SetDefID(uint32_t(buttons[0].id));
    return box.DoModal();
}

} // namespace plat
