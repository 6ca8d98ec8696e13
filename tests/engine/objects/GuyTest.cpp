// The ejection and the people in a started world over the fixture runway:
// the seat's rocket and parachute by the tick at two tick rates, the
// harness law, landings on the runway and in water, the capture at the end
// of a pilot's time on the ground, and the paratrooper store's drop.
#include "engine/aircraft/AircraftFixture.h"

#include "engine/aircraft/AircraftServices.h"
#include "engine/aircraft/Armament.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/objects/Base.h"
#include "engine/objects/Guy.h"
#include "engine/render/NestLink.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using worldtest::Prop;

std::vector<uint32_t> gCaptured;
std::vector<uint32_t> gKilled;
std::vector<uint32_t> gLosses;

constexpr int16_t kSeatOffset[3] = {0, 44, 169};

class PeopleTest : public aircrafttest::FlightTest {
protected:
    // The seat, the man and the parachute as small fixture shapes with their
    // feet (part 2) at the bottom; a pond of water beside the runway.
    void StartPeople(int16_t ticksPerSecond = 20, bool withChute = true) {
        DefinePerson("seat", "CSeat", Box(-12, 0, -12, 12, 36, 12));
        DefinePerson("guy", "CGuy", Box(-8, -30, -4, 8, 38, 4));
        if (withChute)
            DefinePerson("chute", "CEjectChute", Dome(), true);
        Define("guybmb", {{"CGuyBomb", {}}}, 20, 1000000, 1000000000);
        Define("base", {{"CBase", {}}}, 100, 1000000, 1000000000);
        formats::Shape pond = Runway();
        pond.faces[0].surface = 0x01;  // water
        DefineShape("pond", pond, 0x101);
        StartRunway(ticksPerSecond);
        Place("pond", 40000, 0, 0);
        gCaptured.clear();
        gKilled.clear();
        gLosses.clear();
        blocks.sim.PilotCaptured = [](uint32_t slot) { gCaptured.push_back(slot); };
        blocks.sim.OnSlotKilled = [](uint32_t slot) { gKilled.push_back(slot); };
        blocks.sim.OnSlotLoss = [](uint32_t slot) { gLosses.push_back(slot); };
    }
    static formats::Shape Box(int16_t x0, int16_t y0, int16_t z0, int16_t x1, int16_t y1, int16_t z1) {
        formats::Shape s = contacttest::ContactTest::Box(x0, y0, z0, x1, y1, z1, 0);
        s.faces[2].surface = 0x20;  // the bottom: the feet
        return s;
    }
    // An apex over a square rim; the rim is the canopy's feet.
    static formats::Shape Dome() {
        formats::Shape s;
        s.farDistance = 1000000;
        s.vertices = {{0, 60, 0}, {100, 0, 0}, {0, 0, 100}, {-100, 0, 0}, {0, 0, -100}};
        for (int i = 0; i < 4; ++i) {
            formats::Face f;
            f.colour = 1;
            f.indices = {0, static_cast<int16_t>(1 + i), static_cast<int16_t>(1 + (i + 1) % 4)};
            s.faces.push_back(f);
            s.normals.push_back({0, 16384, 0});
        }
        formats::Face rim;
        rim.indices = {1, 2, 3, 4};
        rim.surface = 0x20;
        s.faces.push_back(rim);
        s.normals.push_back({0, -16384, 0});
        return s;
    }
    void DefinePerson(const char* name, const char* cls, const formats::Shape& shape, bool threeShapes = false) {
        const uint32_t d = threeShapes ? Define(name, {{cls, {}}, {"allLODs", {}}}, 100, 1000000, 1000000000)
                                       : Define(name, {{cls, {}}}, 100, 1000000, 1000000000);
        image.t.shapes.push_back(shape);
        const auto k = static_cast<int32_t>(image.t.shapes.size() - 1);
        image.t.nodes[d].shapes[0] = k;
        if (threeShapes)
            image.t.nodes[d].shapes[1] = image.t.nodes[d].shapes[2] = k;
    }

