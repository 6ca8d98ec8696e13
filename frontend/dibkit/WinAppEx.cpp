/*
 * Supplies the default exception action code and a scoped wait cursor, whose destructor restores
 * the previous cursor.
 */
#include "frontend/dibkit/WinAppEx.h"

#include "platform/windows/Desktop.h"

namespace vesk {

int CWinAppEx::ReportException(const std::exception*, const char*, int) { return 5; }

CCaptureWaitCursor::CCaptureWaitCursor(plat::Window* window) : window_(window) {
    previous_ = plat::SetCursor(plat::LoadStandardCursor(plat::CursorShape::Wait));
    if (window_ && window_->IsWindow()) window_->SetCapture();
}

CCaptureWaitCursor::~CCaptureWaitCursor() {
    plat::SetCursor(previous_);
    // Capture may have moved to another window meanwhile; that one keeps it.
    if (window_ && plat::GetCapture() == window_) plat::ReleaseCapture();
}

} // namespace vesk
