// The clouds of the sky with the Clouds option on, as the program's default
// Graphics preferences have it, in every mission's own time of day and at
// noon, dusk, late dusk and night: each cloud is looked at in turn, drawn
// alone (the frame with it against the frame without it gives its pixels),
// and must show where its direction puts it, in palette entries that hold a
// colour, never black, and never darker than its shading allows: a face
// turned from the sun keeps half its colour, the far haze blends it toward
// the light colour, a cloud facing a dusk sun takes the sky's glow, and the
// ambient light of the hour dims the lot.  An overcast sky draws no clouds.
#include "support/WorldScene.h"

#include "engine/core/Colour.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/core/WorldNodes.h"
#include "engine/core/WorldObject.h"
#include "engine/render/DisplayRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::SceneCamera;
using testsupport::WorldScene;

constexpr int32_t kOwnClock = -1;
// 18:45, the sun about 13 degrees below the horizon (its angle 0x3700).
constexpr int32_t kLateDuskClock = 79 * (0x10000 - 0x3700);
constexpr int32_t kCloudDistance = 2376000;
constexpr int kNear = 8;  // a shown colour this near (per channel) is the face's

struct CloudCase {
    const char* name;
    uint32_t mission;
    int32_t clock;  // kOwnClock: the mission's own
};

void PrintTo(const CloudCase& c, std::ostream* os) {
    *os << c.name;
}

std::string DataBase(uint32_t mission, const char* kind) {
    if (mission >= 14 && mission <= 17)
        return std::string(ZEV_BIN_DIR) + "/VeskNet" + kind + ".db";
    return {};
}

// The colour the shading gives a face of world colour e with normal n: a
// face turned from the sun keeps half of e, one toward it gains up to the
// other half (tinted toward the sunset colour at dusk the less it faces
// the sun), and the haze of the clouds' distance blends it toward the
// light colour.
void Shaded(const sim::CScenario& s, const sim::ColourEntry& e, uint16_t faceFlags, const sim::ShortVector& n,
            uint8_t out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = e.rgb[i];
    if (!(faceFlags & sim::kFaceUnlit)) {
        const int32_t d = (n.x * s.sunDirection[0] + n.y * s.sunDirection[1] + n.z * s.sunDirection[2]) >> 14;
        uint8_t c[3] = {e.rgb[0], e.rgb[1], e.rgb[2]};
        if (s.dusk && !s.overcast && d >= 1) {
            uint8_t t[3] = {s.sunsetColour.rgb[0], s.sunsetColour.rgb[1], s.sunsetColour.rgb[2]};
            sim::ScaleToLuminance(t, sim::Luminance(e.rgb));
            uint8_t toward[3] = {e.rgb[0], e.rgb[1], e.rgb[2]};
            sim::BlendColour(toward, t, static_cast<int16_t>(2 * s.sunHeightWeight / 3 + 86));
            sim::BlendColour(c, toward, static_cast<int16_t>(256 - d / 64));
        }
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<uint8_t>(std::min(255, ((c[i] * std::max(d, 0)) >> 15) + e.rgb[i] / 2));
    }
    const int16_t h = s.HazeFactor(kCloudDistance);
    if (h < 256)
        sim::BlendColour(out, s.currentLight.rgb, h);
}

struct Shown {
    int rgb[3];
};

// A world colour as the program shows it through light 0 of its set (set
// A, with the ambient light of the hour, for a surface colour): the light's
// colour plus the colour by the light's weight, and 25 more.
Shown Lit(const sim::DisplayRecord& display, const uint8_t rgb[3], uint8_t flag) {
    const sim::LightEntry& light = (flag & 1) ? display.lightsB[0] : display.lightsA[0];
    Shown out;
    for (int i = 0; i < 3; ++i)
        out.rgb[i] = std::min(255, uint8_t(((rgb[i] * int16_t(light.name)) >> 8) + light.rgb[i]) + 25);
    return out;
}

class CloudSky : public ::testing::TestWithParam<CloudCase> {};

