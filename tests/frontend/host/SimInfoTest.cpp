/*
 * Drives the block of settings and function pointers that the host shares with the engine. The
 * fixture prepares a CSimInfo and installs its callbacks; the tests then call the pointers in the
 * record as the engine would, and look for the effect in the record, in the CSimInfo's own fields
 * or in the fake devices. Prepare has to come first, and most callbacks used here are null until
 * InstallCallbacks has run. The callbacks take no object argument, so they depend on a CSimInfo
 * being current, which the last test takes away.
 */
#include "FakeDevices.h"

#include "formats/ByteIo.h"
#include "frontend/host/GamePrefs.h"
#include "platform/base/Registry.h"
#include "support/TempDir.h"
#include "frontend/host/MapInfo.h"
#include "frontend/host/Mission.h"
#include "frontend/host/SimInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk::test {
namespace {

// The slot the fixture makes the local one; the tests use this value plus 1 for somebody else's
// slot.
constexpr uint32_t kLocalSlot = 0x20000001;

class SimInfoTest : public ::testing::Test {
protected:
    SimInfoTest() : sim(nullptr, &input, nullptr) {
        sim.Prepare();
        sim.InstallCallbacks();
        // The slot callbacks compare their argument with this entry, so without it the calls for
        // kLocalSlot would count as another slot's.
        sim.slots[0] = kLocalSlot;
    }
    // Reads by the stored length and not up to a terminator, so bytes left over from a longer line
    // do not show.
    std::string ChatText() const {
        return std::string(sim.Record().chatText, sim.Record().chatLength);
    }

