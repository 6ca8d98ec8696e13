// The scenario's sky and light: the sun at the world clock, the colours of
// the sky bands, the sun, the horizon, the ground and the lights, the
// night, dusk and overcast states, and the sky, ground, star and cloud
// objects the background is drawn with.
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Group.h"
#include "engine/core/Matrix.h"
#include "engine/core/Random.h"
#include "engine/core/Scenario.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/render/Background.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/RenderPasses.h"
#include "engine/render/SceneManager.h"

#include <cstdio>

namespace sim {
namespace {

// Turns the world clock into the sun's direction and the sky, ground and light colours, and
// creates the objects the background is drawn with. LookUpSkyColours has to run before Relight,
// which reads and writes the colour table through the indices it finds. DrawBackground calls
// Relight once the clock is more than kRelightStep from the last relight; Relight places the sun,
// takes the night or the day branch, then colours the ground from the state that leaves.
// HazeFactor, VisibilityRange and SkyGlowColour read the stored state between relights. Blend
// weights are out of 256.
constexpr int32_t kRelightStep = 7200;  // two minutes of clock
constexpr uint8_t kSunset[3] = {252, 63, 42};
constexpr uint8_t kDuskSun[3] = {255, 200, 0};

uint32_t OptionBits() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    return sim ? sim->optionBits : 0;
}

ColourEntry Rgb(uint8_t r, uint8_t g, uint8_t b, uint16_t weight = 0) {
    return {{r, g, b}, 0, weight};
}

// The callers count the weight as the share of c that stays: 256 keeps c and 0 gives the target. c
// is a copy, so the caller must assign the result.
ColourEntry Blend(ColourEntry c, const ColourEntry& target, int32_t weight) {
    BlendColour(c.rgb, target.rgb, static_cast<int16_t>(weight));
    return c;
}

// The colour blended toward the target scaled to the colour's luminance.
ColourEntry BlendTowardSunset(const ColourEntry& c, int32_t weight) {
    ColourEntry t = Rgb(kSunset[0], kSunset[1], kSunset[2]);
    ScaleToLuminance(t.rgb, Luminance(c.rgb));
    return Blend(c, t, weight);
}

ColourEntry TableColour(uint16_t index) {
    CWorld* world = TheWorld();
    return world ? *world->Colours().ColourEntryAt(index) : ColourEntry{};
}

void SetTableColour(uint16_t index, const ColourEntry& c) {
    if (CWorld* world = TheWorld())
        world->Colours().SetColourRgb(index, c.rgb[0], c.rgb[1], c.rgb[2]);
}

// Copies the channels alone. A light keeps its weight in name, so assigning a whole entry made by
// Rgb without a weight would set that weight to 0.
void SetRgb(ColourEntry& to, const ColourEntry& from) {
    to.rgb[0] = from.rgb[0];
    to.rgb[1] = from.rgb[1];
    to.rgb[2] = from.rgb[2];
}

int32_t Abs32(int32_t v) {
    return v < 0 ? -v : v;
}

// The object of the named definition with that id at the identity placement,
// activated without an eyepoint; null when the image does not define it.
CWorldObject* MakeNamed(const char* name, int32_t id) {
    CWorld* world = TheWorld();
    if (!world)
        return nullptr;
    DefinitionNode* definition = world->FindDefinition(world->InternAtom(name));
    if (!definition)
        return nullptr;
    CWorldObject* object = world->GetOrCreateObject(definition, kIdentityPlacement, id);
    if (object)
        object->activate(nullptr);
    return object;
}

} // namespace

void CScenario::ComputeSunDirection() {
    // One turn takes 65536 * 79 = 5177344 ticks, just under 24 hours at 60 a second. The divisor
    // is negative, so the angle falls as the clock grows: six hours, 1296000 ticks, give -16405,
    // which wraps to 0xBFEB.
    const auto a = static_cast<BinaryAngle>(Clock() / -79);
    RotationMatrix m;
    MatrixRollPitch(5461, a, &m);
    // Starting from straight down puts the sun lowest at angle 0 and highest at 0x8000. The fixed
    // pitch of 5461 steps is 30 degrees, so the sun's y peaks near 0.87, not 1.
    const ShortVector down{0, -16383, 0};
    ShortVector sun;
    RotatePoints(1, &down, &sun, &m);
    sunDirection[0] = sun.x;
    sunDirection[1] = sun.y;
    sunDirection[2] = sun.z;
}

