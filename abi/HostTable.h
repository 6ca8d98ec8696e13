// The table the program hands to SIM_Init: the addresses of the shared
// blocks' names, their count and the world image.
#pragma once

#include "abi/Layout.h"
#include "abi/WorldImage.h"

#include <cstddef>

namespace zabi {

inline constexpr int kHostTableSlots = 64;
inline constexpr int kBlockCount = 8;

// Names of the eight blocks, in the order of the table's first entries.
inline constexpr const char* kBlockNames[kBlockCount] = {
    "siminfo", "loadinfo", "wayinfo", "mapinfo", "soundinfo", "netinfo", "hudinfo", "panelinfo",
};

#pragma pack(push, 1)
template <class M>
struct HostTableT {
    typename M::template Ptr<char> blocks[kHostTableSlots];  // address of each block's name, or null
    int16_t count;                                           // 8
    typename M::template Ptr<WorldImageDesc> worldImage;     // unaligned; the image and its copies; null when none
    uint8_t zero[8];
};
#pragma pack(pop)

using HostTable = HostTableT<Native>;
static_assert(sizeof(HostTableT<Wire32>) == 270);
static_assert(offsetof(HostTableT<Wire32>, count) == 256);
static_assert(offsetof(HostTableT<Wire32>, worldImage) == 258);

} // namespace zabi
