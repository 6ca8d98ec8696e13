// Mouse cursors: the current cursor and the show count.
#pragma once

namespace plat {

enum class CursorShape { Arrow, Wait, IBeam, Cross, Hand, No, SizeAll, AppStarting };

struct WindowCursor {
    CursorShape shape = CursorShape::Arrow;
};

// One of the system's cursors (owned by the layer).
const WindowCursor* LoadStandardCursor(CursorShape shape);
// Makes a cursor current (null: none shown); returns the previous one.
const WindowCursor* SetCursor(const WindowCursor* cursor);
const WindowCursor* GetCursor();
// Raises (show) or lowers the show count; the cursor is visible while the
// count is 0 or more.  Returns the new count.
int ShowCursor(bool show);
bool IsCursorVisible();

} // namespace plat
