// The effects in the sample world of training mission 18, spawned by their
// names in front of the eye on the runway: each appears, moves as it
// should, and is gone at the tick its life gives (f = 20 ticks a second).
#include "support/WorldScene.h"

#include "engine/core/EngineState.h"
#include "engine/game/FrameHooks.h"
#include "engine/core/Matrix.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeHandle.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/aircraft/Aircraft.h"
#include "engine/objects/Debris.h"
#include "engine/objects/Decoy.h"
#include "engine/objects/Dust.h"
#include "engine/objects/Fire.h"
#include "engine/objects/Shadow.h"
#include "engine/objects/Sparks.h"
#include "engine/render/SceneManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::SceneCamera;
using testsupport::WorldScene;

// The expected lives below are built from this rate and compared to the exact tick, so it has to
// agree with the engine's own. Eight seconds of chaff are 8 * 20 = 160 ticks, a minute of fire
// 1200.
constexpr int32_t kF = 20;
// The eye stands on the runway's south end looking north; the effects go
// 3000 units (300 ft) ahead of it, on the runway (height 0).
const SceneCamera kEye{{0, 300, -49000}, 0, -0x200};
const sim::WorldPoint kGround{0, 0, -46000};
const sim::WorldPoint kAir{0, 2000, -46000};
// Directions are fixed-point with 16384 standing for one, so this is a unit vector straight up.
const sim::ShortVector kUp{0, 16384, 0};

// Signed, so that it can be set against deathTick, where -1 means no death is planned. A scenario
// must be running, for the pointer is not checked.
int32_t Tick() {
    return static_cast<int32_t>(sim::CurrentScenario()->tick);
}

// Asks the world by id instead of holding a pointer, because an object that has gone may already
// be deleted. One that is still listed but marked dead counts as gone too.
bool Alive(int32_t id) {
    sim::CDistance* o = sim::TheWorld()->FindObject(id);
    return o && !o->IsDead();
}

// Each test gets its own freshly started world. If the start fails, the fatal assertion in SetUp
// keeps the test body from running at all.
class EffectsRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scene.Start(testsupport::SceneOptions{})) << scene.Error();
        scene.SetClock(testsupport::kNoonClock);
        scene.SetCamera(kEye);
        scene.Frame();
        // Set only after the scene has started and drawn one frame. The bit is added to the
        // others, which keep their values.
        sim::gEngine.blocks.simInfo->optionBits |= sim::kOptionSparkDetail;
    }
    // Frames (tick and draw) until the object is gone; the tick it went, or
    // -1 after `limit` frames.  `each` runs after every frame it survives.
    int32_t RunUntilGone(int32_t id, int limit, const std::function<void()>& each = {}) {
        // The tick is read after the frame in which the object went. The camera is set again
        // before each drawn frame, so that the eye stays at the effect; a fire of 1201 ticks is
        // drawn for the first 200 and only ticked for the rest.
        for (int i = 0; i < limit; ++i) {
            scene.SetCamera(kEye);
            if (i < 200)
                scene.Frame();
            else
                sim::ScenarioTick(0);  // the long lives tick without drawing
            // This comes before the callback, so a callback that holds the object's pointer is not
            // called once the object has gone.
            if (!Alive(id))
                return Tick();
            if (each)
                each();
        }
        // No expected tick is negative, so running out of frames shows up as a mismatch in the
        // caller.
        return -1;
    }
    WorldScene scene;
};

