/*
 * Checks how CWindowsInfo gathers the host's data blocks into the table that an engine reads, and
 * how its steps drive that engine. A FakeEngine stands in for the engine, and its text log is
 * compared with the expected calls. A full run goes Prepare, the engine's init with Table(),
 * InstallCallbacks, the engine's start, Started and finally Finish; several tests go only part of
 * the way. The blocks publish themselves through static Current() pointers and claim the mission's
 * model image, so they are declared last and destroyed before the objects they point to.
 */
#include "FakeDevices.h"

#include "formats/ByteIo.h"
#include "frontend/host/Mission.h"
#include "frontend/host/WindowsInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

// A mission whose two data bases are small files in a temporary folder.
class MissionFiles {
public:
    MissionFiles() {
        // The process id keeps test programs that run at the same time out of each other's folder,
        // which the destructor deletes whole.
        dir_ = fs::temp_directory_path() / ("zev_blocks_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        formats::ByteWriter w;
        // These fields take 4+4+2+4+2+4 = 20 bytes, so 20 is the offset at which the four string
        // bytes begin and 24 the offset of the six zeros after them. Changing a field's width
        // means changing both offsets.
        w.u32(0); w.u32(0); w.u16(4); w.u32(20); w.u16(1); w.u32(24);
        // The length is given because the text starts with a zero byte; without it the string
        // would come out empty.
        w.string(std::string("\0ab\0", 4));
        w.zeros(6);
        Write("models.db", w.data());
        Write("terrain.db", {9, 8, 7, 6});
    }
    ~MissionFiles() { fs::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }

private:
    void Write(const char* name, const std::vector<uint8_t>& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the bytes can be read as soon as Write returns.
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    fs::path dir_;
};

TEST(WindowsInfo, HostTableHoldsTheEightBlocksByNameAndTheImage) {
    DevicesScope devices;
    MissionFiles files;
    FakeEngine engine;
    ASSERT_EQ(engine.Load(), 1);
    CMission mission(2, files.Path("terrain.db"), files.Path("models.db"));
    ASSERT_EQ(mission.Load(engine), 1);
    FakeInput input;
    FakeAudio audio;
    CWindowsInfo blocks(&mission, &input, &audio, &engine);

    zabi::HostTable* table = blocks.Table();
    EXPECT_EQ(Val(table->count), 8);
    // The names fill the first kBlockCount entries, and the next loop expects null in the slots
    // from there up to kHostTableSlots.
    for (int i = 0; i < zabi::kBlockCount; ++i) EXPECT_STREQ(Val(table->blocks[i]), zabi::kBlockNames[i]) << i;
    for (int i = zabi::kBlockCount; i < zabi::kHostTableSlots; ++i) EXPECT_EQ(Val(table->blocks[i]), nullptr) << i;
    // Each entry is the address of its block's record.
    EXPECT_EQ(Val(table->blocks[0]), reinterpret_cast<char*>(&blocks.Sim().Record()));
    EXPECT_EQ(Val(table->blocks[5]), reinterpret_cast<char*>(&blocks.Net().Record()));
    // The world image sits right after the count, unaligned.
    const auto* bytes = reinterpret_cast<const uint8_t*>(table);
    zabi::WorldImageDesc* image;
    // The 2 is the size of the count. The pointer is copied out bytewise because loading it
    // through a misaligned address is undefined behaviour.
    std::memcpy(&image, bytes + offsetof(zabi::HostTable, count) + 2, sizeof image);
    EXPECT_EQ(image, mission.Models().ImageDesc());
    EXPECT_NE(image, nullptr);
    EXPECT_TRUE(mission.Models().InUse());
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(table->zero[i], 0);

    EXPECT_EQ(CWindowsInfo::Current(), &blocks);
    EXPECT_EQ(CSimInfo::Current(), &blocks.Sim());
    EXPECT_EQ(CMapInfo::Current(), &blocks.Map());
    EXPECT_EQ(CSoundInfo::Current(), &blocks.Sound());
    EXPECT_EQ(CNetInfo::Current(), &blocks.Net());
}

// The first table claims the model image, so a second one made during its life gets null instead.
// The claim ends with the first table, and by then the Current() pointers checked below are null
// again.
TEST(WindowsInfo, TheImageGoesToOneTableAtATime) {
    MissionFiles files;
    FakeEngine engine;
    ASSERT_EQ(engine.Load(), 1);
    CMission mission(2, files.Path("terrain.db"), files.Path("models.db"));
    ASSERT_EQ(mission.Load(engine), 1);
    {
        CWindowsInfo first(&mission, nullptr, nullptr, &engine);
        EXPECT_NE(Val(first.Table()->worldImage), nullptr);
        {
            CWindowsInfo second(&mission, nullptr, nullptr, &engine);
            EXPECT_EQ(Val(second.Table()->worldImage), nullptr);
        }
        // The second table's end leaves the first one's claim alone.
        EXPECT_TRUE(mission.Models().InUse());
    }
    EXPECT_FALSE(mission.Models().InUse());
    EXPECT_EQ(CWindowsInfo::Current(), nullptr);
    EXPECT_EQ(CSimInfo::Current(), nullptr);
    EXPECT_EQ(CPanelInfo::Current(), nullptr);
}

// A block that records its calls and can be told to fail one of them.
class ScriptedBlock : public CInfoBase {
public:
    ScriptedBlock(std::string name, std::string* log, int failing = 0)
        : name_(std::move(name)), log_(log), failing_(failing) {}
    int Prepare() override { return Note(1); }
    int InstallCallbacks() override { return Note(2); }
    int Started() override { return Note(3); }

private:
    // The call is logged before its result is chosen, so a failing call shows up in the log too.
    // Operations count from 1, which lets the default failing value of 0 mean that none fails.
    int Note(int op) {
        *log_ += name_ + std::to_string(op) + " ";
        return op == failing_ ? 0 : 1;
    }
    std::string name_;
    std::string* log_;
    int failing_;
};

TEST(WindowsInfo, EachStepStopsAtTheFirstFailingBlock) {
    // In the first row b fails operation 3, so the log ends at "a3 b3 " and the third block is not
    // reached. In the second row b would fail only operation 3 while Prepare is 1, so the three
    // blocks run and the result is 1.
    const struct { int failingOp; int (CInfoBase::*op)(); const char* log; int result; } cases[] = {
        {3, &CInfoBase::Started, "a3 b3 ", 0},
        {3, &CInfoBase::Prepare, "a1 b1 c1 ", 1},
        {1, &CInfoBase::Prepare, "a1 b1 ", 0},
        {2, &CInfoBase::InstallCallbacks, "a2 b2 ", 0},
    };
    for (const auto& c : cases) {
        std::string log;
        // The three blocks write to one log, which makes the order between them visible. The third
        // is the variable d but is named "c", because c is already the loop's case.
        ScriptedBlock a("a", &log), b("b", &log, c.failingOp), d("c", &log);
        CInfoBase* list[] = {&a, &b, &d};
        EXPECT_EQ(CWindowsInfo::CallEach(list, c.op), c.result);
        EXPECT_EQ(log, c.log);
    }
    // An empty list has nothing that can fail and counts as success.
    EXPECT_EQ(CWindowsInfo::CallEach({}, &CInfoBase::Started), 1);
}

TEST(WindowsInfo, ARunStartsThePlayerOnTheFirstReportedMarker) {
    DevicesScope devices;
    MissionFiles files;
    FakeEngine engine;
    ASSERT_EQ(engine.Load(), 1);
    CMission mission(5, files.Path("terrain.db"), files.Path("models.db"));
    ASSERT_EQ(mission.Load(engine), 1);
    FakeInput input;
    FakeAudio audio;
    CWindowsInfo blocks(&mission, &input, &audio, &engine);
    // Drops whatever loading wrote, so the log compared below begins with SIM_Init.
    engine.ClearLog();

    // The order matters: the engine's init receives the table that Prepare has filled, and Started
    // comes last because it already calls engine functions.
    ASSERT_EQ(blocks.Prepare(), 1);
    ASSERT_EQ(engine.CallInit(blocks.Table()), 1u);
    ASSERT_EQ(blocks.InstallCallbacks(), 1);
    ASSERT_EQ(engine.CallStart(1234), 1u);
    ASSERT_EQ(blocks.Started(), 1);

    EXPECT_EQ(engine.Log(),
              "SIM_Init(8);SIM_Start(1234);"
              "SimCreatePlayer(0);SimSetPlayerNames(player,aileron);"
              "SIM_ProcessEvent(1,0);SimCreatePlayerSlot;"
              "SimAssignVehicle(20000001,10000005);SimLinkPlayer(player,20000001);"
              "SimConfigureDisplay(480);SimBeginDisplay;");
    CSimInfo& sim = blocks.Sim();
    // These are the two ids in the log's SimAssignVehicle(20000001,10000005): the marker the
    // engine reported and the slot it created for the player.
    EXPECT_EQ(sim.markerIds[0], 0x10000005u);
    EXPECT_EQ(sim.slots[0], 0x20000001u);
    EXPECT_NE(sim.players[0], nullptr);
    ASSERT_NE(blocks.Map().PlayerMarker(), nullptr);
    EXPECT_EQ(blocks.Map().PlayerMarker()->label, "zev");
    // The view rectangle record: 0, then the display's rectangle twice.
    const zabi::ViewRectRecord* view = sim.Record().viewRect;
    ASSERT_EQ(view, &sim.viewRects[0]);
    // Four 16-bit values make the 8 bytes compared below, with 480 before 640.
    const int16_t rect[4] = {0, 0, 480, 640};
    EXPECT_EQ(view->zero, 0u);
    EXPECT_EQ(std::memcmp(view->rect1, rect, 8), 0);
    EXPECT_EQ(std::memcmp(view->rect2, rect, 8), 0);
    EXPECT_EQ(devices.cursor.current, &devices.cursor.arrow);
    EXPECT_EQ(sim.cursorVisible, 1u);
    // The engine finds the terrain data base through the block.
    uint8_t buffer[2] = {};
    // The file holds 9, 8, 7, 6, so after seeking to offset 2 the first byte read is 7.
    EXPECT_EQ(sim.Record().TerrainSeek(2, 0), 2);
    EXPECT_EQ(sim.Record().TerrainRead(buffer, 1, 2), 2u);
    EXPECT_EQ(buffer[0], 7);

    engine.ClearLog();
    blocks.Finish();
    EXPECT_EQ(engine.Log(), "SimEndDisplay;");
    EXPECT_EQ(devices.cursor.shows, 1);
}

// With a network run the slot is the byte id set beforehand, so the log has no
// SimCreatePlayerSlot, and no vehicle is assigned or linked either. The id has to be set before
// Started, which takes it over.
TEST(WindowsInfo, ANetworkRunTakesTheLocalByteIdAsItsSlot) {
    DevicesScope devices;
    FakeEngine engine;
    ASSERT_EQ(engine.Load(), 1);
    FakeInput input;
    CWindowsInfo blocks(nullptr, &input, nullptr, &engine);
    blocks.Net().SetNetworkRun(true);
    blocks.Net().SetLocalPlayerByteId(0x42);
    ASSERT_EQ(blocks.Prepare(), 1);
    engine.CallInit(blocks.Table());
    blocks.InstallCallbacks();
    engine.ClearLog();
    ASSERT_EQ(blocks.Started(), 1);
    EXPECT_EQ(blocks.Sim().slots[0], 0x42u);
    EXPECT_EQ(engine.Log(),
              "SimCreatePlayer(0);SimSetPlayerNames(player,aileron);SimConfigureDisplay(480);SimBeginDisplay;");
}

TEST(WindowsInfo, StartedFailsWhenTheDisplayCannotBeDescribed) {
    DevicesScope devices;
    devices.screen.describe = false;
    FakeEngine engine;
    ASSERT_EQ(engine.Load(), 1);
    CWindowsInfo blocks(nullptr, nullptr, nullptr, &engine);
    blocks.Prepare();
    engine.CallInit(blocks.Table());
    blocks.InstallCallbacks();
    engine.ClearLog();
    // The failure has to come before the first engine call: the log stays empty and no player is
    // left half made.
    EXPECT_EQ(blocks.Started(), 0);
    EXPECT_EQ(engine.Log(), "");
}

TEST(WindowsInfo, AFailedStartCallsNoEngineFunction) {
    // The engine never bound the blocks: every engine field is still 0.
    DevicesScope devices;
    CWindowsInfo blocks(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(blocks.Prepare(), 1);
    ASSERT_EQ(blocks.InstallCallbacks(), 1);
    // Started still reports success without an engine, and the calls after it must get by with
    // unset engine functions. The null player at the end shows that none was created.
    EXPECT_EQ(blocks.Started(), 1);
    blocks.Sim().Suspend();
    blocks.Sim().Resume();
    blocks.Finish();
    EXPECT_EQ(blocks.Sim().players[0], nullptr);
}

} // namespace
} // namespace vesk::test
