// A stable sort of items by an unsigned key, a byte at a time from the
// lowest: each pass keeps the order of the one before, so items of equal
// keys keep theirs.  A byte every key shares costs no pass.  It suits many
// items in an order their keys do not follow, where a comparison sort
// guesses about every other comparison wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace sim {

// Sorts the n items at `items` by keyOf(item), an unsigned number of
// `bytes` bytes, using `spare` (room for n) as the second array; answers
// the array that holds them sorted (one of the two).
template <class T, class KeyOf>
T* RadixSortBytes(T* items, T* spare, size_t n, int bytes, KeyOf keyOf) {
    constexpr int kMostBytes = 8;
    if (n == 0 || bytes <= 0)
        return items;
    bytes = bytes < kMostBytes ? bytes : kMostBytes;
    // Every byte's counts in one read of the keys.
    uint32_t counts[kMostBytes][256] = {};
    for (size_t i = 0; i < n; ++i) {
        const uint64_t key = keyOf(items[i]);
        for (int b = 0; b < bytes; ++b)
            ++counts[b][(key >> (8 * b)) & 255];
    }
    const uint64_t first = keyOf(items[0]);
    for (int b = 0; b < bytes; ++b) {
        uint32_t* c = counts[b];
        const int shift = 8 * b;
        if (c[(first >> shift) & 255] == n)
            continue;  // one digit for all: this pass keeps the order
        uint32_t sum = 0;
        for (int d = 0; d < 256; ++d) {
            const uint32_t t = c[d];
            c[d] = sum;
            sum += t;
        }
        for (size_t i = 0; i < n; ++i)
            spare[c[(static_cast<uint64_t>(keyOf(items[i])) >> shift) & 255]++] = items[i];
        std::swap(items, spare);
    }
    return items;
}

} // namespace sim
