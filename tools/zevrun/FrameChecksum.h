// A checksum of the frame the display output shows: its 8-bit pixels row by
// row and the 256 palette colours, FNV-1a over the bytes.
#pragma once

#include <cstdint>

namespace vesk {
class CScreen;
}

namespace zevrun {

// 0 when the output is not the full-screen one or holds no frame.
uint32_t FrameChecksum(vesk::CScreen* screen);

} // namespace zevrun
