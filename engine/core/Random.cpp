#include "engine/core/Random.h"

#include "engine/core/EngineState.h"

namespace sim {

uint32_t MulMod32(uint32_t x, uint32_t y) {
    return x * y;
}

void SeedRandom(uint32_t seed) {
    RandomState& r = gEngine.random;
    r.w[0] = seed;
    for (int i = 1; i < kRandomWords; ++i)
        r.w[i] = MulMod32(31415821u, r.w[i - 1]) + 1u;
    r.j = kRandomWords - 1;
    for (int i = 0; i < 1000; ++i)
        Random16();
}

uint16_t Random16() {
    RandomState& r = gEngine.random;
    const int j = (r.j + 1) % kRandomWords;
    r.j = static_cast<int16_t>(j);
    // The word written last plus the word 24 places behind the new one.
    r.w[j] = r.w[(j + 54) % kRandomWords] + r.w[(j + 23) % kRandomWords];
    return static_cast<uint16_t>(r.w[j] >> 16);
}

uint32_t Random32() {
    const uint32_t high = Random16();
    const uint32_t low = Random16();
    return high << 16 | low;
}

} // namespace sim
