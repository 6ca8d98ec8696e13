#include "engine/objects/Base.h"

#include "engine/aircraft/AircraftServices.h"

#include "engine/core/MovingObject.h"
#include "engine/core/WaypointPath.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/GrowList.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/ObjectLinks.h"
#include "engine/core/RateConstants.h"
#include "engine/core/World.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

CClassRecord<CBase> gBaseClass("CBase");

struct BaseRunState {
    CGrowList<CBase*> bases;
};
constinit BaseRunState gRun;

void ResetRun() {
    gRun.bases.Clear();
}
CRunReset gRunReset(&ResetRun);

int32_t PlaneDistance(const WorldPoint& a, const WorldPoint& b) {
    const int32_t dx = std::abs(a.x - b.x), dz = std::abs(a.z - b.z);
    return std::max(dx, dz) + std::min(dx, dz) / 4;
}

int32_t Octagonal(const WorldPoint& a, const WorldPoint& b) {
    return ApproxDistance(&a, &b);
}

const FaceRecord* FirstFace(const BasePart& part) {
    const ShapeRecord* s = part.definition ? part.definition->shapes[0] : nullptr;
    return s && s->faceCount > 0 && s->faces ? &s->faces[0] : nullptr;
}

} // namespace

CBase::CBase(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWorldObject(definition, id, placement) {
    for (int16_t& s : stock)
        s = kUnlimitedStock;
}

CBase::~CBase() {
    Leave();
    if (parts)
        MemFree(parts);
    parts = nullptr;
}

void CBase::Leave() {
    for (int16_t i = 0; i < gRun.bases.Count(); ++i) {
        if (gRun.bases[i] == this) {
            gRun.bases.RemoveAt(i);
            return;
        }
    }
}

void CBase::activate(CEyepoint* eyepoint) {
    CWorldObject::activate(eyepoint);
    Leave();
    gRun.bases.Append(this);
}

void CBase::deactivate(int32_t unlink) {
    Leave();
    CWorldObject::deactivate(unlink);
}

void CBase::Destroy() {
    Leave();
    CWorldObject::Destroy();
}

void CBase::ApplyProperties(const PropertyList& entries) {
    CWorld* world = TheWorld();
    const uint16_t pathAtom = Keywords().path;
    const int32_t free = -3600 * static_cast<int32_t>(TicksPerSecond());
    bool partNext = false;
    for (const Property p : entries) {
        const uint16_t kw = p.keyword();
        if (partNext) {
            partNext = false;
            Placement at = kIdentityPlacement;
            DefinitionNode* d = world ? world->FindDefinition(kw, &at) : nullptr;
            if (!d)
                continue;
            auto* grown = static_cast<BasePart*>(MemRealloc(parts, static_cast<uint32_t>((partCount + 1) * sizeof(BasePart))));
            if (!grown)
                continue;
            parts = grown;
            BasePart& part = parts[partCount];
            MulPlacement(&at, &placement, &part.placement);
            part.definition = d;
            part.claimTick = free;
            partCount = static_cast<uint16_t>(partCount + 1);
            continue;
        }
        if (kw == pathAtom) {
            // The part's name is the next property; "path" as the last one
            // names nothing.
            partNext = true;
            continue;
        }
        const int16_t type = StoreTypeByName(kw);
        if (type > 0 && type < kBaseStockTypes && p.valueCount() > 0)
            stock[type] = static_cast<int16_t>(std::clamp(p.intValue(0), -32768, 32767));
    }
}

int16_t CBase::Stock(int16_t storeType) const {
    return storeType >= 0 && storeType < kBaseStockTypes ? stock[storeType] : 0;
}

uint8_t CBase::PartKind(const BasePart& part) {
    const FaceRecord* f = FirstFace(part);
    return f ? static_cast<uint8_t>(f->surface & 0xF0) : 0;
}

int16_t CBase::PartPointCount(const BasePart& part) {
    const FaceRecord* f = FirstFace(part);
    return f ? f->vertexCount : 0;
}

WorldPoint CBase::PartPoint(const BasePart& part, int16_t i) {
    WorldPoint out = part.placement.position;
    const FaceRecord* f = FirstFace(part);
    if (f && i >= 0 && i < f->vertexCount)
        TransformShapePoint(part.definition->shapes[0], f->indices.At(i), &out, &part.placement);
    return out;
}

const BasePart* CBase::FindTakeoffRunway(const Placement& aircraft) const {
    const BasePart* best = nullptr;
    int32_t bestDistance = 0;
    for (uint16_t i = 0; i < partCount; ++i) {
        const BasePart& part = parts[i];
        const int16_t n = PartPointCount(part);
        // A run needs its last two points.
        if (PartKind(part) != kBaseRunway || n < 2)
            continue;
        const WorldPoint last = PartPoint(part, static_cast<int16_t>(n - 1));
        const WorldPoint before = PartPoint(part, static_cast<int16_t>(n - 2));
        const int32_t d = Octagonal(aircraft.position, last);
        if (d <= 1000 || CosToPointDist(&aircraft, &last, d) <= 5603)
            continue;
        uint16_t shift = 0;
        (void)Distance3(&last, &before, &shift);
        const int64_t rx = (before.x - last.x) >> shift, ry = (before.y - last.y) >> shift,
                      rz = (before.z - last.z) >> shift;
        const Fix14* f = aircraft.matrix.m[2];
        if (rx * f[0] + ry * f[1] + rz * f[2] <= 0)
            continue;
        if (!best || d < bestDistance) {
            best = &part;
            bestDistance = d;
        }
    }
    return best;
}

bool CBase::NearestTaxiPoint(const Placement& at, WorldPoint* out) const {
    bool found = false;
    int32_t bestDistance = 0;
    for (uint16_t i = 0; i < partCount; ++i) {
        const BasePart& part = parts[i];
        if (PartKind(part) != kBaseTaxiway || PartPointCount(part) < 1)
            continue;
        const WorldPoint first = PartPoint(part, 0);
        const int32_t d = PlaneDistance(at.position, first);
        if (!found || d < bestDistance) {
            found = true;
            bestDistance = d;
            *out = first;
        }
    }
    return found;
}

const BasePart* CBase::NearestTaxiway(const Placement& aircraft, const WorldPoint& point, int16_t* segment) const {
    const BasePart* best = nullptr;
    int32_t bestPart = 0x7FFFFFFF;
    int64_t bestSegment = INT64_MAX;
    for (uint16_t i = 0; i < partCount; ++i) {
        const BasePart& part = parts[i];
        const int16_t n = PartPointCount(part);
        if (PartKind(part) != kBaseTaxiway || n < 2)
            continue;
        const int32_t d = PlaneDistance(point, PartPoint(part, 0));
        if (d >= 20000 || int64_t{d} >= int64_t{bestPart} + 1000)
            continue;
        if (int64_t{d} + 2000 < bestPart)
            bestSegment = INT64_MAX;
        bestPart = std::min(bestPart, d);
        // The walk runs from the polyline's end toward its start.
        for (int16_t k = static_cast<int16_t>(n - 1); k > 0; --k) {
            const WorldPoint a = PartPoint(part, k);
            const WorldPoint b = PartPoint(part, static_cast<int16_t>(k - 1));
            const int64_t sx = b.x - a.x, sy = b.y - a.y, sz = b.z - a.z;
            const int64_t lengthSq = sx * sx + sy * sy + sz * sz;
            const int64_t ax = aircraft.position.x - a.x, ay = aircraft.position.y - a.y,
                          az = aircraft.position.z - a.z;
            const int64_t bx = aircraft.position.x - b.x, by = aircraft.position.y - b.y,
                          bz = aircraft.position.z - b.z;
            const int64_t pa = ax * sx + ay * sy + az * sz;
            const int64_t pb = -(bx * sx + by * sy + bz * sz);
            int64_t dist;
            if (pa >= 0 && pb >= 0 && pa < lengthSq && pb < lengthSq)
                dist = LineDistance(&a, &b, &aircraft.position);
            else
                dist = Octagonal(aircraft.position, a);
            if (dist < bestSegment) {
                bestSegment = dist;
                best = &part;
                *segment = static_cast<int16_t>(n - 1 - k);
            }
        }
    }
    return best;
}

const BasePart* CBase::FindParking(const Placement& aircraft) const {
    const BasePart* best = nullptr;
    int32_t bestDistance = 0;
    for (uint16_t i = 0; i < partCount; ++i) {
        const BasePart& part = parts[i];
        const int16_t n = PartPointCount(part);
        if (PartKind(part) != kBaseParking || n < 1)
            continue;
        const WorldPoint spot = PartPoint(part, static_cast<int16_t>(n - 1));
        const int32_t d = Octagonal(aircraft.position, spot);
        if (d < 2501 || d > 52799 || CosToPointDist(&aircraft, &spot, d) <= 14189)
            continue;
        if (!best || d < bestDistance) {
            best = &part;
            bestDistance = d;
        }
    }
    return best;
}

void CBase::ClearParking() {
    uint16_t kept = 0;
    for (uint16_t i = 0; i < partCount; ++i)
        if (PartKind(parts[i]) != kBaseParking)
            parts[kept++] = parts[i];
    partCount = kept;
}

CBase* FindNearestBase(const WorldPoint& point, int32_t radius) {
    CBase* best = nullptr;
    int32_t bestDistance = 0;
    for (CBase* b : gRun.bases) {
        if (b->IsDead())
            continue;
        const int32_t d = PlaneDistance(point, b->placement.position);
        if (!best || d < bestDistance) {
            best = b;
            bestDistance = d;
        }
    }
    return best && bestDistance < radius ? best : nullptr;
}

namespace {

// What the scenarios of floor 0 ask of the bases.
class CBaseLinksImpl final : public CBaseLinks {
public:
    CWorldObject* FindNearestBase(const WorldPoint& point, int32_t radius) override {
        return sim::FindNearestBase(point, radius);
    }
};

constinit CBaseLinksImpl gBaseLinks;

} // namespace

void InstallBaseLinks() {
    SetBaseLinks(&gBaseLinks);
}

int16_t BaseStock(CWorldObject* base, int16_t storeType) {
    const auto* b = dynamic_cast<CBase*>(base);
    return b ? b->Stock(storeType) : 0;
}

bool BaseNearestTaxiPoint(CWorldObject* base, const Placement& at, WorldPoint* out) {
    const auto* b = dynamic_cast<CBase*>(base);
    return b && b->NearestTaxiPoint(at, out);
}

void ClearBaseParking(CWorldObject* base) {
    if (auto* b = dynamic_cast<CBase*>(base))
        b->ClearParking();
}

namespace {

// The points of a base part, in its order, into the path (the cursor on
// point `cursor`, or none for -1); false for a part without points.
bool PathOfPart(const BasePart& part, CMovingObject* object, CWaypointPath* path, int16_t cursor) {
    constexpr int16_t kMost = 64;
    WorldPoint points[kMost];
    const int16_t n = std::min(CBase::PartPointCount(part), kMost);
    if (n < 1)
        return false;
    for (int16_t i = 0; i < n; ++i)
        points[i] = CBase::PartPoint(part, i);
    path->SetPoints(object, points, cursor >= 0 && cursor < n ? &points[cursor] : nullptr, static_cast<uint16_t>(n));
    // The part's definition carries the path's waypoint commands (a
    // taxiway's "taxi" at its first point, say): the pilot's mode changes
    // where the base's content says.
    path->SetCommands(object, part.definition->properties);
    return true;
}

} // namespace

// The computer pilots' paths of a base: the taxiway nearest to a point (the
// index of its segment nearest to it), the runway to take off along or land
// on (from its threshold, the last point of the part, down the runway; the
// runway's claim tick), and a parking place.
int16_t BaseTaxiwayPath(CWorldObject* base, const WorldPoint& point, CMovingObject* object,
                                      CWaypointPath* path) {
    const auto* b = dynamic_cast<CBase*>(base);
    int16_t segment = -1;
    const BasePart* part = b && object && path ? b->NearestTaxiway(object->placement, point, &segment) : nullptr;
    if (!part || !PathOfPart(*part, object, path, -1))
        return -1;
    // The path keeps the part's points in their order, from the taxiway's
    // first point (where it is entered) on; the segment is counted from the
    // polyline's end.  The aircraft is put on the nearest segment's far
    // point: the index of that point from the path's start.
    return static_cast<int16_t>(CBase::PartPointCount(*part) - 1 - segment);
}

uint32_t* BaseTakeoffRunway(CWorldObject* base, CMovingObject* object, CWaypointPath* path) {
    auto* b = dynamic_cast<CBase*>(base);
    const BasePart* part = b && object && path ? b->FindTakeoffRunway(object->placement) : nullptr;
    if (!part)
        return nullptr;
    const int16_t n = CBase::PartPointCount(*part);
    const WorldPoint run[2] = {CBase::PartPoint(*part, static_cast<int16_t>(n - 1)),
                               CBase::PartPoint(*part, static_cast<int16_t>(n - 2))};
    path->SetPoints(object, run, &run[1], 2);
    // The base owns its parts; the claim is the pilots' to write.
    return reinterpret_cast<uint32_t*>(&const_cast<BasePart*>(part)->claimTick);
}

// The parking path's cursor is on its second point: the taxi joins the
// segment from the runway's centre line to the spot and follows it.  With
// the cursor on the first point the taxi would follow the segment before
// it, the one that closes the path from the spot back to the centre line,
// and an aircraft that had rolled out on the far side of the first point
// (a little west of the centre line on the sample bases) would follow it
// away from the spot and off the runway.
bool BaseParkingPath(CWorldObject* base, CMovingObject* object, CWaypointPath* path) {
    const auto* b = dynamic_cast<CBase*>(base);
    const BasePart* part = b && object && path ? b->FindParking(object->placement) : nullptr;
    return part && PathOfPart(*part, object, path, CBase::PartPointCount(*part) > 1 ? 1 : 0);
}

} // namespace sim