    // Members are built in this order and destroyed in reverse, so the devices and the input
    // outlive sim, which holds a pointer to the input.
    DevicesScope devices;
    FakeInput input;
    CSimInfo sim;
    // Bound to sim's own record, so it must stay declared after sim.
    zabi::SimInfo& rec = sim.Record();
};

TEST_F(SimInfoTest, PrepareCopiesTheSettings) {
    devices.prefs.prediction = 7;
    devices.prefs.clockFrame = 41;
    devices.prefs.statusFrame = 2;
    devices.prefs.soundBits = 0x06;
    devices.prefs.device = 3;
    devices.prefs.videoMode = 0;
    devices.prefs.sound = 1;
    devices.prefs.optionBits = 0x2A3F1;
    devices.prefs.terrain = 1;
    devices.prefs.groundClutter = 2;
    // Neither path exists, yet Prepare is expected to return 1: it does not need the data bases to
    // be readable.
    CMission mission(17, "/nonexistent/terrain.db", "/nonexistent/models.db");
    CSimInfo fresh(&mission, &input, nullptr);
    // Leftovers from an earlier line, so that the checks on chatLength and the first character
    // prove that Prepare clears them.
    std::memcpy(fresh.Record().chatText, "junk", 4);
    fresh.Record().chatLength = 4;
    ASSERT_EQ(fresh.Prepare(), 1);
    const zabi::SimInfo& r = fresh.Record();

    EXPECT_STREQ(r.name, "siminfo");
    EXPECT_EQ(Val(r.inputRecords[0]), &input.SentRecord());
    EXPECT_EQ(Val(r.inputRecords[1]), nullptr);
    EXPECT_EQ(Val(r.channelNames), input.ChannelNames());
    EXPECT_EQ(Val(r.missionNumber), 17);
    EXPECT_EQ(Val(r.ticksPerSecond), 20);
    EXPECT_EQ(Val(r.clockStep), 3);
    EXPECT_EQ(Val(r.interpolation), 256);
    EXPECT_EQ(Val(r.runWord), 1);
    EXPECT_EQ(Val(r.prediction), 7);
    EXPECT_EQ(Val(r.clockFrame), 41);
    EXPECT_EQ(Val(r.statusFrame), 2);
    EXPECT_EQ(Val(r.soundBits), 0x06u);
    EXPECT_EQ(Val(r.inputDevice), 3);
    EXPECT_EQ(Val(r.videoMode), 0);
    EXPECT_EQ(Val(r.optionBits), 0x2A3F1u);
    EXPECT_EQ(Val(r.terrainDetail), 1);
    EXPECT_EQ(Val(r.groundClutter), 2);
    EXPECT_EQ(Val(r.chatLength), 0);
    EXPECT_EQ(Val(r.chatText[0]), 0);
    // Prepare writes the six functions the engine may call while it starts;
    // the others come after the engine bound the block.
    EXPECT_NE(Val(r.TerrainSeek), nullptr);
    EXPECT_NE(Val(r.SetChatLine), nullptr);
    EXPECT_EQ(Val(r.SetPalette), nullptr);
    EXPECT_EQ(Val(r.OnScore), nullptr);
}

// One palette entry through SetPalette: colour (r, g, b, flags, light index)
// and two light tables of two entries each.
struct PaletteCase {
    const char* what;
    uint8_t colour[3];
    // Only bit 0 matters: it selects light table B, and 0xFE still selects table A.
    uint8_t flags;
    // Index into the chosen light table, 0 or 1 here because the tables have two entries.
    uint16_t light;
    uint8_t lightRgb[3];
    // A factor in 256ths: 256 keeps the colour, 128 halves it, and a negative value subtracts it
    // from the light's own colour.
    int16_t weight;
    // Each channel is colour * weight / 256 plus the light's channel, cut to 8 bits, then raised
    // by 25 with a stop at 255. Half weight on 200 with light 10 gives 100 + 10 + 25 = 135. The
    // cut comes before the lift: -100 + 50 = -50 wraps to 206 and ends as 231, and 255 + 2 = 257
    // wraps to 1 and ends as 26, whereas 255 + 25 stops at 255.
    uint8_t expected[3];
};

TEST_F(SimInfoTest, SetPaletteLightsEachChangedEntry) {
    const PaletteCase cases[] = {
        {"full weight keeps the colour, plus 25", {100, 0, 230}, 0, 0, {0, 0, 0}, 256, {125, 25, 255}},
        {"255 stays 255; 10 becomes 35", {255, 10, 0}, 0, 0, {0, 0, 0}, 256, {255, 35, 25}},
        {"half weight plus the light's own colour", {200, 100, 0}, 0, 1, {10, 20, 30}, 128, {135, 95, 55}},
        {"a negative weight darkens", {100, 50, 0}, 0, 1, {120, 120, 120}, -256, {45, 95, 145}},
        {"below 0 wraps in 8 bits before the lift", {100, 0, 0}, 0, 1, {50, 0, 0}, -256, {231, 25, 25}},
        {"over 255 wraps in 8 bits before the lift", {255, 0, 0}, 0, 1, {2, 0, 0}, 256, {26, 25, 25}},
        {"flag bit 0 takes light table B", {100, 100, 100}, 1, 1, {25, 25, 25}, 128, {100, 100, 100}},
        {"other flag bits keep table A", {100, 100, 100}, 0xFE, 0, {0, 0, 0}, 0, {25, 25, 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t colours[256 * 6] = {};
        uint8_t lightsA[2 * 6] = {}, lightsB[2 * 6] = {};
        const uint8_t index = 77;
        // A colour entry takes six bytes: red, green, blue, flags and a 16-bit light index. Entry
        // 77 therefore starts at byte 462.
        uint8_t* e = colours + 6 * index;
        e[0] = c.colour[0]; e[1] = c.colour[1]; e[2] = c.colour[2]; e[3] = c.flags;
        formats::StoreU16(e + 4, c.light);
        uint8_t* table = (c.flags & 1) ? lightsB : lightsA;
        uint8_t* l = table + 6 * c.light;
        l[0] = c.lightRgb[0]; l[1] = c.lightRgb[1]; l[2] = c.lightRgb[2];
        // The weight follows the three colour bytes of a light entry. A negative one is stored as
        // its 16-bit two's complement, so -256 is written as 0xFF00.
        formats::StoreU16(l + 4, uint16_t(c.weight));
        // The other table would give 75 on every channel.
        uint8_t* other = ((c.flags & 1) ? lightsA : lightsB) + 6 * c.light;
        other[0] = other[1] = other[2] = 50;
        uint8_t changed[256] = {};
        changed[index] = 1;
        changed[index + 1] = 1;
        const uint8_t indices[1] = {index};
        const int changesBefore = devices.screen.paletteChanges;

        rec.SetPalette(0, 1, indices, changed, colours, lightsA, lightsB);

        const PaletteEntry& p = devices.screen.palette[index];
        EXPECT_EQ(p.red, c.expected[0]);
        EXPECT_EQ(p.green, c.expected[1]);
        EXPECT_EQ(p.blue, c.expected[2]);
        EXPECT_EQ(changed[index], 0);
        EXPECT_EQ(changed[index + 1], 1);  // not in the list: left alone
        // The screen is told once per call, not once per colour.
        EXPECT_EQ(devices.screen.paletteChanges, changesBefore + 1);
    }
}

TEST_F(SimInfoTest, SetPaletteWritesOnlyTheListedEntries) {
    uint8_t colours[256 * 6] = {};
    uint8_t lights[6] = {0, 0, 0, 0, 0, 1};  // weight 256
    for (int i = 0; i < 256; ++i) colours[6 * i] = 100;
    uint8_t changed[256];
    std::memset(changed, 1, sizeof changed);
    // Entry 10 is listed twice and must still end at 125; a second lift on top of the first would
    // give 150.
    const uint8_t indices[3] = {10, 245, 10};
    // Marker values that no lit entry would produce, so an entry or a flags byte that was written
    // by mistake stands out.
    for (auto& p : devices.screen.palette) p = {1, 2, 3, 4};
    rec.SetPalette(0, 3, indices, changed, colours, lights, lights);
    for (int i = 0; i < 256; ++i) {
        const bool listed = i == 10 || i == 245;
        EXPECT_EQ(devices.screen.palette[i].red, listed ? 125 : 1) << i;
        EXPECT_EQ(devices.screen.palette[i].flags, 4) << i;  // flags are not touched
        EXPECT_EQ(changed[i], listed ? 0 : 1) << i;
    }
}

TEST_F(SimInfoTest, ChatLines) {
    // Preset chat messages come from the preferences' registry values.
    testsupport::TempDir dir;
    // Points the registry at a file in the temporary folder, so the preset stored below does not
    // end up in the user's own settings.
    plat::SetRegistryPath(dir / "registry");
    CGamePrefs prefs;
    prefs.SetChatMessage(3, "Preset three");
    Devices().prefs = &prefs;
    const std::string sixty(60, 'x');
    const struct {
        const char* what;
        bool received;       // ShowChatLine, else SetChatLine
        const char* text;    // null: a preset number in `length`
        int32_t length;
        // Whether the call is accepted at all; it sets the expected chatLineFlag and showChat
        // together.
        bool changes;
        std::string shown;
        // Only a line from this side is sent on, so this stays false for received lines even when
        // they are shown.
        bool sends;
    } cases[] = {
        {"received line of 60 keeps 40", true, sixty.c_str(), 60, true, std::string(40, 'x'), false},
        {"received line", true, "hello", 5, true, "hello", false},
        {"typed line is sent", false, "attack now", 10, true, "attack now", true},
        {"typed line of 60 keeps 40", false, sixty.c_str(), 60, true, std::string(40, 'x'), true},
        {"length 0 changes nothing", false, "ignored", 0, false, "", false},
        {"preset 0 changes nothing", false, nullptr, 0, false, "", false},
        {"preset from the preferences", false, nullptr, 3, true, "Preset three", true},
        {"an empty preset changes nothing", false, nullptr, 5, false, "", false},
        {"received length 0 changes nothing", true, "ignored", 0, false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new block for each case, so flags and text start clear. The callbacks have to reach
        // this one although the fixture's sim is still alive. ShowChatLine and SetChatLine work
        // here after Prepare alone, without InstallCallbacks.
        CSimInfo s(nullptr, &input, nullptr);
        s.Prepare();
        zabi::SimInfo& r = s.Record();
        if (c.received)
            r.ShowChatLine(c.text, c.length);
        else
            r.SetChatLine(c.text, c.length);
        const std::string stored(r.chatText, r.chatLength);
        EXPECT_EQ(Val(r.chatLineFlag), c.changes ? 1 : 0);
        EXPECT_EQ(Val(r.chatSendFlag), c.sends ? 1 : 0);
        EXPECT_EQ(s.showChat, c.changes ? 1u : 0u);
        EXPECT_EQ(stored, c.shown);
        EXPECT_EQ(s.displayLine, c.shown);
    }
    // prefs is a local of this test, so the shared device table must let go of it before it is
    // destroyed.
    Devices().prefs = nullptr;
    plat::SetRegistryPath("");
}

// Both directions share one text buffer, so a received line replaces the typed one. The send flag
// must stay 0 then, or the engine would send the other player's words out as ours.
TEST_F(SimInfoTest, AReceivedLineLeavesAPendingSendAlone) {
    sim.SubmitChatLine("mine", 4);
    EXPECT_EQ(Val(rec.chatSendFlag), 1);
    rec.chatSendFlag = 0;  // the engine sent it
    rec.ShowChatLine("theirs", 6);
    EXPECT_EQ(Val(rec.chatSendFlag), 0);
    EXPECT_EQ(ChatText(), "theirs");
    EXPECT_EQ(sim.displayLine, "theirs");
}

// A kill needs the local slot, class 1 and points above 0. It adds one whatever the points are:
// 250 points still count as a single kill.
TEST_F(SimInfoTest, OnScoreCountsOnlyTheLocalSlotsPlaneKills) {
    const struct { uint32_t slot; int32_t points; int32_t cls; uint32_t kill; } cases[] = {
        {kLocalSlot, 1, 1, 1},
        {kLocalSlot, 250, 1, 1},
        {kLocalSlot, 0, 1, 0},
        {kLocalSlot, -100, 0, 0},   // a friendly kill
        {kLocalSlot, 5, 3, 0},      // a tank
        {kLocalSlot + 1, 5, 1, 0},  // another slot
    };
    for (const auto& c : cases) {
        // Reset for each row, so that one row's count does not run into the next.
        sim.kill = 0;
        rec.OnScore(c.slot, c.points, c.cls);
        EXPECT_EQ(sim.kill, c.kill) << c.slot << " " << c.points << " " << c.cls;
    }
}

TEST_F(SimInfoTest, SlotEventsOfTheLocalSlot) {
    rec.OnSlotKilled(kLocalSlot + 1);
    EXPECT_EQ(sim.playerKilled, 0u);
    rec.OnSlotKilled(kLocalSlot);
    EXPECT_EQ(sim.playerKilled, 1u);

    // The vehicle id follows the local slot only, and a release clears it only when both the slot
    // and the object match. A late release of an older object therefore cannot drop the current
    // vehicle.
    rec.OnVehicleAssigned(kLocalSlot + 1, 0x111);
    EXPECT_EQ(sim.vehicleId, 0u);
    rec.OnVehicleAssigned(kLocalSlot, 0x222);
    EXPECT_EQ(sim.vehicleId, 0x222u);
    rec.OnVehicleReleased(kLocalSlot, 0x333);  // another object
    EXPECT_EQ(sim.vehicleId, 0x222u);
    rec.OnVehicleReleased(kLocalSlot + 1, 0x222);  // another slot
    EXPECT_EQ(sim.vehicleId, 0x222u);
    rec.OnVehicleReleased(kLocalSlot, 0x222);
    EXPECT_EQ(sim.vehicleId, 0u);

    // These two are only checked to be callable and to leave the vehicle id at 0.
    rec.OnSlotLoss(kLocalSlot);
    rec.PilotCaptured(kLocalSlot);
    EXPECT_EQ(sim.vehicleId, 0u);
}

TEST_F(SimInfoTest, MissionResultGoesToTheMap) {
    // The callback is given no map, so it has to find this live object by itself.
    CMapInfo map(nullptr);
    // The map keeps only success or failure: any nonzero value such as 7 becomes 1, and 0 becomes
    // -1.
    rec.SetMissionResult(7);
    EXPECT_EQ(map.Result(), 1);
    rec.SetMissionResult(0);
    EXPECT_EQ(map.Result(), -1);
}

TEST_F(SimInfoTest, Cursors) {
    int engineCursor = 0;
    // SetCursor only records the handle and the visibility; the device is not touched, as the
    // count of 0 below confirms.
    rec.SetCursor(&engineCursor, 1);
    EXPECT_EQ(sim.cursorHandle, &engineCursor);
    EXPECT_EQ(sim.cursorVisible, 1u);
    rec.SetCursor(nullptr, 0);  // hides, keeps the handle
    EXPECT_EQ(sim.cursorHandle, &engineCursor);
    EXPECT_EQ(sim.cursorVisible, 0u);
    EXPECT_EQ(devices.cursor.sets, 0);  // the run window shows what the fields say

    // Unlike SetCursor, this changes the device's cursor at once as well as the fields.
    rec.ShowWaitCursor();
    EXPECT_EQ(sim.cursorHandle, &devices.cursor.wait);
    EXPECT_EQ(sim.cursorVisible, 1u);
    EXPECT_EQ(devices.cursor.current, &devices.cursor.wait);

    // Suspend hands the pointer back to the desktop: the arrow goes into both the field and the
    // device, and the system cursor is shown once.
    sim.Suspend();
    EXPECT_EQ(sim.cursorHandle, &devices.cursor.arrow);
    EXPECT_EQ(devices.cursor.current, &devices.cursor.arrow);
    EXPECT_EQ(devices.cursor.shows, 1);
}

TEST(SimInfoAlone, FunctionsWithoutTheirBlockDoNothing) {
    DevicesScope devices;
    // A plain copy that outlives its CSimInfo, so its function pointers are still set when no
    // block is current, as in an engine that calls late.
    zabi::SimInfo record;
    {
        CSimInfo gone(nullptr, nullptr, nullptr);
        gone.Prepare();
        gone.InstallCallbacks();
        record = gone.Record();
    }
    ASSERT_EQ(CSimInfo::Current(), nullptr);
    record.OnSlotKilled(kLocalSlot);
    record.SetChatLine("x", 1);
    record.ShowWaitCursor();
    EXPECT_EQ(devices.cursor.sets, 0);
    EXPECT_EQ(record.TerrainSeek(0, 0), -1);
    // A marker: a read without a block must report 0 items and leave the caller's buffer as it
    // was.
    uint8_t b = 5;
    EXPECT_EQ(record.TerrainRead(&b, 1, 1), 0u);
    EXPECT_EQ(b, 5);
}

} // namespace
} // namespace vesk::test