    sim::CWorldObject* Make(const char* name, int32_t x, int32_t y, int32_t z) {
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {x, y, z};
        return sim::ActivateNewObject(sim::TheWorld()->CreateObject(Def(name), p));
    }
    template <class T>
    std::vector<T*> Live() {
        std::vector<T*> out;
        sim::CWorld* world = sim::TheWorld();
        for (int b = 0; b < 256; ++b)
            for (sim::CDistance* o = world->Bucket(b); o; o = o->hashLink)
                if (auto* t = dynamic_cast<T*>(o); t && !t->IsDead())
                    out.push_back(t);
        return out;
    }

    // A man standing just above the runway (his feet 1 unit up), falling at
    // the speed (1/16 unit a tick), flown by a slot of his own.
    sim::CGuy* FallingGuy(int32_t x, int32_t speed, sim::CPlayerSlot** slotOut) {
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {x, 31, 0};
        auto* guy = dynamic_cast<sim::CGuy*>(sim::TheWorld()->SpawnObject(Def("guy"), p));
        EXPECT_NE(guy, nullptr);
        if (!guy)
            return nullptr;
        guy->velocity = {0, -4 * speed, 0};
        auto* s = new sim::CPlayerSlot(1);
        s->AttachTo(guy, 0);
        *slotOut = s;
        return guy;
    }
};

// What the seat did at each age: its rocket pushed it up (it gained speed
// against gravity), and the age the man got his parachute.
struct Sequence {
    int firstBurn = -1, lastBurn = -1, burns = 0, chuteAge = -1, clearAge = -1;
};

class EjectionTest : public PeopleTest, public ::testing::WithParamInterface<int> {};

TEST_P(EjectionTest, TheSeatBurnsThreeQuartersOfASecondAndOpensTheParachuteAfterOne) {
    const int f = GetParam();
    struct Expect {
        int f, lastBurn, chuteAge;
    } const table[] = {{20, 14, 21}, {15, 10, 16}};
    const Expect* e = nullptr;
    for (const Expect& row : table)
        if (row.f == f)
            e = &row;
    ASSERT_NE(e, nullptr);
    StartPeople(static_cast<int16_t>(f));
    sim::Zev* a = SpawnZev(0, 30000, 0);
    a->velocity = {0, 0, 0};
    Hold(a);
    sim::CSeat* seat = sim::EjectSeat(a, kSeatOffset);
    ASSERT_NE(seat, nullptr);
    sim::CGuy* guy = seat->passenger;
    ASSERT_NE(guy, nullptr);
    // The pilot sits where the offset puts him, mounted in the seat; the
    // player's slot flies him now.
    EXPECT_EQ(seat->placement.position.y, 30000 + 44);
    EXPECT_EQ(seat->placement.position.z, 169);
    ASSERT_NE(guy->nestLink, nullptr);
    EXPECT_EQ(guy->nestLink->host, seat);
    EXPECT_EQ(slot->vehicle, guy);
    EXPECT_EQ(a->controller, nullptr);
    EXPECT_EQ(guy->Side(), a->Side());

    Sequence s;
    int32_t before = seat->velocity.y;
    for (int i = 0; i < 3 * f && !seat->IsDead(); ++i) {
        Tick();
        const int age = static_cast<int>(sim::CurrentTick()) - seat->creationTick;
        if (seat->velocity.y > before) {
            if (s.firstBurn < 0)
                s.firstBurn = age;
            s.lastBurn = age;
            ++s.burns;
        }
        before = seat->velocity.y;
        if (s.chuteAge < 0 && guy->chute)
            s.chuteAge = age;
        if (s.clearAge < 0 && !seat->passenger)
            s.clearAge = age;
        // Mounted, he rides the seat until the parachute is out.
        if (!seat->separated) {
            EXPECT_EQ(guy->placement.position.y, seat->placement.position.y) << age;
        }
    }
    EXPECT_EQ(s.lastBurn, e->lastBurn);
    EXPECT_EQ(s.burns, s.lastBurn - s.firstBurn + 1) << "every tick of the burn";
    EXPECT_EQ(s.chuteAge, e->chuteAge);
    EXPECT_EQ(seat->separated, 1);
    ASSERT_NE(guy->chute, nullptr);
    EXPECT_EQ(guy->chute->passenger, guy);
    // The parachute's lines pull him away from the seat, which lets go of
    // him once he is clear of it.
    EXPECT_GE(s.clearAge, e->chuteAge);
    EXPECT_EQ(guy->nestLink, nullptr);
    EXPECT_EQ(slot->vehicle, guy);
}

