#include "FakeDevices.h"

#include "formats/ByteIo.h"
#include "frontend/host/GameDB.h"
#include "frontend/host/Mission.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

// A models file: the 20-byte header, then the string pool, then the colours,
// then some node bytes.
std::vector<uint8_t> ModelsImage(uint16_t colourCount = 2) {
    // The length is given because the text contains zero bytes: 1 + 5 + 1 + 3 + 1 = 11. The pool
    // starts with an empty string, so "world" is at offset 1.
    const std::string pool("\0world\0zev\0", 11);
    formats::ByteWriter w;
    w.u32(0x12345678);
    w.u32(40);                       // root offset (not the program's business)
    // The pool length lies at byte 8 and its offset at 10; the colour count follows at 14 and the
    // colour offset at 16. The tests below patch the header at these places.
    w.u16(uint16_t(pool.size()));
    w.u32(20);                       // pool offset
    w.u16(colourCount);
    w.u32(20 + uint32_t(pool.size()));  // colour offset
    w.string(pool);
    for (uint16_t i = 0; i < colourCount; ++i) {
        // Each colour takes 6 bytes, four single ones and a 16-bit value, so two of them make a
        // table of 12.
        w.u8(uint8_t(10 * i)); w.u8(20); w.u8(30); w.u8(1); w.u16(uint16_t(i + 1));
    }
    // Bytes after the tables, so that the colour table normally does not touch the end of the
    // file. With two colours the file has 20 + 11 + 12 + 16 = 59 bytes.
    w.zeros(16);
    return w.take();
}

// Gives each test a directory of its own and removes it with all its files afterwards.
class TempFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's files.
        dir_ = fs::temp_directory_path() /
               ("zev_gamedb_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = (dir_ / name).string();
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete when its path is returned. Writing the same name again replaces the contents.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     std::streamsize(bytes.size()));
        return path;
    }
    fs::path dir_;
};

using GameDB = TempFiles;

TEST_F(GameDB, CopiesPoolAndColoursIntoTheEngineHeapBesideTheImage) {
    FakeEngine engine;
    ASSERT_EQ(engine.Load(), 1);
    const std::vector<uint8_t> file = ModelsImage();
    CGameDB db(Write("models.db", file));
    ASSERT_EQ(db.Load(engine), 1);

    const zabi::WorldImageDesc* d = db.ImageDesc();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(db.Length(), file.size());
    EXPECT_EQ(d->imageLength, file.size());
    // The image is the file as read: the header keeps its offsets and the
    // pool and colour bytes stay where they were.
    EXPECT_EQ(std::vector<uint8_t>(d->image, d->image + d->imageLength), file);
    // The copies are separate blocks of the engine's heap with the same bytes.
    EXPECT_EQ(d->poolLength, 11u);
    EXPECT_EQ(d->colourCount, 2u);
    EXPECT_EQ(std::memcmp(d->pool, file.data() + 20, 11), 0);
    // The colour table starts right behind the pool, at 20 + 11 = 31.
    EXPECT_EQ(std::memcmp(d->colours, file.data() + 31, 12), 0);
    EXPECT_NE(reinterpret_cast<const uint8_t*>(d->pool), d->image + 20);
    // Fixes the order as well as the sizes: pool first, then colours. The failure test further
    // down relies on this order.
    EXPECT_EQ(engine.Log(), "SIM_Malloc(11);SIM_Malloc(12);");
    EXPECT_EQ(engine.LiveBlocks(), 2);

    db.Unload();
    EXPECT_EQ(db.ImageDesc(), nullptr);
    EXPECT_EQ(engine.LiveBlocks(), 0);
    EXPECT_EQ(engine.BadFrees(), 0);
}

TEST_F(GameDB, ZeroColourEntriesStillAllocate) {
    FakeEngine engine;
    ASSERT_EQ(engine.Load(), 1);
    CGameDB db(Write("models.db", ModelsImage(0)));
    ASSERT_EQ(db.Load(engine), 1);
    // The call for zero bytes is still made, and the table pointer must not be null even though it
    // has no entries.
    EXPECT_EQ(engine.Log(), "SIM_Malloc(11);SIM_Malloc(0);");
    EXPECT_NE(db.ImageDesc()->colours, nullptr);
    EXPECT_EQ(db.ImageDesc()->colourCount, 0u);
}

