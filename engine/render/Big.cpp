/*
 * Keeps one shared record of the camera-height octave, the cutoff distance looked up from it, and
 * a ground detail class. StepForEye refreshes the octave values through ComputeEyeOctave, and
 * CBig::PreDraw then tests each object against the resulting cutoff, so a stale step means a stale
 * cutoff. SetBigDetailClass works independently of the octave.
 */
#include "engine/render/Big.h"

#include "engine/core/ClassInfo.h"
#include "engine/render/RenderState.h"
#include "engine/render/ShapeDraw.h"

namespace sim {
namespace {

// From octave 4 on, each entry is about the square root of two times the
// previous one.
constexpr int32_t kBigDistance[20] = {
    11576,  11576,  11576,  11576,  20592,   29040,   41052,   58080,   82236,   116292,
    164472, 232584, 328812, 465035, 657624, 930071, 1315512, 1860539, 2631552, 3722663,
};

constexpr BigState InitialState() {
    BigState s{0, 0, kBigDistance[0], 0, {}};
    for (int16_t i = 0; i < 150; ++i)
        s.indices[i] = i;
    return s;
}

// Constant initialization lets other static initializers read this state.
constinit BigState gBig = InitialState();

CClassRecord<CBig> gBigClass("CBig");

int32_t CameraHeight() { return Render().camera.position.y; }

} // namespace

BigState& Big() { return gBig; }

void ComputeEyeOctave(int32_t height) {
    int n = 0;
    if (height > 0) {
        for (uint32_t v = static_cast<uint32_t>(height); v != 0; v >>= 1)
            ++n;
    }
    // A height of 1000 has 10 bits, giving base 512, octave 9 and distance 116292.
    gBig.octaveBase = n == 0 ? 0 : int32_t{1} << (n - 1);
    int o = n - 1;
    // Heights from 2^20 up share the last table entry, though octaveBase keeps growing.
    o = o < 0 ? 0 : o > 19 ? 19 : o;
    gBig.octave = static_cast<int16_t>(o);
    gBig.bigDistance = kBigDistance[o];
}

void CBig::StepForEye(int16_t, int32_t altitude) {
    // 2 base in 64 bits: the base of a 31-bit height doubles past 32 bits.
    const int64_t base = gBig.octaveBase;
    // A base of 0 makes this range empty, so every call recomputes until the camera height is
    // positive.
    if (altitude < base || altitude >= 2 * base)
        ComputeEyeOctave(CameraHeight());
}

void SetBigDetailClass(const Placement* placement) {
    const int32_t y = CameraHeight();
    // A null placement, or one at 3500 or above, falls through to the camera height.
    if (placement && placement->position.y < 3500)
        gBig.detailClass = 0;
    else if (y < 9020)
        gBig.detailClass = 1;
    else if (y < 18880)
        gBig.detailClass = 2;
    else
        gBig.detailClass = 3;
}

void InitBigIndexTable() {
    for (int16_t i = 0; i < 150; ++i)
        gBig.indices[i] = i;
}

CBig::CBig(DefinitionNode* definition, int32_t id, const Placement& at) : CWorldObject(definition, id, at) {
    flags |= kObjPreDraw;
}

int16_t CBig::PreDraw(int16_t) {
    if (drawKey - radius < gBig.bigDistance)
        return 0;
    // The range is set again only once drawKey leaves the current bounds, which are themselves
    // inclusive.
    if (drawKey < nearDrawBound || drawKey > farDrawBound) {
        // Every slot draws through the current instance.
        if (currentShape)
            SetDrawRange(currentShape, 0);
    }
    return 1;
}

} // namespace sim