INSTANTIATE_TEST_SUITE_P(TickRates, EjectionTest, ::testing::Values(20, 15));

// The aircraft's own ejection throws the seat: its pilot, in the seat at the
// aircraft's seat offset, flies the player's slot from then on; once he is
// down in a network game he may fly again, and hanging under the parachute
// he can cut it away.
TEST_F(PeopleTest, TheAircraftsEjectionThrowsTheSeatWithItsPilot) {
    StartPeople(20);
    sim::Zev* a = SpawnZev(0, 30000, 0);
    a->velocity = {0, 0, 0};
    Hold(a);
    a->Eject();
    auto* guy = dynamic_cast<sim::CGuy*>(slot->vehicle);
    ASSERT_NE(guy, nullptr);
    ASSERT_NE(guy->nestLink, nullptr);
    auto* seat = dynamic_cast<sim::CSeat*>(guy->nestLink->host);
    ASSERT_NE(seat, nullptr);
    EXPECT_EQ(seat->placement.position.y, 30000 + 44);
    EXPECT_FALSE(sim::PersonLanded(guy));
    for (int i = 0; i < 60 && !guy->chute; ++i)
        Tick();
    ASSERT_NE(guy->chute, nullptr);
    sim::CEjectChute* chute = guy->chute;
    EXPECT_TRUE(sim::PersonDropChute(guy));
    EXPECT_EQ(guy->chute, nullptr);
    EXPECT_TRUE(chute->IsDead());
    EXPECT_FALSE(sim::PersonDropChute(guy));
}


TEST_F(PeopleTest, AHarnessLinePullsByItsStretchAndTheParachuteUnfolds) {
    struct Case {
        int32_t length, factor;
    } const cases[] = {{0, 0}, {249, 0}, {250, 0}, {280, 30}, {300, 110}, {350, 310}, {400, 310}};
    for (const Case& c : cases)
        EXPECT_EQ(sim::HarnessStretch(c.length), c.factor) << c.length;

    StartPeople();
    sim::Zev* a = SpawnZev(0, 30000, 0);
    a->velocity = {0, 0, 0};
    sim::CSeat* seat = sim::EjectSeat(a, kSeatOffset);
    ASSERT_NE(seat, nullptr);
    sim::CGuy* guy = seat->passenger;
    Run(22);
    sim::CEjectChute* chute = guy->chute;
    ASSERT_NE(chute, nullptr);
    EXPECT_EQ(chute->stiffness, 16);  // ((8000 / 20) x 8 / 20 / 10) >> 0
    // Folded at first: every point near the origin, the apex leading.
    sim::CShapeInstance* shape = chute->shapes[0];
    ASSERT_NE(shape, nullptr);
    EXPECT_LT(std::abs(shape->pointCache[1].x), 20);
    // Slow enough, the canopy opens fully and the man hangs under it.
    for (int i = 0; i < 200 && !chute->IsDead() && chute->restStep < 32; ++i)
        Tick();
    EXPECT_EQ(chute->topStep, 32);
    EXPECT_EQ(chute->restStep, 32);
    EXPECT_EQ(shape->pointCache[0].y, 60 * 31 / 32);
    EXPECT_EQ(shape->pointCache[1].x, 100 * 31 / 32);
    EXPECT_GT(chute->drag, 4);
    // He hangs under it on the lines and comes down slower than
    // the landing speed that kills (1/64 unit a tick).
    Run(100);
    EXPECT_GT(chute->placement.position.y, guy->placement.position.y + 150);
    EXPECT_LT(guy->velocity.y, 0);
    EXPECT_LT(std::abs(guy->velocity.y), 4 * (8100 / 20));
    Run(20);
    EXPECT_LT(std::abs(guy->velocity.y), 4 * (8100 / 20));
}

