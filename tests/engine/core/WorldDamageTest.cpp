/*
 * Checks what happens when a world object is damaged, destroyed or hit: how many hit points it
 * loses, which explosion follows, who is credited, and which debris or neighbours are involved.
 * The fixture builds a small library of definitions and a scenario that records credits, while
 * SceneWatch records detonations and activated objects. A test makes an object, sets its class,
 * flags or height by hand, triggers the damage and then reads these records. They grow with each
 * event, so a test either clears them or compares against an earlier state.
 */
#include "SceneWatch.h"
#include "WorldFixture.h"

#include "engine/core/MovingObject.h"
#include "engine/core/ObjectLists.h"
#include "engine/core/Scenario.h"
#include "engine/render/SceneManager.h"

#include <string>
#include <vector>

using namespace sim;
using worldtest::ImageBuilder;

namespace {

// The scenario scores the kills and says whether it is night or dusk.
class CScoringScenario final : public CScenario {
public:
    // The slot is the owner number that was passed to TakeDamage. The victim is kept as a bare
    // pointer, to be compared with the object under test.
    void ScoreKill(uint32_t slot, CWorldObject* victim) override { credits.push_back({slot, victim}); }
    std::vector<std::pair<uint32_t, CWorldObject*>> credits;
};

// Builds the same world for each test. The number that ends each definition is the object's
// radius, from which the expected blast sizes and search distances are derived.
class WorldDamage : public worldtest::WorldTest {
protected:
    // The definitions must all be in the builder before MakeWorld, which makes the world from the
    // builder's tables.
    void SetUp() override {
        WorldTest::SetUp();
        services.Open();
        b.Child(ImageBuilder::kWorld, b.AddGroup("start0"));
        b.Child(ImageBuilder::kLibrary, b.AddDefinition("thing", {}, 100));
        b.Child(ImageBuilder::kLibrary, b.AddDefinition("flare", {{"CFlare", {}}}, 1000));
        // The wreck's debris: one copy of the group of one piece, the
        // group's side under the alternative's.
        b.Child(ImageBuilder::kLibrary,
                b.AddDefinition("wreck", {{"debris", {}}, {"{", {}}, {"pieces", {}}, {"side", {3}}, {"}", {}}}, 100));
        // Large enough for the blast size to leave 16 bits: 40000 * 40000 / 5200 is 307692.
        b.Child(ImageBuilder::kLibrary, b.AddDefinition("big", {}, 20000));
        b.Child(ImageBuilder::kLibrary,
                b.AddDefinition("mwreck", {{"CMovingObject", {}}, {"debris", {}}, {"mpiece", {}}}, 100));
        b.Child(ImageBuilder::kLibrary, b.AddDefinition("mpiece", {{"CMovingObject", {}}}, 10));
        // The piece's own side of 6, the group's 5 and the wreck's 3 all differ, so the side of
        // the thrown piece tells which list was applied last.
        const uint32_t piece = b.AddDefinition("piece", {{"side", {6}}}, 10);
        b.Child(ImageBuilder::kLibrary, piece);
        const uint32_t pieces = b.AddGroup("pieces", {{"side", {5}}});
        b.Child(pieces, piece, ImageBuilder::At(0, 0, 0));
        b.Child(ImageBuilder::kLibrary, pieces);
        b.Child(ImageBuilder::kLibrary,
                b.AddDefinition("linked", {{"kill", {}}, {"piece", {}}, {"side", {3}}}, 100));
        const char* error = "";
        ASSERT_TRUE(MakeWorld(b.t, &error)) << error;
        // No terrain and no large objects: the ground at 0, of the
        // scenario's ground colour and default surface.
        scenario = new CScoringScenario;
        // Values found nowhere else in the fixture, so a surface blast that carries them must have
        // taken them from the scenario.
        scenario->groundColourIndex[0] = 7;
        scenario->defaultSurface = 0x13;
    }
    void TearDown() override {
        delete scenario;
        scenario = nullptr;
        WorldTest::TearDown();
    }

    // The default id of -2 stands for a new object with an id of the world's choosing; any other
    // id is asked for by number. The height of 50 is within two radii of the ground for the
    // definitions of radius 100.
    CWorldObject* Make(const char* definition, int32_t id = -2) {
        DefinitionNode* d = world->FindDefinition(Atom(definition));
        Placement p = kIdentityPlacement;
        p.position = {1000, 50, 2000};
        return id == -2 ? world->CreateObject(d, p) : world->GetOrCreateObject(d, p, id);
    }

