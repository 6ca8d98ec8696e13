#include "WorldFixture.h"

#include "engine/game/EngineExports.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace sim;
using worldtest::ImageBuilder;

namespace {

class WorldAtoms : public worldtest::WorldTest {
protected:
    // A world whose pool holds just the builder's names (no keywords
    // interned, so that the pool's length is known).
    void MakeBareWorld(ImageBuilder& b) {
        host = std::make_unique<worldtest::HostImage>(formats::WriteWorldImage(b.t));
        world = new CWorld(&host->desc);
        gEngine.world = world;
    }
};

TEST_F(WorldAtoms, InternFindsTheFirstEqualNameOrAppends) {
    ImageBuilder b(false);  // pool: "root\0WORLD\0LIB\0" (15 bytes)
    b.Atom("WORLD");
    MakeBareWorld(b);
    CAtomPool& pool = world->Pool();
    ASSERT_EQ(pool.Used(), 15);
    ASSERT_EQ(pool.Capacity(), 15);

    EXPECT_EQ(world->InternAtom("WORLD"), 5);
    EXPECT_EQ(world->InternAtom("LIB"), 11);
    EXPECT_EQ(pool.Used(), 15) << "names already there leave the pool unchanged";

    // A prefix or a longer name is a new name.
    EXPECT_EQ(world->InternAtom("WOR"), 15);
    EXPECT_EQ(world->InternAtom("LIBRARY"), 19);
    EXPECT_EQ(world->InternAtom("WOR"), 15);
    EXPECT_EQ(world->InternAtom(""), 27) << "the empty name is a name of its own";
    EXPECT_EQ(pool.Used(), 28);
    EXPECT_STREQ(world->AtomText(19), "LIBRARY");
}

TEST_F(WorldAtoms, TheIndexAnswersAsAWalkOfThePoolWouldThroughItsGrowth) {
    // A pool that names "a" twice and the empty name twice: the first of
    // each is the atom.
    static constexpr char kNames[] = "a\0b\0a\0\0c\0\0";
    const uint32_t length = sizeof kNames - 1;
    auto* bytes = static_cast<char*>(MemAlloc(length));
    ASSERT_NE(bytes, nullptr);
    std::memcpy(bytes, kNames, length);
    zabi::WorldImageDesc desc{};
    desc.pool = bytes;
    desc.poolLength = length;
    CAtomPool pool(&desc);
    EXPECT_EQ(pool.Intern("a"), 0);
    EXPECT_EQ(pool.Intern("b"), 2);
    EXPECT_EQ(pool.Intern(""), 6);
    EXPECT_EQ(pool.Intern("c"), 7);
    EXPECT_EQ(pool.Used(), int32_t(length));
    // Enough new names for the index to be made larger several times: each
    // is appended at the end, and every one, old and new, is found again at
    // its first offset.
    std::vector<std::pair<std::string, uint16_t>> made;
    for (int n = 0; n < 3000; ++n) {
        const std::string name = "n" + std::to_string(n * 7919 % 3000);
        const int32_t end = pool.Used();
        const uint16_t atom = pool.Intern(name);
        ASSERT_EQ(atom, end) << name;
        made.emplace_back(name, atom);
    }
    for (const auto& [name, atom] : made)
        ASSERT_EQ(pool.Intern(name), atom) << name;
    EXPECT_EQ(pool.Intern("a"), 0);
    EXPECT_EQ(pool.Intern(""), 6);
    EXPECT_STREQ(pool.Text(made[1234].second), made[1234].first.c_str());
}

TEST_F(WorldAtoms, GrowthMovesThePoolAndTellsTheProgram) {
    ImageBuilder b(false);
    MakeBareWorld(b);
    // The pool is full, so even a short name grows it by 100 first.
    EXPECT_EQ(world->InternAtom("a"), 15);
    EXPECT_EQ(world->Pool().Capacity(), 115);
    EXPECT_EQ(host->desc.poolLength, 115u);
    EXPECT_EQ(host->desc.pool, world->Pool().Bytes()) << "the descriptor names the block the program must free";
    EXPECT_EQ(SIM_GetName(15), host->desc.pool + 15);
    EXPECT_STREQ(SIM_GetName(15), "a");
    EXPECT_STREQ(SIM_GetName(5), "WORLD") << "old names survive the move";

    // 98 bytes are free: a name that leaves some of them free goes in
    // without growth; one that would use exactly what is free grows first.
    const std::string fits(95, 'x');
    EXPECT_EQ(world->InternAtom(fits.c_str()), 17);
    EXPECT_EQ(world->Pool().Capacity(), 115);
    EXPECT_EQ(world->Pool().Used(), 113);
    EXPECT_EQ(world->InternAtom("b"), 113) << "exactly its length free: grows";
    EXPECT_EQ(world->Pool().Capacity(), 215);
    EXPECT_EQ(host->desc.poolLength, 215u);
}

TEST_F(WorldAtoms, AGrownPoolIsStillThePoolOfTheImage) {
    // The world build interns its keywords before it relocates the image;
    // the spare bytes of the grown block are whatever the heap left there.
    ImageBuilder b(false);
    b.Child(ImageBuilder::kWorld, b.AddGroup("start0"));
    MakeBareWorld(b);
    world->InternAtom("side");
    char* bytes = const_cast<char*>(world->Pool().Bytes());
    for (int32_t i = world->Pool().Used(); i < world->Pool().Capacity(); ++i)
        bytes[i] = 'x';
    const char* error = "";
    EXPECT_TRUE(world->RelocateImage(&error)) << error;
    EXPECT_EQ(world->InternAtom("side"), 22);
}

TEST_F(WorldAtoms, AtomsAtOrBeyondTheUsedLengthReadEmpty) {
    ImageBuilder b(false);
    MakeBareWorld(b);
    EXPECT_STREQ(world->AtomText(11), "LIB") << "the last name";
    EXPECT_STREQ(world->AtomText(15), "");
    EXPECT_STREQ(world->AtomText(0xFFFF), "");
    EXPECT_STREQ(SIM_GetName(11), "LIB");
    EXPECT_STREQ(SIM_GetName(15), "");
    EXPECT_TRUE(world->Pool().TextEquals(400, ""));
}

TEST_F(WorldAtoms, OversizedNamesAndAFullPoolAreRefused) {
    ImageBuilder b(false);
    MakeBareWorld(b);
    const std::string longest(99, 'n'), tooLong(100, 'n');
    EXPECT_EQ(world->InternAtom(tooLong.c_str()), kNoAtom);
    EXPECT_EQ(world->Pool().Used(), 15) << "nothing written";
    const uint16_t atom = world->InternAtom(longest.c_str());
    ASSERT_NE(atom, kNoAtom);
    EXPECT_EQ(world->AtomText(atom), longest);

    // Fill the pool towards 65535 bytes with distinct names of 99 characters.
    int32_t count = 0;
    for (;;) {
        std::string name = std::to_string(count++);
        name.resize(99, '.');
        if (world->InternAtom(name.c_str()) == kNoAtom)
            break;
        ASSERT_LE(world->Pool().Used(), 65535);
    }
    EXPECT_GT(world->Pool().Used(), 65535 - 100);
    const int32_t used = world->Pool().Used();
    EXPECT_EQ(world->InternAtom("one more name that will not fit in what is left ............................"),
              kNoAtom);
    EXPECT_EQ(world->Pool().Used(), used);
    EXPECT_STREQ(world->AtomText(kNoAtom), "") << "the refusal reads as the empty name";
    EXPECT_NE(world->InternAtom("z"), kNoAtom) << "a short name still fits";
}

TEST_F(WorldAtoms, AnEmptyPoolNamesOnlyTheEmptyText) {
    zabi::WorldImageDesc desc{};
    EXPECT_EQ(SIM_GetName(0), nullptr) << "no world yet";
    world = new CWorld(&desc);
    gEngine.world = world;
    EXPECT_STREQ(SIM_GetName(0), "");
    EXPECT_EQ(world->InternAtom("first"), 0);
    EXPECT_EQ(desc.pool, world->Pool().Bytes()) << "the program frees the engine's new block";
    EXPECT_EQ(desc.poolLength, 100u);
    EXPECT_STREQ(SIM_GetName(0), "first");
}

TEST_F(WorldAtoms, ABrokenPoolIsNotReadAsNames) {
    ImageBuilder b(false);
    host = std::make_unique<worldtest::HostImage>(formats::WriteWorldImage(b.t));
    host->desc.pool[host->desc.poolLength - 1] = 'x';  // no terminator
    char* given = host->desc.pool;
    world = new CWorld(&host->desc);
    gEngine.world = world;
    EXPECT_EQ(world->Pool().Used(), 0);
    EXPECT_NE(world->InternAtom("WORLD"), kNoAtom);
    EXPECT_EQ(host->desc.pool, given) << "the program's block is left to the program";
    const char* error = nullptr;
    EXPECT_FALSE(world->RelocateImage(&error));
    EXPECT_STREQ(error, "the world image's string pool is not a list of names");
}

} // namespace
