// Every shape takes its colours from the world's palette: drawn by the
// engine in each mission's world, light and palette, no pixel of the
// scene lands on an entry the system reserves (0 to 9 and 246 to 255 of the
// program's screen), whatever is drawn: each definition of the library with
// a shape (the aircraft's parts aside) put in front of the eye, and
// the effects the spawn routines make (a fireball with its trail, a fire,
// emitted sparks).
#include "support/WorldScene.h"

#include "engine/core/EngineState.h"
#include "engine/core/Matrix.h"
#include "engine/core/World.h"
#include "engine/core/WorldNodes.h"
#include "engine/core/WorldObject.h"
#include "engine/objects/Effect.h"
#include "engine/objects/EffectServices.h"
#include "engine/objects/Fire.h"
#include "engine/objects/Sparks.h"
#include "engine/render/SceneManager.h"
#include "platform/windows/Surface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testsupport::SceneCamera;
using testsupport::WorldScene;

bool Reserved(uint8_t index) {
    return index < 10 || index >= 246;
}

struct Shaped {
    std::vector<sim::DefinitionNode*> found;
};

int32_t CollectShaped(sim::WorldNode* node, int32_t, sim::WalkContext*, void* user) {
    sim::DefinitionNode* d = node ? node->AsDefinition() : nullptr;
    if (!d || !d->shapes[0])
        return 0;
    auto& found = static_cast<Shaped*>(user)->found;
    for (sim::DefinitionNode* seen : found)
        if (seen == d)
            return 0;
    found.push_back(d);
    return 0;
}

// Leaves out the parts named after the aircraft (gear, control surfaces,
// shadows: their classes are the types' names), which stand only on their
// aircraft; the aircraft stay.
Shaped WithoutAircraftParts(sim::CWorld* world, const Shaped& all) {
    auto text = [world](uint16_t atom) {
        const char* t = atom ? world->AtomText(atom) : nullptr;
        return std::string(t ? t : "");
    };
    std::vector<std::string> aircraft;
    for (sim::DefinitionNode* d : all.found) {
        const std::string c = text(d->ClassAtom());
        // Classes are "C" and a capital (CShadow, CMk82); the types' names
        // are not, C130 and C5b among them.
        const bool engineClass = c.size() > 1 && c[0] == 'C' && c[1] >= 'A' && c[1] <= 'Z';
        if (!c.empty() && !engineClass && c != "class" && c != "hits")
            aircraft.push_back(text(d->name));
    }
    Shaped out;
    for (sim::DefinitionNode* d : all.found) {
        const std::string n = text(d->name);
        bool part = false;
        for (const std::string& a : aircraft)
            part = part || (!a.empty() && n.size() > a.size() && n.compare(0, a.size(), a) == 0);
        if (!part)
            out.found.push_back(d);
    }
    return out;
}

// The pixels of the frame on reserved entries: how many, and the first.
struct ReservedPixels {
    int count = 0;
    int x = -1, y = -1;
    uint8_t index = 0;
};
ReservedPixels Count(const WorldScene& scene) {
    ReservedPixels r;
    const std::vector<uint8_t>& p = scene.Pixels();
    for (int y = 0; y < scene.Height(); ++y)
        for (int x = 0; x < scene.Width(); ++x) {
            const uint8_t i = p[size_t(y) * size_t(scene.Pitch()) + size_t(x)];
            if (!Reserved(i))
                continue;
            if (r.count++ == 0) {
                r.x = x;
                r.y = y;
                r.index = i;
            }
        }
    return r;
}

// The frame as a picture (ZEV_RESERVED_SHOTS names a folder to look at them).
void Save(const WorldScene& scene, const std::string& path) {
    plat::Surface s(scene.Width(), scene.Height());
    const std::vector<uint32_t> rgb = scene.Rgb();
    for (int y = 0; y < scene.Height(); ++y)
        for (int x = 0; x < scene.Width(); ++x)
            s.set(x, y, rgb[size_t(y) * size_t(scene.Width()) + size_t(x)]);
    s.SavePng(path);
}

struct MissionWorld {
    uint32_t mission;
    const char* models;   // empty: the mission's own
    const char* terrain;
};

