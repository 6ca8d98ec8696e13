/*
 * Checks the load-out file byte by byte, together with the tables for what a station can carry and
 * what a store type is called. A file holds eleven station bytes, four bytes of fuel with the low
 * byte first, and a name behind a length prefix of one, three or seven bytes. CLoadOut writes and
 * reads this form and reports failures as LoadOutError. Loading does not compare the stations with
 * the capacity table, so the two can be tested apart.
 */
#include "frontend/host/LoadOut.h"
#include "platform/base/AtomicFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vesk;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {
using Bytes = std::vector<uint8_t>;
// Bytes 0 to 10 are the stations, bytes 11 to 14 the fuel (0x07D0 = 2000), and the last byte is
// the length of an empty name.
const Bytes kDefaultFile = {0x01, 0x00, 0x03, 0x0A, 0x00, 0x00, 0x00, 0x0A, 0x03, 0x00, 0x02,
                            0xD0, 0x07, 0x00, 0x00, 0x00};
} // namespace

TEST(LoadOutTest, TheDefaultLoadOutFile) {
    TempDir dir;
    CLoadOut def;
    ASSERT_EQ(def.Save(dir / "default.lod"), 1);
    EXPECT_EQ(ReadBytes(dir / "default.lod"), kDefaultFile);

    CLoadOut loaded;
    // Every field is given a value that differs from the file, so a field that Load skipped would
    // show up below.
    loaded.stations.fill(0);
    loaded.fuel = 1;
    loaded.name = "old";
    EXPECT_EQ(loaded.Load(dir / "default.lod"), 1);
    EXPECT_EQ(loaded.stations, def.stations);
    EXPECT_EQ(loaded.fuel, 2000u);
    EXPECT_EQ(loaded.name, "");
}

// The prefix grows with the length: one byte up to 254, then 0xFF and two bytes, then 0xFF 0xFF
// 0xFF and four bytes.
TEST(LoadOutTest, NamesOfEveryLength) {
    TempDir dir;
    // The lengths sit at the edges. 255 cannot use the single byte, because 0xFF announces the
    // longer form, and 300 is 0x012C, low byte first. 0xFFFE would fit two bytes but needs four,
    // because 0xFF 0xFE 0xFF marks a wide-character name.
    const std::pair<size_t, Bytes> cases[] = {
        {5, {0x05}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0x2C, 0x01}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const auto& [length, prefix] : cases) {
        CLoadOut lo;
        lo.name = std::string(length, 'n');
        // Station 6 takes no stores, yet the value must survive: saving and loading do not check
        // the capacity.
        lo.stations[5] = 17;
        lo.fuel = 0x01020304;
        const std::string path = dir / "named.lod";
        lo.Save(path);
        const Bytes file = ReadBytes(path);
        // 15 bytes of stations and fuel come before the prefix, so a name of 300 makes 15 + 3 +
        // 300 = 318 bytes.
        ASSERT_EQ(file.size(), 15 + prefix.size() + length) << length;
        EXPECT_EQ(Bytes(file.begin() + 15, file.begin() + 15 + long(prefix.size())), prefix) << length;
        EXPECT_EQ(file[11], 0x04);

        CLoadOut back;
        back.Load(path);
        EXPECT_EQ(back.name, lo.name);
        EXPECT_EQ(back.stations, lo.stations);
        EXPECT_EQ(back.fuel, lo.fuel);
    }
}

