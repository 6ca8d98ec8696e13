/*
 * Builds the single world of a run over the host table's image. The generator and rate constants
 * come first, then the world with its keywords and colours, the choice of the start, the
 * subsystems, the marker atoms, the scenario and finally the always-active objects. Later stages
 * read what earlier ones left in gEngine, the keyword atoms and the world tree, so their order
 * matters. A stage that reports failure ends the build with false.
 */
#include "engine/game/WorldBuild.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/ColourTable.h"
#include "engine/core/EngineState.h"
#include "engine/core/Keywords.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/aircraft/Armament.h"
#include "engine/objects/Debris.h"
#include "engine/objects/Tracer.h"
#include "engine/objects/Weapon.h"
#include "engine/render/Big.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/SceneManager.h"
#include "engine/render/Scenery.h"
#include "engine/render/SpanView.h"
#include "engine/render/Terrain.h"

#include <cstdio>

namespace sim {
namespace {

// Not owned: the interface's protected destructor keeps anyone from deleting a probe through this
// pointer.
constinit IStartupProbe* gStartupProbe = nullptr;

void Starting(StartupStep step) {
    if (gStartupProbe)
        gStartupProbe->Starting(step);
}

constexpr int kWaypointMarkers = 50;
constexpr int kTargetTags = 20;

struct BuildAtoms {
    // Slot 0 is never filled, so a marker's number is its index.
    uint16_t waypoints[kWaypointMarkers + 1];  // 1..50
    uint16_t targets[kTargetTags];             // 0..19
};

// Zero is the answer for an unknown number, so before the build interns the names every lookup
// gives 0, as it does again after the reset.
constinit BuildAtoms gAtoms{};

void ResetBuildAtoms() {
    gAtoms = BuildAtoms{};
}

CRunReset gBuildAtomsReset(&ResetBuildAtoms);

// The longest name, "tok19", takes six bytes with its terminator and fits the buffer.
void InternMarkers(CWorld& world) {
    char name[8];
    for (int n = 1; n <= kWaypointMarkers; ++n) {
        std::snprintf(name, sizeof name, "V%d", n);
        gAtoms.waypoints[n] = world.InternAtom(name);
    }
    for (int n = 0; n < kTargetTags; ++n) {
        std::snprintf(name, sizeof name, "tok%d", n);
        gAtoms.targets[n] = world.InternAtom(name);
    }
}

// Only the chosen alternative stays in the world: entry s moves to entry 0
// and the alternatives' group keeps one child.
bool ChooseStart(CWorld& world, int16_t s) {
    GroupNode* alternatives = world.WorldGroup();
    // With five alternatives s may be 0 to 4; -1 or 5 fails the build before the tree is touched.
    if (!alternatives || s < 0 || s >= static_cast<int16_t>(alternatives->childCount))
        return false;
    alternatives->children[0] = alternatives->children[s];
    alternatives->childCount = 1;
    // The span must match the one child left, because ActivateAlwaysActive computes the end of a
    // group's index range from it.
    alternatives->descendantCount = WalkSpan(alternatives->children[0].node);
    // The tree changed: a definition looked up before is looked up afresh.
    world.ForgetDefinitionIndex();
    return true;
}

} // namespace

uint16_t WaypointMarkerAtom(int number) {
    return number >= 1 && number <= kWaypointMarkers ? gAtoms.waypoints[number] : uint16_t{0};
}

uint16_t TargetTagAtom(int number) {
    return number >= 0 && number < kTargetTags ? gAtoms.targets[number] : uint16_t{0};
}

int16_t MissionNumberOfName(const char* name, int16_t fallback) {
    const char* p = name ? name : "";
    while (*p && (*p < '0' || *p > '9'))
        ++p;
    if (!*p)
        return fallback;
    int16_t value = 0;
    // Reading stops at the first character after the digits, so "a12b3" gives 12. The value is cut
    // to 16 bits at each digit: 70000 comes out as 4464.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = static_cast<int16_t>(value * 10 + (*p - '0'));
    return value;
}

int32_t ActivateAlwaysActive(WorldNode* node, int32_t index, WalkContext* context, void* user) {
    int32_t& end = *static_cast<int32_t*>(user);
    // The end is the last index inside the current always-active group, and 0 means outside one. A
    // group at index 40 with 6 descendants sets 46, so nodes 41 to 46 count as inside and node 47
    // clears it.
    if (end < index)
        end = 0;
    if (GroupNode* group = node->AsGroup()) {
        if (FindProperty(group->properties, Keywords().alwaysActive)) {
            // A nested always-active group keeps the outer end.
            if (end == 0)
                end = index + static_cast<int32_t>(group->descendantCount);
            return 1;
        }
        return end >= index ? 1 : 0;
    }
    DefinitionNode* definition = node->AsDefinition();
    // Inside such a group each definition gets its object whatever its range; outside, only one
    // whose own range reaches kAlwaysPresent.
    if (!definition || (end == 0 && definition->farRange < kAlwaysPresent))
        return 0;
    CWorld* world = TheWorld();
    Placement placement;
    context->GetPlacement(&placement);
    CWorldObject* object = world ? world->GetOrCreateObject(definition, placement, index) : nullptr;
    if (!object)
        return 1;
    // An object made for its group's sake may have a shorter range of its own, so it is raised
    // before the activation.
    object->farRange = kAlwaysPresent;
    ActivateNewObject(object);
    return 1;
}

IStartupProbe* SetStartupProbe(IStartupProbe* probe) {
    IStartupProbe* previous = gStartupProbe;
    gStartupProbe = probe;
    return previous;
}

bool BuildWorld(uint32_t seed) {
    // One build per library load: the first has rewritten the image.
    if (gEngine.world)
        return false;
    zabi::SimInfo* sim = gEngine.blocks.simInfo;
    // 1, 2.
    SeedRandom(seed);
    // Without the "siminfo" block the rates are derived for one tick a second.
    ComputeRateConstants(sim ? sim->ticksPerSecond : int16_t{1});

    // 3 to 5.
    zabi::WorldImageDesc* desc = gEngine.hostTable ? gEngine.hostTable->worldImage : nullptr;
    if (!desc)
        return false;
    CWorld* world = new CWorld(desc);
    if (!world)
        return false;
    // A later failure does not clear this, so another call returns false at the top.
    gEngine.world = world;
    InternKeywords(*world);
    if (!world->RelocateImage())
        return false;

    // 6.
    CColourTable& colours = world->Colours();
    const KeywordAtoms& k = Keywords();
    // Both colour lookups use atoms that InternKeywords has just filled in.
    colours.SetDefaultIndex(colours.ColourIndex(k.mgColor, 0, 0, 0, 0));
    SetAltColourIndex(colours.ColourIndex(k.altColor, 255, 184, 105, 1));

    // 7, 8.
    CloseSceneRings();
    // The field number serves twice: as the index of the start alternative, and as the mission
    // number when the start's name has no digits.
    const int16_t fieldNumber = sim ? sim->missionNumber : int16_t{0};
    if (!ChooseStart(*world, fieldNumber))
        return false;

    // 9.
    Starting(StartupStep::DisplayRecords);
    CreateDisplayRecords();
    Starting(StartupStep::SpanViews);
    CreateSpanViews();
    Starting(StartupStep::Scenery);
    InitScenery();
    Starting(StartupStep::BigIndex);
    InitBigIndexTable();
    Starting(StartupStep::Tracers);
    // One probe step covers these three calls.
    InitTracers();
    InitStoreMoves();
    InitEffectMoves();
    Starting(StartupStep::Terrain);
    LoadTerrain();
    Starting(StartupStep::StoreShapes);
    PreloadStoreShapes();
    PrepareSurfacePlanes();

    // 10, 11.
    InternMarkers(*world);
    // Entry 0 exists and is the chosen start, since ChooseStart succeeded. With field number 3 and
    // a start named "M15", the mission is 15.
    const WorldNode* start = world->WorldGroup()->children[0].node;
    const int16_t mission = MissionNumberOfName(world->AtomText(start->name), fieldNumber);

    // 12.  Without a mission the start fails.
    if (!CreateScenario(static_cast<uint16_t>(mission)))
        return false;

    // 13.
    int32_t rangeEnd = 0;
    // Last, so that the objects activated here come after the scenario and the subsystems.
    world->WalkAll(&ActivateAlwaysActive, &rangeEnd, true);
    return true;
}

} // namespace sim