TEST_F(PeopleTest, AHardLandingCostsAVehicleAHarderOneThePilot) {
    StartPeople();
    struct Case {
        int32_t speed;  // 1/16 unit a tick, down
        bool lost, killed;
    } const cases[] = {{60, false, false}, {240, true, false}, {520, false, true}};
    int32_t x = -600;
    for (const Case& c : cases) {
        gLosses.clear();
        gKilled.clear();
        sim::CPlayerSlot* s = nullptr;
        sim::CGuy* guy = FallingGuy(x, c.speed, &s);
        ASSERT_NE(guy, nullptr);
        const uint32_t id = s->id;
        Run(6);
        EXPECT_EQ(gLosses.size(), c.lost ? 1u : 0u) << c.speed;
        EXPECT_EQ(gKilled.size(), c.killed ? 1u : 0u) << c.speed;
        if (c.killed) {
            EXPECT_EQ(guy->controller, nullptr);
            EXPECT_EQ(sim::FindPlayerSlot(id), nullptr);
        } else {
            EXPECT_EQ(guy->controller, s);
            EXPECT_FALSE(guy->IsDead());
        }
        x += 600;
    }
}

TEST_F(PeopleTest, APilotComingDownInWaterIsLost) {
    StartPeople();
    sim::Placement p = sim::kIdentityPlacement;
    p.position = {40000, 200, 0};
    auto* guy = dynamic_cast<sim::CGuy*>(sim::TheWorld()->SpawnObject(Def("guy"), p));
    ASSERT_NE(guy, nullptr);
    guy->velocity = {0, -400, 0};
    auto* s = new sim::CPlayerSlot(1);
    s->AttachTo(guy, 0);
    const uint32_t id = s->id;
    for (int i = 0; i < 40 && !guy->IsDead(); ++i)
        Tick();
    EXPECT_TRUE(guy->IsDead());
    EXPECT_EQ(gKilled, std::vector<uint32_t>{id});
    EXPECT_TRUE(gCaptured.empty());
}

TEST_F(PeopleTest, APilotWhoseTimeOnTheGroundEndsIsCapturedByTheEnemyOrByChance) {
    StartPeople();
    // Far from any base: captured in about half of the landings.
    int captured = 0;
    const int n = 200;
    for (int i = 0; i < n; ++i) {
        sim::CPlayerSlot* s = nullptr;
        sim::CGuy* guy = FallingGuy(-600, 0, &s);
        ASSERT_NE(guy, nullptr);
        gCaptured.clear();
        guy->deathTick = static_cast<int32_t>(sim::CurrentTick());
        guy->Destroy();
        EXPECT_EQ(s->vehicle, nullptr);
        captured += static_cast<int>(gCaptured.size());
        delete s;
    }
    EXPECT_GT(captured, n * 3 / 10);
    EXPECT_LT(captured, n * 7 / 10);

    // Near a base: captured when its side is the enemy's, never by friends;
    // the player watches him from the tracking camera.
    sim::Zev* a = SpawnZev(0, 30000, 0);
    Hold(a);
    a->SetSide(1);
    sim::CWorldObject* base = Make("base", 5000, 0, 0);
    struct Case {
        uint16_t baseSide;
        bool captured;
    } const cases[] = {{3, true}, {1, false}};
    for (const Case& c : cases) {
        base->SetSide(c.baseSide);
        sim::CSeat* seat = sim::EjectSeat(a, kSeatOffset);
        ASSERT_NE(seat, nullptr);
        sim::CGuy* guy = seat->passenger;
        ASSERT_EQ(slot->vehicle, guy);
        gCaptured.clear();
        guy->deathTick = static_cast<int32_t>(sim::CurrentTick());
        guy->Destroy();
        EXPECT_EQ(gCaptured.size(), c.captured ? 1u : 0u) << c.baseSide;
        EXPECT_EQ(slot->vehicle, nullptr);
        EXPECT_EQ(slot->player, nullptr);
        ASSERT_NE(player->eyepoint, nullptr);
        // The next ejection needs the slot on the aircraft again.
        slot->LinkPlayer(player);
        slot->AttachTo(a, 0);
    }
}

