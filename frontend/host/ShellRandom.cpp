/*
 * Draws pseudo-random words from a ring that each draw overwrites one word at a time; the state is
 * shared by all callers.
 */
#include "frontend/host/ShellRandom.h"

namespace vesk {

namespace {

constexpr int kRing = 55;

struct ShellRandom {
    uint32_t words[kRing] = {};
    int cursor = kRing - 1;

    uint32_t Draw() {
        cursor = cursor == kRing - 1 ? 0 : cursor + 1;
        // Adds the words written 1 and 32 draws ago: at cursor 0 these are words 54 and 23.
        words[cursor] = words[(cursor + 54) % kRing] + words[(cursor + 23) % kRing];
        return words[cursor];
    }
};

ShellRandom g_random;

} // namespace

void SeedShellRandom(uint32_t seed) {
    g_random.words[0] = seed;
    for (int i = 1; i < kRing; ++i) g_random.words[i] = g_random.words[i - 1] * 31415821u + 1u;
    g_random.cursor = kRing - 1;
    for (int i = 0; i < 10000; ++i) g_random.Draw();
}

uint16_t ShellRandom16() { return uint16_t(g_random.Draw() >> 16); }

} // namespace vesk