// Each case computes its expected last tick at the moment of spawning, since several lives depend
// on how many points the new object got. The cases share one world and run one after another.
TEST_F(EffectsRun, EveryEffectLivesItsLife) {
    struct Case {
        const char* name;
        // Spawns the effect; answers it (null: the test fails) and the tick
        // it must be gone at, from what the new object holds.
        std::function<sim::CWorldObject*(int32_t* goneAt)> spawn;
        // Called after every frame it lives, with the frame's number.
        std::function<void(sim::CWorldObject*, int frame)> moves;
        // Set above the expected life, so that an effect that stays a little too long is reported
        // with the tick it really went at, not with -1.
        int limit;
    };
    const Case cases[] = {
        {"sparks: f ticks, then one point less a tick, gone below two",
         [](int32_t* gone) {
             const int16_t v[3] = {1500, 0, 0};
             // The burst needs an owner, so a fireball object is made for it first. That also uses
             // up an id, which is why the burst is looked for after both.
             sim::CWorldObject* owner = sim::TheWorld()->CreateObjectByName(sim::TheWorld()->InternAtom("fireball"),
                                                                            sim::PlacementAt(kAir));
             sim::SpawnSparks(owner, 0, kAir, 10, v, nullptr, 0, 0, 0, false);
             // The burst is found as the object with the last id handed out. This holds only while
             // nothing else is created between SpawnSparks and this line.
             auto* b = sim::LiveSparkBursts() > 0 ? dynamic_cast<sim::CSparks*>(sim::TheWorld()->FindObject(
                                                        sim::TheWorld()->PeekDynamicId() - 1))
                                                  : nullptr;
             if (b) {
                 // With 10 points it stays whole for 20 ticks, then 9 losses leave a single point,
                 // which is below two: gone 20 + 10 - 1 = 29 ticks from now.
                 EXPECT_EQ(b->points.Count(), 10);
                 *gone = Tick() + kF + b->points.Count() - 1;
             }
             return b;
         },
         [](sim::CWorldObject* o, int frame) {
             auto* b = static_cast<sim::CSparks*>(o);
             if (frame == 0) {
                 // One moving point is enough; a single point may stand still without failing the
                 // test.
                 bool anyMoves = false;
                 for (int i = 0; i < b->points.Count(); ++i)
                     anyMoves |= b->velocities[i].x != 0 || b->velocities[i].y != 0 || b->velocities[i].z != 0;
                 EXPECT_TRUE(anyMoves);
             }
         },
         100},
        {"flash: 4 ticks, turned to the eye",
         [](int32_t* gone) {
             sim::CFlash* f = sim::SpawnFlash(kAir);
             *gone = Tick() + 4;
             return f;
         },
         [](sim::CWorldObject* o, int) {
             EXPECT_EQ(o->placement.position.y, kAir.y) << "a flash stays where it was";
         },
         20},
        {"mud: f/2 ticks, then one drop less a tick",
         [](int32_t* gone) {
             // The number of drops is read from the new object: 6 drops, say, would give 10 + 6 =
             // 16 ticks.
             sim::CMud* m = sim::SpawnMud(kGround, kUp, 0, 4);
             if (m) {
                 EXPECT_EQ(m->placement.position.y, 8) << "placed on the surface";
                 *gone = Tick() + kF / 2 + m->points.Count();
             }
             return m;
         },
         {}, 60},
        {"sparkles: 2 ticks, then two points less a tick",
         [](int32_t* gone) {
             sim::CSparkles* s = sim::SpawnSparkles(kGround, kUp, 0, 0);
             // Two points go each tick and an odd one still takes a tick of its own, hence the
             // rounding up: 5 points last 2 + 3 = 5 ticks.
             if (s)
                 *gone = Tick() + 2 + (s->points.Count() + 1) / 2;
             return s;
         },
         {}, 20},
        {"dust: f/2 ticks, then one puff less a tick; the tops rise",
         [](int32_t* gone) {
             sim::CDust* d = sim::SpawnDust(kGround, kUp, 0, 4);
             // Three points make one puff, so 12 points are 4 puffs and last 10 + 4 = 14 ticks.
             if (d)
                 *gone = Tick() + kF / 2 + d->points.Count() / 3;
             return d;
         },
         [](sim::CWorldObject* o, int frame) {
             auto* d = static_cast<sim::CDust*>(o);
             // Static, because the value must outlast the call. The frame test below keeps the
             // first call from comparing against a value not yet set.
             static int16_t last;
             // The third point of the first puff is its top.
             const int16_t top = d->points[2].z;
             if (frame > 0 && frame < 5) {
                 EXPECT_GE(top, last) << "the puff rises";
             }
             last = top;
         },
         60},
        {"concrete: f ticks, then one fragment less a tick; the fragments fall",
         [](int32_t* gone) {
             sim::CCementDebris* c = sim::SpawnCementDebris(kGround, kUp);
             // Fragments are triangles of three points, so the count is divided by three; 20 whole
             // ticks come before the first is lost.
             if (c) {
                 *gone = Tick() + kF + c->points.Count() / 3;
                 EXPECT_GT(c->velocity[0].y, 0) << "thrown off the surface";
             }
             return c;
         },
         [](sim::CWorldObject* o, int frame) {
             auto* c = static_cast<sim::CCementDebris*>(o);
             static int16_t last;
             // The first frame only records the speed. From then on the first fragment must lose
             // exactly one gravityStep a tick, for as long as the debris lives.
             if (frame > 0) {
                 EXPECT_EQ(c->velocity[0].y, last - c->gravityStep);
             }
             last = c->velocity[0].y;
         },
         60},
        {"fireball: f to f + 7 ticks, slowing to 29/32 a tick",
         [](int32_t* gone) {
             const int16_t up[3] = {0, 16384, 0};
             sim::CFireBall* b = sim::SpawnFireBall(kGround, up);
             if (b) {
                 *gone = b->deathTick;
                 // The life has a random part, so only its range can be checked here. The exact
                 // tick for goneAt is taken from the object's own deathTick.
                 EXPECT_GE(b->deathTick, Tick() + kF);
                 EXPECT_LE(b->deathTick, Tick() + kF + 7);
                 // Squares are compared, which needs no root, and 64 bits leave room for the sum.
                 // The speed must lie between 300 * 64 - 64 = 19136 and 400 * 64 = 25600; the
                 // lower bound has 64 of slack.
                 const int64_t v = int64_t{b->velocity.x} * b->velocity.x + int64_t{b->velocity.y} * b->velocity.y +
                                   int64_t{b->velocity.z} * b->velocity.z;
                 EXPECT_GE(v, int64_t{300 * 64 - 64} * (300 * 64 - 64));
                 EXPECT_LE(v, int64_t{400 * 64} * (400 * 64));
             }
             return b;
         },
         [](sim::CWorldObject* o, int frame) {
             auto* b = static_cast<sim::CFireBall*>(o);
             static sim::WorldPoint last;
             if (frame > 0) {
                 EXPECT_NE(b->placement.position.y, last.y) << "it flies";
             }
             last = b->placement.position;
         },
         60},
        {"fire: 60 f ticks",
         [](int32_t* gone) {
             sim::CFire* f = sim::SpawnFire(kGround, 100, 0);
             if (f) {
                 // A size of 100 gives a flame 200 units high, compared here in the shape's own
                 // units through the effect's scale.
                 EXPECT_EQ(f->h, sim::ToShape(200, sim::EffectScale(f)));
                 *gone = Tick() + 60 * kF + 1;
             }
             return f;
         },
         {}, 60 * kF + 10},
        {"chaff: 8 f ticks, then one point less a tick; the cloud spreads",
         [](int32_t* gone) {
             auto* aircraft = dynamic_cast<sim::CMovingObject*>(sim::TheWorld()->CreateObjectByName(
                 sim::TheWorld()->InternAtom("zev"), sim::PlacementAt(kAir)));
             sim::SpawnChaff(aircraft, sim::PlacementAt(kAir), sim::WorldPoint{6400, 0, 0});
             // The spawned decoy is read back from the head of the aircraft's decoy ring. The
             // aircraft was made just for this case, so no earlier decoy can stand there.
             auto* c = dynamic_cast<sim::CChaff*>(sim::DecoyRingHead(aircraft));
             if (c) {
                 EXPECT_EQ(c->Owner(), aircraft);
                 *gone = Tick() + 8 * kF + c->points.Count();
             }
             return c;
         },
         [](sim::CWorldObject* o, int frame) {
             auto* c = static_cast<sim::CChaff*>(o);
             // Frames count from 0, so frame 9 follows the tenth tick. Eleven steps of 5 units fit
             // one step at the start and one more for each tick.
             if (frame == 9) {
                 EXPECT_EQ(c->radius, 11 * sim::ToShape(5, sim::EffectScale(c))) << "10 ticks old";
             }
         },
         8 * kF + 60},
        {"flare: 8 f ticks, dropping",
         [](int32_t* gone) {
             auto* aircraft = dynamic_cast<sim::CMovingObject*>(sim::TheWorld()->CreateObjectByName(
                 sim::TheWorld()->InternAtom("zev"), sim::PlacementAt(kAir)));
             sim::SpawnFlare(aircraft, sim::PlacementAt(kAir), sim::WorldPoint{0, 0, 0});
             // Read back through the ring of a new aircraft, as for the chaff.
             auto* fl = dynamic_cast<sim::CFlare*>(sim::DecoyRingHead(aircraft));
             if (fl) {
                 EXPECT_LT(fl->velocity.y, 0) << "thrown down from the aircraft";
                 *gone = Tick() + 8 * kF;
             }
             return fl;
         },
         [](sim::CWorldObject* o, int frame) {
             // One look after 21 ticks is enough to show that it has sunk below the height it was
             // released at.
             if (frame == 20) {
                 EXPECT_LT(o->placement.position.y, kAir.y);
             }
         },
         8 * kF + 10},
        {"smoke trail without an owner: 3 f ticks",
         [](int32_t* gone) {
             // Made directly through SpawnEffect, which is given no owner. The expected end is 3 *
             // 20 + 1 = 61 ticks from now.
             sim::CWorldObject* s =
                 sim::SpawnEffect(sim::TheWorld()->FindDefinition(sim::TheWorld()->InternAtom("smoke")),
                                  sim::PlacementAt(kAir));
             *gone = Tick() + 3 * kF + 1;
             return s;
         },
         {}, 3 * kF + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Differs from the -1 of a run that ran out of frames, so a case that sets no tick cannot
        // pass by chance.
        int32_t goneAt = -2;
        sim::CWorldObject* o = c.spawn(&goneAt);
        // Fatal, because the object is read right below; the remaining cases are then not run.
        ASSERT_NE(o, nullptr) << "spawned in front of the eye";
        EXPECT_NE(o->flags & sim::kObjActive, 0u);
        // Copied now, for the object may be deleted by the time the run ends.
        const int32_t id = o->id;
        int frame = 0;
        const int32_t went = RunUntilGone(id, c.limit, [&] {
            if (c.moves)
                c.moves(o, frame);
            ++frame;
        });
        // Exact on both sides: a tick too early fails just as one too late does.
        EXPECT_EQ(went, goneAt);
    }
}

TEST_F(EffectsRun, AFireTrailFollowsWhileFedAndGoesTwoTicksAfter) {
    sim::CWorldObject* owner =
        sim::TheWorld()->CreateObjectByName(sim::TheWorld()->InternAtom("fireball"), sim::PlacementAt(kAir));
    ASSERT_NE(owner, nullptr);
    owner->activate(nullptr);
    sim::AttachFireTrail(owner, 3, owner->placement.position);
    ASSERT_EQ(sim::LiveFireTrails(), 1);
    // The trail is the newest object, so it has the last id handed out. The owner was created
    // before it.
    const int32_t trailId = sim::TheWorld()->PeekDynamicId() - 1;
    auto* trail = dynamic_cast<sim::CFireTrail*>(sim::TheWorld()->FindObject(trailId));
    ASSERT_NE(trail, nullptr);
    // The count is a hold on the owner, and it must be back at 0 once the trail has gone, as the
    // end of the test checks.
    EXPECT_EQ(owner->useCount, 1) << "the trail keeps its owner";
    // The first feed was at x = 0 and these add 100 to 1700. With 16 places the ring ends up
    // holding 1700 back to 200, newest first from trail->newest; 0 and 100 are overwritten.
    for (int i = 0; i < 17; ++i) {
        owner->placement.position.x += 100;
        sim::AttachFireTrail(owner, 3, owner->placement.position);
    }
    EXPECT_EQ(sim::LiveFireTrails(), 1) << "fed, not made anew";
    // 17 feeds after the first: only the last 16 positions are kept.
    for (int k = 0; k < sim::kTrailRing; ++k)
        EXPECT_EQ(trail->ring[(trail->newest + k) % sim::kTrailRing].x, kAir.x + 100 * (17 - k));
    // No feed follows this one. The frame below is tick lastFed + 1, where the trail still lives
    // and follows; the next tick finds it unfed and ends it.
    const int32_t lastFed = Tick();
    scene.Frame();
    EXPECT_EQ(trail->placement.position.x, owner->placement.position.x) << "follows its owner";
    const int32_t went = RunUntilGone(trailId, 10);
    EXPECT_EQ(went, lastFed + 2);
    EXPECT_EQ(owner->useCount, 0);
    EXPECT_EQ(sim::LiveFireTrails(), 0);
}

TEST_F(EffectsRun, DebrisGoesItsLifespanAfterItFirstTouches) {
    sim::CDebris* piece = sim::SpawnDebris(kAir, kUp, 600);
    ASSERT_NE(piece, nullptr);
    const int32_t id = piece->id;
    EXPECT_NE(sim::ShadowOf(piece->shadow), nullptr) << "\"deb1SH\" is its shadow";
    EXPECT_GT(piece->velocity.y, 0) << "thrown up";
    EXPECT_EQ(piece->lifespan, 8 * kF);
    // Bouncing, so that striking the ground does not end it.
    piece->debrisFlags |= sim::kDebrisBounce;
    // The tick of the first touch, or -1 while the piece is still in the air.
    int32_t touched = -1;
    int8_t jitter = 0;
    const int32_t went = RunUntilGone(id, 20 * kF, [&] {
        // deathTick stays -1 until the first touch, which sets it to that tick plus the lifespan.
        // Taking the lifespan off again gives the touch: a deathTick of 250 means it touched at
        // 90.
        if (touched < 0 && piece->deathTick != -1)
            touched = piece->deathTick - piece->lifespan;
        // Copied while the piece still lives, because the piece must not be read after the run.
        jitter = piece->jitter;
    });
    // jitter decides which end is expected. Up to 3 the piece lives its full 160 ticks from the
    // touch; above that it came to rest and must have gone sooner.
    ASSERT_GT(touched, 0) << "it came down";
    // It went when its lifespan ran out, or earlier at rest (its velocity
    // flipping back and forth on the ground).
    if (jitter <= 3)
        EXPECT_EQ(went, touched + 8 * kF);
    else
        EXPECT_LT(went, touched + 8 * kF);
}

TEST_F(EffectsRun, AShadowLiesOnTheGroundUnderItsOwnerWithItsHeading) {
    sim::DefinitionNode* zev = sim::TheWorld()->FindDefinition(sim::TheWorld()->InternAtom("zev"));
    ASSERT_NE(zev, nullptr);
    sim::Placement owner = sim::PlacementAt({0, 1000, -46000});
    // The heading is 0x2000, or 45 degrees with 0x10000 to the full turn. The other two angles
    // tilt the owner, so that the test can show the shadow drops them.
    sim::MatrixFromAngles(0x800, 0x2000, 0x400, &owner.matrix);
    sim::CShapeHandle handle(zev, owner);
    sim::CShadow* shadow = sim::ShadowOf(&handle);
    ASSERT_NE(shadow, nullptr) << "\"zevSH\" is the Zev's shadow";
    // Far below the world, so the height is held at the lowest a shadow may have.
    shadow->SetGroundHeight(-200000);
    EXPECT_EQ(shadow->groundHeight, sim::kLowestShadow);
    shadow->SetGroundHeight(0);
    // The shadow is kept 20 units above the ground it is given.
    EXPECT_EQ(shadow->groundHeight, 20);
    // A unit normal in the 16384 scale: the cosine and sine of 20 degrees times 16384.
    const sim::ShortVector slope{0, 15391, 5604};  // 20 degrees
    shadow->SetGroundNormal(slope);
    shadow->SetGroundNormal(slope);
    EXPECT_EQ(shadow->recaches, 1u) << "the same normal twice lays the points once";
    // Back to flat ground before the shadow is laid out, so that the heading check below compares
    // against a level matrix.
    shadow->SetGroundNormal(kUp);
    shadow->SetPose(owner);
    shadow->Reproject();
    EXPECT_EQ(shadow->placement.position.y, 20);
    // Only the heading is kept: the forward axis lies level along the owner's.
    sim::Placement level = sim::PlacementAt({0, 0, 0});
    // The same heading as the owner with both tilts zero. A difference of 3 in 16384 is allowed
    // for rounding.
    sim::MatrixFromAngles(0, 0x2000, 0, &level.matrix);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(shadow->placement.matrix.m[i][j], level.matrix.m[i][j], 3) << i << ", " << j;
    // Taken before Release, after which the shadow pointer must not be used.
    const int32_t id = shadow->id;
    handle.Release();
    EXPECT_FALSE(Alive(id)) << "the owner lets go: the shadow goes";
}

// The move walk puts a piece's or a shadow's re-sort off only while its
// move stays quiet: never for a move that takes it out of the world (below
// the lowest height), and always for one high in the air.
TEST_F(EffectsRun, APieceOrAShadowMovesQuietlyOnlyWhereItsMoveKeepsIt) {
    // The rule behind the table is one-sided: a quiet answer must not go with a piece that leaves
    // the world. An answer of not quiet for a piece that stays, as in the third row, only costs a
    // re-sort.
    struct Case {
        int32_t height;
        int32_t speed;  // vertical
        bool atRest;
        bool quiet;     // what the test must answer, where it is sure
        bool gone;      // what the move does
    };
    const Case cases[] = {
        {2000, 600, false, true, false},
        {2000, -20000, false, true, false},
        {sim::kLowestHeight + 400, -6000, false, false, false},  // the body's step might take it lower
        {sim::kLowestHeight + 400, -6000, true, true, false},    // at rest: no step
        {sim::kLowestHeight + 20, -6000, true, false, true},
        {sim::kLowestHeight + 20, -6000, false, false, true},
    };
    for (const Case& c : cases) {
        sim::CDebris* piece = sim::SpawnDebris(kAir, kUp, 0);
        ASSERT_NE(piece, nullptr);
        piece->placement.position.y = c.height;
        // Overrides what SpawnDebris gave the piece, so that each row alone decides the move. At
        // -6000 one step goes through the 20 units left above the lowest height but not through
        // 400.
        piece->velocity = {0, c.speed, 0};
        piece->SetMode(c.atRest ? sim::kModeAtRest : sim::kModeMoving);
        // Must be asked before Move, since it foretells that move; afterwards the place has
        // changed and the piece may be dead.
        const bool quiet = piece->MoveStaysQuietNow();
        piece->Move();
        EXPECT_EQ(quiet, c.quiet) << c.height << ", " << c.speed;
        EXPECT_EQ(piece->IsDead(), c.gone) << c.height << ", " << c.speed;
        // Survivors are cleared away so that they do not stay in the world for the next row.
        if (!piece->IsDead())
            piece->Destroy();
    }
    sim::DefinitionNode* zev = sim::TheWorld()->FindDefinition(sim::TheWorld()->InternAtom("zev"));
    ASSERT_NE(zev, nullptr);
    // The last two heights are the edge itself: kLowestShadow still counts as inside, one unit
    // lower does not.
    for (const int32_t height : {20, sim::kLowestShadow, sim::kLowestShadow - 1}) {
        sim::CShapeHandle handle(zev, sim::PlacementAt({0, 1000, -46000}));
        sim::CShadow* shadow = sim::ShadowOf(&handle);
        ASSERT_NE(shadow, nullptr);
        shadow->placement.position.y = height;
        const bool quiet = shadow->MoveStaysQuietNow();
        shadow->Move();
        EXPECT_EQ(quiet, height >= sim::kLowestShadow) << height;
        EXPECT_EQ(shadow->IsDead(), !quiet) << height;
        handle.Release();
    }
}

TEST_F(EffectsRun, ASparkGeneratorKeepsThrowingSparks) {
    sim::CWorldObject* g = sim::SpawnEffect(sim::TheWorld()->FindDefinition(sim::TheWorld()->InternAtom("sparkgen")),
                                            sim::PlacementAt(kGround));
    auto* generator = dynamic_cast<sim::CSparkGenerator*>(g);
    ASSERT_NE(generator, nullptr);
    // 30 * 270 / 20 = 405 units a tick.
    EXPECT_EQ(generator->speed, 30 * 270 / kF);
    int16_t most = 0;
    for (int i = 0; i < 200; ++i) {
        scene.SetCamera(kEye);
        scene.Frame();
        // The highest count is kept, because bursts are short-lived and there may be none left at
        // the last frame.
        if (sim::LiveSparkBursts() > most)
            most = sim::LiveSparkBursts();
        ASSERT_GE(generator->intensity, 0);
        ASSERT_LE(generator->intensity, 6);
    }
    EXPECT_FALSE(generator->IsDead());
    EXPECT_GT(most, 0) << "intensities 5 and 6 throw sparks";
}

// No frame runs between the 5000 calls, so they all fall into one tick and share one budget. The
// grid is 50 by 100 points, 10 units apart.
TEST_F(EffectsRun, AStormOfHitsIsCutToTheTicksBudget) {
    // The counters run on through the whole run, so only their growth across the storm is
    // compared.
    const sim::EffectStatistics before = sim::EffectStats();
    for (int i = 0; i < 5000; ++i)
        sim::SpawnDust({kGround.x + (i % 50) * 10, 0, kGround.z + (i / 50) * 10}, kUp, 0, 4);
    const sim::EffectStatistics after = sim::EffectStats();
    EXPECT_EQ(after.spawned - before.spawned, static_cast<uint32_t>(sim::kEffectSpawnsPerTick));
    EXPECT_EQ(after.dropped - before.dropped, 5000u - sim::kEffectSpawnsPerTick);
    scene.Frame();
    // The next tick has its budget again.
    EXPECT_NE(sim::SpawnDust(kGround, kUp, 0, 4), nullptr);
}

} // namespace

