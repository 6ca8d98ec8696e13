// What the start-up needs of the shell's screens: the main menu, which
// becomes the program's main window, and the tip of the day.  The shell
// supplies them (CZevVeskShell in frontend/shell/ZevVeskDlg.h; its main menu
// starts the runs).
#pragma once

#include "platform/windows/Window.h"

#include <memory>

namespace vesk {

class CShellScreens {
public:
    virtual ~CShellScreens() = default;
    // Makes the main menu dialog, created modeless with no parent and not
    // yet shown; null when it could not be made.
    virtual std::unique_ptr<plat::Window> CreateMainDialog() = 0;
    // Builds the tip-of-the-day dialog and shows it modally when its
    // start-up preference is on.
    virtual void ShowStartupTip(plat::Window* parent) = 0;
};

} // namespace vesk
