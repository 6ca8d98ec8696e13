// How the training mission's Zev looks in a run of mission 18 drawn by the
// static engine: its shadow, made once an eyepoint exists, the glow of its
// nozzles, which follows each engine's throttle and spool, and its control
// surfaces, moved in the drawn aircraft's own points.
#include "support/WorldScene.h"

#include "engine/aircraft/Zev.h"
#include "engine/core/ColourTable.h"
#include "engine/core/ShapeHandle.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/objects/Shadow.h"

#include <gtest/gtest.h>

#include "engine/core/Heap.h"

#include <cstdlib>
#include <vector>

namespace {

using testsupport::SceneCamera;
using testsupport::WorldScene;

constexpr uint8_t kExhaustPart = 0x50;

// Behind and above the parked Zev, looking at it.
SceneCamera Behind(const sim::CAircraft& a) {
    const sim::WorldPoint& p = a.placement.position;
    return {{p.x, p.y + 300, p.z - 1600}, 0, -0x400};
}

class ZevLookRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scene.Start(testsupport::SceneOptions{})) << scene.Error();
        scene.SetClock(testsupport::kNoonClock);
        zev = sim::CurrentPlayerAircraft();
        ASSERT_NE(zev, nullptr);
    }
    WorldScene scene;
    sim::Zev* zev = nullptr;
};

TEST_F(ZevLookRun, TheMissionsZevGetsItsShadowOnceAnEyepointExists) {
    // Built with the world, before the eye: no shadow could be made then.
    EXPECT_EQ(sim::ShadowOf(zev->shadow), nullptr);
    scene.SetCamera(Behind(*zev));
    scene.Frame();
    scene.Frame();
    const sim::CShadow* s = sim::ShadowOf(zev->shadow);
    ASSERT_NE(s, nullptr) << "the shadow is laid on the first move or draw";
    sim::CWorld* world = sim::TheWorld();
    EXPECT_EQ(s->NameAtom(), world->InternAtom("zevSH"));
    // On the runway under the aircraft.
    EXPECT_EQ(s->placement.position.x, zev->placement.position.x);
    EXPECT_EQ(s->placement.position.z, zev->placement.position.z);
    EXPECT_LT(std::abs(s->placement.position.y), 40);
    EXPECT_FALSE(zev->shadowPending);
}

TEST_F(ZevLookRun, TheNozzlesGlowWithTheirEnginesThrottleAndSpool) {
    scene.SetCamera(Behind(*zev));
    scene.Frame();
    sim::CWorld* world = sim::TheWorld();
    const sim::CShapeInstance* s = zev->shapes[0];
    ASSERT_NE(s, nullptr);
    // Each nozzle face carries its engine's private colour: the left one
    // engine 0's, the right one engine 1's.
    int left = 0, right = 0;
    for (uint16_t f = 0; f < s->faceCount; ++f) {
        const sim::ShapeFace& face = s->faces[f];
        if ((face.part & 0xF0) != kExhaustPart)
            continue;
        const bool isLeft = s->sourcePoints[face.indices.At(0)].x < 0;
        EXPECT_EQ(face.colour, zev->engines[isLeft ? 0 : 1].glowColour) << "face " << f;
        ++(isLeft ? left : right);
    }
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 1);
    ASSERT_NE(zev->engines[0].glowColour, 0);
    ASSERT_NE(zev->engines[1].glowColour, zev->engines[0].glowColour);

    struct Case {
        int8_t throttle;
        uint32_t spool;
        bool afterburner;
        uint8_t rgb[3];
    };
    const Case cases[] = {
        {-127, 0, false, {0, 0, 0}},            // engines off
        {127, 0, false, {0, 0, 0}},             // full throttle, not spooled
        {127, 32768, false, {126, 91, 52}},     // half spooled: v = 127
        {-127, 65536, false, {0, 0, 0}},        // idle
        {0, 65536, false, {126, 91, 52}},       // half throttle
        {127, 65536, false, {253, 182, 104}},   // full throttle
        {127, 65536, true, {255, 255, 89}},     // afterburning at full spool
        {127, 49152, true, {189, 136, 77}},     // the switch without full spool
    };
    for (const Case& c : cases) {
        // Engine 0 takes the case; engine 1 stays off and dark.
        zev->engines[0].throttle = c.throttle;
        zev->engines[0].throttleCommand = c.throttle;
        zev->engines[0].spool = c.spool;
        zev->engines[1].throttle = -127;
        zev->engines[1].throttleCommand = -127;
        zev->engines[1].spool = 0;
        zev->switches = static_cast<uint16_t>(c.afterburner ? zev->switches | sim::kSwAfterburner
                                                            : zev->switches & ~sim::kSwAfterburner);
        scene.SetCamera(Behind(*zev));
        scene.Frame();
        const sim::ColourEntry* e0 = world->Colours().ColourEntryAt(zev->engines[0].glowColour);
        const sim::ColourEntry* e1 = world->Colours().ColourEntryAt(zev->engines[1].glowColour);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(e0->rgb[k], c.rgb[k]) << "throttle " << int(c.throttle) << " spool " << c.spool << " channel " << k;
            EXPECT_EQ(e1->rgb[k], 0) << "engine 1, channel " << k;
        }
    }
}

} // namespace