namespace {

// The trainee's Zev of the start (the object made from "zev").
sim::CAircraft* TheZev() {
    // Goes through all 256 hash chains by name and answers the first live aircraft found, or null
    // when there is none. The cast passes over objects of that name that are not aircraft.
    const uint16_t zev = sim::TheWorld()->InternAtom("zev");
    for (int b = 0; b < 256; ++b)
        for (sim::CDistance* o = sim::TheWorld()->Bucket(b); o; o = o->hashLink)
            if (o->NameAtom() == zev && !o->IsDead())
                if (auto* a = dynamic_cast<sim::CAircraft*>(o))
                    return a;
    return nullptr;
}

TEST_F(EffectsRun, TheZevThrowsDecoysAndRaisesSparksWhereItTouchesDown) {
    sim::CAircraft* zev = TheZev();
    ASSERT_NE(zev, nullptr);
    // Without a player the parked aircraft rests; it is set going, and a
    // salvo of chaff and flares is released by its own update.
    zev->SetMode(sim::kModeMoving);
    // These only ask for the salvo; the aircraft's update lets the decoys go over the following
    // frames.
    zev->DropChaff();
    zev->DropFlares();
    int chaff = 0, flares = 0;
    for (int i = 0; i < 60; ++i) {
        // Set again before every frame, because the aircraft would otherwise go back to rest and
        // its update would release nothing.
        zev->SetMode(sim::kModeMoving);
        scene.SetCamera(kEye);
        scene.Frame();
        // Counted afresh each frame, so the values checked are what the ring holds after the last
        // one. Decoys live at least 160 ticks, so those thrown within these 60 frames are still
        // there.
        chaff = flares = 0;
        // The cast also ends the walk, at a null link or at one that is not a decoy.
        for (sim::CDecoy* d = sim::DecoyRingHead(zev); d; d = dynamic_cast<sim::CDecoy*>(d->link)) {
            chaff += dynamic_cast<sim::CChaff*>(d) != nullptr;
            flares += dynamic_cast<sim::CFlare*>(d) != nullptr;
        }
    }
    EXPECT_GT(chaff, 0);
    EXPECT_GT(flares, 0);
    // Dropped onto the runway from 30 ft: its tyres raise sparks and dust.
    const int16_t before = sim::LiveSparkBursts();
    zev->placement.position.y += 300;
    // Height and downward speed are set together, so that the aircraft strikes the runway within
    // the 40 frames that follow.
    zev->velocity.y = -64 * 40;
    int16_t most = before;
    for (int i = 0; i < 40; ++i) {
        zev->SetMode(sim::kModeMoving);
        scene.SetCamera(kEye);
        scene.Frame();
        most = std::max(most, sim::LiveSparkBursts());
    }
    EXPECT_GT(most, before) << "the touchdown throws sparks";
}

} // namespace

