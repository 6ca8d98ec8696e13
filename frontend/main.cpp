// zevvesk: the front-end program.
//
//   zevvesk [--window] [--headless] [framework switches...]
//
// The desktop of windows is one SDL window, full screen (the picture scaled
// to fit, with bars at the sides or at the top and bottom) unless --window
// is given; Alt+Enter switches between the two.  Without a display the
// program says so on the error stream and ends with status 1.  --headless runs without display or sound (the
// window layer's headless back end and headless devices): the start-up runs
// as usual and, with nobody to give input, the program ends at once.
#include "frontend/host/AppDevices.h"
#include "frontend/host/HostStrings.h"
#include "frontend/host/ZevVeskApp.h"
#include "frontend/shell/ZevVeskDlg.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/Headless.h"
#include "platform/windows/SdlBackend.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A file-size limit makes a save fail (and say so: the settings, a
    // load-out, a recording) instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    bool headless = false, fullscreen = true;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) headless = true;
        else if (std::strcmp(argv[i], "--window") == 0) fullscreen = false;
        else arguments.emplace_back(argv[i]);
    }

    std::unique_ptr<plat::HeadlessDesktop> headlessDesktop;
    if (headless) {
        headlessDesktop = std::make_unique<plat::HeadlessDesktop>(plat::Size{640, 480});
    } else {
        try {
            plat::Desktop::Init(std::make_unique<plat::SdlBackend>(vesk::AppTitle(), plat::Size{640, 480}, fullscreen));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zevvesk: %s\n", e.what());
            return 1;
        }
    }

    int code = 0;
    {
        vesk::CZevVeskShell shell;
        vesk::CZevVeskApp app(vesk::MakeAppDevices(headless, fullscreen), &shell, arguments);
        if (app.InitInstance()) code = app.Run();
        else app.ExitInstance();
    }
    if (!headless) plat::Desktop::Shutdown();
    return code;
}
