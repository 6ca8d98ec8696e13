// What the tests of the shell's standard dialogs share: a headless desktop
// with a registry of its own, and helpers that act on
// controls as the user would.
#pragma once

#include "frontend/host/GamePrefs.h"
#include "platform/base/Registry.h"
#include "platform/windows/ComboBox.h"
#include "platform/windows/Headless.h"
#include "platform/windows/ListBox.h"
#include "platform/windows/TabCtrl.h"
#include "platform/windows/VirtualKeys.h"
#include "support/TempDir.h"

#include <set>
#include <string>

namespace shelltest {

// A picture of one window cut out of the desktop.
inline plat::Surface CutOut(const plat::Surface& shot, const plat::Rect& r) {
    plat::Surface out(r.Width(), r.Height());
    out.Blit(0, 0, shot, r);
    return out;
}

inline plat::Point ScreenCentre(const plat::Window* w, const plat::Rect& client) {
    plat::Point c{client.left + client.Width() / 2, client.top + client.Height() / 2};
    return w->ClientToScreen(c);
}

struct Desk {
    plat::HeadlessDesktop desk;

    void Click(const plat::Window* w) { desk.Click(plat::HeadlessDesktop::CenterOf(w)); }
    // Opens a drop-down list and clicks its entry (two steps: call again with open = false).
    void OpenCombo(const plat::ComboBox* c) { desk.Click(plat::HeadlessDesktop::CenterOf(c)); }
    void ClickDroppedEntry(const plat::ComboBox* c, int index) {
        plat::Rect r = c->GetDroppedControlRect();
        int h = c->GetItemHeight(0);
        desk.Click({r.left + 8, r.top + index * h + h / 2});
    }
    void ClickListEntry(const plat::ListBox* l, int index) { desk.Click(ScreenCentre(l, l->GetItemRect(index))); }
    void ClickTab(const plat::TabCtrl* t, int index) { desk.Click(ScreenCentre(t, t->GetItemRect(index))); }
    void Type(const std::string& text) {
        for (char c : text) desk.Char(c);
    }
    // Ctrl+A: selects all of an edit's text.
    void SelectAll() {
        desk.KeyDown(plat::VK_CONTROL);
        desk.KeyDown('A');
        desk.KeyUp('A');
        desk.KeyUp(plat::VK_CONTROL);
    }
};

// A registry file of the test's own, removed afterwards.
struct Registry {
    testsupport::TempDir dir;
    std::string file = dir / "registry";
    Registry() { plat::SetRegistryPath(file); }
    ~Registry() { plat::SetRegistryPath(dir / "gone"); }
};

} // namespace shelltest
