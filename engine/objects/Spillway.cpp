/*
 * Pours sheets of water over a lip by moving the corner points of the object's shape one small
 * step before each close-up draw. Activation reads the lip faces and the chained sheet faces from
 * the first shape instance, works out one fall step shared by all sheets, and parks each sheet
 * hidden with a random start time. PreDraw then drives a state machine per sheet: wait, launch,
 * release the corners in turn, land them, park again. Exact positions stay in the sheet and are
 * rounded into the shape's points. Without a lip or a usable sheet the animation does nothing.
 */
#include "engine/objects/Spillway.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeInstance.h"

#include <cstdlib>

namespace sim {
namespace {

CClassRecord<CSpillway> gSpillwayClass("CSpillway");

// Both distances are in 65536ths of a lip's length: on a lip 1000 units long, 250 comes to a
// little under 4 units.
constexpr int32_t kEdge = 250;   // a sheet's half width along the lip, and the ends kept clear
constexpr int32_t kApart = 500;  // the least distance between two sheets in the air

int16_t Along(const ShortVector& v, int16_t axis) {
    return axis == 0 ? v.x : v.z;
}

int16_t Gravity() {
    const CScenario* s = CurrentScenario();
    // Without a scenario (a shape looked at on its own) the standard g.
    const int32_t f = TicksPerSecond();
    // The two divisions turn g per second squared into g per tick squared. At 20 ticks a second
    // 20480 gives 1024, then 51; above 143 ticks a second the result rounds down to 0.
    return s ? s->gravity[0] : static_cast<int16_t>(20480 / f / f);
}

// The low four bits of part do not matter here: 0x10 to 0x1F all count as a lip.
bool IsLip(const ShapeFace& f) {
    return (f.part & 0xF0) == 0x10;
}

} // namespace

CSpillway::CSpillway(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWorldObject(definition, id, placement) {
    flags |= kObjPreDraw;
}

// SetUp clears both counts first, so every activation starts the sheets afresh.
void CSpillway::activate(CEyepoint* eyepoint) {
    CWorldObject::activate(eyepoint);
    SetUp();
}

// Goes over the faces twice. The first pass counts the lips and remembers the first and last of
// them; the first gives the height range and axis that the second pass needs to sort each lip's
// corners. The sheets come last, since they use the axis, top and floor.
void CSpillway::SetUp() {
    lipCount = 0;
    sheetCount = 0;
    CShapeInstance* shape = shapes[0];
    if (!shape || !shape->faces || shape->vertexCount == 0)
        return;
    ShortVector* points = shape->PrivateCache();
    if (!points)
        return;
    // A bad index in a lip face reads as the origin instead of reaching outside the point array.
    const auto vertex = [&](int16_t i) -> ShortVector {
        return i >= 0 && i < shape->vertexCount ? points[i] : ShortVector{0, 0, 0};
    };
    // Sheet faces get this stricter test, because their corner numbers are kept and later used to
    // write into the points without another check.
    const auto validVertex = [&](int16_t i) { return i >= 0 && i < shape->vertexCount; };

    int16_t lastLip = -1;
    const ShapeFace* firstLip = nullptr;
    for (uint16_t f = 0; f < shape->faceCount && lipCount < kMaxLips; ++f) {
        const ShapeFace& face = shape->faces[f];
        // The second pass must skip by exactly this test, or the lips filled there would not match
        // the count made here.
        if (!IsLip(face) || face.vertexCount < 2)
            continue;
        if (!firstLip)
            firstLip = &face;
        lastLip = static_cast<int16_t>(f);
        ++lipCount;
    }
    if (!firstLip)
        return;

    // The first lip's height range and the axis it runs along.
    int32_t minX = 32767, maxX = -32768, minZ = 32767, maxZ = -32768;
    top = -32768;
    floor = 32767;
    for (uint16_t i = 0; i < firstLip->vertexCount; ++i) {
        const ShortVector v = vertex(firstLip->indices.At(i));
        top = v.y > top ? v.y : top;
        floor = v.y < floor ? v.y : floor;
        minX = v.x < minX ? v.x : minX;
        maxX = v.x > maxX ? v.x : maxX;
        minZ = v.z < minZ ? v.z : minZ;
        maxZ = v.z > maxZ ? v.z : maxZ;
    }
    // The lip runs along whichever axis it covers more of: 400 units in x against 30 in z gives 0.
    // A tie goes to z.
    axis_ = (maxZ - minZ) < (maxX - minX) ? int16_t{0} : int16_t{2};

    int16_t n = 0;
    for (uint16_t f = 0; f < shape->faceCount && n < lipCount; ++f) {
        const ShapeFace& face = shape->faces[f];
        if (!IsLip(face) || face.vertexCount < 2)
            continue;
        Lip& lip = lips[n++];
        const ShortVector first = vertex(face.indices.At(0));
        lip.topLeft = lip.topRight = lip.bottomLeft = lip.bottomRight = first;
        for (uint16_t i = 0; i < face.vertexCount; ++i) {
            const ShortVector v = vertex(face.indices.At(i));
            const int16_t h = Along(v, axis_);
            if (v.y >= lip.topLeft.y && h < Along(lip.topLeft, axis_))
                lip.topLeft = v;
            if (v.y >= lip.topRight.y && h > Along(lip.topRight, axis_))
                lip.topRight = v;
            if (v.y <= lip.bottomLeft.y && h < Along(lip.bottomLeft, axis_))
                lip.bottomLeft = v;
            if (v.y <= lip.bottomRight.y && h > Along(lip.bottomRight, axis_))
                lip.bottomRight = v;
        }
        lip.vector = {static_cast<int16_t>(lip.topRight.x - lip.topLeft.x),
                      static_cast<int16_t>(lip.topRight.y - lip.topLeft.y),
                      static_cast<int16_t>(lip.topRight.z - lip.topLeft.z)};
    }

    // The sheets: the chain behind the last lip face.
    int16_t f = shape->faces[lastLip].nextFace;
    // A next face of 0 or less ends the chain, so face 0 can never be a sheet.
    while (f > 0 && f < shape->faceCount && sheetCount < kMaxSheets) {
        const ShapeFace& face = shape->faces[f];
        bool usable = face.vertexCount >= 3;
        for (uint16_t i = 0; usable && i < face.vertexCount; ++i)
            usable = validVertex(face.indices.At(i));
        if (usable) {
            Sheet& s = sheets[sheetCount++];
            s = Sheet{};
            s.face = f;
            const int16_t first = face.indices.At(0);
            // All four roles start at the first vertex and move only to a strictly better one, so
            // ties keep the earlier vertex. In a triangle at least two roles share a vertex.
            for (int16_t& c : s.corner)
                c = first;
            for (uint16_t i = 0; i < face.vertexCount; ++i) {
                const int16_t v = face.indices.At(i);
                const ShortVector p = vertex(v);
                if (p.y > vertex(s.corner[0]).y)
                    s.corner[0] = v;
                if (Along(p, axis_) < Along(vertex(s.corner[1]), axis_))
                    s.corner[1] = v;
                if (Along(p, axis_) > Along(vertex(s.corner[2]), axis_))
                    s.corner[2] = v;
                if (p.y < vertex(s.corner[3]).y)
                    s.corner[3] = v;
            }
            InitSheet(s);
        }
        f = face.nextFace;
    }
    // The fall step points from the top corner to the bottom corner of the first sheet and is
    // added to a velocity each step, in 1024ths of a unit. It is not normalised, so a taller first
    // sheet falls faster: 64 units of drop with g 51 gives -51 in y.
    if (sheetCount > 0) {
        const ShortVector a = vertex(sheets[0].corner[0]);
        const ShortVector d = vertex(sheets[0].corner[3]);
        const int32_t g = Gravity();
        fall[0] = static_cast<int16_t>(((d.x - a.x) * g) >> 6);
        fall[1] = static_cast<int16_t>(((d.y - a.y) * g) >> 6);
        fall[2] = static_cast<int16_t>(((d.z - a.z) * g) >> 6);
    }
}

// Parks a sheet: hidden, at rest, due to start 0 to 999 ticks from now. The release heights lie
// 3/4 to 13/16 and 1/2 to 9/16 of the way up from the floor, so for a height of 100 the sides let
// go when the bottom corner is 75 to 81 above it and the top corner at 50 to 56.
void CSpillway::InitSheet(Sheet& sheet) {
    sheet.state = kWaiting;
    sheet.startTick = CurrentTick() + Random16() % 1000;
    const int32_t h = std::abs(top - floor);
    sheet.release[0] = static_cast<int16_t>((((Random16() & 0xFFF) + 0xC000) * h >> 16) + floor);
    sheet.release[1] = static_cast<int16_t>((((Random16() & 0xFFF) + 0x8000) * h >> 16) + floor);
    if (CShapeInstance* shape = shapes[0]; shape && sheet.face < shape->faceCount)
        shape->faces[sheet.face].flags |= kFaceHidden;
    for (auto& v : sheet.velocity)
        v[0] = v[1] = v[2] = 0;
}

// Sheets that are not waiting block their neighbourhood on every lip, since the lip itself is not
// compared: with one at 10000, a start at 10400 is refused and one at 10500 is allowed. The sheet
// being launched is still waiting and so does not block itself.
int16_t CSpillway::CanStartAt(int32_t u) const {
    if (u < kEdge || u > 65535 - kEdge)
        return 0;
    for (int16_t i = 0; i < sheetCount; ++i) {
        if (sheets[i].state != kWaiting && std::abs(u - int32_t{sheets[i].u}) < kApart)
            return 0;
    }
    return 1;
}

void CSpillway::Launch(Sheet& sheet) {
    CShapeInstance* shape = shapes[0];
    if (!shape || lipCount <= 0)
        return;
    const Lip& lip = lips[Random16() % lipCount];
    int32_t u = Random16();
    for (int tries = 0; tries < 12 && !CanStartAt(u); ++tries)
        u = Random16();
    // The last draw stands even when it failed, but never so near an end
    // that the sheet's sides would run off the lip.
    if (u < kEdge)
        u = kEdge;
    if (u > 65535 - kEdge)
        u = 65535 - kEdge;
    sheet.u = static_cast<uint16_t>(u);
    // Turns a place along the top edge into a position with 10 fraction bits. With a lip vector of
    // 200 in x, t = 32768 lies 100 units from the left end. The clamp above keeps t within
    // 0..65535 for the side corners too.
    const auto along = [&](int32_t t, int32_t out[3]) {
        out[0] = (lip.topLeft.x + ((lip.vector.x * t) >> 16)) * 1024;
        out[1] = (lip.topLeft.y + ((lip.vector.y * t) >> 16)) * 1024;
        out[2] = (lip.topLeft.z + ((lip.vector.z * t) >> 16)) * 1024;
    };
    // Top and bottom corner start at the same place with the sides just left and right of it, so
    // the sheet begins as a sliver on the lip and opens as the bottom corner drops.
    along(u, sheet.position[0]);
    along(u - kEdge, sheet.position[1]);
    along(u + kEdge, sheet.position[2]);
    along(u, sheet.position[3]);
    // The points are written before the face is shown, or the next draw would show the corners
    // where the last fall left them.
    ShortVector* points = shape->PrivateCache();
    if (points) {
        for (int c = 0; c < 4; ++c) {
            ShortVector& v = points[sheet.corner[c]];
            v = {static_cast<int16_t>(sheet.position[c][0] >> 10), static_cast<int16_t>(sheet.position[c][1] >> 10),
                 static_cast<int16_t>(sheet.position[c][2] >> 10)};
        }
    }
    sheet.state = kFalling1;
    // This toggles the flag, so it relies on InitSheet having hidden the face; launching a visible
    // sheet would hide it.
    shape->faces[sheet.face].flags ^= kFaceHidden;
    for (int i = 0; i < 3; ++i)
        sheet.velocity[2][i] = fall[i];
}

// Each call is one step of the fall, however many ticks have passed; only the wait reads the
// clock.
void CSpillway::Animate() {
    CShapeInstance* shape = shapes[0];
    if (!shape || sheetCount == 0)
        return;
    ShortVector* points = shape->PrivateCache();
    if (!points)
        return;
    const uint32_t now = CurrentTick();
    // Velocity slots: corner A uses 0, B and C share 1, D uses 2.
    static constexpr int kVelocityOf[4] = {0, 1, 1, 2};
    const auto move = [&](Sheet& s, int c) {
        int32_t* v = s.velocity[kVelocityOf[c]];
        if (c != 2) {  // C shares B's velocity, which B's move has stepped already
            for (int i = 0; i < 3; ++i)
                v[i] += fall[i];
        }
        for (int i = 0; i < 3; ++i)
            s.position[c][i] += v[i];
        points[s.corner[c]] = {static_cast<int16_t>(s.position[c][0] >> 10),
                               static_cast<int16_t>(s.position[c][1] >> 10),
                               static_cast<int16_t>(s.position[c][2] >> 10)};
    };
    // Heights are read back from the rounded points, so the release and floor tests work in whole
    // shape units.
    const auto y = [&](const Sheet& s, int c) { return int32_t{points[s.corner[c]].y}; };
    // A corner that went below the floor moves back along the fall onto it.
    const auto ontoFloor = [&](Sheet& s, int c, int32_t k) {
        ShortVector& p = points[s.corner[c]];
        // With a fall of (10, -50) and a corner 5 below the floor, x goes back by 1. A fall
        // without a vertical part skips this, as it would divide by zero.
        if (fall[1] != 0) {
            p.x = static_cast<int16_t>(p.x + fall[0] * k / fall[1]);
            p.z = static_cast<int16_t>(p.z + fall[2] * k / fall[1]);
        }
        p.y = static_cast<int16_t>(floor);
        s.position[c][0] = p.x * 1024;
        s.position[c][1] = p.y * 1024;
        s.position[c][2] = p.z * 1024;
    };
    for (int16_t i = 0; i < sheetCount; ++i) {
        Sheet& s = sheets[i];
        switch (s.state) {
        case kWaiting:
            // The signed difference keeps the test right when the tick counter wraps: a start at
            // 0xFFFFFFF0 and a present tick of 5 differ by 21.
            if (static_cast<int32_t>(now - s.startTick) >= 0)
                Launch(s);
            break;
        case kFalling1:
            move(s, 3);
            if (y(s, 3) < s.release[0]) {
                // The sides start with one fall step already in their velocity and first move on
                // the next call, when another is added.
                for (int k = 0; k < 3; ++k)
                    s.velocity[1][k] = fall[k];
                s.state = kFalling2;
            }
            break;
        case kFalling2:
            move(s, 3);
            // B must move before C, or C would use the velocity of the step before and lag behind.
            move(s, 1);
            move(s, 2);
            if (y(s, 3) < s.release[1]) {
                for (int k = 0; k < 3; ++k)
                    s.velocity[0][k] = fall[k];
                s.state = kFalling3;
            }
            break;
        case kFalling3:
            move(s, 3);
            move(s, 1);
            move(s, 2);
            move(s, 0);
            if (y(s, 3) <= floor) {
                s.state = kFalling4;
                if (y(s, 3) < floor)
                    ontoFloor(s, 3, floor - y(s, 3));
            }
            break;
        case kFalling4:
            move(s, 1);
            move(s, 2);
            move(s, 0);
            if (y(s, 1) <= floor) {
                s.state = kFalling5;
                // The depth is taken once, before B is lifted to the floor and its height no
                // longer tells it. It serves C as well, which falls at the same velocity.
                const int32_t k = floor - y(s, 1);
                if (k > 0) {
                    ontoFloor(s, 1, k);
                    ontoFloor(s, 2, k);
                }
            }
            break;
        case kFalling5:
            move(s, 0);
            if (y(s, 0) <= floor) {
                s.state = kDone;
                if (y(s, 0) < floor)
                    ontoFloor(s, 0, floor - y(s, 0));
            }
            break;
        // A finished sheet stays for one more draw with its corners on the floor, then is hidden
        // and parked here.
        default:
            InitSheet(s);
            break;
        }
    }
}

int16_t CSpillway::PreDraw(int16_t) {
    if (currentShape && currentShape->level < 2)
        Animate();
    return 0;
}

} // namespace sim
