/*
 * Builds short-lived ground effects from a few random points, and scales the hit points of wrecks.
 * Where an effect has a Setup, its spawn function calls it once the object exists, because the
 * constructor only reserves the points and fixes the end tick. Tick then ages the effect; those
 * made of several points lose some of them each tick past the end, until the last go and the
 * object is destroyed. Changed points show only after Publish has copied them into the shapes. Mud
 * and dust take colours from a cache of ramps which, like the water colours, lasts for one run.
 */
#include "engine/objects/Dust.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/GrowList.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/render/RenderState.h"
#include "engine/core/EffectProbe.h"

namespace sim {
namespace {

CClassRecord<CFlash> gFlashClass("CFlash");
CClassRecord<CMud> gMudClass("CMud");
CClassRecord<CSparkles> gSparklesClass("CSparkles");
CClassRecord<CDust> gDustClass("CDust");
CClassRecord<CCementDebris> gCementDebrisClass("CCementDebris");
CClassRecord<CHulk> gHulkClass("CHulk");

struct DustRun {
    CGrowList<DustRamp> ramps;
    bool waterMade;
    uint16_t water[3];
};
constinit DustRun gDust{};

// The water indices need no clearing, because waterMade makes the next request write them again.
void ResetDust() {
    gDust.ramps.Clear();
    gDust.waterMade = false;
}
CRunReset gDustReset(&ResetDust);

// Each row of the matrix is weighted by one local coordinate. The elements have 14 fraction bits,
// so 16384 is one, and adding 8192 rounds to the nearest unit: 8192 * 5 is 2.5 and gives 3.
ShortVector ToWorld(const RotationMatrix& m, int32_t x, int32_t y, int32_t z) {
    const auto axis = [&](int j) {
        const int32_t v = m.m[0][j] * x + m.m[1][j] * y + m.m[2][j] * z;
        return Clamp16((v + 8192) >> 14);
    };
    return {axis(0), axis(1), axis(2)};
}

// Takes three quarters of the channel and goes 12 darker per step: 200 gives 150, then 138, 126
// and 114. The floor of 36 lets step 3 end at 0 instead of wrapping round in the byte: 20 gives
// 24, 12 and 0.
uint8_t Shade(uint8_t channel, int step) {
    int32_t base = channel * 192 / 256;
    if (base < 36)
        base = 36;
    return static_cast<uint8_t>(base - 12 * step);
}

void MakeWaterColours() {
    if (gDust.waterMade)
        return;
    CWorld* world = TheWorld();
    if (!world)
        return;
    // Set only once a world is there, so that a call without one is tried again later.
    gDust.waterMade = true;
    const uint16_t alt = Keywords().altColor;
    gDust.water[0] = world->Colours().ColourIndex(alt, 229, 245, 255, 0);
    gDust.water[1] = world->Colours().ColourIndex(alt, 203, 235, 255, 0);
    gDust.water[2] = world->Colours().ColourIndex(alt, 178, 225, 255, 0);
}

} // namespace

// Ramps are keyed by colour index, not by the red, green and blue behind it, so two indices of
// equal colour get a ramp each.
const DustRamp* DustColorRamp(uint16_t groundColour) {
    CWorld* world = TheWorld();
    if (!world)
        return nullptr;
    CColourTable& table = world->Colours();
    const ColourEntry* ground = table.ColourEntryAt(groundColour);
    if (!ground)
        return nullptr;
    const uint8_t r = ground->rgb[0], g = ground->rgb[1], b = ground->rgb[2];
    for (DustRamp& ramp : gDust.ramps) {
        if (ramp.groundColour != groundColour)
            continue;
        // The same index can stand for another colour by now. The shades are rewritten in their
        // own table entries, so effects that already hold these indices keep using them.
        if (ramp.red != r || ramp.green != g || ramp.blue != b) {
            // The cached r, g, b stay: a colour that keeps changing rewrites
            // the shades at every request.
            for (int i = 0; i < 3; ++i)
                table.SetColourRgb(ramp.shades[i], Shade(r, i + 1), Shade(g, i + 1), Shade(b, i + 1));
        }
        return &ramp;
    }
    DustRamp ramp{};
    ramp.groundColour = groundColour;
    ramp.red = r;
    ramp.green = g;
    ramp.blue = b;
    ramp.flag = ground->flag;
    ramp.name = world->InternAtom("dustColor");
    for (int i = 0; i < 3; ++i)
        ramp.shades[i] = table.ColourIndex(ramp.name, Shade(r, i + 1), Shade(g, i + 1), Shade(b, i + 1), ramp.flag);
    if (!gDust.ramps.Append(ramp))
        return nullptr;
    // Points to the list's own copy, not to the local one.
    return &gDust.ramps[static_cast<int16_t>(gDust.ramps.Count() - 1)];
}

// Flash.
CFlash::CFlash(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingEffect(definition, id, placement) {
    EnablePreDraw(1);
    // Four ticks at any tick rate, where mud and dust count in parts of a second.
    deathTick = EffectTick() + 4;
}

// Takes over the camera's orientation so that the flash keeps facing the viewer. The previous pose
// gets the same matrix, so the two do not differ in turn.
int16_t CFlash::PreDraw(int16_t) {
    placement.matrix = Render().camera.matrix;
    previous.matrix = placement.matrix;
    return 0;
}

void CFlash::Tick() {
    CMovingObject::Tick();
    if (EffectTick() >= deathTick)
        Destroy();
}

CFlash* SpawnFlash(const WorldPoint& point) {
    ReportEffect(EffectSpawn::Flash);
    auto* flash = dynamic_cast<CFlash*>(SpawnEffect(EffectDefinition(kFxFlash), PlacementAt(point)));
    return flash;
}

// Mud.
CMud::CMud(DefinitionNode* definition, int32_t id, const Placement& placement) : CEffect(definition, id, placement) {
    faceMode = EffectFaces::kOneDotFace;
    // Five is the most that Setup can ask for: 2 plus a random 0 to 3.
    points.Reserve(5, nullptr, 0);
    deathTick = EffectTick() + EffectRate() / 2;
}

// Strews 2 to 5 points over the surface, all at one small depth along its local z. Kinds 3 and 10
// keep the colour the object was made with, as do the others when no ramp can be had.
void CMud::Setup(uint16_t groundColour, uint8_t kind) {
    const int16_t s = EffectScale(this);
    const int32_t radius = ToShape(150, s);
    const uint16_t n = static_cast<uint16_t>(2 + (Random16() & 3));
    points.SetCount(n);
    for (uint16_t i = 0; i < n; ++i)
        points[i] = {Clamp16(RandomSpread(radius)), Clamp16(RandomSpread(radius)), Clamp16(-ToShape(8, s))};
    if (kind != 3 && kind != 10) {
        if (const DustRamp* ramp = DustColorRamp(groundColour))
            colour = ramp->shades[0];
    }
    Publish();
}

void CMud::Tick() {
    // Past the end one point goes each tick: a splash of five shrinks for four ticks and the fifth
    // destroys it.
    if (EffectTick() > deathTick) {
        if (points.Count() <= 1) {
            Destroy();
            return;
        }
        points.SetCount(static_cast<uint16_t>(points.Count() - 1));
        Publish();
    }
}

CMud* SpawnMud(const WorldPoint& point, const ShortVector& normal, uint16_t groundColour, uint8_t kind) {
    auto* mud = dynamic_cast<CMud*>(SpawnEffect(EffectDefinition(kFxMud), PlacementOnSurface(point, normal)));
    if (mud)
        mud->Setup(groundColour, kind);
    return mud;
}

// Sparkles.
CSparkles::CSparkles(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingEffect(definition, id, placement) {
    EnablePreDraw(1);
    faceMode = EffectFaces::kOneDotFace;
    points.Reserve(5, nullptr, 0);
    deathTick = EffectTick() + 2;
}

void CSparkles::Setup() {
    const int16_t s = EffectScale(this);
    height = Clamp16(-ToShape(8, s));
    radius = Clamp16(ToShape(150, s));
    points.SetCount(static_cast<uint16_t>(2 + (Random16() & 3)));
    // Places and publishes the first set of points. It needs the radius, height and count set
    // above.
    PreDraw(0);
}

// Rolls new places for each drawn frame, which makes the points flicker. Only x and y change; the
// height stays as Setup made it.
int16_t CSparkles::PreDraw(int16_t) {
    for (uint16_t i = 0; i < points.Count(); ++i)
        points[i] = {Clamp16(RandomSpread(radius)), Clamp16(RandomSpread(radius)), height};
    Publish();
    return 0;
}

void CSparkles::Tick() {
    CMovingObject::Tick();
    if (EffectTick() > deathTick) {
        // Two points go at a time: five become three, then one, and the next tick destroys the
        // object.
        const int32_t left = points.Count() - 2;
        if (left <= 0) {
            Destroy();
            return;
        }
        points.SetCount(static_cast<uint16_t>(left));
        Publish();
    }
}

CSparkles* SpawnSparkles(const WorldPoint& point, const ShortVector& normal, uint16_t, uint8_t) {
    auto* s = dynamic_cast<CSparkles*>(SpawnEffect(EffectDefinition(kFxSparkles), PlacementOnSurface(point, normal)));
    if (s)
        s->Setup();
    return s;
}

// Dust.
CDust::CDust(DefinitionNode* definition, int32_t id, const Placement& placement) : CEffect(definition, id, placement) {
    EnablePreDraw(1);
    faceMode = EffectFaces::kTriangles;
    // Three points a puff: two for the base and one for the top.
    points.Reserve(3 * kMaxPuffs, nullptr, 0);
    deathTick = EffectTick() + EffectRate() / 2;
}

void CDust::Setup(uint16_t groundColour, uint8_t kind) {
    MakeWaterColours();
    const int16_t s = EffectScale(this);
    // 1.
    if (kind == 1) {
        // Kind 1 takes the water colours, other kinds the two lighter shades of the ground.
        // Without a ramp the entries stay 0, and Publish then leaves the face colours alone.
        puffColour[0] = gDust.water[0];
        puffColour[1] = gDust.water[1];
    } else if (const DustRamp* ramp = DustColorRamp(groundColour)) {
        puffColour[0] = ramp->shades[0];
        puffColour[1] = ramp->shades[1];
    }
    // 2, 3.
    const int n = 1 + (Random16() & 1);
    const int32_t spread = ToShape(250, s);
    const int32_t half = ToShape(30, s);
    const int32_t base = -ToShape(8, s);
    // Each puff starts as a low triangle, its top 40 to 79 units above the base before scaling.
    // Its full height is 150 to 299, or 250 to 499 for one puff in eight on average.
    for (int p = 0; p < n; ++p) {
        const int32_t x = RandomSpread(spread), y = RandomSpread(spread);
        points[3 * p] = {Clamp16(x - half), Clamp16(y), Clamp16(base)};
        points[3 * p + 1] = {Clamp16(x + half), Clamp16(y), Clamp16(base)};
        points[3 * p + 2] = {Clamp16(x), Clamp16(y), Clamp16(base + ToShape(40 + Random16() % 40, s))};
        const bool tall = (Random16() & 7) == 0;
        const int32_t target =
            tall ? ToShape(250 + Random16() % 250, s) : ToShape(150 + Random16() % 150, s);
        // Kept as a height above the base, not as a z value, since Tick compares it with top minus
        // base.
        targetHeight[p] = Clamp16(target);
        centre[p][0] = Clamp16(x);
        centre[p][1] = Clamp16(y);
    }
    points.SetCount(static_cast<uint16_t>(3 * n));
    Publish();
}

// Turns each base edge about the puff's centre with the camera, so that the flat triangle keeps
// its broad side to the viewer. With elements of 16384 and 0 the edge lies along x, just as Setup
// made it. The z values are left to Tick.
int16_t CDust::PreDraw(int16_t) {
    const RotationMatrix& m = Render().camera.matrix;
    const int32_t half = ToShape(30, EffectScale(this));
    const int32_t dx = m.m[2][2] * half / 16384;
    const int32_t dy = m.m[0][2] * half / 16384;
    for (uint16_t p = 0; p < points.Count() / 3; ++p) {
        points[3 * p].x = Clamp16(centre[p][0] - dx);
        points[3 * p].y = Clamp16(centre[p][1] - dy);
        points[3 * p + 1].x = Clamp16(centre[p][0] + dx);
        points[3 * p + 1].y = Clamp16(centre[p][1] + dy);
    }
    Publish();
    return 0;
}

// The base class can give one colour only, so each puff's face is coloured after it has run.
// Building the shapes also ends in this method, so rebuilt faces get their colours again.
void CDust::Publish() {
    CEffect::Publish();
    for (CShapeInstance* s : shapes) {
        if (!s || !s->faces)
            continue;
        for (uint16_t f = 0; f < s->faceCount && f < kMaxPuffs; ++f) {
            if (puffColour[f])
                s->faces[f].colour = puffColour[f];
        }
    }
}

void CDust::Tick() {
    const int n = points.Count() / 3;
    for (int p = 0; p < n; ++p) {
        ShortVector& top = points[3 * p + 2];
        const int32_t base = points[3 * p].z;
        const int32_t now = top.z - base;
        // Covers half of the remaining height each tick, fast at first and then slower: for a
        // target of 200, a height of 40 grows to 120, 160 and 180.
        top.z = Clamp16(top.z + (targetHeight[p] - now) / 2);
    }
    if (EffectTick() > deathTick) {
        if (n <= 1) {
            Destroy();
            return;
        }
        // Drops the last puff, so the remaining ones keep their numbers in centre, targetHeight
        // and puffColour.
        points.SetCount(static_cast<uint16_t>(3 * (n - 1)));
    }
    Publish();
}

CDust* SpawnDust(const WorldPoint& point, const ShortVector& normal, uint16_t groundColour, uint8_t kind) {
    MakeWaterColours();
    auto* dust = dynamic_cast<CDust*>(SpawnEffect(EffectDefinition(kFxDust), PlacementOnSurface(point, normal)));
    if (dust)
        dust->Setup(groundColour, kind);
    return dust;
}

// Concrete fragments: the points are kept in world axes (the object takes
// the identity orientation once they are made), so that the fragments fall
// along the world's vertical.
CCementDebris::CCementDebris(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CEffect(definition, id, placement) {
    faceMode = EffectFaces::kTriangles;
    points.Reserve(3 * kMaxFragments, nullptr, 0);
    deathTick = EffectTick() + EffectRate();
}

void CCementDebris::Setup() {
    const int16_t s = EffectScale(this);
    const int16_t f = EffectRate();
    // Copied because the orientation is replaced at the end. The points and velocities below are
    // already turned by it, and leaving it in place would turn them twice.
    const RotationMatrix surface = placement.matrix;
    // 1, 2.
    const int n = 3 + Random16() % 3;
    const int32_t g = EffectGravity();
    // The exponent here is s - 6, which can be negative. In that case gravity is shifted right by
    // the difference: s = 4 shifts by 2.
    gravityStep = Clamp16(s >= 6 ? ToShape(g, s - 6) : ShiftRight32(g, 6 - s));
    // The speed gained in half a second of falling, as a negative y: 20 ticks a second and a step
    // of 4 give -40.
    floorSpeed = Clamp16(-(f * gravityStep / 2));
    const int32_t depth = ToShape(136, s);
    for (int k = 0; k < n; ++k) {
        // 3.
        RotationMatrix turn;
        const auto a1 = static_cast<BinaryAngle>(Random16());
        const auto a2 = static_cast<BinaryAngle>(Random16());
        const auto a3 = static_cast<BinaryAngle>(Random16());
        MatrixFromAngles(a1, a2, a3, &turn);
        // A rough triangle in the plane y = 0, each corner moved by up to 9 units so that no two
        // fragments need look alike. It is turned at random, shifted, scaled and only then laid on
        // the surface.
        const int32_t corner[3][3] = {{-46 + RandomSpread(10), 0, -26 + RandomSpread(10)},
                                      {RandomSpread(10), 0, 53 + RandomSpread(10)},
                                      {46 + RandomSpread(10), 0, -26 + RandomSpread(10)}};
        const int32_t off[3] = {RandomSpread(40), RandomSpread(40), RandomSpread(40)};
        for (int c = 0; c < 3; ++c) {
            const ShortVector t = ToWorld(turn, corner[c][0], corner[c][1], corner[c][2]);
            // The depth puts the fragments below the surface along its z axis, while their
            // velocity points up it, so they come out of the ground.
            const int32_t local[3] = {ToShape(t.x + off[0], s), ToShape(t.y + off[1], s),
                                      ToShape(t.z + off[2], s) - depth};
            points[3 * k + c] = ToWorld(surface, local[0], local[1], local[2]);
        }
        // 4.
        const int32_t v[3] = {ToShape(RandomSpread(400) / f, s), ToShape(RandomSpread(400) / f, s),
                              ToShape((400 + Random16() % 400) / f, s)};
        velocity[k] = ToWorld(surface, v[0], v[1], v[2]);
        falling[k] = 0;
    }
    points.SetCount(static_cast<uint16_t>(3 * n));
    placement.matrix = kIdentityMatrix;
    Publish();
}

void CCementDebris::Tick() {
    const int n = points.Count() / 3;
    for (int k = 0; k < n; ++k) {
        ShortVector& v = velocity[k];
        v.y = Clamp16(v.y - gravityStep);
        // Once it falls faster than floorSpeed a fragment is hidden, and falling makes sure this
        // is done once. Publish only adds face flags, so the hidden flag outlasts the later calls.
        // The points go on moving unseen.
        if (v.y < floorSpeed && !falling[k]) {
            falling[k] = 1;
            for (CShapeInstance* s : shapes) {
                if (s && s->faces && k < s->faceCount)
                    s->faces[k].flags = static_cast<uint16_t>(s->faces[k].flags | kFaceHidden);
            }
        }
        for (int c = 0; c < 3; ++c) {
            ShortVector& p = points[3 * k + c];
            p = {Clamp16(p.x + v.x), Clamp16(p.y + v.y), Clamp16(p.z + v.z)};
        }
    }
    if (EffectTick() > deathTick) {
        if (n <= 1) {
            Destroy();
            return;
        }
        // Only the last fragment is dropped, so velocity and falling still match the points of the
        // others.
        points.SetCount(static_cast<uint16_t>(3 * (n - 1)));
    }
    Publish();
}

CCementDebris* SpawnCementDebris(const WorldPoint& point, const ShortVector& normal) {
    ReportEffect(EffectSpawn::CementDebris);
    Placement at = PlacementOnSurface(point, normal);
    // Moves the start out along the normal: a component of 16384 adds 128.
    at.position.x += normal.x / 128;
    at.position.y += normal.y / 128;
    at.position.z += normal.z / 128;
    auto* debris = dynamic_cast<CCementDebris*>(SpawnEffect(EffectDefinition(kFxCementDebris), at));
    if (debris)
        debris->Setup();
    return debris;
}

// Wreck.
CHulk::CHulk(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWorldObject(definition, id, placement), listed_(hitPoints) {
    // This override cannot run while the base class is being constructed, so the definition's list
    // is applied here, after listed_ has its value.
    ApplyProperties(PropertyList());
}

// Each property list (the definition's, then its groups') starts from the
// hit points the lists before it gave, not from the wreck's.
void CHulk::ApplyProperties(const PropertyList& entries) {
    // Goes back to the unscaled points first, so the factor is never applied twice: 10 gives 200,
    // and a second list that names no hit points gives 200 again, not 4000.
    hitPoints = listed_;
    CWorldObject::ApplyProperties(entries);
    listed_ = hitPoints;
    const int32_t points = 20 * int32_t{hitPoints};
    // Small results are raised to 100, so 3 gives 100 instead of 60. A product that does not fit
    // in 16 bits becomes 0, as with 2000 * 20.
    hitPoints = points > 32767 ? int16_t{0} : static_cast<int16_t>(points < 100 ? 100 : points);
}

} // namespace sim