const MissionWorld kWorlds[] = {
    {0, "", ""},  {1, "", ""},  {2, "", ""},  {3, "", ""},  {4, "", ""},  {5, "", ""},
    {6, "", ""},  {7, "", ""},  {8, "", ""},  {9, "", ""},  {10, "", ""}, {11, "", ""},
    {14, "VeskNetModels.db", "VeskNetTerrain.db"}, {15, "VeskNetModels.db", "VeskNetTerrain.db"},
    {16, "VeskNetModels.db", "VeskNetTerrain.db"}, {17, "VeskNetModels.db", "VeskNetTerrain.db"},
    {18, "", ""}, {19, "", ""}, {20, "", ""}, {21, "", ""},
};

// The eye 1500 up over open ground far from the bases, looking north and
// down; what is tested stands 6000 ahead of it.
const sim::WorldPoint kEye{-300000, 1500, -300000};
const SceneCamera kCamera{kEye, 0, -0x600};
const sim::WorldPoint kAt{kEye.x, 0, kEye.z + 6000};

bool StartWorld(const MissionWorld& m, WorldScene& scene) {
    testsupport::SceneOptions options;
    options.mission = m.mission;
    const std::string bin = ZEV_BIN_DIR;
    if (*m.models)
        options.models = bin + "/" + m.models;
    if (*m.terrain)
        options.terrain = bin + "/" + m.terrain;
    if (!scene.Start(options))
        return false;
    sim::gEngine.blocks.simInfo->optionBits |= sim::kOptionSparkDetail;
    scene.SetCamera(kCamera);
    scene.Frame();
    return true;
}

void Look(WorldScene& scene, int frames) {
    for (int f = 0; f < frames; ++f) {
        scene.SetCamera(kCamera);
        scene.Frame();
    }
}

class ReservedEntries : public ::testing::TestWithParam<MissionWorld> {};

TEST_P(ReservedEntries, NoShapeOrEffectIsDrawnInAReservedEntry) {
    const MissionWorld& m = GetParam();
    // One world makes, shows and kills them all in turn, as a long run does.
    {
        WorldScene scene;
        ASSERT_TRUE(StartWorld(m, scene)) << scene.Error();
        sim::CWorld* world = sim::TheWorld();
        ASSERT_NE(world, nullptr);
        const ReservedPixels empty = Count(scene);
        EXPECT_EQ(empty.count, 0) << "the empty world: at " << empty.x << "," << empty.y << " entry "
                                  << int(empty.index);
        Shaped all;
        world->WalkLibrary(&CollectShaped, &all, false);
        const Shaped shaped = WithoutAircraftParts(world, all);
        ASSERT_GT(shaped.found.size(), 100u);
        for (sim::DefinitionNode* d : shaped.found) {
            const std::string name = world->AtomText(d->name) ? world->AtomText(d->name) : "?";
            sim::CWorldObject* o = world->CreateObject(d, sim::PlacementAt(kAt));
            ASSERT_NE(o, nullptr) << name;
            o->farRange = 1000000000;
            sim::ActivateNewObject(o);
            Look(scene, 2);
            const ReservedPixels r = Count(scene);
            EXPECT_EQ(r.count, 0) << name << ": at " << r.x << "," << r.y << " entry " << int(r.index);
            if (const char* folder = std::getenv("ZEV_RESERVED_SHOTS"))
                Save(scene, std::string(folder) + "/m" + std::to_string(m.mission) + "_" + name + ".png");
            o->Kill();
            Look(scene, 3);
        }
    }

    // The effects, over a few frames of their lives.
    WorldScene scene;
    ASSERT_TRUE(StartWorld(m, scene)) << scene.Error();
    const int16_t up[3] = {3000, 16384, 0};
    sim::SpawnFireBall({kAt.x, 8, kAt.z}, up);
    sim::SpawnFire({kAt.x + 200, 8, kAt.z}, 300, 0);
    const int32_t point[3] = {kAt.x - 200, 100, kAt.z};
    const int16_t rise[3] = {0, 1200, 0};
    for (int f = 0; f < 12; ++f) {
        sim::SpawnEmittedSparks(nullptr, 300, point, 6, rise, nullptr, 1);
        Look(scene, 1);
        const ReservedPixels r = Count(scene);
        EXPECT_EQ(r.count, 0) << "effects, frame " << f << ": at " << r.x << "," << r.y << " entry "
                              << int(r.index);
    }
}

INSTANTIATE_TEST_SUITE_P(Missions, ReservedEntries, ::testing::ValuesIn(kWorlds),
                         [](const ::testing::TestParamInfo<MissionWorld>& info) {
                             return "Mission" + std::to_string(info.param.mission);
                         });

} // namespace
