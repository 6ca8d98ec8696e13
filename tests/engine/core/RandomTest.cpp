#include "EngineFixture.h"

#include "engine/core/EngineState.h"
#include "engine/core/Random.h"

#include <cstdint>
#include <vector>

using namespace sim;

namespace {

using EngineRandom = EngineTest;

// Values 1001 to 1006 of each seed's sequence, worked out independently of
// this code from the generator's definition.
TEST_F(EngineRandom, FirstDrawsAfterSeeding) {
    struct Case { uint32_t seed; uint16_t want[6]; };
    const Case cases[] = {
        {0, {17453, 44292, 3679, 55969, 19413, 38105}},
        {1, {39542, 46274, 23192, 43497, 23058, 9727}},
        {12345, {14240, 63461, 44389, 29006, 55036, 59273}},
        {0xFFFFFFFF, {60900, 42311, 49702, 2906, 15769, 948}},
    };
    for (const Case& c : cases) {
        // Seeding again in the middle of a sequence starts it afresh.
        for (int pass = 0; pass < 2; ++pass) {
            SeedRandom(c.seed);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(Random16(), c.want[i]) << "seed " << c.seed << " draw " << i;
        }
    }
}

TEST_F(EngineRandom, AlikeSeedsGiveAlikeSequencesAndRandom32JoinsTwoDraws) {
    SeedRandom(777);
    std::vector<uint16_t> first;
    for (int i = 0; i < 5000; ++i)
        first.push_back(Random16());
    SeedRandom(778);
    const uint16_t other = Random16();
    SeedRandom(777);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(Random16(), first[static_cast<size_t>(i)]) << i;
    EXPECT_NE(other, first[0]);

    SeedRandom(4242);
    const uint32_t a = Random16();
    const uint32_t b = Random16();
    SeedRandom(4242);
    EXPECT_EQ(Random32(), a * 65536 + b);
}

TEST_F(EngineRandom, MulMod32Wraps) {
    struct Case { uint32_t x, y, want; };
    const Case cases[] = {
        {3, 5, 15},
        {0x10000, 0x10000, 0},
        {0x80000000, 2, 0},
        {0xFFFFFFFF, 0xFFFFFFFF, 1},
        {31415821, 0xFFFFFFFF, 4263551475u},
        {31415821, 31415821, 0x17338CA9u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulMod32(c.x, c.y), c.want) << c.x << " * " << c.y;
}

} // namespace
