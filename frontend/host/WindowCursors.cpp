/*
 * Hands out the standard arrow and wait cursors as opaque handles, and sets a cursor by comparing
 * handles, never by casting one back.
 */
#include "frontend/host/WindowCursors.h"

#include "platform/windows/Cursor.h"

#include <initializer_list>

namespace vesk {

namespace {

const plat::WindowCursor* Standard(plat::CursorShape shape) { return plat::LoadStandardCursor(shape); }

CursorHandle Handle(const plat::WindowCursor* cursor) {
    return const_cast<void*>(static_cast<const void*>(cursor));
}

} // namespace

CursorHandle CWindowCursors::SystemArrow() { return Handle(Standard(plat::CursorShape::Arrow)); }

CursorHandle CWindowCursors::SystemWait() { return Handle(Standard(plat::CursorShape::Wait)); }

void CWindowCursors::SetCurrent(CursorHandle cursor) {
    if (!cursor) {
        plat::SetCursor(nullptr);
        return;
    }
    // Matching needs the loader to return the same pointer for a shape each time; an unknown
    // handle ends as the arrow.
    for (plat::CursorShape shape : {plat::CursorShape::Arrow, plat::CursorShape::Wait}) {
        if (cursor == Handle(Standard(shape))) {
            plat::SetCursor(Standard(shape));
            return;
        }
    }
    plat::SetCursor(Standard(plat::CursorShape::Arrow));
}

// Stops once the cursor is visible, or after 16 calls, so it can't loop forever.
void CWindowCursors::ShowSystemCursor() {
    // The show count may have been lowered more than once.
    for (int i = 0; i < 16 && !plat::IsCursorVisible(); ++i) plat::ShowCursor(true);
}

} // namespace vesk
