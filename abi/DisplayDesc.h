// The program's description of one output display, five of which sit in
// "siminfo"; the program fills the first and leaves the others zero.
#pragma once

#include "abi/Layout.h"

#include <cstddef>

namespace zabi {

#pragma pack(push, 1)
template <class M>
struct DisplayDescT {
    uint32_t bankMaskA;   // 64
    uint32_t bankMaskB;   // 128
    typename M::template Ptr<uint8_t> surface;  // null: display not used
    uint16_t pitch;       // row pitch in bytes
    uint16_t bitsPerPixel;
    int16_t top, left, bottom, right;  // 0, 0, height, width
    uint32_t reserved;    // 0
    uint8_t systemEntries[256];  // 0xFF: entry reserved by the system; 0: free for the engine
};

// The view rectangle record "siminfo" points to: u32 0, then the rectangle of
// display 0 twice.
struct ViewRectRecord {
    uint32_t zero;
    int16_t rect1[4];  // top, left, bottom, right
    int16_t rect2[4];
};
#pragma pack(pop)

using DisplayDesc = DisplayDescT<Native>;
static_assert(sizeof(DisplayDescT<Wire32>) == 284);
static_assert(offsetof(DisplayDescT<Wire32>, pitch) == 12);
static_assert(offsetof(DisplayDescT<Wire32>, systemEntries) == 28);
static_assert(sizeof(ViewRectRecord) == 20);

inline constexpr int kDisplayCount = 5;

} // namespace zabi
