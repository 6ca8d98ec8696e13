// How the training mission's Zev looks in a run of mission 18 drawn by the
// static engine: its shadow, made once an eyepoint exists, and the glow of
// its nozzles, which follows each engine's throttle and spool.
#include "support/WorldScene.h"

#include "engine/aircraft/Zev.h"
#include "engine/core/ColourTable.h"
#include "engine/core/ShapeHandle.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/objects/Shadow.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
