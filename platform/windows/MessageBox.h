// The layer's own plain message box (standard controls, a caption): the
// file dialog asks with it.  The program's messages go through its bitmap
// message box instead.
#pragma once

#include "platform/windows/Window.h"

#include <string_view>

namespace plat {

// Shows text with the buttons of a type (MB_OK, MB_OKCANCEL, MB_YESNO,
// MB_YESNOCANCEL, MB_RETRYCANCEL, MB_ABORTRETRYIGNORE) modally; the result
// is the id of the button pressed (IDOK ... IDNO).  Esc gives IDCANCEL
// where the type has a Cancel button (IDNO for MB_YESNO, IDOK for MB_OK).
int MessageBox(Window* parent, std::string_view text, std::string_view caption, uint32_t type);

} // namespace plat