    ImageBuilder b;
    worldtest::SceneWatch services;
    CScoringScenario* scenario = nullptr;
};

TEST_F(WorldDamage, DamageAndTheExplosionItCauses) {
    enum Blast { kNone, kSurface, kAir };
    struct Case {
        const char* what;
        const char* definition;
        uint16_t cls;
        int16_t armour, hitPoints;
        uint32_t flags;
        int16_t damage, full;
        int32_t y;  // the object's height; the ground is at 0
        int16_t result, hitPointsAfter;
        Blast blast;
        int16_t charge, fullPassed;
        bool destroyed;
    };
    // A blast counts as on the ground from height 0 up to two radii, so with radius 100 a height
    // of 200 is in and 201 and -1 are out. Its charge is the square of a reach divided by 5200,
    // rounded down: two radii for planes, tanks, helicopters and vehicles give 40000 / 5200 = 7,
    // one and a half give 22500 / 5200 = 4, and fuel with four gives 30. The result is the number
    // of hit points lost by a survivor; an object that is destroyed returns 0.
    const std::vector<Case> cases{
        {"damage equal to the armour does nothing", "thing", 0, 20, 40, 0, 20, 0, 50, 0, 40, kNone, 0, 0, false},
        {"one above the armour costs one hit point", "thing", 0, 20, 40, 0, 21, 0, 50, 1, 39, kNone, 0, 0, false},
        {"no hit points: no damage at all", "thing", 0, 0, 0, 0, 500, 0, 50, 0, 0, kNone, 0, 0, false},
        {"not visible now (a night light by day)", "thing", 0, 0, 40, kObjNightOrDusk, 500, 0, 50, 0, 40, kNone,
         0, 0, false},
        {"a large object is just destroyed", "thing", 0, 0, 40, kObjLarge, 40, 0, 50, 0, 0, kNone, 0, 0, true},
        {"a plane near the ground blows up on it", "thing", kClassPlane, 0, 40, 0, 40, 0, 50, 0, 0, kSurface,
         200 * 200 / 5200, 0, true},
        {"two radii above the ground is still on it", "thing", kClassTank, 0, 40, 0, 40, 0, 200, 0, 0, kSurface,
         7, 0, true},
        {"higher up it blows up in the air", "thing", kClassHelo, 0, 40, 0, 40, 0, 201, 0, 0, kAir, 7, 0, true},
        {"below the ground: in the air", "thing", kClassVehicle, 0, 40, 0, 40, 0, -1, 0, 0, kAir, 7, 0, true},
        {"fuel with full 0 explodes fully whatever the damage", "thing", kClassPOL, 0, 40, 0, 30000, 0, 50, 0, 0,
         kSurface, 400 * 400 / 5200, 1, true},
        {"ammunition with full: a larger damage sizes the blast", "thing", kClassAmmo, 0, 40, 0, 5000, 1, 50, 0,
         0, kSurface, 5000, 1, true},
        {"other classes: one and a half radii", "thing", kClassRadar, 0, 40, 0, 40, 0, 50, 0, 0, kSurface,
         150 * 150 / 5200, 0, true},
        {"a flare's blast is 150 whatever its size", "flare", kClassWeapon, 0, 40, 0, 40, 0, 50, 0, 0, kSurface,
         150 * 150 / 5200, 0, true},
        {"a debris keyword blows it up in the air", "wreck", kClassRadar, 0, 40, 0, 40, 0, 50, 0, 0, kAir, 4, 0,
         true},
        {"a blast too large for 16 bits is 32767", "big", kClassVehicle, 0, 8000, 0, 8000, 0, 50, 0, 0, kSurface,
         32767, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The records outlive a case, so they are emptied to let the checks below expect exactly
        // one entry.
        services.detonations.clear();
        scenario->credits.clear();
        CWorldObject* o = Make(c.definition);
        ASSERT_NE(o, nullptr);
        o->SetClass(c.cls);
        o->SetArmour(static_cast<uint32_t>(c.armour));
        o->hitPoints = c.hitPoints;
        o->flags |= c.flags;
        // Make has placed the object at height 50; the case's own height replaces it before the
        // damage is done.
        o->placement.position.y = c.y;
        EXPECT_EQ(o->TakeDamage(c.damage, c.full, 77), c.result);
        EXPECT_EQ(o->IsDead(), c.destroyed);
        // Hit points are compared for survivors only, so the table's value for a destroyed object
        // is not checked.
        if (!c.destroyed) {
            EXPECT_EQ(o->hitPoints, c.hitPointsAfter);
        }
        if (c.blast == kNone) {
            EXPECT_TRUE(services.detonations.empty());
            // Among the cases without a blast only the large object dies, and its destruction is
            // not credited to anyone.
            EXPECT_EQ(scenario->credits.size(), c.destroyed && !(c.flags & kObjLarge) ? 1u : 0u);
            continue;
        }
        ASSERT_EQ(services.detonations.size(), 1u);
        const worldtest::Detonation& d = services.detonations[0];
        EXPECT_EQ(d.surface, c.blast == kSurface);
        EXPECT_EQ(d.charge, c.charge);
        EXPECT_EQ(d.full, c.fullPassed);
        EXPECT_EQ(d.owner, 77u);
        EXPECT_EQ(d.point.x, 1000);
        EXPECT_EQ(d.point.z, 2000);
        // A surface blast is moved down to the ground at 0, while one in the air stays at the
        // object's height.
        EXPECT_EQ(d.point.y, c.blast == kSurface ? 0 : c.y);
        if (c.blast == kSurface) {
            EXPECT_EQ(d.colour, 7);
            EXPECT_EQ(d.material, 0x13);
        }
        ASSERT_EQ(scenario->credits.size(), 1u);
        EXPECT_EQ(scenario->credits[0].first, 77u);
        EXPECT_EQ(scenario->credits[0].second, o);
    }
}

TEST_F(WorldDamage, VisibilityByTheTimeOfDay) {
    struct Case {
        uint32_t flag;
        int16_t night, dusk;
        int16_t visible;
    };
    // The first flag shows the object only at night or dusk, and the other two hide it at night
    // and at dusk respectively. Without a flag it is visible whatever the time.
    const std::vector<Case> cases{
        {0, 1, 1, 1},
        {kObjNightOrDusk, 0, 0, 0}, {kObjNightOrDusk, 1, 0, 1}, {kObjNightOrDusk, 0, 1, 1},
        {kObjNotNight, 1, 0, 0},    {kObjNotNight, 0, 1, 1},
        {kObjNotDusk, 0, 1, 0},     {kObjNotDusk, 1, 0, 1},
    };
    CWorldObject* o = Make("thing");
    for (const Case& c : cases) {
        // The three flags are cleared first so that the previous case's flag does not linger; the
        // object's other flags are kept.
        o->flags = (o->flags & ~uint32_t{kObjNightOrDusk | kObjNotNight | kObjNotDusk}) | c.flag;
        scenario->night = static_cast<uint16_t>(c.night);
        scenario->dusk = static_cast<uint16_t>(c.dusk);
        EXPECT_EQ(o->IsVisibleNow(), c.visible) << c.flag << " night " << c.night << " dusk " << c.dusk;
    }
}

TEST_F(WorldDamage, DestroyThrowsDebrisAndTakesNamedNeighboursAlong) {
    // The real group interpreter: one copy of the group's piece, with the
    // alternative's and the group's attribute lists.
    CWorldObject* wreck = Make("wreck", 9);
    wreck->Destroy();
    ASSERT_EQ(services.activated.size(), 1u);
    CWorldObject* piece = services.activated[0];
    EXPECT_TRUE(world->Pool().TextEquals(piece->NameAtom(), "piece"));
    EXPECT_EQ(piece->placement.position.z, 2000) << "at the destroyed object's place";
    // The group's lists are the alternative's 3, the group's 5 and the piece's own 6. Going from
    // last to first, 3 is applied at the end and stays.
    EXPECT_EQ(piece->Side(), 3) << "the lists applied from the last to the first";
    // The wreck was made with the explicit id 9 so that it can be looked up here once it is
    // destroyed.
    EXPECT_EQ(IsIdListed(9), 1);

    // A moving piece that does not move in the scene keeps its velocity; one
    // that moves once in the scene gets half the moving wreck's.
    for (const uint32_t moves : {0u, uint32_t{kObjMoves}}) {
        // SceneWatch gives these flags to a piece as it is activated, so whether a piece moves is
        // known only after that step. The velocity has to be handed on after activation for the
        // second round to pass.
        services.flagsOnActivate = moves;
        auto* w = dynamic_cast<CMovingObject*>(Make("mwreck"));
        ASSERT_NE(w, nullptr);
        w->velocity = {100, -60, 8};
        w->Destroy();
        // Pieces from earlier rounds are still in the record, so the newest is taken from the end.
        auto* p = dynamic_cast<CMovingObject*>(services.activated.back());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->velocity.x, moves ? 50 : 0) << "the piece does not move";
        EXPECT_EQ(p->velocity.y, moves ? -30 : 0);
        // The wreck's (100, -60, 8) becomes (50, -30, 4) when the piece moves.
        EXPECT_EQ(p->velocity.z, moves ? 4 : 0);
    }
    // Cleared so that objects activated further down are not marked as moving.
    services.flagsOnActivate = 0;

    // A quiet kill throws nothing.
    const size_t before = services.activated.size();
    Make("wreck")->KillQuiet();
    EXPECT_EQ(services.activated.size(), before);

    // "kill": the nearest object of the name in the scene within 1.5 radii
    // (150) goes too, only while the object is active.
    CloseSceneRings();
    const auto neighbourAt = [&](int32_t dx) {
        CWorldObject* n = Make("piece");
        // The neighbour is shifted before it enters the scene, so that the scene takes it in at
        // its final place.
        n->placement.position.x += dx;
        ActivateObjectInScene(n);
        return n;
    };
    CWorldObject* neighbour = neighbourAt(140);
    // It stands exactly where the linked object will be, nearer than the piece at 140, so it would
    // be the one taken if the name were not compared.
    CWorldObject* thing = Make("thing");
    ActivateObjectInScene(thing);
    CWorldObject* idle = Make("linked");
    idle->Destroy();
    EXPECT_FALSE(neighbour->IsDead()) << "not active";
    CWorldObject* active = Make("linked");
    // The flag is set by hand; the object itself is not put into the scene.
    active->flags |= kObjActive;
    active->Destroy();
    EXPECT_TRUE(neighbour->IsDead());
    EXPECT_FALSE(thing->IsDead()) << "another name";
    // The first neighbour is already dead, so this one, 20 past the limit of 150, is the only live
    // piece left to find.
    CWorldObject* beyond = neighbourAt(170);
    CWorldObject* again = Make("linked");
    again->flags |= kObjActive;
    again->Destroy();
    EXPECT_FALSE(beyond->IsDead()) << "beyond 150";
}

TEST_F(WorldDamage, AircraftDebrisCanBeSwitchedOff) {
    // Setting the bit turns the debris off, and only for aircraft: the other wreck has no aircraft
    // class and keeps its keyword.
    simInfo.optionBits = zabi::kSimOptAircraftDebris;
    CWorldObject* plane = Make("wreck");
    plane->SetClass(kClassPlane);
    EXPECT_EQ(plane->HasDebrisKeyword(), 0);
    CWorldObject* other = Make("wreck");
    EXPECT_EQ(other->HasDebrisKeyword(), 1);
    // One hit point and a damage of 10 make sure that the plane dies.
    plane->hitPoints = 1;
    plane->TakeDamage(10, 0, 0);
    ASSERT_EQ(services.detonations.size(), 1u);
    EXPECT_TRUE(services.detonations[0].surface) << "without debris it blows up on the ground";
    EXPECT_TRUE(services.activated.empty()) << "and throws none";
    other->Destroy();
    EXPECT_EQ(services.activated.size(), 1u);
    simInfo.optionBits = 0;
    // The same plane reports its keyword again once the bit is cleared, so the option is looked up
    // at each call and not stored in the object.
    EXPECT_EQ(plane->HasDebrisKeyword(), 1);
}

TEST_F(WorldDamage, ACollisionDestroys) {
    CWorldObject* o = Make("thing");
    const WorldPoint at{0, 0, 0};
    const ShortVector up{0, 16384, 0};
    // OnHit alone reports 0 and leaves the object alive; it is CollideWith that destroys it,
    // without any damage being given.
    EXPECT_EQ(o->OnHit(nullptr, &at, &up, 0, 0), 0);
    EXPECT_FALSE(o->IsDead());
    o->CollideWith(nullptr, &at, &up, 0, 0);
    EXPECT_TRUE(o->IsDead());
    // The remaining calls pin down the answers of a plain object that has no class of its own set:
    // it can engage, has map symbol 0 and senses nothing.
    EXPECT_EQ(o->CanEngage(nullptr), 1);
    EXPECT_EQ(o->MapSymbol(), 0);
    EXPECT_EQ(o->Senses(nullptr, 0), 0);
}

} // namespace
