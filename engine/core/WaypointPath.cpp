#include "engine/core/WaypointPath.h"

#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Heap.h"
#include "engine/core/MovingObject.h"
#include "engine/core/ObjectLinks.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "formats/ByteIo.h"

#include <cstdio>
#include <cstdlib>
#include <span>

namespace sim {
namespace {

// The waypoint markers V1 to V50 as atoms of the run's world.
constexpr int kMarkers = 50;

struct MarkerTable {
    const CWorld* world;
    uint16_t atoms[kMarkers];
};
constinit MarkerTable gMarkers{};

void ResetMarkers() {
    gMarkers = MarkerTable{};
}
CRunReset gMarkerReset(&ResetMarkers);

const MarkerTable& Markers() {
    CWorld* world = TheWorld();
    if (gMarkers.world != world) {
        gMarkers.world = world;
        for (int i = 0; i < kMarkers; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "V%d", i + 1);
            gMarkers.atoms[i] = world ? world->InternAtom(name) : kNoAtom;
        }
    }
    return gMarkers;
}

// The marker number (1..50) of a keyword, 0 for any other keyword.
int MarkerNumber(const MarkerTable& markers, uint16_t keyword) {
    if (keyword == kNoAtom)
        return 0;
    for (int i = 0; i < kMarkers; ++i) {
        if (markers.atoms[i] == keyword)
            return i + 1;
    }
    return 0;
}

// v shifted left by n (0..31) with 32-bit wrap-around.
int32_t ShiftLeft32(int32_t v, int n) {
    return n >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(v) << n);
}

int32_t ScaleByExponent(int16_t v, int16_t exponent) {
    return exponent >= 0 ? ShiftRight32(v, exponent) : ShiftLeft32(v, -exponent);
}

// The entries laid out at `to` (u16 keyword, u16 n, n u32 values each,
// little-endian); answers the bytes written.
uint32_t CopyEntries(const PropertyList& entries, uint8_t* to) {
    uint32_t at = 0;
    for (const Property p : entries) {
        formats::StoreU16(to + at, p.keyword());
        formats::StoreU16(to + at + 2, p.valueCount());
        for (uint16_t i = 0; i < p.valueCount(); ++i)
            formats::StoreU32(to + at + 4 + 4u * i, p.value(i));
        at += p.byteSize();
    }
    return at;
}

// Commands of one point up to this size are copied on the stack.
constexpr uint32_t kLocalCommandBytes = 256;
// Reached points whose commands reach points again (a "path" or "skipTo"
// among them) nest at most this deep: a route whose commands lead back to
// themselves must not recurse without end.
constexpr uint8_t kMaxNesting = 16;

} // namespace

// Keeps a path alive while one of its operations calls into the object; the
// last hold of a released path frees it.  Declared last in a member
// function, so that nothing of the path is touched after it goes.
class CPathHold {
public:
    explicit CPathHold(CWaypointPath* path) : path_(path) { ++path_->busy; }
    ~CPathHold() {
        if (--path_->busy == 0 && (path_->flags & kPathReleased))
            delete path_;
    }
    CPathHold(const CPathHold&) = delete;
    CPathHold& operator=(const CPathHold&) = delete;

private:
    CWaypointPath* path_;
};

void CWaypointPath::Release(CWaypointPath* path) {
    if (!path)
        return;
    if (path->busy)
        path->flags |= kPathReleased;
    else
        delete path;
}

CWaypointPath::~CWaypointPath() {
    FreeCommands();
    MemFree(points);
}

void CWaypointPath::FreeCommands() {
    if (flags & kPathOwnsCommands)
        MemFree(ownedCommands);
    ownedCommands = nullptr;
    flags &= static_cast<uint8_t>(~kPathOwnsCommands);
    commands = PropertyList();
}

