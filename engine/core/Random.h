// The engine's random generator: an additive generator over 55 words, seeded
// once per run from the seed the program passes at start.  Every random
// choice of the world draws from it, so a run started with the same seed and
// fed the same input makes the same choices.  Its state lives in the engine
// state record (EngineState.h).
#pragma once

#include <cstdint>

namespace sim {

inline constexpr int kRandomWords = 55;

struct RandomState {
    uint32_t w[kRandomWords];
    int16_t j;  // the word written last, 0..54
};

// x * y modulo 2^32.
uint32_t MulMod32(uint32_t x, uint32_t y);

// Fills the 55 words from the seed and discards the first 1000 values.
void SeedRandom(uint32_t seed);
// The next value, 0..65535: the high half of the new word.
uint16_t Random16();
// Two draws; the first gives the high half.
uint32_t Random32();

} // namespace sim
