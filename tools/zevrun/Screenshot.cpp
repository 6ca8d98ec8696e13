// The display layer's types are read here, apart from the window layer's.
#include "Screenshot.h"

#include "frontend/host/DirectDrawScreen.h"
#include "platform/display/Display.h"
#include "platform/display/Png.h"

#include <cstdint>
#include <vector>

namespace zevrun {

// Both the cast and the device are checked, since another kind of screen gives null here. The
// final width is the row length in pixels: the rows lie without gaps.
bool SaveScreenshot(vesk::CScreen* screen, const std::string& path) {
    auto* output = dynamic_cast<vesk::CDirectDrawScreen*>(screen);
    if (!output || !output->Device()) return false;
    std::vector<uint32_t> argb;
    int32_t width = 0, height = 0;
    if (!output->Device()->ReadPicture(argb, width, height)) return false;
    return plat::WritePngArgb(path, width, height, argb.data(), width);
}

void ReadPictureFromBackSurface(vesk::CScreen* screen) {
    auto* output = dynamic_cast<vesk::CDirectDrawScreen*>(screen);
    if (!output) return;
    // A device of another kind, such as a window's, fails this cast and stays as it was.
    if (auto* headless = dynamic_cast<plat::HeadlessDisplay*>(output->Device()))
        headless->PictureFromPresentedSurface(true);
}

} // namespace zevrun
