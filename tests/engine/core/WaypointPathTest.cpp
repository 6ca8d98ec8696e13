/*
 * Checks how a path of ground points is built, walked and torn down, and how the commands tied to
 * its points act on the object that follows it. Paths come from a route definition in the test
 * library, from plain point arrays, or from the path keywords of a moving object. The cursor names
 * the point to be reached next: Advance handles that point with its commands and moves the cursor
 * on, wrapping from the last to the first. Such commands may replace or destroy the path they are
 * read from, so two tests count heap blocks to show what has been freed.
 */
#include "ObjectsFixture.h"

#include "engine/game/BlockFunctions.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/Random.h"
#include "engine/core/WaypointPath.h"
#include "engine/render/SceneManager.h"
#include "formats/ByteIo.h"

#include <cmath>
#include <span>

using namespace sim;
using objtest::ObjectsTest;
using worldtest::ImageBuilder;

namespace {

// A moving object that records the keywords it is given.
class Probe : public CMovingObject {
public:
    using CMovingObject::CMovingObject;
    // The keywords are noted before the base class acts on them, so a call made from within that
    // action is recorded after the one that caused it. An empty list is noted too, as an empty
    // batch.
    void ApplyProperties(const PropertyList& entries) override {
        std::vector<uint16_t> batch;
        for (const Property p : entries)
            batch.push_back(p.keyword());
        applied.push_back(batch);
        CMovingObject::ApplyProperties(entries);
    }
    // One batch for each call, in call order, so the size tells how many times commands have been
    // applied.
    std::vector<std::vector<uint16_t>> applied;
};

// Supplies the route and mover definitions and owns the probes. Probes are made with plain new, so
// each one has to go through Keep; TearDown deletes them before the base fixture takes down its
// own state.
class WaypointPaths : public ObjectsTest {
protected:
    void AddDefinitions(ImageBuilder& i) override {
        formats::Shape s;
        // The exponent is a shift to the right: with 1, 300 shape units become 150 world units.
        s.scaleExponent = 1;
        s.farDistance = 100000;
        // The face below uses only the first three vertices. The fourth would show up as an extra
        // point if a path took the whole vertex list, and the height of 7 on the second would show
        // up if y were not dropped.
        s.vertices = {{100, 0, 0}, {200, 7, 50}, {300, 0, -50}, {999, 0, 999}};
        formats::Face f;
        f.indices = {0, 1, 2};
        s.faces.push_back(f);
        s.normals.push_back({0, 16384, 0});
        i.t.shapes.push_back(s);
        const int32_t shape = static_cast<int32_t>(i.t.shapes.size() - 1);

        // V1, V2 and V3 each open the command list of the point with that number, and a list runs
        // to the next marker or to the end. Point 1 thus has takeOff and vel, point 2 has land,
        // and point 3 has an empty list.
        const uint32_t route = i.AddDefinition(
            "route", {{"V1", {}}, {"takeOff", {}}, {"vel", {3}}, {"V2", {}}, {"land", {}}, {"V3", {}}}, 10);
        i.t.nodes[route].shapes[0] = shape;
        // This placement is added to the scaled corners when the path is built, which puts the
        // points near x 1000, z 2000.
        i.Child(ImageBuilder::kLibrary, route, ImageBuilder::At(1000, 0, 2000));
        i.Child(ImageBuilder::kLibrary,
                i.AddDefinition("walker", {{"CMovingObject", {}}, {"path", {}}, {"route", {}}}, 50));
        // The entries act in order, so path has to stand before skipTo, which works on the path
        // that it made.
        i.Child(ImageBuilder::kLibrary,
                i.AddDefinition("skipper", {{"CMovingObject", {}}, {"path", {}}, {"route", {}}, {"skipTo", {2}}}, 50));
        i.Child(ImageBuilder::kLibrary,
                i.AddDefinition("shifted", {{"CMovingObject", {}}, {"path", {}}, {"route", {}}, {"offset", {}},
                                            {"rock", {}}},
                                50));
        i.Child(ImageBuilder::kLibrary,
                i.AddDefinition("lost", {{"CMovingObject", {}}, {"path", {}}, {"nowhere", {}}, {"vrandom", {5}}}, 50));
        // A route whose first point's commands build the route anew.
        const uint32_t loop = i.AddDefinition("loop", {{"V1", {}}, {"path", {}}, {"loop", {}}, {"V2", {}}}, 10);
        // The loop borrows the route's shape, so it has three points as well, but only the first
        // has commands.
        i.t.nodes[loop].shapes[0] = shape;
        i.Child(ImageBuilder::kLibrary, loop);
    }

