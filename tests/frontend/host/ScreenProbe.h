// Reads the picture of the full-screen display output (whose surface types
// cannot sit beside the window layer's headers in one file).
#pragma once

#include <cstdint>
#include <vector>

namespace vesk {
class CScreen;
}

namespace vesk::test {

// Rows [first, first + count) of the output's back surface, width bytes
// each; empty when the output holds no frame.
std::vector<uint8_t> FrameRows(CScreen* screen, int32_t first, int32_t count);

} // namespace vesk::test
