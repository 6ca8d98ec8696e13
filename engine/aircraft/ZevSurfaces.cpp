// The Zev's moving control surfaces: the ailerons (split, so that they open
// as the speed brake), elevators, rudders and flaps drawn where the controls
// stand.  Each part group's own vertices (those no other face uses: the
// plates' trailing edges) are paired once per run and airframe with the
// nearest of the fourteen hinge reference points; a drawn instance then
// moves them in its own point cache, so one aircraft's surfaces move no
// other object's.
#include "engine/aircraft/Zev.h"

#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/WorldNodes.h"

namespace sim {
namespace {

// Shape units, x right, y up, z forward: the trailing corners of the left
// aileron (outer, middle, inner), of the right one, of the elevators (left
// outer and inner, right outer and inner) and of the rudders (left top and
// bottom, right top and bottom).
constexpr int16_t kHingePoints[14][3] = {
    {-274, -1, -49}, {-175, -11, -54}, {-97, -19, -59}, {274, -1, -49},  {175, -11, -54},
    {97, -19, -59},  {-84, -9, -256},  {-10, -9, -256}, {84, -9, -256},  {10, -9, -256},
    {-95, 68, -241}, {-95, -15, -255}, {95, 68, -241},  {95, -15, -255},
};

// The part groups, in this order: the left aileron's upper and lower
// halves, the right one's, the elevators, the rudders, the flaps.
constexpr uint8_t kGroupParts[7] = {0xB0, 0xD0, 0xC0, 0xE0, 0x80, 0x90, 0xA0};
enum { kLeftUpper, kLeftLower, kRightUpper, kRightLower, kElevators, kRudders, kFlaps };
// The surfaces each airframe still has (bits: 0x01 left aileron, 0x02
// right, 0x04 and 0x08 the left and right rudder, 0x10 and 0x20 the first
// and second elevator pair).
constexpr uint8_t kVariantMasks[5] = {63, 62, 61, 41, 54};
constexpr int kMaxPairs = 8;

struct Pair {
    int16_t vertex;
    int16_t ref;
};
struct GroupPairing {
    uint8_t count[3];
    Pair pairs[3][kMaxPairs];
    int16_t face[3];  // the group's face (two-vertex groups), -1 when none
};
struct VariantPairing {
    bool made;
    GroupPairing groups[7];
};

constinit VariantPairing gPairings[5] = {};

void ResetPairings() {
    for (VariantPairing& v : gPairings)
        v = VariantPairing{};
}
CRunReset gPairingReset(&ResetPairings);

int32_t Abs(int32_t v) {
    return v < 0 ? -v : v;
}

// The nearest hinge point by the approximate distance: the largest axis
// difference plus a quarter of the other two; the first of equals wins.
int16_t NearestHinge(const ShortVector& p, int16_t shift) {
    int16_t best = 0;
    int32_t bestDistance = 0;
    for (int16_t r = 0; r < 14; ++r) {
        const int32_t d[3] = {Abs(p.x - (kHingePoints[r][0] << shift)), Abs(p.y - (kHingePoints[r][1] << shift)),
                              Abs(p.z - (kHingePoints[r][2] << shift))};
        int32_t big = d[0] > d[1] ? d[0] : d[1];
        big = big > d[2] ? big : d[2];
        const int32_t distance = big + (d[0] + d[1] + d[2] - big) / 4;
        if (r == 0 || distance < bestDistance) {
            best = r;
            bestDistance = distance;
        }
    }
    return best;
}

void MakePairing(VariantPairing& v, const DefinitionNode* definition) {
    v.made = true;
    for (int g = 0; g < 7; ++g) {
        GroupPairing& group = v.groups[g];
        FacePartRecord parts[3];
        CollectFacePart(kGroupParts[g], parts, definition);
        for (int level = 0; level < 3; ++level) {
            group.count[level] = 0;
            group.face[level] = -1;
            const FacePartRecord& part = parts[level];
            ShapeRecord* shape = definition ? definition->shapes[level] : nullptr;
            const ShortVector* points = shape ? SharedShapePoints(shape) : nullptr;
            if (part.numbers && points) {
                const int16_t shift = static_cast<int16_t>(shape->scaleExponent);
                for (uint16_t i = 0; i < part.vertexCount && group.count[level] < kMaxPairs; ++i) {
                    const int16_t vertex = part.numbers[i];
                    group.pairs[level][group.count[level]++] = {vertex, NearestHinge(points[vertex], shift)};
                }
                if (part.faceCount > 0)
                    group.face[level] = part.numbers[part.vertexCount + part.faceCount];
            }
            MemFree(part.numbers);
        }
    }
}

void ShowFace(CShapeInstance* s, int16_t face, bool shown) {
    if (face < 0 || face >= s->faceCount)
        return;
    if (shown)
        s->faces[face].flags &= static_cast<uint16_t>(~kFaceHidden);
    else
        s->faces[face].flags |= kFaceHidden;
}

} // namespace

void Zev::AnimateSurfaces(CShapeInstance* s) {
    // Only an instance drawn from unrotated points: its cache is the body's.
    if (!s || !s->faces || !ZevVariant(0) || !(flags & kObjDynamicPose))
        return;
    int variant = -1;
    for (int i = 0; i < 5; ++i) {
        if (ZevVariant(i) && ZevVariant(i) == definition) {
            variant = i;
            break;
        }
    }
    VariantPairing& zero = gPairings[0];
    if (!zero.made)
        MakePairing(zero, ZevVariant(0));
    const int level = s->level < 3 ? s->level : 2;
    if (zero.groups[kLeftUpper].face[0] < 0)
        return;  // an airframe drawn without moving surfaces
    if (variant < 0)
        return;  // mask 0: nothing moves
    if (s->shape != ZevVariant(variant)->shapes[level])
        return;  // shapes not yet rebuilt for the present airframe
    VariantPairing& v = gPairings[variant];
    if (!v.made)
        MakePairing(v, ZevVariant(variant));
    const uint8_t mask = kVariantMasks[variant];
    ShortVector* p = s->PrivateCache();
    if (!p)
        return;
    const uint16_t vertices = s->vertexCount;
    const int16_t shift = static_cast<int16_t>(s->scaleExponent);
    auto refY = [&](const Pair& pr) { return static_cast<int32_t>(kHingePoints[pr.ref][1] << shift); };
    auto refX = [&](const Pair& pr) { return static_cast<int32_t>(kHingePoints[pr.ref][0] << shift); };
    // Sets the y of every vertex of the group.
    auto setY = [&](int g, int first, int n, int32_t delta) {
        const GroupPairing& group = v.groups[g];
        for (int i = first; i < first + n && i < group.count[level]; ++i) {
            const Pair& pr = group.pairs[level][i];
            if (pr.vertex >= 0 && pr.vertex < vertices)
                p[pr.vertex].y = static_cast<int16_t>(refY(pr) + delta);
        }
    };
    auto allY = [&](int g, int32_t delta) { setY(g, 0, kMaxPairs, delta); };
    auto face = [&](int g) { return v.groups[g].face[level]; };

    const int32_t a = aileron * 6;
    const int32_t e = elevator * 6;
    const int32_t r = (rudder + rudderTrim) * 4;
    const int32_t fl = flaps * 4 * 125 / 128;
    const bool leftLost = (malfunctions & kMalLeftAileron) != 0;
    const bool rightLost = (malfunctions & kMalRightAileron) != 0;

    if (speedBrakeDrag != 0 && LocalPlayerHolds()) {
        // The split ailerons open about their deflection as the speed brake.
        ShowFace(s, face(kLeftUpper), true);
        ShowFace(s, face(kRightUpper), true);
        if (!leftLost)
            ShowFace(s, face(kLeftLower), true);
        if (!rightLost)
            ShowFace(s, face(kRightLower), true);
        const int32_t b = legCount > 1 ? legs[1].brake * 512 / 128 : 0;
        int32_t u = a + b, l = a - b;
        if (u > 768) {
            l -= u - 768;
            u = 768;
        } else if (l < -768) {
            u -= l + 768;
            l = -768;
        }
        if (mask & 0x01) {
            if (leftLost) {
                allY(kLeftUpper, 0);
            } else {
                allY(kLeftUpper, u);
                allY(kLeftLower, l);
            }
        }
        if (mask & 0x02) {
            if (rightLost) {
                allY(kRightUpper, 0);
            } else {
                allY(kRightUpper, -l);
                allY(kRightLower, -u);
            }
        }
    } else {
        // One half of each aileron shows, on the side it moves to.
        const bool down = a <= 0;
        ShowFace(s, face(kLeftUpper), !down);
        ShowFace(s, face(kLeftLower), down);
        ShowFace(s, face(kRightUpper), down);
        ShowFace(s, face(kRightLower), !down);
        if (mask & 0x01)
            allY(down ? kLeftLower : kLeftUpper, leftLost ? 0 : a);
        if (mask & 0x02)
            allY(down ? kRightUpper : kRightLower, rightLost ? 0 : -a);
    }
    if (mask & 0x10)
        setY(kElevators, 0, 2, e);
    if (mask & 0x20)
        setY(kElevators, (mask & 0x10) ? 2 : 0, 2, e);
    const GroupPairing& rudders = v.groups[kRudders];
    auto setX = [&](int first) {
        for (int i = first; i < first + 2 && i < rudders.count[level]; ++i) {
            const Pair& pr = rudders.pairs[level][i];
            if (pr.vertex >= 0 && pr.vertex < vertices)
                p[pr.vertex].x = static_cast<int16_t>(refX(pr) - r);
        }
    };
    if (mask & 0x04)
        setX(0);
    if (mask & 0x08)
        setX((mask & 0x04) ? 2 : 0);
    allY(kFlaps, -fl);
}

int16_t Zev::PreDraw(int16_t flag) {
    AnimateSurfaces(currentShape);
    return CAircraft::PreDraw(flag);
}

} // namespace sim