    Probe* NewProbe() { return new Probe(nullptr, world->NextDynamicId(), kIdentityPlacement); }
    void TearDown() override {
        for (Probe* p : probes)
            delete p;
        ObjectsTest::TearDown();
    }
    Probe* Keep(Probe* p) {
        probes.push_back(p);
        return p;
    }
    std::vector<Probe*> probes;
};

TEST_F(WaypointPaths, APathDefinitionGivesItsFirstFaceBackwardsInTheGroundPlane) {
    Placement at;
    DefinitionNode* route = world->FindDefinition(Atom("route"), &at);
    ASSERT_NE(route, nullptr);
    Probe* p = Keep(NewProbe());
    p->path = new CWaypointPath();
    CWaypointPath& path = *p->path;
    // Because an object is given, building the path also advances it once, past point 1.
    path.InitFromDefinition(p, route, at);
    ASSERT_EQ(path.pointCount, 3);
    // Scale exponent 1 halves the shape units; y is dropped.
    const WorldPoint want[3] = {{1150, 0, 1975}, {1100, 0, 2025}, {1050, 0, 2000}};
    // The corners come last to first. Corner 2 gives 300 / 2 + 1000 = 1150 and -50 / 2 + 2000 =
    // 1975, corner 1 gives 1100 and 2025, and corner 0 gives 1050 and 2000.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(path.points[i].x, want[i].x) << i;
        EXPECT_EQ(path.points[i].y, 0) << i;
        EXPECT_EQ(path.points[i].z, want[i].z) << i;
    }
    EXPECT_EQ(path.CursorNumber(), 2) << "PathChanged (1) went past the first point";
    // The flag says whether the path must free its command list. It has to stay clear here, as the
    // list belongs to the definition.
    EXPECT_FALSE(path.flags & kPathOwnsCommands);
    EXPECT_EQ(path.commands.Offset(), route->properties.Offset()) << "the commands are borrowed";

    // A quarter turn about y: (x, z) -> (-z, x) with rounding.
    Placement turned = kIdentityPlacement;
    // As an angle 16384 is a quarter of a 65536 turn; as a matrix element it stands for one, hence
    // the shift by 14 in the expected values.
    MatrixRotY(16384, &turned.matrix);
    path.InitFromDefinition(nullptr, route, turned);
    EXPECT_EQ(path.cursor, nullptr) << "without an object nothing advances";
    for (int i = 0; i < 3; ++i) {
        // Adding 8192, half of 1 << 14, rounds the rotated value before the shift; the last shift
        // by 1 is the shape's scale. Corner 2 at (300, -50) turns to (50, 300) and is halved to
        // (25, 150). No position is added, because this placement has none.
        const ShortVector v = route->shapes[0]->points.At(2 - i);
        const auto& m = turned.matrix.m;
        EXPECT_EQ(path.points[i].x, static_cast<int16_t>((v.x * m[0][0] + v.z * m[2][0] + 8192) >> 14) >> 1);
        EXPECT_EQ(path.points[i].z, static_cast<int16_t>((v.x * m[0][2] + v.z * m[2][2] + 8192) >> 14) >> 1);
    }
}

TEST_F(WaypointPaths, ReachingAPointAppliesOnlyItsOwnCommands) {
    Placement at;
    DefinitionNode* route = world->FindDefinition(Atom("route"), &at);
    Probe* p = Keep(NewProbe());
    auto* path = new CWaypointPath();
    p->path = path;
    path->InitFromDefinition(p, route, at);
    const KeywordAtoms& k = Keywords();
    // The one batch comes from building the path, not from an Advance made here.
    ASSERT_EQ(p->applied.size(), 1u);
    EXPECT_EQ(p->applied[0], (std::vector<uint16_t>{k.takeOff, k.vel})) << "point 1: V1's entries up to V2";
    path->Advance(p);
    ASSERT_EQ(p->applied.size(), 2u);
    EXPECT_EQ(p->applied[1], (std::vector<uint16_t>{k.land}));
    path->Advance(p);
    EXPECT_EQ(p->applied.size(), 3u);
    EXPECT_TRUE(p->applied[2].empty()) << "V3 opens an empty list at the end";
    EXPECT_EQ(path->CursorNumber(), 1) << "past the last point back to the first";
}