TEST_F(GameDB, UnloadTwiceReleasesOnce) {
    FakeEngine engine;
    ASSERT_EQ(engine.Load(), 1);
    CMission mission(3, Write("terrain.db", {1, 2, 3}), Write("models.db", ModelsImage()));
    ASSERT_EQ(mission.Load(engine), 1);
    // Drops the allocations from the log, so that it shows the releases alone.
    engine.ClearLog();
    mission.Unload();
    mission.Unload();
    EXPECT_EQ(engine.Log(), "SIM_Free(11);SIM_Free(12);");
    EXPECT_EQ(engine.BadFrees(), 0);
    // Loading again reads the file afresh: one image serves one run.
    ASSERT_EQ(mission.Load(engine), 1);
    EXPECT_EQ(engine.LiveBlocks(), 2);
}

TEST_F(GameDB, FreesThePoolWhereTheEngineMovedIt) {
    FakeEngine engine;
    ASSERT_EQ(engine.Load(), 1);
    CMission mission(1, Write("terrain.db", {0}), Write("models.db", ModelsImage()));
    ASSERT_EQ(mission.Load(engine), 1);
    zabi::HostTable table{};
    // The engine gets the mission's own descriptor, not a copy, so a pool pointer it changes there
    // is seen by Unload.
    table.worldImage = mission.Models().ImageDesc();
    ASSERT_EQ(engine.CallInit(&table), 1u);
    zabi::WorldImageDesc* image = table.worldImage;
    const char* before = image->pool;
    // Growing moves the pool to a new block of 11 + 100 = 111 bytes and stores its address in the
    // descriptor.
    ASSERT_EQ(engine.GrowPool(100), 1);
    EXPECT_NE(image->pool, before);
    EXPECT_EQ(std::string(image->pool + 1), "world");
    engine.ClearLog();

    mission.Unload();
    // Unload has to read the pointer from the descriptor at this moment. An address remembered
    // from Load would name the old block and count as a bad free.
    EXPECT_EQ(engine.Log(), "SIM_Free(111);SIM_Free(12);");
    EXPECT_EQ(engine.LiveBlocks(), 0);
    EXPECT_EQ(engine.BadFrees(), 0);
}

TEST_F(GameDB, UnloadAfterTheLibraryIsGoneCallsNothing) {
    FakeEngine engine;
    ASSERT_EQ(engine.Load(), 1);
    CGameDB db(Write("models.db", ModelsImage()));
    ASSERT_EQ(db.Load(engine), 1);
    engine.Free();  // the heap went with the library
    db.Unload();    // must not call into the released library
    EXPECT_EQ(db.ImageDesc(), nullptr);
}