TEST_P(CloudSky, EachCloudShowsWhereItsDirectionPutsItInItsShadedColours) {
    const CloudCase& c = GetParam();
    WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = c.mission;
    options.models = DataBase(c.mission, "Models");
    options.terrain = DataBase(c.mission, "Terrain");
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    ASSERT_TRUE(scene.Sim().optionBits & zabi::kSimOptClouds) << "the default preferences draw clouds";
    if (c.clock != kOwnClock)
        scene.SetClock(c.clock);
    sim::CScenario* s = sim::CurrentScenario();
    ASSERT_NE(s, nullptr);
    const sim::WorldPoint eye{0, 20000, 0};
    scene.SetCamera({eye, 0, 0});
    for (int i = 0; i < 3; ++i)
        scene.Frame();  // relit, then the clouds marked and shaded

    sim::CWorld* world = sim::TheWorld();
    sim::DisplayRecord* display = sim::DisplayRecordAt(0);
    ASSERT_NE(display, nullptr);
    const bool drawsClouds = !s->overcast;
    int seen = 0;
    for (int k = 0; k < s->cloudCount; ++k) {
        sim::CWorldObject* cloud = s->cloudObjects[k];
        if (!cloud)
            continue;
        SCOPED_TRACE("cloud " + std::to_string(k));
        // Looking along its direction, up at its height above the eye.
        const double dx = s->cloudDirections[k][0], dz = s->cloudDirections[k][2];
        const auto heading = static_cast<int16_t>(std::lround(std::atan2(dx, dz) * 32768 / M_PI));
        const sim::WorldPoint at = cloud->placement.position;
        const double across = std::hypot(double(at.x), double(at.z));
        const auto pitch = static_cast<int16_t>(std::lround(std::atan2(double(at.y - eye.y), across) * 32768 / M_PI));
        scene.SetCamera({eye, heading, pitch});
        scene.Frame();

        // The frame without clouds, then the one with this cloud alone, of
        // the same world (no tick between).
        sim::CWorldObject* all[sim::CScenario::kMaxClouds];
        std::copy(std::begin(s->cloudObjects), std::end(s->cloudObjects), all);
        scene.Sim().optionBits &= ~uint32_t{zabi::kSimOptClouds};
        scene.ResetView();
        scene.Frame(false);
        const std::vector<uint32_t> without = scene.Rgb();
        scene.Sim().optionBits |= zabi::kSimOptClouds;
        for (int j = 0; j < sim::CScenario::kMaxClouds; ++j) {
            if (j != k)
                s->cloudObjects[j] = nullptr;
        }
        scene.ResetView();
        scene.Frame(false);
        std::copy(std::begin(all), std::end(all), s->cloudObjects);
        const std::vector<uint32_t> with = scene.Rgb();
        const std::vector<uint8_t> pixels = scene.Pixels();

        if (!drawsClouds) {
            EXPECT_EQ(with, without) << "an overcast sky has no clouds";
            continue;
        }

        // The colours the rules give the faces of the cloud's shape as
        // drawn, and the glow a cloud facing a dusk sun takes on the first
        // face of its first shape.
        std::vector<Shown> expected;
        const sim::CShapeInstance* drawn = cloud->currentShape;
        ASSERT_NE(drawn, nullptr);
        ASSERT_NE(drawn->shape, nullptr);
        for (int f = 0; f < drawn->shape->faceCount; ++f) {
            const sim::ColourEntry* e = world->Colours().ColourEntryAt(drawn->shape->faces[f].colour);
            ASSERT_NE(e, nullptr);
            uint8_t rgb[3];
            Shaded(*s, *e, drawn->faces[f].flags, drawn->pointCache[drawn->vertexCount + f], rgb);
            expected.push_back(Lit(*display, rgb, e->flag));
        }
        if (!s->night && !s->overcast && s->dusk && cloud->shapes[0] == drawn) {
            int32_t sum = 0;
            for (int i = 0; i < 3; ++i)
                sum += static_cast<int32_t>(s->cloudDirections[k][i]) * s->sunDirection[i];
            const auto d = static_cast<int16_t>(sum >> 14);
            if (d >= 0) {
                const sim::ColourEntry g = s->SkyGlowColour(0, s->sunDirection[0] < 0 ? int16_t(-d) : d);
                uint8_t own[3];
                Shaded(*s, *world->Colours().ColourEntryAt(drawn->shape->faces[0].colour), drawn->faces[0].flags,
                       drawn->pointCache[drawn->vertexCount], own);
                uint8_t glow[3] = {g.rgb[0], g.rgb[1], g.rgb[2]};
                sim::BlendColour(glow, own, static_cast<int16_t>(d / 64));
                for (uint8_t& ch : glow)
                    ch &= 0xFE;
                expected[0] = Lit(*display, glow, 0);
            }
        }

        int count = 0, minX = scene.Width(), maxX = -1, minY = scene.Height(), maxY = -1;
        std::string bad;
        for (int y = 0; y < scene.Height(); ++y) {
            for (int x = 0; x < scene.Width(); ++x) {
                const size_t i = static_cast<size_t>(y) * scene.Width() + x;
                if (with[i] == without[i])
                    continue;
                ++count;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
                const uint8_t index = pixels[i];
                const int rgb[3] = {int(with[i] >> 16 & 0xFF), int(with[i] >> 8 & 0xFF), int(with[i] & 0xFF)};
                if (!bad.empty())
                    continue;
                char at[160];
                if (index == 0 || display->hostReservation[index] || display->palette[index].flags == 128)
                    std::snprintf(at, sizeof at, "(%d, %d) in palette entry %d, which holds no colour", x, y, index);
                else if (rgb[0] + rgb[1] + rgb[2] == 0)
                    std::snprintf(at, sizeof at, "(%d, %d) black", x, y);
                else
                    at[0] = 0;
                bad = at;
                if (!bad.empty())
                    continue;
                // The palette may give a near colour when it is full.
                int nearest = 256;
                for (const Shown& e : expected) {
                    int worst = 0;
                    for (int ch = 0; ch < 3; ++ch)
                        worst = std::max(worst, std::abs(rgb[ch] - e.rgb[ch]));
                    nearest = std::min(nearest, worst);
                }
                if (nearest > kNear) {
                    std::snprintf(at, sizeof at, "(%d, %d) = (%d, %d, %d): %d from every face's colour", x, y,
                                  rgb[0], rgb[1], rgb[2], nearest);
                    bad = at;
                }
            }
        }
        EXPECT_TRUE(bad.empty()) << bad;
        if (count == 0)
            continue;  // hidden by the hills
        ++seen;
        const int middle = scene.Width() / 2, level = scene.Height() / 2;
        EXPECT_LE(minX, middle + 2) << "the cloud lies left of where it is looked at";
        EXPECT_GE(maxX, middle - 2) << "the cloud lies right of where it is looked at";
        EXPECT_LE(minY, level + 2) << "the cloud lies below where it is looked at";
        EXPECT_GE(maxY, level - 2) << "the cloud lies above where it is looked at";
    }
    if (drawsClouds) {
        EXPECT_GE(seen, 6) << "most clouds stand clear of the hills";
    }
}

const CloudCase kCases[] = {
    {"m0_morning", 0, kOwnClock},
    {"m1_dusk", 1, kOwnClock},
    {"m2_day", 2, kOwnClock},
    {"m2_noon", 2, testsupport::kNoonClock},
    {"m2_dusk", 2, testsupport::kDuskClock},
    {"m2_late_dusk", 2, kLateDuskClock},
    {"m2_night", 2, testsupport::kNightClock},
    {"m7_late_dusk", 7, kOwnClock},
    {"m8_day", 8, kOwnClock},
    {"m11_day", 11, kOwnClock},
    {"m14_net_morning", 14, kOwnClock},
    {"m15_net_overcast", 15, kOwnClock},
    {"m15_net_overcast_night", 15, testsupport::kNightClock},
    {"m16_net_dusk", 16, kOwnClock},
    {"m16_net_night", 16, testsupport::kNightClock},
    {"m18_training", 18, kOwnClock},
    {"m19_training_morning", 19, kOwnClock},
    {"m20_training", 20, kOwnClock},
};

INSTANTIATE_TEST_SUITE_P(Missions, CloudSky, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CloudCase>& i) { return std::string(i.param.name); });

} // namespace
