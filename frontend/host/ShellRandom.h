// The front end's own random generator (the demonstration player draws from
// it): the additive method over a ring of 55 words, arithmetic modulo 2^32.
#pragma once

#include <cstdint>

namespace vesk {

// Word 0 = seed, word i = word (i - 1) x 31415821 + 1; the cursor on word
// 54; then 10000 draws are thrown away.
void SeedShellRandom(uint32_t seed);
// One draw; its high 16 bits.
uint16_t ShellRandom16();

} // namespace vesk
