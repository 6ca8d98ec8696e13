// What the desktop needs of a display back end: the screen size, raw input,
// a way to wait for it, and a place to show the composited desktop.
#pragma once

#include "platform/windows/Geometry.h"

#include <cstdint>

namespace plat {

class Surface;
struct WindowCursor;

struct InputEvent {
    enum class Type { KeyDown, KeyUp, Char, MouseMove, ButtonDown, ButtonUp, Wheel, Quit, Expose };
    Type type = Type::MouseMove;
    uint32_t key = 0;   // virtual key, or the cp1252 character of Char
    bool repeat = false;
    Point pt;           // screen point of mouse events
    int button = 0;     // 0 left, 1 right
    int wheel = 0;      // notches, positive away from the user
    // Key events: the lock keys as the system reports them after the event
    // (LockBits), or -1 when the back end does not know them; the key state
    // then flips a lock's toggle at each press.
    int locks = -1;
};

enum LockBits : int { kLockCaps = 1, kLockNum = 2, kLockScroll = 4 };

class Backend {
public:
    virtual ~Backend() = default;
    virtual Size ScreenSize() const = 0;
    virtual bool PollInput(InputEvent& ev) = 0;
    // Blocks until input or a wake-up may be there, at most timeoutMs.
    // Returns false when nothing can ever arrive (a headless desktop whose
    // test has nothing more to do): the waiting loop then gives up.
    virtual bool Wait(uint32_t timeoutMs) = 0;
    // Any thread: ends a Wait early because a message was posted.
    virtual void Wake() = 0;
    virtual void Present(const Surface& desktop) = 0;
    virtual void CursorChanged(const WindowCursor* cursor, bool visible) = 0;
    // Moves the pointer to a point of the desktop; nothing by default.
    virtual void WarpPointer(Point screen) { (void)screen; }
    // Keeps the pointer inside the program's window (a run steers with the
    // mouse) or lets it go; nothing by default.
    virtual void HoldPointer(bool hold) { (void)hold; }
    virtual bool IsHeadless() const = 0;
};

} // namespace plat