TEST_F(WaypointPaths, TheCursorWrapsAndAOnePointPathLosesIt) {
    Probe* p = Keep(NewProbe());
    CWaypointPath path;
    const WorldPoint pts[3] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
    path.SetPoints(p, pts, nullptr, 3);
    EXPECT_EQ(path.cursor, nullptr);
    EXPECT_EQ(path.AtLastPoint(), 0);
    // No cursor was given, so the first Advance starts from point 1 and leaves the cursor on 2;
    // then come 3, the wrap to 1, and 2 again. AtLastPoint is 1 while point 3 is the next to be
    // reached, not after it has been passed.
    const int16_t numbers[] = {2, 3, 1, 2};
    for (int16_t want : numbers) {
        path.Advance(p);
        EXPECT_EQ(path.CursorNumber(), want);
        EXPECT_EQ(path.AtLastPoint(), want == 3 ? 1 : 0);
    }

    CWaypointPath one;
    // With a single point there is no other to head for, so the cursor becomes null instead of
    // wrapping onto the same point.
    one.SetPoints(p, pts, &pts[0], 1);
    EXPECT_EQ(one.CursorNumber(), 1);
    one.Advance(p);
    EXPECT_EQ(one.cursor, nullptr);
    one.Advance(p);
    EXPECT_EQ(one.cursor, nullptr) << "it starts again at its point and loses it again";

    CWaypointPath none;
    none.Advance(p);
    none.SkipTo(p, 3);
    EXPECT_EQ(none.cursor, nullptr) << "an empty path has nothing to advance";
}

// The aircraft links of the test: the computer pilot's route put aside as
// the test says; nothing else is asked.
struct RouteAside final : CAircraftLinks {
    // SetAircraftLinks returns the links it replaces. They are kept and put back by the
    // destructor, so declaring one of these in a test is enough to install it for that scope.
    RouteAside() : previous(SetAircraftLinks(this)) {}
    ~RouteAside() { SetAircraftLinks(previous); }
    void StartInFlight(CWorldObject*, int32_t) override {}
    bool IsAircraft(const CWorldObject*) override { return false; }
    bool RoutePutAside(const CWorldObject*) override { return aside; }
    // The test switches this between advances; the answer is the same for whatever object is asked
    // about.
    bool aside = false;
    CAircraftLinks* previous;
};

TEST_F(WaypointPaths, APlaneReportsEachPointItReaches) {
    RouteAside links;
    Probe* p = Keep(NewProbe());
    const WorldPoint pts[3] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
    CWaypointPath path;
    // The cursor starts on point 2, which is reached before the probe is a plane and goes
    // unreported. As a plane it then reports 3, passes 1 silently while the route is put aside,
    // and SkipTo begins again at the first point, reporting 1 and 2 and leaving the cursor on 3.
    path.SetPoints(p, pts, &pts[1], 3);
    path.Advance(p);
    EXPECT_TRUE(objtest::gWaypointsReached.empty()) << "not a Plane";
    p->SetClass(kClassPlane);
    path.Advance(p);
    links.aside = true;
    path.Advance(p);
    links.aside = false;
    path.SkipTo(p, 2);
    const std::vector<std::pair<uint32_t, int32_t>> want = {
        {uint32_t(p->id), 3}, {uint32_t(p->id), 1}, {uint32_t(p->id), 2}};
    EXPECT_EQ(objtest::gWaypointsReached, want) << "the route put aside reports nothing; SkipTo reports each";
    EXPECT_EQ(path.CursorNumber(), 3);
}

