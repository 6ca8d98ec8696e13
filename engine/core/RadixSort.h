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
    if (n == 0)
        return items;
    for (int shift = 0; shift < 8 * bytes; shift += 8) {
        uint32_t counts[256] = {};
        for (size_t i = 0; i < n; ++i)
            ++counts[(keyOf(items[i]) >> shift) & 255];
        if (counts[(keyOf(items[0]) >> shift) & 255] == n)
            continue;  // one digit for all: this pass keeps the order
        uint32_t sum = 0;
        for (uint32_t& c : counts) {
            const uint32_t t = c;
            c = sum;
            sum += t;
        }
        for (size_t i = 0; i < n; ++i)
            spare[counts[(keyOf(items[i]) >> shift) & 255]++] = items[i];
        std::swap(items, spare);
    }
    return items;
}

} // namespace sim
