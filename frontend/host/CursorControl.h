// The system's cursor functions as the run's blocks use them: the standard
// arrow and hourglass cursors, making a cursor current and showing the
// system cursor.  The platform's input layer implements it; tests use a fake.
#pragma once

namespace vesk {

// A cursor as the engine and the program pass it around: opaque.
using CursorHandle = void*;

class CCursorControl {
public:
    virtual ~CCursorControl() = default;
    virtual CursorHandle SystemArrow() = 0;
    virtual CursorHandle SystemWait() = 0;
    // Makes the cursor current at once (null: no cursor).
    virtual void SetCurrent(CursorHandle cursor) = 0;
    // Shows the system cursor (after the run window hid it).
    virtual void ShowSystemCursor() = 0;
};

} // namespace vesk