void CScenario::MakeWorldGroup() {
    CWorld* world = TheWorld();
    if (!world)
        return;
    WorldNode* node = world->FindNodeByText("WORLD");
    GroupNode* group = node ? node->AsGroup() : nullptr;
    if (!group)
        return;
    if (CGroup* object = CGroup::Create(group, kIdentityPlacement, 1))
        AddDormantObject(object);
}

void CScenario::MakeSkyObjects() {
    skyObject = MakeNamed("SKY", kSkyId);
    if (skyObject)
        skyObject->flags |= kObjDynamicPose;
    for (int i = 0; i < kGroundObjects; ++i) {
        char name[12];
        std::snprintf(name, sizeof name, "GROUND%d", i + 1);
        // A name the image does not define leaves null in its slot, here and for the stars, so
        // each entry needs a test before use.
        groundObjects[i] = MakeNamed(name, kFirstGroundId + i);
        if (groundObjects[i])
            groundObjects[i]->flags |= kObjDynamicPose;
    }
    for (int i = 0; i < kStarCount; ++i) {
        char name[12];
        std::snprintf(name, sizeof name, "STARS%02d", i);
        starObjects[i] = MakeNamed(name, kFirstStarId + i);
    }
    starCount = kStarCount;
    MakeClouds();
}

void CScenario::MakeClouds() {
    for (CWorldObject*& cloud : cloudObjects)
        cloud = nullptr;
    cloudCount = kDefaultClouds;
    for (int k = 0; k < kDefaultClouds; ++k) {
        char name[8];
        std::snprintf(name, sizeof name, "cloud%d", 1 + Random16() % 3);
        CWorldObject* cloud = MakeNamed(name, kFirstCloudId + k);
        cloudObjects[k] = cloud;
        if (!cloud)
            continue;
        cloud->SetInert(1);
        cloud->drawKey = kCloudDistance;
        WorldPoint at{};
        // Tries up to 40 random headings on a circle around the origin until the cloud is two of
        // its radii from those placed before it. If none fits, the last try stands and clouds may
        // overlap.
        for (int attempt = 0; attempt < 40; ++attempt) {
            RotationMatrix m;
            MatrixRotY(Random16(), &m);
            const WorldPoint ahead{0, 0, kCloudDistance};
            RotatePointsL(1, &ahead, &at, &m);
            at.y = 0;
            bool clear = true;
            for (int j = 0; j < k && clear; ++j) {
                if (cloudObjects[j] &&
                    ApproxDistance(&at, &cloudObjects[j]->placement.position) < 2 * cloud->radius)
                    clear = false;
            }
            if (clear)
                break;
        }
        at.y = kCloudHeight;
        cloud->placement.position = at;
        // The unit direction from the eye; worked in 64 bits, since the
        // coordinate shifted into 2.14 passes 32 bits for a small shift.
        const int s = cloud->distanceShift;
        // The shift s cancels out, leaving coordinate * 16384 / kCloudDistance: half the distance
        // gives about 8192. A shift that brings the divisor to 0 stores a zero direction.
        const int64_t divisor = kCloudDistance >> s;
        const int32_t coords[3] = {at.x, at.y, at.z};
        for (int c = 0; c < 3; ++c) {
            const int64_t shifted = s <= 14 ? static_cast<int64_t>(coords[c]) * (int64_t{1} << (14 - s))
                                            : static_cast<int64_t>(coords[c]) >> (s - 14);
            cloudDirections[k][c] = static_cast<Fix14>(divisor ? shifted / divisor : 0);
        }
    }
}

