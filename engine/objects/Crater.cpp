/*
 * Makes the craters and keeps the live ones in gCraters, oldest first. SpawnCrater probes the
 * ground around the hit, picks and scales a definition, spawns the effect and then calls Setup,
 * which places the points, colours the first face and draws the death tick. The constructor enters
 * a crater in the list; the cap, Tick or the destructor takes it out again.
 */
#include "engine/objects/Crater.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/ColourTable.h"
#include "engine/core/EngineState.h"
#include "engine/core/GrowList.h"
#include "engine/core/Random.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/core/World.h"
#include "engine/objects/Dust.h"
#include "engine/core/EffectProbe.h"
#include "engine/objects/IVehicle.h"

namespace sim {
namespace {

CClassRecord<CCrater> gCraterClass("CCrater");

constexpr int16_t kLevel = 16380;
constexpr uint8_t kWater = 1;
constexpr int32_t kFromHigh = 1000000000;
// The first face of a crater lies on the ground: a ground patch, both sides.
constexpr uint16_t kCraterFaceFlags = kFaceGroundPatch | kFaceTwoSided;

constinit CGrowList<CCrater*> gCraters;

void ResetCraters() {
    gCraters.Clear();
}
CRunReset gCraterReset(&ResetCraters);

// A negative s shifts right by -s, and a left shift stops at 24 places: Shift(8, 2) is 32.
int32_t Shift(int32_t v, int32_t s) {
    return s >= 0 ? v << (s > 24 ? 24 : s) : ShiftRight32(v, -s);
}

bool SameNormal(const ShortVector& a, const ShortVector& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

int16_t CraterCount() {
    return gCraters.Count();
}

CCrater* CraterAt(int16_t i) {
    return i >= 0 && i < gCraters.Count() ? gCraters[i] : nullptr;
}

uint16_t CraterColour(uint16_t groundColour, uint8_t kind) {
    CWorld* world = TheWorld();
    if (!world)
        return 0;
    CColourTable& table = world->Colours();
    if (kind != 4 && kind != 5 && kind != 7)
        return table.DefaultIndex();
    // The darkest of the ground colour's dust shades.
    const DustRamp* ramp = DustColorRamp(groundColour);
    return ramp ? ramp->shades[2] : table.DefaultIndex();
}

CCrater::CCrater(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CEffect(definition, id, placement) {
    faceMode = EffectFaces::kAsDefined;
    // One more than the cap removes the oldest.
    if (gCraters.Count() >= kMaxCraters) {
        CCrater* oldest = gCraters[0];
        // Taken out before it is killed: were its destructor to run first, it would remove the
        // entry itself and RemoveAt(0) would then drop the next crater.
        gCraters.RemoveAt(0);
        oldest->KillQuiet();
    }
    gCraters.Append(this);
}

CCrater::~CCrater() {
    // The cap or Tick may have taken it out already; this covers a crater destroyed any other way,
    // which would leave a dangling pointer in the list.
    gCraters.Remove(this);
}

void CCrater::Setup(int16_t depth, uint16_t groundColour, uint8_t kind, int32_t life) {
    const DefinitionNode* d = Definition();
    const ShapeRecord* shape = d ? d->shapes[0] : nullptr;
    const auto n = static_cast<uint16_t>(shape && shape->vertexCount > 0 ? shape->vertexCount : 0);
    const int16_t s = EffectScale(this);
    if (points.Reserve(n, shape, n))
        points.SetCount(n);
    // Moves the whole patch down its own z axis, against the surface normal, by the depth shifted
    // by the effect's scale. A flat crater has depth 0 and stays at its position.
    for (uint16_t i = 0; i < points.Count(); ++i)
        points[i].z = static_cast<int16_t>(-Shift(depth, s));
    const uint16_t faceColour = CraterColour(groundColour, kind);
    Publish();
    for (CShapeInstance* instance : shapes) {
        if (!instance || !instance->faces || !instance->faceCount)
            continue;
        instance->faces[0].colour = faceColour;
        instance->faces[0].flags = kCraterFaceFlags;
    }
    if (life <= 0)
        life = 3 * 60 * EffectRate();
    // Lasts from half of life to just under one and a half, so craters made together don't all
    // vanish at once. A life of 5400 ticks gives 2700 to 8099.
    deathTick = EffectTick() + static_cast<int32_t>(Random16() % static_cast<uint32_t>(life)) + life / 2;
    // A later level of detail built from the definition shows the same.
    colour = faceColour;
}

void CCrater::Tick() {
    if (!IsDead() && EffectTick() > deathTick) {
        gCraters.Remove(this);
        KillQuiet();
    }
}

int16_t SpawnCrater(const Placement& placement, const ShortVector& normal, uint16_t groundColour, uint8_t kind,
                    int16_t size, int32_t life, int16_t check) {
    ReportEffect(EffectSpawn::Crater);
    Placement at = placement;
    const bool onPlane = at.position.y == 8;
    // A hit at height 8 with a nearly level normal counts as lying on the ground plane: it is
    // moved down to 0 and takes the other definition. Anything else keeps its position and gets
    // depth 8.
    const bool flat = onPlane && normal.y >= kLevel;
    int16_t depth = 8;
    EffectKind which = kFxCrater;
    if (flat) {
        at.position.y = 0;
        depth = 0;
        which = kFxCraterU;
    }
    if (check && onPlane) {
        uint16_t c = 0;
        uint8_t surface = 0;
        ShortVector n{};
        SurfaceAt(at.position.x, at.position.z, &c, &surface, &n, 1);
        if ((surface & 0xF) == kWater)
            return 0;
    }
    const int32_t x = at.position.x, z = at.position.z;
    const int32_t samples[4][2] = {{x, z - size}, {x, z + size}, {x - size, z}, {x + size, z}};
    for (const auto& p : samples) {
        uint16_t c = 0;
        uint8_t surface = 0;
        ShortVector n{};
        // Tests the ground at `size` to each side along x and z. The search starts far up, so it
        // finds the topmost surface there. The normal must equal the hit's exactly, which keeps
        // the patch from spanning a bend, and a flat crater also refuses a step of more than 20.
        const int32_t h = HighestSurfaceBelow(p[0], kFromHigh, p[1], &c, &surface, &n, 1);
        if ((surface & 0xF) == kWater || !SameNormal(n, normal))
            return 0;
        if (flat && (h - at.position.y > 20 || at.position.y - h > 20))
            return 0;
    }
    DefinitionNode* definition = EffectDefinition(which);
    CWorld* world = TheWorld();
    if (!definition || !world || size <= 0)
        return 0;
    DefinitionNode* scaled = world->ScaleDefinition(definition, size);
    if (!scaled)
        return 0;
    if (auto* crater = dynamic_cast<CCrater*>(SpawnEffect(scaled, at))) {
        crater->Setup(depth, groundColour, kind, life);
        NoteGroundChanged(crater);
    }
    return 1;
}

} // namespace sim
