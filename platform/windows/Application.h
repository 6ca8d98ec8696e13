// The application object: start-up, the main message loop and the
// program-wide message box routine.  One exists at a time.
#pragma once

#include "platform/windows/Window.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

class Application {
public:
    Application();
    virtual ~Application();

    // Start-up; false ends the program at once.
    virtual bool InitInstance() { return true; }
    virtual int ExitInstance() { return 0; }
    // The main message loop, until the quit message; then ExitInstance.
    virtual int Run();
    // Last look at every message of the main loop and of modal loops.
    virtual bool PreTranslateMessage(Msg& msg);
    // Called when the queue has run dry; true asks for more calls.
    virtual bool OnIdle(int32_t count);
    // The message box routine (text, message-box type, help id) -> result.
    // The base writes the text to the error stream and returns IDOK (or the
    // type's first result).
    virtual int DoMessageBox(std::string_view text, uint32_t type, uint32_t helpId);

    Window* mainWindow = nullptr;
};

Application* GetApp();

// Shows a message through the application's message box routine (the
// base routine when there is no application).
int AppMessageBox(std::string_view text, uint32_t type = MB_OK, uint32_t helpId = 0);

} // namespace plat
