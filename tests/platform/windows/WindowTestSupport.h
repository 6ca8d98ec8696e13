// Small windows the window-layer tests share.
#pragma once

#include "platform/windows/Dialog.h"
#include "platform/windows/Headless.h"
#include "platform/windows/Window.h"

#include <vector>

namespace wintest {

// A top-level window that records the commands and timers it gets.
class Recorder : public plat::Window {
public:
    // The low and high words of one command's wParam. Member-wise equality lets a test compare
    // entries, or the whole vector, directly.
    struct Command {
        uint32_t id;
        uint32_t code;
        bool operator==(const Command&) const = default;
    };
    std::vector<Command> commands;
    std::vector<uint32_t> timers;
    std::vector<uint32_t> user;

    Recorder() { SetBackgroundBrush(plat::GetStockBrush(plat::StockBrush::Black)); }

protected:
    // The base class's OnCommand is not called, so a command is only recorded here. A wp of
    // 0x00010064 is stored as id 100, code 1.
    bool OnCommand(plat::WPARAM wp, plat::LPARAM) override {
        commands.push_back({plat::LoWord(wp), plat::HiWord(wp)});
        return true;
    }
    void OnTimer(uint32_t id) override { timers.push_back(id); }
    plat::LRESULT WindowProc(uint32_t msg, plat::WPARAM wp, plat::LPARAM lp) override {
        // The range includes WM_USER and stops short of WM_APP. A recorded message still goes on
        // to the base class.
        if (msg >= plat::WM_USER && msg < plat::WM_APP) user.push_back(msg);
        return Window::WindowProc(msg, wp, lp);
    }
};

// A dialog template with controls in pixel-friendly dialog units.
inline plat::DialogItemTemplate Item(const char* cls, uint16_t id, uint32_t style, plat::Rect dlu, const char* text = "") {
    plat::DialogItemTemplate it;
    it.className = cls;
    it.id = id;
    // WS_VISIBLE is added to every item, so callers pass only the control's other style bits.
    it.style = style | plat::WS_VISIBLE;
    it.rect = dlu;
    it.text = text;
    return it;
}

inline plat::DialogTemplate Template(std::vector<plat::DialogItemTemplate> items, plat::Rect dlu = {0, 0, 200, 160}) {
    plat::DialogTemplate t;
    t.style = plat::WS_POPUP;
    t.rect = dlu;
    t.items = std::move(items);
    return t;
}

// A dialog that records its commands.
class RecordingDialog : public plat::Dialog {
public:
    using plat::Dialog::Dialog;
    std::vector<uint32_t> commands;

protected:
    bool OnCommand(plat::WPARAM wp, plat::LPARAM lp) override {
        // Stored before the base class runs, so the id is kept whatever the base does with it.
        // Unlike Recorder, this drops the high word.
        commands.push_back(plat::LoWord(wp));
        return Dialog::OnCommand(wp, lp);
    }
};

} // namespace wintest
