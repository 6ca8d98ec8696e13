/*
 * Throws up a column of water that falls back, and lays a spreading, fading ring around it.
 * SpawnSpout chooses by the lean of the surface: a steep one gets a ring with a fixed life, any
 * other gets the column first, because the column's set-up returns the flight time that becomes
 * the ring's life. Both effects start from shrunken points of their definition's shape and open
 * them out with steps that get smaller each tick. The ring also holds a colour table entry of its
 * own, which it recolours while fading and frees on destruction.
 */
#include "engine/objects/Spout.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/ColourTable.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/core/EffectProbe.h"

namespace sim {
namespace {

CClassRecord<CSpout> gSpoutClass("CSpout");
CClassRecord<CSpoutWake> gSpoutWakeClass("CSpoutWake");

// Below this vertical normal component (about 30 degrees of lean) a spout
// makes only a wake; at or above the other the ground counts as level.
constexpr int16_t kSteep = 14188;
// Normals are in 16384ths, so this allows a lean of about 1.3 degrees.
constexpr int16_t kLevel = 16380;

// Shifts left for a positive s and right for a negative one: Shift(72, 2) is 288. The cap of 24
// keeps a large scale from shifting by the full width of the type, which is undefined.
int32_t Shift(int32_t v, int32_t s) {
    return s >= 0 ? v << (s > 24 ? 24 : s) : ShiftRight32(v, -s);
}

// g as the spouts use it: never 0, so that the column's time stays finite
// at any tick rate.
int32_t SpoutGravity() {
    // A g of at least 1 also makes sure that the column slows every tick and comes down again.
    const int32_t g = EffectGravity();
    return g > 0 ? g : 1;
}

CWorldObject* SpawnScaled(DefinitionNode* definition, int32_t factor, const Placement& at) {
    CWorld* world = TheWorld();
    if (!world || !definition || factor <= 0)
        return nullptr;
    DefinitionNode* scaled = world->ScaleDefinition(definition, factor);
    return scaled ? SpawnEffect(scaled, at) : nullptr;
}

} // namespace

CSpout::CSpout(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CEffect(definition, id, placement) {
    faceMode = EffectFaces::kAsDefined;
}

// Lays all points flat at one depth below the origin, at an eighth of their modelled width. A
// definition without a shape gives no points, and Tick then does nothing.
int32_t CSpout::Setup(int16_t depth, int16_t size) {
    const DefinitionNode* d = Definition();
    const ShapeRecord* shape = d ? d->shapes[0] : nullptr;
    const auto n = static_cast<uint16_t>(shape && shape->vertexCount > 0 ? shape->vertexCount : 0);
    const int16_t s = EffectScale(this);
    if (points.Reserve(n, shape, n))
        points.SetCount(n);
    for (uint16_t i = 0; i < points.Count(); ++i) {
        points[i].x = static_cast<int16_t>(points[i].x / 8);
        points[i].y = static_cast<int16_t>(points[i].y / 8);
        points[i].z = static_cast<int16_t>(-Shift(depth, s));
    }
    // Tick uses this as the end of the sideways spreading; the column itself ends when its top
    // drops below its starting height.
    deathTick = EffectTick() + 30;
    if (points.Count()) {
        bottom = points[0].z;
        for (int i = 0; i < kSpreadPoints && i + 1 < points.Count(); ++i)
            offsets[i] = {static_cast<int16_t>(points[i + 1].x - points[0].x),
                          static_cast<int16_t>(points[i + 1].y - points[0].y),
                          static_cast<int16_t>(points[i + 1].z - points[0].z)};
    }
    Publish();
    const int32_t g = SpoutGravity();
    // Rise time and launch speed belong together: losing g each tick, a speed of g * t reaches
    // zero after t ticks. With size 64 and g 8 this is the root of 1024, so t is 32, the speed 256
    // and the answer 64.
    const int32_t t = ISqrt((int32_t{size} << 7) / g);
    verticalSpeed = g * t;
    return 2 * t;
}

void CSpout::Tick() {
    if (IsDead() || points.Count() == 0)
        return;
    const int16_t s = EffectScale(this);
    // The speed has six fraction bits before scaling, so 256 lifts the top by 4 shape units at
    // scale 0. Only this point rises; the others stay at their depth.
    points[0].z = static_cast<int16_t>(points[0].z + Shift(verticalSpeed, s - 6));
    if (points[0].z < bottom) {
        KillQuiet();
        return;
    }
    verticalSpeed -= SpoutGravity();
    if (EffectTick() < deathTick) {
        // Each offset shrinks by an eighth before it is added: 80 gives steps of 70, 61, 53. Added
        // up, the steps bring the points near their modelled spread, undoing the division by 8 in
        // Setup.
        for (int i = 0; i < kSpreadPoints && i + 1 < points.Count(); ++i) {
            ShortVector& o = offsets[i];
            o = {static_cast<int16_t>(o.x * 7 / 8), static_cast<int16_t>(o.y * 7 / 8),
                 static_cast<int16_t>(o.z * 7 / 8)};
            ShortVector& p = points[i + 1];
            p = {static_cast<int16_t>(p.x + o.x), static_cast<int16_t>(p.y + o.y), static_cast<int16_t>(p.z + o.z)};
        }
    }
    Publish();
}

CSpoutWake::CSpoutWake(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CEffect(definition, id, placement) {
    faceMode = EffectFaces::kAsDefined;
    EnablePreDraw(1);
}

CSpoutWake::~CSpoutWake() {
    if (privateColour)
        if (CWorld* world = TheWorld())
            world->Colours().FreeColour(privateColour);
}

bool CSpoutWake::Setup(int16_t depth, uint16_t groundColour, int32_t life) {
    // The fade takes the last 32 ticks, so a shorter life would have to start part-way through it.
    if (life < 32) {
        KillQuiet();
        return false;
    }
    const int32_t now = EffectTick();
    deathTick = now + life;
    fadeStart = deathTick - 32;
    spreadEnd = now + 20;
    if (CWorld* world = TheWorld()) {
        // A private entry lets this ring fade without changing other faces that use the same
        // colour.
        privateColour = world->Colours().AllocColour(kStartColour[0], kStartColour[1], kStartColour[2], 0);
        fadeTo = *world->Colours().ColourEntryAt(groundColour);
    }
    colour = 0;
    const DefinitionNode* d = Definition();
    const ShapeRecord* shape = d ? d->shapes[0] : nullptr;
    const auto n = static_cast<uint16_t>(shape && shape->vertexCount > 0 ? shape->vertexCount : 0);
    const int16_t s = EffectScale(this);
    if (points.Reserve(n, shape, n))
        points.SetCount(n);
    if (velocities.Reserve(n, nullptr, 0))
        velocities.SetCount(n);
    for (uint16_t i = 0; i < points.Count(); ++i) {
        points[i].x = static_cast<int16_t>(points[i].x / 4);
        points[i].y = static_cast<int16_t>(points[i].y / 4);
        points[i].z = static_cast<int16_t>(-Shift(depth, s));
        // Outward in the surface plane, the faster the wider.
        if (i < velocities.Count())
            velocities[i] = {points[i].x, points[i].y, 0};
    }
    Publish();
    return true;
}

// Velocities start equal to the shrunken points and lose a quarter each tick: a point at 25 goes
// to 43, 56, 65 and stays below its modelled 100. Spreading lasts 20 ticks and life at least 32,
// so returning early cannot miss the end.
void CSpoutWake::Tick() {
    if (IsDead())
        return;
    const int32_t now = EffectTick();
    if (now < spreadEnd) {
        for (uint16_t i = 0; i < points.Count() && i < velocities.Count(); ++i) {
            ShortVector& v = velocities[i];
            v = {static_cast<int16_t>(v.x * 3 / 4), static_cast<int16_t>(v.y * 3 / 4), static_cast<int16_t>(v.z * 3 / 4)};
            ShortVector& p = points[i];
            p = {static_cast<int16_t>(p.x + v.x), static_cast<int16_t>(p.y + v.y), static_cast<int16_t>(p.z + v.z)};
        }
        Publish();
        return;
    }
    if (now > deathTick)
        KillQuiet();
}

void CSpoutWake::Publish() {
    CEffect::Publish();
    for (CShapeInstance* instance : shapes)
        if (instance && instance->faces && instance->faceCount && privateColour)
            instance->faces[0].colour = privateColour;
}

int16_t CSpoutWake::PreDraw(int16_t) {
    const int32_t now = EffectTick();
    CWorld* world = TheWorld();
    if (now > fadeStart && privateColour && world) {
        // Each blend starts again from the start colour, so the result depends on the time left
        // and not on how many draws there were. The weight is 248 with 31 ticks left, 128 with 16,
        // and 0 at the end.
        uint8_t c[3] = {kStartColour[0], kStartColour[1], kStartColour[2]};
        const int32_t w = (deathTick - now) * 8;
        BlendColour(c, fadeTo.rgb, static_cast<int16_t>(w < 0 ? 0 : w));
        world->Colours().SetColourRgb(privateColour, c[0], c[1], c[2]);
    }
    return 0;
}

CSpoutWake* SpawnSpoutWake(const Placement& placement, const ShortVector& normal, uint16_t groundColour,
                           int16_t size, int32_t life) {
    Placement at = placement;
    // On level ground at height 8 the ring is put at exactly 0 with its own definition and no
    // depth; elsewhere the points are sunk by 8 instead.
    const bool level = at.position.y == 8 && normal.y >= kLevel;
    int16_t depth = 8;
    EffectKind kind = kFxSpoutWake;
    if (level) {
        at.position.y = 0;
        kind = kFxSpoutWakeU;
        depth = 0;
    }
    auto* wake = dynamic_cast<CSpoutWake*>(SpawnScaled(EffectDefinition(kind), size, at));
    if (!wake)
        return nullptr;
    // A ring whose life was too short has already removed itself, so the caller gets null and not
    // a dying object.
    return wake->Setup(depth, groundColour, life) ? wake : nullptr;
}

void SpawnSpout(const WorldPoint& point, const ShortVector& normal, uint16_t groundColour, int16_t size) {
    ReportEffect(EffectSpawn::Spout);
    const Placement on = PlacementOnSurface(point, normal);
    if (normal.y < kSteep) {
        SpawnSpoutWake(on, normal, groundColour, size, 4 * EffectRate());
        return;
    }
    // An upright normal lifts the column 64 units (16384 / 256), and the depth of 72 given to
    // Setup brings its points back down by that and the 8 a ring uses.
    Placement out = on;
    out.position.x += normal.x / 256;
    out.position.y += normal.y / 256;
    out.position.z += normal.z / 256;
    // The definition is scaled by a quarter of the size, though Setup gets all of it for the
    // height. Sizes 1 to 3 give a factor of 0, and then neither column nor ring appears.
    auto* spout = dynamic_cast<CSpout*>(SpawnScaled(EffectDefinition(kFxSpout), size / 4, out));
    if (!spout)
        return;
    const int32_t life = spout->Setup(72, size);
    // A flight of under 32 ticks leaves no ring.
    SpawnSpoutWake(on, normal, groundColour, size, life);
}

} // namespace sim