namespace {

// A crowd of burning pieces thrown over the runway, with their shadows and
// fire trails (more objects than the move walk takes its re-sorts one by
// one for): the rings' order and every piece's place, tick by tick, with
// the quiet moves' re-sorts put off and with every re-sort made at once.
struct CrowdTick {
    // Ids in ring order, not pointers: the two runs are separate worlds whose addresses differ,
    // while equal creation order gives equal ids.
    std::vector<int32_t> active, sweep;
    size_t shadows = 0, trails = 0;
    // One entry for each piece in creation order, all zeros for a piece that has gone, so that an
    // index means the same piece in every tick.
    std::vector<std::array<int32_t, 3>> places;
};

// The ring's low and high ends are markers, not objects of the scene, so the walk begins after one
// and stops at the other.
std::vector<int32_t> RingIds(const sim::SceneRing& ring) {
    std::vector<int32_t> ids;
    for (sim::CWorldObject* o = sim::RingNext(ring, ring.low); o && o != ring.high; o = sim::RingNext(ring, o))
        ids.push_back(o->id);
    return ids;
}

// With a shadow and a trail for each piece, up to 7500 objects are in the active ring, well above
// the 4096 the test requires.
constexpr int kCrowd = 2500;

// Flies the crowd once in a world of its own and records every tick. It answers no ticks if the
// world did not start; fatal assertions cannot be used here because the function returns a value.
std::vector<CrowdTick> FlyCrowd(bool putOff, uint64_t* putOffCount, size_t* crowd) {
    std::vector<CrowdTick> ticks;
    WorldScene scene;
    EXPECT_TRUE(scene.Start(testsupport::SceneOptions{})) << scene.Error();
    if (!sim::TheWorld())
        return ticks;
    scene.SetCamera(kEye);
    scene.Frame();
    // This switch is not part of the scene and outlasts it, which is why it is turned back on
    // before returning.
    sim::PutOffQuietResorts(putOff);
    const uint64_t before = sim::QuietResortsPutOff();
    // The same fixed seed in both runs gives both crowds the same places and speeds. The sequence
    // is the test's own and does not disturb the engine's random numbers.
    uint32_t draw = 20261220;
    const auto next = [&](int32_t range) {
        // Unsigned, so that overflow wraps as defined. The low 8 bits are shifted out because they
        // repeat soon in such a generator; the result lies between 0 and range - 1.
        draw = draw * 1103515245u + 12345u;
        return static_cast<int32_t>((draw >> 8) % static_cast<uint32_t>(range));
    };
    // By id: a piece that went may be deleted within the run.
    std::vector<int32_t> pieces;
    const uint16_t name = sim::TheWorld()->InternAtom("deb1");
    for (int i = 0; i < kCrowd; ++i) {
        // Over the runway and the land about it, from low (they strike the
        // ground within the run) to high, thrown every way across.
        const sim::WorldPoint at{next(80000) - 40000, 300 + next(20000), next(80000) - 86000};
        auto* piece = dynamic_cast<sim::CDebris*>(sim::TheWorld()->CreateObjectByName(name, sim::PlacementAt(at)));
        // A piece that could not be made or put into the scene ends the filling; the caller then
        // sees a crowd smaller than kCrowd and fails.
        if (!piece || sim::ActivateNewObject(piece) != piece)
            break;
        // Replaces all flags, so the pieces do not bounce, and those that strike the ground leave
        // the rings during the run.
        piece->debrisFlags = sim::kDebrisFireTrail | sim::kDebrisNoSmoke;
        piece->velocity = {next(20000) - 10000, next(4000) - 2000, next(20000) - 10000};
        piece->spin.Random(-17);
        pieces.push_back(piece->id);
    }
    *crowd = pieces.size();
    // Ticks without drawing, for only order and places are compared.
    for (int t = 0; t < 50; ++t) {
        sim::ScenarioTick(0);
        CrowdTick tick{RingIds(sim::Scene().activeRing), RingIds(sim::Scene().sweepRing), 0, 0, {}};
        const sim::SceneRing& ring = sim::Scene().activeRing;
        for (sim::CWorldObject* o = sim::RingNext(ring, ring.low); o && o != ring.high; o = sim::RingNext(ring, o)) {
            tick.shadows += dynamic_cast<sim::CShadow*>(o) != nullptr;
            tick.trails += dynamic_cast<sim::CFireTrail*>(o) != nullptr;
        }
        for (const int32_t id : pieces) {
            const sim::CDistance* piece = sim::TheWorld()->FindObject(id);
            tick.places.push_back(!piece || piece->IsDead() ? std::array<int32_t, 3>{0, 0, 0}
                                                            : std::array<int32_t, 3>{piece->placement.position.x,
                                                                                     piece->placement.position.y,
                                                                                     piece->placement.position.z});
        }
        ticks.push_back(std::move(tick));
    }
    *putOffCount = sim::QuietResortsPutOff() - before;
    // Back on for whatever test runs next in this process.
    sim::PutOffQuietResorts(true);
    return ticks;
}

TEST(EffectsRuns, ACrowdOfPiecesMovesAsWithEveryReSortMadeAtOnce) {
    uint64_t putOff = 0, none = 0;
    size_t crowd = 0, again = 0;
    const std::vector<CrowdTick> later = FlyCrowd(true, &putOff, &crowd);
    const std::vector<CrowdTick> atOnce = FlyCrowd(false, &none, &again);
    // A smaller crowd, or two of different size, would make the comparison below worthless, so
    // these checks are fatal.
    ASSERT_EQ(crowd, size_t{kCrowd});
    ASSERT_EQ(again, crowd);
    ASSERT_EQ(later.size(), atOnce.size());
    // The crowd is what it is for: more objects than the move walk takes
    // one by one for, pieces, shadows and trails among them, most of whose
    // re-sorts were put off; none when told not to.
    ASSERT_GT(later.front().active.size(), 4096u);
    EXPECT_GT(later.back().shadows, crowd / 2);
    EXPECT_GT(later.back().trails, crowd / 2);
    // More than 125000 over 50 ticks, which is over one for each piece in each tick.
    EXPECT_GT(putOff, 50u * crowd);
    EXPECT_EQ(none, 0u);
    for (size_t t = 0; t < later.size(); ++t) {
        // Order counts, not just membership. The first difference stops the test, since later
        // ticks would only repeat its consequences.
        ASSERT_EQ(later[t].active, atOnce[t].active) << "ActiveRing, tick " << t;
        ASSERT_EQ(later[t].sweep, atOnce[t].sweep) << "SweepRing, tick " << t;
        ASSERT_EQ(later[t].places, atOnce[t].places) << "the pieces' places, tick " << t;
    }
}

// What the effect code keeps for a run (open bursts, their count, trails,
// statistics, cached definitions) starts clean in the next run.
TEST(EffectsRuns, ASecondRunStartsClean) {
    {
        // The inner block ends this scene before the second one starts.
        WorldScene first;
        ASSERT_TRUE(first.Start(testsupport::SceneOptions{})) << first.Error();
        first.SetCamera(kEye);
        first.Frame();
        sim::CWorldObject* owner = sim::SpawnEffect(sim::EffectDefinition(sim::kFxFireBall), sim::PlacementAt(kAir));
        ASSERT_NE(owner, nullptr);
        const int16_t v[3] = {1500, 0, 0};
        sim::SpawnSparks(owner, 0, kAir, 10, v, nullptr, 0, 0, 0, false);
        first.Frame();
        // These make sure there really is something left over to clean; without them the zeros
        // below would prove nothing.
        ASSERT_GT(sim::LiveSparkBursts(), 0);
        ASSERT_GT(sim::LiveFireTrails(), 0);
        ASSERT_GT(sim::EffectStats().spawned, 0u);
    }
    WorldScene second;
    ASSERT_TRUE(second.Start(testsupport::SceneOptions{})) << second.Error();
    // Read before the second scene's first frame, so that nothing the new run does can hide or
    // cause a remainder.
    EXPECT_EQ(sim::LiveSparkBursts(), 0);
    EXPECT_EQ(sim::LiveFireTrails(), 0);
    EXPECT_EQ(sim::EffectStats().spawned, 0u);
    EXPECT_EQ(sim::EffectStats().dropped, 0u);
    second.SetCamera(kEye);
    second.Frame();
    EXPECT_NE(sim::SpawnFlash(kAir), nullptr) << "the definitions are looked up in the new world";
}

} // namespace