namespace {

// The vertices only the faces of one part type use (the moving edge of that
// surface) in the detailed shape of the definition.
std::vector<int16_t> OwnVertices(const sim::DefinitionNode* d, uint8_t part) {
    sim::FacePartRecord parts[3];
    sim::CollectFacePart(part, parts, d);
    std::vector<int16_t> out(parts[0].numbers, parts[0].numbers + parts[0].vertexCount);
    for (sim::FacePartRecord& p : parts)
        sim::MemFree(p.numbers);
    return out;
}

TEST_F(ZevLookRun, TheControlsMoveTheirSurfacesOnTheDrawnAircraftOnly) {
    sim::CWorld* world = sim::TheWorld();
    sim::DefinitionNode* d = sim::ZevVariant(0);
    ASSERT_NE(d, nullptr);
    sim::Placement beside = zev->placement;
    beside.position.x += 700;
    scene.SetCamera(Behind(*zev));
    sim::CWorldObject* made = world->SpawnObject(d, beside);
    ASSERT_NE(made, nullptr);
    auto* other = static_cast<sim::Zev*>(made);
    ASSERT_NE(other, zev);

    const sim::ShortVector* shared = sim::SharedShapePoints(d->shapes[0]);
    ASSERT_NE(shared, nullptr);
    // The moving edges: two vertices for each aileron half, four for the
    // elevators and the rudders.
    const std::vector<int16_t> leftUpper = OwnVertices(d, 0xB0), leftLower = OwnVertices(d, 0xD0),
                               rightUpper = OwnVertices(d, 0xC0), elevators = OwnVertices(d, 0x80),
                               rudders = OwnVertices(d, 0x90);
    ASSERT_EQ(leftUpper.size(), 2u);
    ASSERT_EQ(leftLower.size(), 2u);
    ASSERT_EQ(rightUpper.size(), 2u);
    ASSERT_EQ(elevators.size(), 4u);
    ASSERT_EQ(rudders.size(), 4u);
    std::vector<sim::ShortVector> before(shared, shared + d->shapes[0]->vertexCount);

    zev->aileron = zev->aileronCommand = 40;
    zev->elevator = zev->elevatorCommand = -30;
    zev->rudder = zev->rudderCommand = 20;
    zev->rudderTrim = 0;
    for (int i = 0; i < 3; ++i) {
        scene.SetCamera(Behind(*zev));
        scene.Frame();
    }
    const sim::CShapeInstance* mine = zev->shapes[0];
    const sim::CShapeInstance* theirs = other->shapes[0];
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    ASSERT_TRUE(mine->CacheIsPrivate()) << "the surfaces move in the aircraft's own points";
    const int32_t a = zev->aileron * 6, e = zev->elevator * 6, r = (zev->rudder + zev->rudderTrim) * 4;
    ASSERT_NE(a, 0);
    for (int16_t v : leftUpper)  // a > 0: the left aileron shows its upper half, raised by a
        EXPECT_EQ(mine->pointCache[v].y, (before[v].y) + a) << "vertex " << v;
    for (int16_t v : rightUpper)  // the right one its lower half: the upper stays
        EXPECT_EQ(mine->pointCache[v].y, before[v].y) << "vertex " << v;
    for (int16_t v : elevators)
        EXPECT_EQ(mine->pointCache[v].y, before[v].y + e) << "vertex " << v;
    for (int16_t v : rudders)
        EXPECT_EQ(mine->pointCache[v].x, before[v].x - r) << "vertex " << v;
    // Only the half on the side the aileron moves to is drawn.
    for (uint16_t f = 0; f < mine->faceCount; ++f) {
        const uint8_t part = mine->faces[f].part & 0xF0;
        const bool hidden = (mine->faces[f].flags & sim::kFaceHidden) != 0;
        if (part == 0xB0 || part == 0xE0) {
            EXPECT_FALSE(hidden) << "face " << f;
        }
        if (part == 0xD0 || part == 0xC0) {
            EXPECT_TRUE(hidden) << "face " << f;
        }
    }

    // The other Zev's controls stand at neutral: its surfaces are where the
    // shape has them, and the definition's points never moved.
    for (const std::vector<int16_t>* group : {&leftUpper, &elevators, &rudders}) {
        for (int16_t v : *group) {
            EXPECT_EQ(theirs->pointCache[v].x, before[v].x) << "vertex " << v;
            EXPECT_EQ(theirs->pointCache[v].y, before[v].y) << "vertex " << v;
            EXPECT_EQ(shared[v].y, before[v].y) << "vertex " << v;
            EXPECT_EQ(shared[v].x, before[v].x) << "vertex " << v;
        }
    }

    // Without its left wing part the Zev still moves the right aileron (its
    // lower half, shown for a raised stick side, to the hinge point's
    // height minus the deflection) and draws no left one.
    zev->LoseLeftWing();
    sim::DefinitionNode* lw = sim::ZevVariant(1);
    ASSERT_EQ(zev->Definition(), lw);
    for (int i = 0; i < 2; ++i) {
        scene.SetCamera(Behind(*zev));
        scene.Frame();
    }
    const sim::CShapeInstance* broken = zev->shapes[0];
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(OwnVertices(lw, 0xB0).empty());
    const std::vector<int16_t> rightLower = OwnVertices(lw, 0xE0);
    ASSERT_EQ(rightLower.size(), 2u);
    const int16_t shift = static_cast<int16_t>(lw->shapes[0]->scaleExponent);
    const sim::ShortVector* lwShared = sim::SharedShapePoints(lw->shapes[0]);
    for (int16_t v : rightLower) {
        // The right aileron's hinge points: (274, -1, -49) and (175, -11, -54).
        const int32_t refY = (lwShared[v].x > (224 << shift) ? -1 : -11) * (1 << shift);
        EXPECT_EQ(broken->pointCache[v].y, refY - a) << "vertex " << v;
    }
}

} // namespace
