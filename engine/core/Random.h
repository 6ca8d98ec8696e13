// The engine's random generator: an additive lagged generator of 55 words,
// seeded once per run from the seed the host passes at the start, so that a
// run started with the same seed and fed the same inputs makes the same
// choices.  Its state is engine-wide; SeedRandom resets it completely.
#pragma once

#include <cstdint>

namespace sim {

void SeedRandom(uint32_t seed);

// The next value, 0..65535 (callers that keep it in an int16_t see
// -32768..32767).
uint16_t Random16();

// Two draws, the first giving the high half.
uint32_t Random32();

// x * y modulo 2^32.
uint32_t MulMod32(uint32_t x, uint32_t y);

} // namespace sim
