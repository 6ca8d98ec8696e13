/*
 * Plays the engine's part towards CMapInfo: markers are added and removed through the callbacks in
 * its record, and the effects are read from the map, from the id table in CSimInfo and from the
 * mission result. The map keys its markers by the low 16 bits of the object id, whereas the id
 * table holds whole ids in a limited number of places. The first marker labelled "zev" becomes the
 * player's, and losing it decides an open mission as failed.
 */
#include "FakeDevices.h"

#include "frontend/host/MapInfo.h"
#include "frontend/host/SimInfo.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

constexpr uint16_t kZevAtom = 7;  // the stand-in engine's name for the player's aircraft

zabi::ChitRecord Marker(uint32_t object, uint16_t atom = 1, int32_t speed = 0) {
    zabi::ChitRecord r{};
    r.objectId = object;
    r.labelAtom = atom;
    r.speedKnots = speed;
    return r;
}

class MapInfoTest : public ::testing::Test {
protected:
    MapInfoTest() : sim(nullptr, nullptr, &engine), map(&engine) {
        EXPECT_EQ(engine.Load(), 1);
        map.InstallCallbacks();
    }
    void Add(const zabi::ChitRecord& r) { map.Record().AddOrUpdateMarker(&r, 3); }
    void Remove(uint32_t id) { map.Record().RemoveMarker(id); }

    // Declared first because sim and map are constructed with its address; members are built in
    // the order of declaration.
    FakeEngine engine;
    CSimInfo sim;
    CMapInfo map;
};

// One call fills both places: the id table takes the whole id in order of arrival, and the map
// uses 0x10000005 & 0xFFFF = 0x0005 as its key.
TEST_F(MapInfoTest, MarkersArriveInTheIdTableAndTheMap) {
    Add(Marker(0x10000005, kZevAtom));
    Add(Marker(0x00000203));
    EXPECT_EQ(sim.markerIds[0], 0x10000005u);
    EXPECT_EQ(sim.markerIds[1], 0x203u);
    EXPECT_EQ(map.MarkerCount(), 2u);
    ASSERT_EQ(map.Markers().size(), 2u);
    const CChitDope& zev = *map.Markers().at(0x0005);
    EXPECT_EQ(zev.objectId, 0x10000005u);
    EXPECT_EQ(zev.label, "zev");
    EXPECT_EQ(map.PlayerMarker(), &zev);
    // A label atom without text gives an empty label.
    EXPECT_EQ(map.Markers().at(0x0203)->label, "");
}

// The second object updates the existing marker instead of making one. Only the record changes, so
// label and player status, settled when the marker was made, stay although the new atom is "zev",
// and neither the count nor the id table grows.
TEST_F(MapInfoTest, IdsSharingTheLow16BitsShareOneMarker) {
    Add(Marker(0x10001234, 1, 100));
    Add(Marker(0x20001234, kZevAtom, 200));  // another object, same key
    ASSERT_EQ(map.Markers().size(), 1u);
    const CChitDope& m = *map.Markers().at(0x1234);
    EXPECT_EQ(m.record.objectId, 0x20001234u);  // the record is the latest
    EXPECT_EQ(m.record.speedKnots, 200);
    EXPECT_EQ(m.objectId, 0x10001234u);         // made for the first
    EXPECT_EQ(m.label, "");                     // and named when made
    EXPECT_EQ(map.PlayerMarker(), nullptr);
    EXPECT_EQ(map.MarkerCount(), 1u);
    EXPECT_EQ(sim.markerIds[1], 0u);
}

// The id table has 50 places, the last of them holding 0x10000032, the 50th id. One marker more
// must not be written past its end, but the map and the count still take it.
TEST_F(MapInfoTest, The51stMarkerEntersTheMapButNotTheIdTable) {
    for (uint32_t i = 1; i <= 51; ++i) Add(Marker(0x10000000 + i));
    EXPECT_EQ(map.Markers().size(), 51u);
    EXPECT_EQ(map.MarkerCount(), 51u);
    EXPECT_EQ(sim.markerIds[49], 0x10000032u);
    EXPECT_EQ(map.Markers().count(51), 1u);
    for (uint32_t id : sim.markerIds) EXPECT_NE(id, 0x10000033u);
}

// A later "zev" does not take over while the first one is still there.
TEST_F(MapInfoTest, OnlyTheFirstZevMarkerIsThePlayers) {
    Add(Marker(0x10000001, kZevAtom));
    Add(Marker(0x10000002, kZevAtom));
    EXPECT_EQ(map.PlayerMarker(), map.Markers().at(1).get());
}

// The order of steps matters: an update without the "zev" atom and the removal of another marker
// must leave the mission undecided before the player's own marker goes.
TEST_F(MapInfoTest, RemovingThePlayersMarkerFailsTheMissionOnce) {
    Add(Marker(0x10000005, kZevAtom));
    Add(Marker(0x10000006));
    Add(Marker(0x10000005));  // an update keeps the marker the player's
    Remove(0x10000006);
    EXPECT_EQ(map.Result(), kResultUndecided);
    EXPECT_EQ(sim.markerIds[1], 0u);
    EXPECT_EQ(sim.markerIds[0], 0x10000005u);

    Remove(0x10000005);
    EXPECT_EQ(map.PlayerMarker(), nullptr);
    EXPECT_EQ(map.Result(), kResultFailure);
    EXPECT_TRUE(map.Markers().empty());
    EXPECT_EQ(sim.markerIds[0], 0u);

    // A new "zev" marker becomes the player's; losing it again keeps -1, and a
    // decided success is never overturned.
    Add(Marker(0x10000007, kZevAtom));
    EXPECT_NE(map.PlayerMarker(), nullptr);
    // Decides the mission before the loss, so the removal finds a result that it must leave alone.
    map.SetResult(kResultSuccess);
    Remove(0x10000007);
    EXPECT_EQ(map.Result(), kResultSuccess);
    // The count only rises.
    EXPECT_EQ(map.MarkerCount(), 3u);
}

// The id table is searched by value, independently of the map. An id planted by hand is cleared
// although no marker belongs to it, and the marker that does exist stays.
TEST_F(MapInfoTest, RemovingAnUnknownIdOnlyClearsTheIdTable) {
    Add(Marker(0x10000008));
    sim.markerIds[5] = 0x777;
    Remove(0x777);
    EXPECT_EQ(sim.markerIds[5], 0u);
    EXPECT_EQ(map.Markers().size(), 1u);
}

} // namespace
} // namespace vesk::test