// Load must reject a file before it changes the object, even when the stations and fuel at its
// front are intact and only the name is bad.
TEST(LoadOutTest, DamagedFilesAreRefusedAndChangeNothing) {
    TempDir dir;
    Bytes head(kDefaultFile.begin(), kDefaultFile.end() - 1);  // stations and fuel, no name
    auto with = [&](Bytes tail) {
        Bytes b = head;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // The files break off in each part in turn: stations, fuel, and then the name with each size
    // of prefix. The last case is complete but has a kind of name that is refused.
    const std::pair<const char*, Bytes> cases[] = {
        {"empty file", {}},
        {"stations cut short", Bytes(kDefaultFile.begin(), kDefaultFile.begin() + 10)},
        {"fuel cut short", Bytes(kDefaultFile.begin(), kDefaultFile.begin() + 13)},
        {"no name length", head},
        {"name longer than the file", with({0x05, 'a', 'b'})},
        {"u16 length cut short", with({0xFF, 0x2C})},
        {"u16 length beyond the file", with({0xFF, 0x2C, 0x01, 'a', 'b'})},
        {"u32 length cut short", with({0xFF, 0xFF, 0xFF, 0x00})},
        {"u32 length beyond the file", with({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"wide-character name", with({0xFF, 0xFE, 0xFF, 0x01, 'a', 0x00})},
    };
    for (const auto& [what, bytes] : cases) {
        const std::string path = dir / "bad.lod";
        WriteBytes(path, bytes);
        CLoadOut lo;
        lo.name = "kept";
        try {
            lo.Load(path);
            ADD_FAILURE() << what << ": loaded";
        } catch (const LoadOutError& e) {
            const std::string msg = e.what();
            // The message has to say what is wrong and which file it concerns, so both parts are
            // looked for.
            EXPECT_NE(msg.find("damaged"), std::string::npos) << what << ": " << msg;
            EXPECT_NE(msg.find(path), std::string::npos) << what << ": " << msg;
        }
        EXPECT_EQ(lo.name, "kept") << what;
        EXPECT_EQ(lo.stations, CLoadOut().stations) << what;
    }
    // A path that cannot be read as a file gives the same exception type as a damaged one, so a
    // caller needs only one handler.
    CLoadOut lo;
    EXPECT_THROW(lo.Load(dir / "missing.lod"), LoadOutError);
    EXPECT_THROW(lo.Load(dir.path().string()), LoadOutError) << "a folder";

    // Bytes after the name are ignored, as the files have always been read.
    WriteBytes(dir / "tail.lod", with({0x02, 'o', 'k', 0x99, 0x99}));
    EXPECT_EQ(lo.Load(dir / "tail.lod"), 1);
    EXPECT_EQ(lo.name, "ok");
}

// A type number is kept as read, even without an entry in the tables. The lookups must therefore
// accept any byte, and answer 0 or an empty name.
TEST(LoadOutTest, StoreTypesBeyondTheTableAreKeptAndHarmless) {
    TempDir dir;
    Bytes file = kDefaultFile;
    // The known types are 0 to 17, so 18 is the first beyond the table and 0xFF the largest a byte
    // can hold.
    file[0] = 18;
    file[10] = 0xFF;
    WriteBytes(dir / "odd.lod", file);
    CLoadOut lo;
    lo.Load(dir / "odd.lod");
    EXPECT_EQ(lo.stations[0], 18);
    EXPECT_EQ(lo.stations[10], 0xFF);
    lo.Save(dir / "again.lod");
    EXPECT_EQ(ReadBytes(dir / "again.lod"), file) << "written back as they were";
    for (int s = 0; s < kStationCount; ++s) {
        EXPECT_EQ(StationCapacity(18, s), 0);
        EXPECT_EQ(StationCapacity(0xFF, s), 0);
    }
    EXPECT_EQ(StoreTypeName(18), "");
    EXPECT_EQ(StoreTypeName(0xFF), "");
}

TEST(LoadOutTest, AFailedSaveKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir / "mine.lod";
    CLoadOut lo;
    lo.Save(path);
    // Save writes to a temporary path before it replaces the file. A folder standing at that path
    // makes the writing fail while the old file is still whole.
    std::filesystem::create_directory(plat::AtomicTempPath(path));
    lo.name = "new";
    try {
        lo.Save(path);
        ADD_FAILURE() << "saved";
    } catch (const LoadOutError& e) {
        EXPECT_NE(std::string(e.what()).find("could not be saved"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(path), kDefaultFile);
    EXPECT_THROW(lo.Save(dir / "no/such/folder.lod"), LoadOutError);
}

TEST(LoadOutTest, StationCapacity) {
    struct Case {
        uint8_t type;
        int station;  // 0 to 10
        uint8_t count;
    };
    // Stations count from 0 here, so 5 is the middle one. The last row covers the empty type and
    // the station numbers 11 and -1, which must give 0 instead of reading outside the table.
    const Case cases[] = {
        {1, 0, 2},   {1, 10, 2},  {1, 1, 0},  // AIM9L on the wing tips only
        {2, 0, 1},   {3, 2, 3},   {3, 8, 3},  {3, 3, 0},
        {6, 4, 0},   {6, 3, 1},   {7, 3, 4},  // AGM88, helfir
        {8, 1, 19},  {8, 0, 0},   {8, 9, 19}, // HVR
        {9, 4, 1},   {10, 2, 3},  {12, 6, 1}, {13, 0, 0}, {13, 9, 1},
        {15, 1, 0},  {15, 4, 1},  {17, 2, 1}, {17, 4, 0},
        {0, 0, 0},   {10, 11, 0}, {10, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StationCapacity(c.type, c.station), c.count) << int(c.type) << " on " << c.station;
    for (uint8_t t = 0; t < kStoreTypeCount; ++t) {
        EXPECT_EQ(StationCapacity(t, 5), 0) << "station 6 takes nothing";
        // Station s mirrors 10 - s, so an entry changed on one wing must be changed on the other.
        for (int s = 0; s < kStationCount; ++s)
            EXPECT_EQ(StationCapacity(t, s), StationCapacity(t, 10 - s)) << "mirror of type " << int(t);
    }
    // The default load-out fits its stations.
    const CLoadOut def;
    // Follows the default stations in order: type 1 on the first gives 2, type 3 gives 3, type 10
    // gives 3, type 2 on the last gives 1, and the empty ones give 0.
    const uint8_t counts[kStationCount] = {2, 0, 3, 3, 0, 0, 0, 3, 3, 0, 1};
    for (int s = 0; s < kStationCount; ++s) EXPECT_EQ(StationCapacity(def.stations[s], s), counts[s]) << s;
}

TEST(LoadOutTest, StoreTypeNamesComeFromTheStringTable) {
    // The index is the type number stored in the files, so a changed order would give other names
    // to the stores of saved load-outs.
    const char* const names[kStoreTypeCount] = {"Empty",  "AIM9L",  "ECMpod", "AGM65B", "AGM65D", "AGM65E",
                                                "AGM88",  "helfir", "HVR",    "durndl", "Mk82",   "Mk82HD",
                                                "Mk82LG", "Mk83",   "Mk83LG", "Mk84",   "Mk84LG", "rockeye"};
    for (uint8_t t = 0; t < kStoreTypeCount; ++t) EXPECT_EQ(StoreTypeName(t), names[t]) << int(t);
}
