/*
 * Supplies the arithmetic behind the background: sky ring heights, sun position and glare, star
 * culling, ground level and priority start. Most functions are pure; ApplySunGlare writes the
 * scenario's light, SetSkyHeights the caller's vertices and StartObjectBand the view's counter.
 * ProjectSun yields the depth that ApplySunGlare takes, and OutCode yields the corner codes that
 * StarOutOfView combines.
 */
#include "engine/render/Background.h"

#include "engine/core/EngineState.h"
#include "engine/core/Scenario.h"
#include "engine/render/SpanView.h"

namespace sim {
namespace {

// Height arithmetic in 64 bits: 600 times an eye height above 3.5 million
// does not fit 32.  A ring below the 16-bit range stays at its floor.
int16_t Drop(int32_t eyeHeight, int32_t divisor, int32_t plus = 0) {
    // An eye below zero counts as height 0, so the rings never rise above their ground-level
    // places.
    const int64_t h = eyeHeight > 0 ? eyeHeight : 0;
    int64_t v = -(h * 600) / divisor + plus;
    if (v < -32768)
        v = -32768;
    return static_cast<int16_t>(v);
}

void SetY(ShortVector* v, int count, int i, int16_t y) {
    if (i < count)
        v[i].y = y;
}

} // namespace

void ApplySunGlare(CScenario& s, int32_t z) {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    const bool glareOff = sim && (sim->optionBits & 0x20);
    ColourEntry& sun = s.lights[kLightSun];
    // Without a SimInfo block the glare stays enabled. While it lasts the palettes are marked
    // dirty on every call; the way back marks them once, because the weight is then 256.
    if (z > 16135 && !glareOff) {
        sun.name = static_cast<uint16_t>(SunGlareWeight(z, static_cast<int16_t>(s.lights[kLightAmbient].name)));
        s.paletteDirty = 1;
    } else if (sun.name != 256) {
        sun.name = 256;
        s.paletteDirty = 1;
    }
}

uint16_t BackgroundFillColour(const CScenario& s) {
    if (s.overcast)
        return s.overcastColour[s.night ? 1 : 0];
    return s.night ? s.nightColour : s.skyColour[0];
}

// Point 0 is the top, 1 to 5 the upper ring, 6 to 10 the lower ring and 11 the bottom;
// kStarTriangles indexes this order.
const ShortVector kStarDomePoints[12] = {
    {0, 10000, 0},        {10000, 8944, 0},    {3090, 8944, 9510},   {-8090, 8944, 5877},
    {-8090, 8944, -5877}, {3090, 8944, -9510}, {8090, -8944, 5877},  {-3090, -8944, 9510},
    {-10000, -8944, 0},   {-3090, -8944, -9510}, {8090, -8944, -5877}, {0, -10000, 0},
};

const uint8_t kStarTriangles[20][3] = {
    {0, 1, 2},  {0, 2, 3},  {0, 3, 4},  {0, 4, 5},  {0, 5, 1},  {6, 1, 2},   {2, 6, 7},
    {7, 2, 3},  {3, 7, 8},  {8, 3, 4},  {4, 8, 9},  {9, 4, 5},  {5, 9, 10},  {10, 5, 1},
    {1, 10, 6}, {11, 6, 7}, {11, 7, 8}, {11, 8, 9}, {11, 9, 10}, {11, 10, 6},
};

uint8_t OutCode(int32_t x, int32_t y, const ClipRect& r) {
    uint8_t code = 0;
    if (x < r.left)
        code |= 1;
    else if (x > r.right)
        code |= 2;
    if (y < r.top)
        code |= 4;
    else if (y > r.bottom)
        code |= 8;
    return code;
}

bool StarOutOfView(const uint8_t codes[12], int star) {
    // An index outside the table counts as out of view, which also keeps the lookup below in
    // bounds.
    if (star < 0 || star >= 20)
        return true;
    const uint8_t* t = kStarTriangles[star];
    // Corner codes 1, 5 and 9 share bit 1, so the star is dropped; 1, 2 and 4 share none, so it is
    // kept.
    return (codes[t[0]] & codes[t[1]] & codes[t[2]]) != 0;
}

uint16_t ObjectPriorityStart(uint16_t afterBackground) {
    return afterBackground > kObjectFirstPriority ? afterBackground : kObjectFirstPriority;
}

void StartObjectBand(CSpanView* view) {
    if (view)
        view->SetPriority(ObjectPriorityStart(view->Priority()));
}

int16_t GroundDetailLevel(int32_t y, bool rendererNight) {
    if (rendererNight || y < 9020)
        return 0;
    if (y < 18880)
        return 1;
    if (y < 61280)
        return 2;
    return 3;
}

// At height 34848 the drop is 60, giving -60, 168 and 300; from 209088 up the last ring stays at
// 0.
void SetSkyHeights(ShortVector* v, int count, int32_t eyeHeight) {
    const int16_t a = Drop(eyeHeight, 348480);
    SetY(v, count, 6, a);
    SetY(v, count, 7, a);
    const int16_t b = Drop(eyeHeight, 348480, 228);
    SetY(v, count, 4, b);
    SetY(v, count, 5, b);
    int16_t c = Drop(eyeHeight, 348480, 360);
    c = c > 0 ? c : int16_t{0};
    SetY(v, count, 1, c);
    SetY(v, count, 2, c);
}

SunView ProjectSun(const RotationMatrix& m, const Fix14* d, int16_t sx, int16_t sy, int16_t shift) {
    SunView s{};
    int32_t c[3];
    for (int row = 0; row < 3; ++row) {
        const int32_t sum = m.m[row][0] * d[0] + m.m[row][1] * d[1] + m.m[row][2] * d[2];
        // Adding 8192, half of 1 << 14, rounds the product back to 14 fraction bits.
        c[row] = (sum + 8192) >> 14;
    }
    s.x = c[0];
    s.y = c[1];
    s.z = c[2];
    const int32_t depth = s.z >> shift;
    // Depth must be positive before the divisions below; a hidden sun keeps centre 0, but its z is
    // still valid for the glare.
    s.visible = depth > 2 * sx && depth > 0;
    if (s.visible) {
        s.centre[0] = static_cast<int16_t>(s.x * sx / depth);
        s.centre[1] = static_cast<int16_t>(s.y * sy / depth);
    }
    return s;
}

int16_t SunGlareWeight(int32_t z, int16_t ambientWeight) {
    if (z <= 16135)
        return 256;
    // At z 16384 the ramp is full: ambient weight 100 gives 256 - 48 = 208.
    return static_cast<int16_t>(256 + ((64 - ambientWeight) * (z - 16135) * 256) / 192 / 249);
}

} // namespace sim
