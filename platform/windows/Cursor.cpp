/*
 * Holds the one current cursor and the show count, and reports changes to the desktop's back end.
 * Without a desktop the values are still kept, but nothing is told of them.
 */
#include "platform/windows/Cursor.h"

#include "platform/windows/Backend.h"
#include "platform/windows/Desktop.h"

#include <array>

namespace plat {
namespace {

// Indexed by the shape's value in LoadStandardCursor, so the entries must stand in the order of
// CursorShape. Callers get pointers into this array.
std::array<WindowCursor, 8> g_cursors = {{{CursorShape::Arrow}, {CursorShape::Wait}, {CursorShape::IBeam},
                                     {CursorShape::Cross}, {CursorShape::Hand}, {CursorShape::No},
                                     {CursorShape::SizeAll}, {CursorShape::AppStarting}}};
const WindowCursor* g_current = &g_cursors[0];
int g_showCount = 0;

void Tell() {
    if (Desktop::Exists()) Desktop::Get().backend().CursorChanged(g_current, g_showCount >= 0);
}

} // namespace

const WindowCursor* LoadStandardCursor(CursorShape shape) { return &g_cursors[size_t(shape)]; }

const WindowCursor* SetCursor(const WindowCursor* cursor) {
    const WindowCursor* old = g_current;
    if (cursor != g_current) {
        g_current = cursor;
        Tell();
    }
    return old;
}

const WindowCursor* GetCursor() { return g_current; }

int ShowCursor(bool show) {
    g_showCount += show ? 1 : -1;
    Tell();
    return g_showCount;
}

bool IsCursorVisible() { return g_showCount >= 0; }

} // namespace plat