void CWaypointPath::InitFromDefinition(CMovingObject* object, const DefinitionNode* definition,
                                       const Placement& placement) {
    MemFree(points);
    points = nullptr;
    pointCount = 0;
    cursor = nullptr;
    const ShapeRecord* shape = definition ? definition->shapes[0] : nullptr;
    if (shape && shape->faceCount > 0 && shape->faces[0].vertexCount > 0) {
        const FaceRecord& face = shape->faces[0];
        const auto n = static_cast<uint16_t>(face.vertexCount);
        points = static_cast<WorldPoint*>(MemAlloc(n * static_cast<uint32_t>(sizeof(WorldPoint))));
        if (points) {
            const auto& m = placement.matrix.m;
            for (uint16_t i = 0; i < n; ++i) {
                const ShortVector v = shape->points.At(face.indices.At(n - 1 - i));
                const auto x = static_cast<int16_t>((v.x * m[0][0] + v.z * m[2][0] + 8192) >> 14);
                const auto z = static_cast<int16_t>((v.x * m[0][2] + v.z * m[2][2] + 8192) >> 14);
                points[i] = {ScaleByExponent(x, shape->scaleExponent) + placement.position.x, 0,
                             ScaleByExponent(z, shape->scaleExponent) + placement.position.z};
            }
            pointCount = n;
        }
    }
    FreeCommands();
    if (definition)
        commands = definition->properties;
    if (object) {
        CPathHold hold(this);
        object->PathChanged(1);
    }
}

void CWaypointPath::SetPoints(CMovingObject* object, const WorldPoint* source, const WorldPoint* cursorPoint,
                              uint16_t count) {
    MemFree(points);
    points = nullptr;
    cursor = nullptr;
    pointCount = 0;
    if (count > 0 && source) {
        points = static_cast<WorldPoint*>(MemAlloc(count * static_cast<uint32_t>(sizeof(WorldPoint))));
        if (points) {
            for (uint16_t i = 0; i < count; ++i)
                points[i] = source[i];
            pointCount = count;
            // Only a point of the given array can become the cursor.
            if (cursorPoint && cursorPoint >= source && cursorPoint < source + count)
                cursor = points + (cursorPoint - source);
        }
    }
    if (object) {
        CPathHold hold(this);
        object->PathChanged(0);
    }
}

void CWaypointPath::SetPointsNumbered(CMovingObject* object, const WorldPoint* source, uint16_t cursorNumber,
                                      uint16_t count) {
    const WorldPoint* at = cursorNumber >= 1 && cursorNumber <= count && source ? source + (cursorNumber - 1) : nullptr;
    SetPoints(object, source, at, count);
}

void CWaypointPath::SetCommands(CMovingObject*, const PropertyList& entries) {
    // The entries may be this path's own list (the program hands back what
    // it read): the copy is made before the old list goes.
    uint64_t bytes = 0;
    for (const Property p : entries)
        bytes += p.byteSize();
    auto* copy = bytes <= kHeapLimit ? static_cast<uint8_t*>(MemAlloc(static_cast<uint32_t>(bytes))) : nullptr;
    if (copy) {
        const uint32_t at = CopyEntries(entries, copy);
        const uint16_t count = entries.Count();
        FreeCommands();
        ownedCommands = copy;
        commands = PropertyList(formats::ImageBytes(std::span<const uint8_t>(copy, at)), 0, count);
        flags |= kPathOwnsCommands;
    } else {
        FreeCommands();
    }
}

int16_t CWaypointPath::AtLastPoint() const {
    return cursor && pointCount > 0 && cursor == points + (pointCount - 1) ? 1 : 0;
}