TEST_F(WaypointPaths, PointsCrossTheProgramWithOneBasedCursorNumbers) {
    const WorldPoint pts[4] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
    struct Case {
        uint16_t number;
        uint16_t cursor;
    };
    // Number 0 means no cursor, and so does a number above the count: 4 is the last valid one of
    // four points, 5 is not, and 65535 must not be taken for a small negative index.
    const Case cases[] = {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {5, 0}, {65535, 0}};
    for (const Case& c : cases) {
        CWaypointPath path;
        path.SetPointsNumbered(nullptr, pts, c.number, 4);
        EXPECT_EQ(path.CursorNumber(), c.cursor) << c.number;
        EXPECT_EQ(path.pointCount, 4);
        EXPECT_NE(path.points, pts) << "a copy";
    }
    CWaypointPath path;
    path.SetPoints(nullptr, pts, pts + 9, 4);
    EXPECT_EQ(path.cursor, nullptr) << "a cursor outside the given points is none";
    // A count of zero drops the four points set just before, leaving neither an array nor a
    // cursor.
    path.SetPoints(nullptr, pts, pts, 0);
    EXPECT_EQ(path.points, nullptr);
    EXPECT_EQ(path.cursor, nullptr);
}

TEST_F(WaypointPaths, CommandsAreCopiedEntryByEntry) {
    // Three entries as the program passes them: u16 keyword, u16 n, n u32.
    std::vector<uint8_t> bytes(4 + 4 + 8 + 4 + 4);
    const KeywordAtoms& k = Keywords();
    const uint16_t v1 = Atom("V1");
    uint8_t* q = bytes.data();
    // The entries have different lengths: V1 takes bytes 0 to 3, alt with its two values 4 to 15,
    // and land with its one value 16 to 23.
    formats::StoreU16(q, v1);
    formats::StoreU16(q + 2, 0);
    formats::StoreU16(q + 4, k.alt);
    formats::StoreU16(q + 6, 2);
    formats::StoreU32(q + 8, 5000);
    formats::StoreU32(q + 12, 0xFFFFFFFF);
    formats::StoreU16(q + 16, k.land);
    formats::StoreU16(q + 18, 1);
    formats::StoreU32(q + 20, 7);
    // The list starts at offset 0 and its length is given in entries, not bytes.
    const PropertyList entries(formats::ImageBytes(std::span<const uint8_t>(bytes)), 0, 3);

    CWaypointPath path;
    path.SetCommands(nullptr, entries);
    std::fill(bytes.begin(), bytes.end(), 0);  // the copy stands alone
    EXPECT_TRUE(path.flags & kPathOwnsCommands);
    ASSERT_EQ(path.CommandCount(), 3);
    const Property second = path.commands.Skip(1).Front();
    EXPECT_EQ(second.keyword(), k.alt);
    EXPECT_EQ(second.valueCount(), 2);
    EXPECT_EQ(second.value(1), 0xFFFFFFFFu);
    EXPECT_EQ(path.commands.Skip(2).Front().value(0), 7u);

    // Replacing the list frees the old one; freeing leaves none.
    const uint32_t blocks = HeapLiveBlocks();
    // The new list is a view into the block that is being replaced, so the copy must be finished
    // before the old block is freed. One block made and one freed leave the count as it was.
    path.SetCommands(nullptr, path.commands.Take(1));
    EXPECT_EQ(HeapLiveBlocks(), blocks);
    EXPECT_EQ(path.CommandCount(), 1);
    path.FreeCommands();
    EXPECT_EQ(HeapLiveBlocks(), blocks - 1);
    EXPECT_EQ(path.CommandCount(), 0);
    EXPECT_FALSE(path.flags & kPathOwnsCommands);
}

