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

// Headless, the device is told to read its picture from the back surface
// rather than copy every presented frame: a run asks for the picture only
// at its end, when the back surface still holds the last presented frame.
void ReadPictureFromBackSurface(vesk::CScreen* screen);

} // namespace zevrun