TEST_F(GameDB, AHeapThatRefusesACopyFailsTheLoadAndKeepsNothing) {
    // The number says which allocation fails. With 2 the pool has already been copied, so Load
    // must release it before throwing.
    const struct { int failAt; const char* what; } cases[] = {
        {1, "string pool"},
        {2, "colour table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEngine engine;
        ASSERT_EQ(engine.Load(), 1);
        CGameDB db(Write("models.db", ModelsImage()));
        engine.FailMalloc(c.failAt);
        try {
            db.Load(engine);
            // Reached only when Load returns instead of throwing.
            ADD_FAILURE() << "Load answered";
        } catch (const DataBaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
        }
        EXPECT_FALSE(db.IsLoaded());
        EXPECT_EQ(engine.LiveBlocks(), 0);
        EXPECT_EQ(engine.BadFrees(), 0);
    }
}

TEST_F(GameDB, CorruptHeadersAreRefused) {
    auto patched = [](auto patch) {
        std::vector<uint8_t> b = ModelsImage();
        patch(b.data());
        return b;
    };
    // Shortens the file to n bytes; 19 is one less than the header needs.
    auto cut = [](size_t n) {
        std::vector<uint8_t> b = ModelsImage();
        b.resize(n);
        return b;
    };
    // Every case damages one thing in a good 59-byte file, and the message must name the part at
    // fault. Nine colours, for example, would end at 31 + 54 = 85. A colour offset of 0xFFFFFFFF
    // plus 12 bytes comes to 11 in 32-bit arithmetic, which would look as if it lay inside the
    // file.
    const struct { const char* name; std::vector<uint8_t> bytes; const char* says; } cases[] = {
        {"empty file", {}, "too short"},
        {"header cut short", cut(19), "too short"},
        {"pool offset past the end", patched([](uint8_t* h) { formats::StoreU32(h + 10, 5000); }), "string pool"},
        {"pool runs past the end", patched([](uint8_t* h) { formats::StoreU16(h + 8, 60000); }), "string pool"},
        {"pool offset wraps", patched([](uint8_t* h) { formats::StoreU32(h + 10, 0xFFFFFFF0u); }), "string pool"},
        {"colour offset past the end", patched([](uint8_t* h) { formats::StoreU32(h + 16, 1000); }), "colour table"},
        {"colour table runs past the end", patched([](uint8_t* h) { formats::StoreU16(h + 14, 9); }), "colour table"},
        {"colour offset wraps", patched([](uint8_t* h) { formats::StoreU32(h + 16, 0xFFFFFFFFu); }), "colour table"},
    };
    FakeEngine engine;
    ASSERT_EQ(engine.Load(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("bad.db", c.bytes);
        CGameDB db(path);
        try {
            db.Load(engine);
            ADD_FAILURE() << "Load answered";
        } catch (const DataBaseError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
            // The message must also carry the path, so that a user can tell which file was
            // refused.
            EXPECT_NE(what.find(path), std::string::npos) << what;
        }
        EXPECT_FALSE(db.IsLoaded());
    }
    // A refused file costs the engine's heap nothing.
    EXPECT_EQ(engine.Log(), "");
}

TEST_F(GameDB, TablesEndingExactlyAtTheFileEndAreAccepted) {
    // Pool and colours at the very end, nothing after them.
    std::vector<uint8_t> b = ModelsImage(1);
    // Takes off the 16 trailing bytes. The colours now end at 31 + 6 = 37, exactly the file's
    // size, so the bounds check has to allow equality.
    b.resize(b.size() - 16);
    FakeEngine engine;
    ASSERT_EQ(engine.Load(), 1);
    CGameDB db(Write("models.db", b));
    EXPECT_EQ(db.Load(engine), 1);
}

TEST_F(GameDB, MissingFilesAreReportedByLoad) {
    FakeEngine engine;
    ASSERT_EQ(engine.Load(), 1);
    const std::string models = Write("models.db", ModelsImage());
    {
        CMission mission(1, (dir_ / "no_terrain.db").string(), models);
        // The constructor does not throw for a missing terrain file; the failure waits for Load,
        // which then leaves the good models file unloaded too.
        EXPECT_FALSE(mission.Terrain().IsOpen());
        EXPECT_THROW(mission.Load(engine), DataBaseError);
        EXPECT_FALSE(mission.Models().IsLoaded());
    }
    {
        CMission mission(1, Write("terrain.db", {0}), (dir_ / "no_models.db").string());
        try {
            mission.Load(engine);
            ADD_FAILURE() << "Load answered";
        } catch (const DataBaseError& e) {
            EXPECT_NE(std::string(e.what()).find("no_models.db"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(engine.LiveBlocks(), 0);
}

TEST_F(GameDB, TerrainSeeksAndReadsItsOpenFile) {
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
    CTerrainDB terrain(Write("terrain.db", bytes));
    ASSERT_TRUE(terrain.IsOpen());

    // Origins 0, 1 and 2 count from the start, the current position and the end. The three calls
    // give 10, then 10 + 5 = 15, then 100 - 4 = 96.
    EXPECT_EQ(terrain.Seek(10, 0), 10);
    EXPECT_EQ(terrain.Seek(5, 1), 15);
    EXPECT_EQ(terrain.Seek(-4, 2), 96);
    EXPECT_EQ(terrain.Seek(0, 3), -1);  // no such origin

    // Reads never go past size x count bytes, also at the end of the file.
    uint8_t buffer[16];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(terrain.Seek(20, 0), 20);
    // The result is in bytes, 3 * 2 = 6, not in items. The filler at index 6 shows that nothing
    // was written past them.
    EXPECT_EQ(terrain.Read(buffer, 3, 2), 6u);
    EXPECT_EQ(buffer[0], 20);
    EXPECT_EQ(buffer[5], 25);
    EXPECT_EQ(buffer[6], 0xEE);
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(terrain.Seek(98, 0), 98);
    // Only bytes 98 and 99 remain, so a request for eight gives two and leaves the rest of the
    // buffer alone.
    EXPECT_EQ(terrain.Read(buffer, 1, 8), 2u);
    EXPECT_EQ(buffer[1], 99);
    EXPECT_EQ(buffer[2], 0xEE);
    // The product is 2 to the power 32, one more than 32 bits can hold; the 16-byte buffer relies
    // on the refusal.
    EXPECT_EQ(terrain.Read(buffer, 0x10000, 0x10000), 0u);  // over 4 GiB: refused
}

TEST_F(GameDB, TerrainWithoutAnOpenFileDoesNothing) {
    CTerrainDB terrain((dir_ / "absent.db").string());
    uint8_t buffer[4] = {7, 7, 7, 7};
    // Without a file Seek answers -1 and Read 0, and the caller's buffer keeps its contents;
    // neither throws.
    EXPECT_EQ(terrain.Seek(0, 0), -1);
    EXPECT_EQ(terrain.Read(buffer, 1, 4), 0u);
    EXPECT_EQ(buffer[0], 7);
}

} // namespace
} // namespace vesk::test
