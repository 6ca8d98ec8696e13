// The description of display 0 that the program's screen hands the engine:
// an 8-bit surface of width x height pixels, the palette divided into banks
// at 64 and 128, entries 0 to 9 and 246 to 255 the system's.
#pragma once

#include "abi/DisplayDesc.h"

#include <cstdint>

namespace testsupport {

inline zabi::DisplayDesc ScreenDesc(uint8_t* surface, int width, int height, int pitch) {
    zabi::DisplayDesc d{};
    d.bankMaskA = 64;
    d.bankMaskB = 128;
    d.surface = surface;
    d.pitch = static_cast<uint16_t>(pitch);
    d.bitsPerPixel = 8;
    d.bottom = static_cast<int16_t>(height);
    d.right = static_cast<int16_t>(width);
    for (int i = 0; i < 256; ++i)
        d.systemEntries[i] = (i < 10 || i >= 246) ? 0xFF : 0;
    return d;
}

} // namespace testsupport
