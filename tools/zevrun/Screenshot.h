// The picture the display output showed last, saved as a PNG file.
#pragma once

#include <string>

namespace vesk {
class CScreen;
}

namespace zevrun {

// In a window, the window's pixels as the renderer holds them; headless, the
// picture the headless device keeps.  False when the output is not the
// full-screen one, has shown nothing, or the file cannot be written.
bool SaveScreenshot(vesk::CScreen* screen, const std::string& path);

} // namespace zevrun