// Entries as the program hands them over: keyword text and values.
std::vector<uint8_t> Entries(CWorld* world, std::initializer_list<std::pair<const char*, std::vector<uint32_t>>> list) {
    // The buffer holds no entry count, so the caller has to pass the number of entries along with
    // it.
    std::vector<uint8_t> bytes;
    for (const auto& [name, values] : list) {
        const size_t at = bytes.size();
        // The entry's start is kept as an index because growing the vector may move its storage.
        // An entry with one value, such as vel0, takes 4 + 4 = 8 bytes.
        bytes.resize(at + 4 + 4 * values.size());
        formats::StoreU16(&bytes[at], world->InternAtom(name));
        formats::StoreU16(&bytes[at + 2], static_cast<uint16_t>(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            formats::StoreU32(&bytes[at + 4 + 4 * i], values[i]);
    }
    return bytes;
}

TEST_F(WaypointPaths, AReachedPointsCommandsMayReplaceOrDestroyTheirOwnPath) {
    const WorldPoint pts[3] = {{0, 0, 0}, {1000, 0, 0}, {2000, 0, 0}};
    struct Case {
        const char* what;
        std::initializer_list<std::pair<const char*, std::vector<uint32_t>>> commands;
        int16_t skip;        // SkipTo this many, else one Advance
        bool destroyed;      // the object (and with it the path) is gone
        int32_t velocity;    // z after the commands
    };
    // The z velocity shows which entries acted: vel0 of 100 gives 5400, so 5400 means that the
    // entry after path or blowUp was still read. In the skipping case it stays 0, as the skip ends
    // with the object's death at point 1 and point 2's vel0 is not applied.
    const Case cases[] = {
        // The list read is freed by "path"; the entry after it still acts.
        {"path", {{"V1", {}}, {"path", {}}, {"route", {}}, {"vel0", {100}}, {"V2", {}}}, 0, false, 5400},
        // "blowUp" destroys the object and its path while the list is read.
        {"blowUp", {{"V1", {}}, {"blowUp", {}}, {"vel0", {100}}, {"V2", {}}}, 0, true, 5400},
        {"blowUp while skipping", {{"V1", {}}, {"blowUp", {}}, {"V2", {}}, {"vel0", {50}}, {"V3", {}}}, 3, true, 0},
        // Commands that lead back to their own point end.
        {"skipTo itself", {{"V1", {}}, {"skipTo", {1}}, {"V2", {}}}, 0, false, 0},
        {"path to itself", {{"V1", {}}, {"path", {}}, {"loop", {}}, {"V2", {}}}, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMovingObject* m = NewMover();
        ASSERT_NE(m, nullptr);
        m->hitPoints = 10;
        // Taken after the mover exists but before it has a path, so an equal count at the end
        // means that path, points and commands have all been freed.
        const uint32_t blocks = HeapLiveBlocks();
        // The two Way calls below take no object; this id tells them whose path to set, so it must
        // be written first.
        wayInfo.objectId = static_cast<uint32_t>(m->id);
        const std::vector<uint8_t> bytes = Entries(world, c.commands);
        // The cast relies on both point types having the same layout. The cursor number is 1, so
        // the first point reached is the one whose commands are under test.
        WaySetPoints(reinterpret_cast<const zabi::WayPoint*>(pts), 1, 3);
        WaySetPathCommands(bytes.data(), static_cast<int32_t>(c.commands.size()));
        ASSERT_NE(m->path, nullptr);
        ASSERT_TRUE(m->path->flags & kPathOwnsCommands);
        if (c.skip)
            m->path->SkipTo(m, c.skip);
        else
            m->path->Advance(m);
        // A destroyed object can still be read at this point, which is how its velocity and its
        // cleared path are checked.
        EXPECT_EQ(m->IsDead() != 0, c.destroyed);
        EXPECT_EQ(m->velocity.z, c.velocity);
        if (c.destroyed) {
            EXPECT_EQ(m->path, nullptr);
            EXPECT_EQ(HeapLiveBlocks(), blocks) << "the path went when its commands were done";
        } else {
            ASSERT_NE(m->path, nullptr);
            // A path that the object still holds must not keep the released mark once its commands
            // are done.
            EXPECT_FALSE(m->path->flags & kPathReleased);
        }
    }
}

TEST_F(WaypointPaths, ScatterMovesEveryPointTheSameDistanceInItsOwnDirection) {
    for (int32_t radius : {1, 0, 5000, 1000000, 0x60000000}) {
        CWaypointPath path;
        // All the points start at the same place, so any difference between them afterwards comes
        // from their directions alone.
        std::vector<WorldPoint> pts(8, WorldPoint{100, 5, -100});
        path.SetPoints(nullptr, pts.data(), nullptr, 8);
        // A fixed seed for each radius keeps the run repeatable.
        SeedRandom(static_cast<uint32_t>(radius) + 3);
        path.Scatter(radius);
        std::vector<double> lengths;
        int directions = 0;
        for (int i = 0; i < 8; ++i) {
            const double dx = path.points[i].x - 100.0;
            const double dz = path.points[i].z + 100.0;
            // Worked out in double, since the squares for the largest radius would overflow 32-bit
            // integers.
            lengths.push_back(std::sqrt(dx * dx + dz * dz));
            EXPECT_EQ(path.points[i].y, 5);
            if (i > 0 && (path.points[i].x != path.points[0].x || path.points[i].z != path.points[0].z))
                ++directions;
        }
        const double r = lengths[0];
        // For the smallest radii rounding can move a point by one unit on both axes, a length of
        // about 1.41, so 1.5 is allowed.
        EXPECT_LE(r, radius <= 1 ? 1.5 : radius * 1.001) << radius;
        // Rounding to whole units makes the lengths differ slightly; at 5000 the tolerance is 2 +
        // 10 = 12.
        for (double l : lengths)
            EXPECT_NEAR(l, r, 2 + r * 0.002) << radius;
        // With a short distance, rounding can make different directions land on the same spot, so
        // directions are compared only above 100. More than four of the other seven points must
        // then differ from the first.
        if (r > 100) {
            EXPECT_GT(directions, 4) << radius;
        }
    }
}

TEST_F(WaypointPaths, NearestPointAndCursorByIndex) {
    const WorldPoint pts[4] = {{0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}, {0, 0, 1000}};
    CWaypointPath path;
    EXPECT_EQ(path.NearestPoint({5, 5, 5}), -1);
    path.SetPoints(nullptr, pts, nullptr, 4);
    struct Case {
        WorldPoint at;
        int16_t nearest;
    };
    // In the fifth case points 0 and 1 are equally near, both at 500 * 500 + 499 * 499, and the
    // lower index wins. The last case needs squared distances far beyond 32 bits.
    const Case cases[] = {{{10, 0, 10}, 0},     {{900, 99999, -50}, 1}, {{700, 0, 800}, 2},
                          {{-300, 0, 1200}, 3}, {{500, 0, 499}, 0},     {{0x7FFFFFFF, 0, 0x7FFFFFFF}, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(path.NearestPoint(c.at), c.nearest) << c.at.x << "," << c.at.z;
    // SetCursor counts from 0 and CursorNumber from 1, so index 2 reads back as 3. An index
    // outside the points is refused and leaves the cursor alone.
    EXPECT_TRUE(path.SetCursor(2));
    EXPECT_EQ(path.CursorNumber(), 3);
    EXPECT_FALSE(path.SetCursor(4));
    EXPECT_FALSE(path.SetCursor(-1));
    EXPECT_EQ(path.CursorNumber(), 3);
    path.Offset(5, -5);
    EXPECT_EQ(path.points[2].x, 1005);
    EXPECT_EQ(path.points[2].z, 995);
}

TEST_F(WaypointPaths, ThePathKeywordsOfAMovingObject) {
    CMovingObject* walker = NewMover(kIdentityPlacement, "walker");
    ASSERT_NE(walker->path, nullptr);
    EXPECT_EQ(walker->path->pointCount, 3);
    EXPECT_EQ(walker->path->CursorNumber(), 2);

    CMovingObject* skipper = NewMover(kIdentityPlacement, "skipper");
    EXPECT_EQ(skipper->path->CursorNumber(), 3) << "from the first point, two advances";

    // The offset: from the nearest rock in the scene within 25000.
    CloseSceneRings();
    const auto place = [](int32_t x, int32_t z) {
        Placement p = kIdentityPlacement;
        p.position = {x, 0, z};
        return p;
    };
    // The mover will stand at (1000, 1000), so this rock is the nearest; the other is 41000 away.
    ActivateObjectInScene(NewObject("rock", place(300, -400)));
    ActivateObjectInScene(NewObject("rock", place(-40000, 1000)));
    Placement at = kIdentityPlacement;
    at.position = {1000, 50, 1000};
    CMovingObject* shifted = NewMover(at, "shifted");
    ASSERT_NE(shifted->path, nullptr);
    // The path moves by the mover's position less the rock's: 1000 - 300 = 700 in x and 1000 + 400
    // = 1400 in z.
    EXPECT_EQ(shifted->path->points[0].x, 1150 + 700);
    EXPECT_EQ(shifted->path->points[0].z, 1975 + 1400);
    at.position = {-70000, 50, 1000};
    CMovingObject* far = NewMover(at, "shifted");
    ASSERT_NE(far->path, nullptr);
    EXPECT_EQ(far->path->points[0].x, 1150) << "30000 from the rock: beyond 25000, no offset";

    CMovingObject* lost = NewMover(kIdentityPlacement, "lost");
    EXPECT_EQ(lost->path, nullptr) << "no such definition: no path, and vrandom has none to scatter";
}

} // namespace