void CScenario::LookUpSkyColours() {
    CWorld* world = TheWorld();
    if (!world)
        return;
    CColourTable& table = world->Colours();
    auto index = [&](const char* name, uint8_t r, uint8_t g, uint8_t b, uint8_t flag) {
        return table.ColourIndex(world->InternAtom(name), r, g, b, flag);
    };
    sunColour = index("sun", 0, 0, 0, 1);
    skyColour[0] = index("sky1", 0, 0, 0, 3);
    skyColour[1] = index("sky2", 0, 0, 0, 3);
    skyColour[2] = index("sky3", 0, 0, 0, 3);
    for (int i = 0; i < 4; ++i) {
        char name[10];
        std::snprintf(name, sizeof name, "ground%d", i + 1);
        groundColourIndex[i] = index(name, 0, 0, 0, 0);
    }
    nightColour = index("night", 0, 19, 34, 3);
    overcastColour[0] = index("overcast", 0, 0, 0, 3);
    overcastColour[1] = index("overcast", 10, 10, 10, 3);
}

// The fourth value is the light's weight. HazeFactor takes 256 on kLightOvercast to mean clear
// weather. ambient and the weight of kLightAmbient are kept equal here and in each relight.
void CScenario::SetLightColours() {
    ambient = 256;
    lights[kLightOvercast] = Rgb(172, 172, 172, 256);
    lights[kLightAmbient] = Rgb(0, 0, 0, ambient);
    lights[kLightSun] = Rgb(255, 255, 200, 256);
    lights[kLightTint] = Rgb(0, 0, 0, 256);
    lights[kLightNightHaze] = Rgb(0, 0, 20, 220);
    lights[kLightPaletteShift] = Rgb(0, 0, 0, 256);
    lights[kLightWhite] = Rgb(255, 255, 255, 205);
    lights[kLightRed] = Rgb(255, 105, 44, 205);
    sunsetColour = Rgb(kSunset[0], kSunset[1], kSunset[2]);
}

void CScenario::Relight() {
    const int32_t clock = Clock();
    // The sign is dropped, so a clock set back relights too. A call within the step still renews
    // the sun's outline, which follows the view and not the clock.
    if (Abs32(clock - clockAtRelight) > kRelightStep) {
        relit = 1;
        clockAtRelight = clock;
        const auto a = static_cast<uint16_t>(clock / -79);
        ComputeSunDirection();
        ColourEntry sun = Rgb(255, 255, 200);
        ColourEntry overcastLight = Rgb(179, 179, 179);
        // The horizon is at 0x4000 and 0xC000. Night begins 2730 steps, 15 degrees of turn, beyond
        // it, so dusk goes on after the sun is down.
        night = (a < 0x3556 || a > 0xCAAA) ? 1 : 0;
        if (night) {
            RelightNight(overcastLight);
        } else {
            RelightDay(a, overcastLight, sun);
            // 7.
            SetTableColour(overcastColour[0], overcastLight);
            SetTableColour(sunColour, sun);
            SetRgb(lights[kLightOvercast], overcastLight);
            rendererNight = 0;
        }
        // Has to follow the branches, because it reads the ambient and dusk they have just set.
        RelightGround();
    }

    // 9.  The sun's outline for the current view's projection.
    // The whole depth shift the transforms divide by, so that the sun's
    // outline has the scale of its centre and of everything else on screen.
    const Projection& projection = CurrentProjection();
    const int16_t sx = projection.horizontalScale;
    const int16_t sy = projection.verticalScale;
    const auto shift = static_cast<int16_t>(projection.depthShift);
    // The size on screen of a radius of 300 at distance 9600; the 212 below is 300 times the
    // cosine of 45 degrees. Scales of 256 and -256 with no shift give r = 8 and d = 5.
    const auto r = static_cast<int16_t>((static_cast<int32_t>(sx) * 300 << shift) / 9600);
    // The vertical scale is negative (screen y grows downward): its size
    // makes the diagonals, so that the outline stays a convex octagon.
    const int32_t syMagnitude = sy < 0 ? -static_cast<int32_t>(sy) : sy;
    const auto d = static_cast<int16_t>((syMagnitude * 212 << shift) / 9600);
    const int16_t outline[8][2] = {{0, r}, {d, d},   {r, 0},   {d, static_cast<int16_t>(-d)},
                                   {0, static_cast<int16_t>(-r)}, {static_cast<int16_t>(-d), static_cast<int16_t>(-d)},
                                   {static_cast<int16_t>(-r), 0}, {static_cast<int16_t>(-d), d}};
    for (int i = 0; i < 8; ++i) {
        sunOutline[i][0] = outline[i][0];
        sunOutline[i][1] = outline[i][1];
    }
    // With haze switched off the night flag stands in for it: HazeFactor then answers 256 at any
    // distance. This must come after the day branch, which clears the flag.
    if (!(OptionBits() & zabi::kSimOptHaze))
        rendererNight = 1;
}