TEST_F(PeopleTest, ASeatWithoutAParachuteLetsItsPilotFallFree) {
    StartPeople(20, false);
    sim::Zev* a = SpawnZev(0, 30000, 0);
    a->velocity = {0, 0, 0};
    sim::CSeat* seat = sim::EjectSeat(a, kSeatOffset);
    ASSERT_NE(seat, nullptr);
    sim::CGuy* guy = seat->passenger;
    Run(40);
    EXPECT_EQ(seat->separated, 1);
    EXPECT_EQ(guy->chute, nullptr);
    EXPECT_FALSE(guy->IsDead());
}

TEST_F(PeopleTest, ASeatLetsGoOfAPilotNoLongerMountedInIt) {
    StartPeople();
    sim::Zev* a = SpawnZev(0, 30000, 0);
    a->velocity = {0, 0, 0};
    sim::CSeat* seat = sim::EjectSeat(a, kSeatOffset);
    ASSERT_NE(seat, nullptr);
    sim::CGuy* guy = seat->passenger;
    // Something else undid the mount: held on, he would go with the seat.
    sim::FreeNestLink(guy);
    Run(22);
    EXPECT_EQ(seat->passenger, nullptr);
    seat->Destroy();
    EXPECT_FALSE(guy->IsDead());
}

TEST_F(PeopleTest, TheParatrooperStoreDropsItsManOnlyOnceReleased) {
    StartPeople();
    const int f = 20;
    // The drop tick lies f/2 to 5f/2 - 1 ticks after the store is made.
    for (int i = 0; i < 50; ++i) {
        const int32_t now = static_cast<int32_t>(sim::CurrentTick());
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {0, 20000, 0};
        auto* b = dynamic_cast<sim::CGuyBomb*>(sim::TheWorld()->CreateObject(Def("guybmb"), p));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->storeType, 25);
        EXPECT_GE(b->dropTick - now, f / 2);
        EXPECT_LE(b->dropTick - now, 5 * f / 2 - 1);
        delete b;
    }
    // Hung on a station past its drop tick it waits; released, it drops its
    // man under a parachute on its first tick and goes.
    sim::Zev* a = SpawnZev(0, 20000, 0);
    a->velocity = {0, 0, 0};
    sim::Placement p = a->placement;
    auto* b = dynamic_cast<sim::CGuyBomb*>(sim::ActivateNewObject(sim::TheWorld()->CreateObject(Def("guybmb"), p)));
    ASSERT_NE(b, nullptr);
    Run(3 * f);
    EXPECT_FALSE(b->IsDead());
    EXPECT_TRUE(Live<sim::CGuy>().empty());
    const int16_t under[3] = {0, -80, 0};
    b->Drop(a, under);
    Tick();
    EXPECT_TRUE(b->IsDead());
    const std::vector<sim::CGuy*> guys = Live<sim::CGuy>();
    ASSERT_EQ(guys.size(), 1u);
    ASSERT_NE(guys[0]->chute, nullptr);
    EXPECT_EQ(guys[0]->chute->passenger, guys[0]);
}

TEST_F(PeopleTest, AStationsParatrooperLeavesTheCarrierAndComesDownUnderHisParachute) {
    StartPeople();
    sim::Zev* a = SpawnZev(0, 20000, 0);
    a->velocity = {0, 0, 0};
    if (a->armament.StationCount() < 1) {
        ASSERT_TRUE(a->armament.MakeStations(1));
    }
    // Loaded as a transport's data base entry loads it (the Zev's own
    // allowance has no paratroopers).
    sim::StoreStation* station = a->armament.Station(1);
    ASSERT_NE(station, nullptr);
    station->storeType = 25;
    station->count = 1;
    // What mission 6's rule asks of a transport.
    EXPECT_EQ(sim::CountOfStoreType(a, 25), 1);
    a->ReleaseStore(1);
    EXPECT_EQ(sim::CountOfStoreType(a, 25), 0);
    ASSERT_EQ(Live<sim::CGuyBomb>().size(), 1u);
    Run(5 * 20 / 2);
    EXPECT_TRUE(Live<sim::CGuyBomb>().empty());
    const std::vector<sim::CGuy*> guys = Live<sim::CGuy>();
    ASSERT_EQ(guys.size(), 1u);
    ASSERT_NE(guys[0]->chute, nullptr);
    EXPECT_LT(guys[0]->placement.position.y, 20000);
}

} // namespace
