// The system cursors of the window layer as the run's blocks and the run
// window use them.  A handle the engine hands over ("siminfo" SetCursor)
// that is none of the system's shows the arrow: the engine's own cursor
// pictures have no form on this side yet.
#pragma once

#include "frontend/host/CursorControl.h"

namespace vesk {

class CWindowCursors final : public CCursorControl {
public:
    CursorHandle SystemArrow() override;
    CursorHandle SystemWait() override;
    // Null hides the cursor.
    void SetCurrent(CursorHandle cursor) override;
    void ShowSystemCursor() override;
};

} // namespace vesk
