// The base of the program's application object, and a guard that shows the
// wait cursor (and optionally holds the mouse) while a slow operation runs.
#pragma once

#include "platform/windows/Application.h"
#include "platform/windows/Cursor.h"
#include "platform/windows/Window.h"

#include <exception>

namespace vesk {

class CWinAppEx : public plat::Application {
public:
    // What to do about an exception that reached the application: the
    // action code (5 in the base).
    virtual int ReportException(const std::exception* e, const char* file, int line);
};

class CCaptureWaitCursor {
public:
    explicit CCaptureWaitCursor(plat::Window* window = nullptr);
    ~CCaptureWaitCursor();
    CCaptureWaitCursor(const CCaptureWaitCursor&) = delete;
    CCaptureWaitCursor& operator=(const CCaptureWaitCursor&) = delete;

private:
    plat::Window* window_;
    const plat::WindowCursor* previous_;
};

} // namespace vesk