// The ambient of 64 is also where RelightDay's dusk ramp ends, so the brightness does not jump at
// the change of branch.
void CScenario::RelightNight(ColourEntry&) {
    lights[kLightSun].name = 256;
    SetRgb(lights[kLightOvercast], TableColour(overcastColour[1]));
    paletteDirty = 1;
    rendererNight = 1;
    ambient = 64;
    lights[kLightAmbient].name = 64;
    dusk = 0;
}

// Blends the day's colours by e, the sun's angle above the horizon in steps: 4550 where the low
// sun begins, below 2730 in dusk, 0 on the horizon, -2730 at the edge of night. The angle falls
// with the clock, so low values of a are the evening and high ones the morning. o and l enter as
// full-day colours and leave blended.
void CScenario::RelightDay(uint16_t a, ColourEntry& o, ColourEntry& l) {
    ColourEntry c1 = Rgb(152, 208, 248);
    ColourEntry c2 = Rgb(172, 220, 248);
    ColourEntry c3 = Rgb(194, 233, 248);
    ColourEntry h = c3;
    const ColourEntry nightRgb = TableColour(nightColour);
    const ColourEntry grey = TableColour(overcastColour[1]);

    int16_t e = 0;
    if (a < 0x51C7) {
        lowSun = 1;
        e = static_cast<int16_t>(a - 0x4000);
        dusk = a < 0x4AAA ? 1 : 0;
    } else if (a <= 0xAE39) {
        lowSun = 0;
        dusk = 0;
    } else {
        lowSun = 1;
        e = static_cast<int16_t>(0xC000 - a);
        dusk = a > 0xB556 ? 1 : 0;
    }
    int32_t v = 256;
    if (lowSun) {
        // Rises from 0 at the edge of night to 255 just before full day, as 2730 + 4551 = 7281.
        // Six hours of clock give a = 0xBFEB, e = 21 and v = 96.
        v = (e + 2730) * 256 / 7281;
        h = Blend(h, nightRgb, v);
        o = Blend(o, grey, v);
    }
    if (dusk) {
        c1 = Blend(c1, nightRgb, v);
        c2 = c1;
        const int32_t w2 = (e + 2730) * 256 / 5460;
        if (e > 0)
            l = Blend(l, Rgb(kDuskSun[0], kDuskSun[1], kDuskSun[2]), e * 256 / 2730);
        else
            l = Rgb(kDuskSun[0], kDuskSun[1], kDuskSun[2]);
        // Distance from the horizon on either side: 0 on it, where the sunset tint is strongest,
        // and 256 at the edge of night.
        sunHeightWeight = static_cast<int16_t>(Abs32(e * 256 / 2730));
        glowColours[0] = BlendTowardSunset(c1, sunHeightWeight);
        glowColours[1] = BlendTowardSunset(h, sunHeightWeight);
        currentLight = overcast ? o : c1;
        // Runs from 64 to 255: e = 21 gives w2 = 128 and an ambient of 64 + 96 = 160.
        ambient = static_cast<uint16_t>(64 + w2 * 192 / 256);
        lights[kLightAmbient].name = ambient;
        paletteDirty = 1;
    } else {
        if (lowSun) {
            // Past dusk e is at least 2730, so b starts at 0, where c2 equals c1 just as dusk
            // leaves it.
            const int32_t b = (e - 2730) * 256 / 1821;
            c2 = Blend(c2, c1, b);
            c3 = Blend(c3, c1, b);
            c1 = Blend(c1, nightRgb, v);
            c2 = Blend(c2, nightRgb, v);
            c3 = Blend(c3, nightRgb, v);
        }
        ambient = 256;
        lights[kLightAmbient].name = 256;
        paletteDirty = 1;
        SetTableColour(skyColour[0], c1);
        SetTableColour(skyColour[1], c2);
        SetTableColour(skyColour[2], c3);
        currentLight = overcast ? o : c2;
    }
    skyColours[0] = c1;
    skyColours[1] = c2;
    skyColours[2] = c3;
    skyColours[3] = h;
}

