// The engine's random generator.
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace sim;

std::vector<uint16_t> Draws(uint32_t seed, int n) {
    SeedRandom(seed);
    std::vector<uint16_t> v(n);
    for (uint16_t& r : v)
        r = Random16();
    return v;
}

TEST(Random, SameSeedSameSequenceAndSeedingResetsEverything) {
    const std::vector<uint16_t> a = Draws(20240, 500);
    Draws(1, 777);  // disturb the state
    EXPECT_EQ(Draws(20240, 500), a);
    EXPECT_NE(Draws(20241, 500), a);
}

// The sequence from the seeding rule: w[0] = seed, w[i] = 31415821 w[i-1] + 1,
// then each new word is the last one plus the one 23 places after the new
// word's place in the ring of 55, which is 32 words back in the sequence; the
// first value handed out after seeding is the 1001st.
TEST(Random, FollowsTheSeedingRule) {
    const uint32_t seed = 4711;
    std::vector<uint32_t> w(55);
    w[0] = seed;
    for (int i = 1; i < 55; ++i)
        w[i] = 31415821u * w[i - 1] + 1u;
    for (int n = 0; n < 1010; ++n)
        w.push_back(w[w.size() - 1] + w[w.size() - 32]);
    const std::vector<uint16_t> got = Draws(seed, 10);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(got[k], w[55 + 1000 + k] >> 16) << k;
}

TEST(Random, Random32IsTwoDrawsHighFirst) {
    const std::vector<uint16_t> d = Draws(9, 4);
    SeedRandom(9);
    EXPECT_EQ(Random32(), (uint32_t{d[0]} << 16) | d[1]);
    EXPECT_EQ(Random32(), (uint32_t{d[2]} << 16) | d[3]);
    EXPECT_EQ(MulMod32(0x10000u, 0x10000u), 0u);
    EXPECT_EQ(MulMod32(31415821u, 3u), 94247463u);
}

} // namespace