void CWaypointPath::Advance(CMovingObject* object) {
    if (pointCount == 0 || !points)
        return;
    if (!cursor)
        cursor = points;
    if (object && object->Class() == kClassPlane && !(AircraftLinks() && AircraftLinks()->RoutePutAside(object))) {
        if (const zabi::WayInfo* way = gEngine.blocks.wayInfo; way && way->OnWaypointReached)
            way->OnWaypointReached(static_cast<uint32_t>(object->id), CursorIndex() + 1);
    }
    const int16_t reached = CursorIndex();
    ++cursor;
    if (cursor == points + pointCount) {
        if (pointCount == 1) {
            cursor = nullptr;
            return;
        }
        cursor = points;
    }

    // The reached point's commands: after its marker, up to the marker of
    // another point.  Points past the fiftieth have no marker.
    if (!object || reached + 1 > kMarkers)
        return;
    const MarkerTable& markers = Markers();
    const uint16_t own = markers.atoms[reached];
    PropertyList rest = commands;
    while (!rest.Empty() && !(rest.Front().keyword() == own && own != kNoAtom))
        rest = rest.Skip(1);
    if (rest.Empty())
        return;
    rest = rest.Skip(1);
    uint16_t n = 0;
    uint64_t bytes = 0;
    for (PropertyList scan = rest; !scan.Empty(); scan = scan.Skip(1), ++n) {
        const Property p = scan.Front();
        const int marker = MarkerNumber(markers, p.keyword());
        if (marker != 0 && marker != reached + 1)
            break;
        bytes += p.byteSize();
    }
    if (busy >= kMaxNesting)
        return;

    // The commands may free the list (a "path" borrows another one; "blowUp"
    // may destroy the object, and with it this path): they run from a copy,
    // and this path stays until they are done.
    uint8_t local[kLocalCommandBytes];
    uint8_t* copy = bytes <= sizeof local ? local
                    : bytes <= kHeapLimit ? static_cast<uint8_t*>(MemAlloc(static_cast<uint32_t>(bytes)))
                                          : nullptr;
    if (!copy)
        return;
    CopyEntries(rest.Take(n), copy);
    const PropertyList entries(formats::ImageBytes(std::span<const uint8_t>(copy, bytes)), 0, n);
    {
        CPathHold hold(this);
        object->ApplyProperties(entries);
        if (copy != local)
            MemFree(copy);
    }
}

void CWaypointPath::Scatter(int32_t radius) {
    if (radius == 0)
        radius = 1;
    const auto r = static_cast<int32_t>(Random32() % static_cast<uint32_t>(radius));
    const int16_t s = ShiftToFit15(r);
    const int32_t reduced = r >> s;
    for (uint16_t i = 0; i < pointCount; ++i) {
        const BinaryAngle a = Random16();
        // The products carry 14 fraction bits; scaled back by 2^s.
        const int32_t dx = CosB(a) * reduced;
        const int32_t dz = SinB(a) * reduced;
        if (s <= 14) {
            points[i].x += dx >> (14 - s);
            points[i].z += dz >> (14 - s);
        } else {
            points[i].x += ShiftLeft32(dx, s - 14);
            points[i].z += ShiftLeft32(dz, s - 14);
        }
    }
}

void CWaypointPath::Offset(int32_t dx, int32_t dz) {
    for (uint16_t i = 0; i < pointCount; ++i) {
        points[i].x += dx;
        points[i].z += dz;
    }
}

void CWaypointPath::SkipTo(CMovingObject* object, int16_t n) {
    cursor = pointCount > 0 ? points : nullptr;
    CPathHold hold(this);
    for (int16_t i = 0; i < n && !(flags & kPathReleased); ++i)
        Advance(object);
}

int16_t CWaypointPath::NearestPoint(const WorldPoint& position) const {
    int16_t best = -1;
    int64_t bestDistance = 0;
    for (uint16_t i = 0; i < pointCount; ++i) {
        const int64_t dx = std::abs(static_cast<int64_t>(points[i].x) - position.x);
        const int64_t dz = std::abs(static_cast<int64_t>(points[i].z) - position.z);
        const int64_t d = dx > dz ? dx + dz / 4 : dz + dx / 4;
        if (best < 0 || d < bestDistance) {
            best = static_cast<int16_t>(i);
            bestDistance = d;
        }
    }
    return best;
}

bool CWaypointPath::SetCursor(int16_t index) {
    if (index < 0 || index >= static_cast<int32_t>(pointCount))
        return false;
    cursor = points + index;
    return true;
}

} // namespace sim
