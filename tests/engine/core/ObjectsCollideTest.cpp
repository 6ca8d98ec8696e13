// The meeting test of two world objects: positions before and after the
// tick (a still object's one position), radii, tracers by their class name
// and weapons by their class, and the easy-weapon-hits rule for the rounds
// and weapons of the watched slot.
#include "ObjectsFixture.h"

#include "engine/core/ObjectLinks.h"
#include "engine/core/Geometry.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"

#include <map>
#include <memory>

using namespace sim;
using objtest::ObjectsTest;

namespace {

// The slots that fired the tracers and released the weapons.
class ShooterHooks : public CWeaponLinks {
public:
    ShooterHooks() : previous_(SetWeaponLinks(this)) {}
    ~ShooterHooks() { SetWeaponLinks(previous_); }
    void SetWeaponTarget(CWorldObject*, CWorldObject*) override {}
    int16_t RadarEmitting(CWorldObject*) override { return 0; }
    uint32_t ShooterSlotId(CWorldObject* o) override {
        const auto found = shooters.find(o);
        return found == shooters.end() ? 0 : found->second;
    }
    std::map<CWorldObject*, uint32_t> shooters;

private:
    CWeaponLinks* previous_;
};

class ObjectsCollideTest : public ObjectsTest {
protected:
    void AddDefinitions(worldtest::ImageBuilder& i) override {
        using worldtest::ImageBuilder;
        i.Child(ImageBuilder::kLibrary, i.AddDefinition("tracer", {{"CTracer", {}}}, 10));
        i.Child(ImageBuilder::kLibrary, i.AddDefinition("missile", {{"CMovingObject", {}}, {"class", {8}}}, 20));
    }
    void TearDown() override {
        for (CMovingObject* m : made)
            delete m;
        ObjectsTest::TearDown();
    }
    // A moving object of the definition that went from one point to the
    // other in the last tick.
    CMovingObject* Mover(const char* name, WorldPoint from, WorldPoint to, int32_t radius) {
        auto* m = new CMovingObject(world->FindDefinition(Atom(name)), world->NextDynamicId(), kIdentityPlacement);
        m->previous.position = from;
        m->placement.position = to;
        m->radius = radius;
        if (name == std::string("missile"))
            m->SetClass(kClassWeapon);
        made.push_back(m);
        return m;
    }
    std::vector<CMovingObject*> made;
    ShooterHooks hooks;
};

TEST_F(ObjectsCollideTest, TheLimitFollowsTheRadiiAndTheEasyHitsRule) {
    CPlayerSlot* watched = new CPlayerSlot(0);
    CPlayerSlot* other = new CPlayerSlot(0);
    auto player = std::make_unique<CPlayer>(0);
    watched->LinkPlayer(player.get());
    ASSERT_EQ(WatchedSlotId(), watched->id);

    enum Kind { kStill, kMover, kTracer, kMissile };
    struct Party {
        Kind kind;
        int32_t radius;
        CPlayerSlot* shooter;
    };
    struct Case {
        const char* what;
        Party a, b;
        int32_t pass;  // a crosses x from -5000 to 5000 at this y; b stands at the origin
        bool easy;
        bool watching;
        int16_t hit;
    };
    const Party small = {kMover, 100, nullptr}, big = {kStill, 1000, nullptr};
    const Case cases[] = {
        {"three quarters of b's radius", small, big, 740, false, true, 1},
        {"beyond three quarters of b's radius", small, big, 760, false, true, 0},
        {"b a tracer: three quarters of a's", small, {kTracer, 1000, nullptr}, 70, false, true, 1},
        {"b a tracer, beyond a's", small, {kTracer, 1000, nullptr}, 700, false, true, 0},
        {"b a weapon: three quarters of a's", small, {kMissile, 1000, nullptr}, 80, false, true, 0},
        {"the watched slot's tracer: one and a half of b's", {kTracer, 100, watched}, big, 1400, true, true, 1},
        {"another slot's tracer", {kTracer, 100, other}, big, 1400, true, true, 0},
        {"the watched slot's tracer without the option", {kTracer, 100, watched}, big, 1400, false, true, 0},
        {"the option with nobody watched", {kTracer, 100, watched}, big, 1400, true, false, 0},
        {"the watched slot's weapon as b: one and a half of a's", {kMover, 1000, nullptr}, {kMissile, 10, watched},
         1400, true, true, 1},
        {"another slot's weapon as b", {kMover, 1000, nullptr}, {kMissile, 10, other}, 1400, true, true, 0},
        {"neither a round nor a weapon with the option", small, big, 760, true, true, 0},
    };
    const char* names[] = {"rock", "mover", "tracer", "missile"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto make = [&](const Party& p, WorldPoint from, WorldPoint to) -> CWorldObject* {
            CWorldObject* o;
            if (p.kind == kStill) {
                o = NewObject("rock");
                o->placement.position = to;
                o->radius = p.radius;
            } else {
                o = Mover(names[p.kind], from, to, p.radius);
            }
            if (p.shooter)
                hooks.shooters[o] = p.shooter->id;
            return o;
        };
        CWorldObject* a = make(c.a, {-5000, c.pass, 0}, {5000, c.pass, 0});
        CWorldObject* b = make(c.b, {0, 0, 0}, {0, 0, 0});
        simInfo.optionBits = c.easy ? uint32_t{zabi::kSimOptEasyWeaponHits} : 0u;
        watched->LinkPlayer(c.watching ? player.get() : nullptr);
        WorldPoint contact{1, 2, 3};
        EXPECT_EQ(ObjectsCollide(a, b, &contact), c.hit);
        EXPECT_EQ(contact.x, 0) << "a's point of closest approach";
        EXPECT_EQ(contact.y, c.pass);
    }
    watched->LinkPlayer(nullptr);
    delete watched;
    delete other;
}

TEST_F(ObjectsCollideTest, ObjectsThatPassThroughEachOtherBetweenTicksMeet) {
    struct Case {
        WorldPoint a0, a1, b0, b1;
        int16_t hit;
        WorldPoint contact;
    };
    const Case cases[] = {
        // Head on: each ends where the other began.
        {{-3000, 10, 0}, {3000, 10, 0}, {3000, 0, 0}, {-3000, 0, 0}, 1, {0, 10, 0}},
        // Crossing paths at right angles, both at the crossing at mid-tick.
        {{-2000, 0, 0}, {2000, 0, 0}, {0, 0, -2000}, {0, 0, 2000}, 1, {0, 0, 0}},
        // The same paths a quarter tick apart: they miss.
        {{-2000, 0, 0}, {2000, 0, 0}, {0, 0, -1000}, {0, 0, 3000}, 0, {-500, 0, 0}},
        // Moving apart: closest at the start of the tick, too far by then.
        {{-300, 0, 0}, {-3000, 0, 0}, {300, 0, 0}, {3000, 0, 0}, 0, {-300, 0, 0}},
    };
    for (const Case& c : cases) {
        CMovingObject* a = Mover("mover", c.a0, c.a1, 200);
        CMovingObject* b = Mover("mover", c.b0, c.b1, 200);
        ASSERT_GT(ApproxDistance(&c.a0, &c.b0), 150);
        ASSERT_GT(ApproxDistance(&c.a1, &c.b1), 150) << "neither position is close";
        WorldPoint contact{};
        EXPECT_EQ(ObjectsCollide(a, b, &contact), c.hit) << c.a0.x << " " << c.b0.z;
        EXPECT_EQ(contact.x, c.contact.x) << c.a0.x << " " << c.b0.z;
        EXPECT_EQ(contact.y, c.contact.y);
        EXPECT_EQ(contact.z, c.contact.z);
    }
}

} // namespace
