// The engine's random generator.
#include "engine/core/Random.h"

namespace sim {
namespace {

constexpr int kWords = 55;

struct RandomState {
    uint32_t w[kWords];
    int j;  // the word written last
};

RandomState g_random = {{}, kWords - 1};

} // namespace

uint32_t MulMod32(uint32_t x, uint32_t y) { return x * y; }

void SeedRandom(uint32_t seed) {
    g_random.w[0] = seed;
    for (int i = 1; i < kWords; ++i)
        g_random.w[i] = MulMod32(31415821u, g_random.w[i - 1]) + 1u;
    g_random.j = kWords - 1;
    for (int i = 0; i < 1000; ++i)
        Random16();
}

uint16_t Random16() {
    RandomState& r = g_random;
    r.j = (r.j + 1) % kWords;
    // The word written last plus the word 24 places behind the new one.
    r.w[r.j] = r.w[(r.j + 54) % kWords] + r.w[(r.j + 23) % kWords];
    return static_cast<uint16_t>(r.w[r.j] >> 16);
}

uint32_t Random32() {
    const uint32_t high = Random16();
    const uint32_t low = Random16();
    return (high << 16) | low;
}

} // namespace sim
