/*
 * Runs the main loop: messages are fetched without blocking, and once the queue is empty OnIdle is
 * called with a rising count until it returns false; only then does the loop wait. The object
 * registers itself in g_app, through which AppMessageBox finds an overridden message box routine.
 */
#include "platform/windows/Application.h"

#include "platform/windows/Desktop.h"

#include <cstdio>

namespace plat {
namespace {
Application* g_app = nullptr;

int FirstResultOf(uint32_t type) {
    // The mask leaves only the button set, so added icon flags do not change the answer.
    switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
    }
}
} // namespace

Application::Application() { g_app = this; }
Application::~Application() {
    if (g_app == this) g_app = nullptr;
}

Application* GetApp() { return g_app; }

int Application::Run() {
    Desktop& d = Desktop::Get();
    if (mainWindow) d.SetMainWindow(mainWindow);
    int32_t idle = 0;
    for (;;) {
        Msg m;
        Desktop::Fetch f = d.FetchMessage(m, false);
        if (f == Desktop::Fetch::Empty) {
            if (OnIdle(idle++)) continue;
            f = d.FetchMessage(m, true);
        }
        if (f == Desktop::Fetch::Quit || f == Desktop::Fetch::Stalled) break;
        // Any message restarts the idle count, so OnIdle begins again at 0.
        idle = 0;
        d.TranslateAndDispatch(m);
    }
    ExitInstance();
    return d.QuitCode();
}

bool Application::PreTranslateMessage(Msg&) { return false; }
bool Application::OnIdle(int32_t) { return false; }

int Application::DoMessageBox(std::string_view text, uint32_t type, uint32_t) {
    // The length is passed explicitly because a string_view need not end in a zero.
    std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
    return FirstResultOf(type);
}

int AppMessageBox(std::string_view text, uint32_t type, uint32_t helpId) {
    if (g_app) return g_app->DoMessageBox(text, type, helpId);
    std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
    return FirstResultOf(type);
}

} // namespace plat