void CScenario::RelightGround() {
    static constexpr int32_t kBands[4] = {256, 192, 128, 64};
    const int32_t sy = sunDirection[1];
    for (int i = 0; i < 4; ++i) {
        const int32_t c = kBands[i];
        // The first band stays pure ground colour; the others take in currentLight, less of it
        // when ambient is low. Band 192 gives w = 192 at ambient 256, but 192 + 48 = 240 at
        // ambient 64.
        const int32_t w = i == 0 ? 256 : c + (256 - ambient) * (256 - c) / 256;
        ColourEntry g = groundColour;
        if (dusk && !overcast && sy > 0) {
            ColourEntry t = Rgb(kSunset[0], kSunset[1], kSunset[2]);
            ScaleToLuminance(t.rgb, Luminance(g.rgb));
            t = Blend(g, t, (2 * sunHeightWeight) / 3 + 86);
            g = Blend(g, t, 256 - sy / 64);
        }
        const int32_t lit = sy > 0 ? sy : 0;
        // Half of each channel stays whatever the sun does and half follows its height: 200
        // becomes 150 with lit at 8192, and 100 with the sun down.
        for (uint8_t& channel : g.rgb)
            channel = static_cast<uint8_t>(channel / 2 + ((channel * lit) >> 14) / 2);
        if (w < 256)
            g = Blend(g, currentLight, w);
        SetTableColour(groundColourIndex[i], g);
    }
    RefreshEyepointViews();
    RefreshPaletteBanks();
}

void CScenario::DrawBackground(CEngineView* view) {
    if (Abs32(Clock() - clockAtRelight) > kRelightStep)
        Relight();
    // The sky, sun, ground, stars and clouds are the renderer's to draw.
    DrawScenarioBackground(*this, view);
    // A relight raises paletteDirty on either branch, and the light sets are rebuilt once for it,
    // after the background is drawn.
    if (paletteDirty) {
        BuildLightSets();
        paletteDirty = 0;
    }
}

ColourEntry CScenario::SkyGlowColour(int16_t weight, int16_t facing) const {
    const ColourEntry a = Blend(skyColours[0], skyColours[3], weight);
    // Positive only when facing has the sign of the sun's x, so the glow lies on the sun's side.
    // Facing 8192 toward a sun at positive x gives k = 8191 and a glow share of 127.
    const int32_t k = (facing * (sunDirection[0] >= 0 ? 16383 : -16383)) >> 14;
    if (k < 1)
        return a;
    ColourEntry b = Blend(glowColours[0], glowColours[1], weight);
    return Blend(b, a, k >> 6);
}

int16_t CScenario::HazeFactor(int32_t distance) const {
    const bool clear = lights[kLightOvercast].name == 256;
    const int32_t nearRange = clear ? 1320000 : 1056000;
    const int32_t farRange = clear ? 2640000 : 2112000;
    const int32_t divisor = clear ? 2164800 : 1584000;
    if (distance < nearRange || rendererNight)
        return 256;
    const int32_t beyond = distance - nearRange < farRange - nearRange ? distance - nearRange : farRange - nearRange;
    // 256 means no haze. In clear weather beyond stops at 1320000, so q falls no lower than 844800
    // * 256 / 2164800 = 99.
    int32_t q = (divisor - beyond) * 256 / divisor;
    q = q < 0 ? 0 : (q > 256 ? 256 : q);
    // A dark ambient weakens the haze: q = 99 with ambient 64 returns 99 + 117 = 216.
    return static_cast<int16_t>(q + (((256 - ambient) * (256 - q)) >> 8));
}

int32_t CScenario::VisibilityRange() const {
    return rendererNight ? kAlwaysPresent : 1320000;
}

void CScenario::ApplyViewRotation(const Placement& camera) {
    // Drops the camera's pitch and roll; GetViewPlacement hands out this level placement until the
    // next call.
    HeadingOnlyPlacement(&camera, &viewPlacement);
}

void CScenario::GetViewPlacement(Placement* out) const {
    *out = viewPlacement;
}

} // namespace sim
