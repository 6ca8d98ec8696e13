/*
 * Dresses the ground around the camera with small objects drawn from one fixed pattern of points
 * that repeats across the world. StepScenery keeps a record for the pattern points near the
 * eyepoint of slot 0, looks up their ground on a per-tick budget and hands those that newly come
 * into view to Place. Place picks a shape from surface and position, then reuses an object from
 * gParked or spawns one; a point leaving view or range parks its object again. The passes share
 * gScenery and gParked, and nothing runs until InitScenery has set ready.
 */
#include "engine/render/Scenery.h"

#include "engine/core/Collision.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/GrowList.h"
#include "engine/core/ObjectProbe.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/render/EngineView.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/SceneManager.h"

#include <algorithm>
#include <array>

namespace sim {
namespace {

constexpr int kShapes = 6;
constexpr const char* kShapeNames[kShapes] = {"wave", "pine1", "dune1", "cactus", "yucca", "treetop"};
// Added to the ground height in Place. The order must match kShapeNames and the indices below,
// since one shape number reads both tables.
constexpr int32_t kShapeHeight[kShapes] = {0, 160, 40, 130, 120, 120};
constexpr int16_t kWave = 0, kPine = 1, kDune = 2, kCactus = 3, kYucca = 4, kTreetop = 5;
constexpr int kLookupsPerTick = 8;
constexpr int kMaxHeld = 64;
constexpr int32_t kFar = 1000000000;

// The pattern, in units of 15 world units (-3998 .. 3997): four fixed
// corners, then a jittered grid of 27 by 24 cells, the same in every build.
struct StoredPoint {
    int16_t x, z;
};
// Writes 4 + 24 * 27 = 652 points, which kSceneryPoints must have room for. The jitter stays below
// the cell pitch (at most 279 of 296 in x, 319 of 333 in z), so points never leave their cells:
// the largest x is -3998 + 26 * 296 + 279 = 3977. Changing a constant or the order of the two
// draws moves the scenery.
constexpr std::array<StoredPoint, kSceneryPoints> MakePattern() {
    std::array<StoredPoint, kSceneryPoints> p{};
    p[0] = {3927, -3905};
    p[1] = {-3853, 3868};
    p[2] = {3702, 3909};
    p[3] = {-3667, -3895};
    uint32_t h = 0x5CE4E5u;
    int n = 4;
    for (int row = 0; row < 24; ++row)
        for (int col = 0; col < 27; ++col) {
            h = h * 1103515245u + 12345u;
            const int32_t jx = static_cast<int32_t>((h >> 8) % 280u);
            h = h * 1103515245u + 12345u;
            const int32_t jz = static_cast<int32_t>((h >> 8) % 320u);
            p[size_t(n++)] = {static_cast<int16_t>(-3998 + col * 296 + jx), static_cast<int16_t>(-3998 + row * 333 + jz)};
        }
    return p;
}
constexpr std::array<StoredPoint, kSceneryPoints> kPattern = MakePattern();
static_assert(kPattern[kSceneryPoints - 1].x <= 3997 && kPattern[kSceneryPoints - 1].z <= 3997);

// kInView marks a point already handed to Place, so that it is placed once per entry into view.
// kHeightKnown says that Lookup has filled in y, kind and normal.
enum : uint8_t { kInView = 1, kHeightKnown = 2 };

struct Record {
    // Also links the unused records of the free list, where prev has no meaning.
    Record* next;
    Record* prev;
    int32_t x, y, z;
    int16_t nx, ny, nz;
    int16_t point;
    uint8_t flags;
    uint8_t kind;  // 0xFF: none yet
    // Null while nothing is shown here; otherwise it carries the use count taken in Place.
    CWorldObject* object;
};

struct SceneryState {
    int32_t d, dWide, dHalf;
    uint16_t atoms[kShapes];
    int32_t px[kSceneryPoints], pz[kSceneryPoints];
    Record records[kSceneryPoints];
    Record* byPoint[kSceneryPoints];
    // Sentinel of the circular list of records in use. Its links are null until InitScenery ties
    // it to itself, so walks of the list must wait for ready.
    Record head;
    Record* free;
    int16_t working;
    WorldPoint lastCamera;
    WorldPoint lastQuery;
    CWorldObject* held[kMaxHeld];
    int16_t heldCount;
    uint32_t tick;
    int32_t lookups;
    Record* listed[kSceneryPoints];
    int32_t spawned;
    int32_t rebuilds;
    bool ready;
};

constinit SceneryState gScenery{};
constinit CGrowList<CWorldObject*> gParked;

// Leaves ready false, so StepScenery does nothing until the next InitScenery. The use counts of
// parked and held objects are not given back here.
void ResetScenery() {
    // The objects and the list's block go with the run.
    gParked.Clear();
    gScenery = SceneryState{};
}
CRunReset gSceneryReset(&ResetScenery);

uint8_t ClutterByte() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    return sim ? sim->groundClutter : 0;
}

// Ground distance: the larger axis plus a quarter of the smaller, so (4000, 2000) gives 4500. The
// 64-bit sum is clamped, since two large axes would not fit in 32 bits.
int32_t Octagonal(int32_t dx, int32_t dz) {
    const int64_t ax = dx < 0 ? -int64_t{dx} : dx, az = dz < 0 ? -int64_t{dz} : dz;
    const int64_t d = std::max(ax, az) + std::min(ax, az) / 4;
    return d > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(d);
}

// Brings a world coordinate into the pattern's own range around 0. The two branches make the
// result run on smoothly through world 0: -1 gives 59999 and 0 gives -60000, the two ends of the
// tile.
int32_t CameraTile(int32_t c) {
    const int32_t r = c % kSceneryTile;
    return r < 0 ? r + 60000 : r - 60000;
}

// Hides the object and keeps it for reuse. Its use count passes from the record to gParked, so it
// is neither raised nor dropped here.
void Park(Record* r) {
    if (!r->object)
        return;
    r->object->SetSeparateDisplay(1);
    gParked.Append(r->object);
    r->object = nullptr;
}

// Over budget, the record is left without kHeightKnown and StepScenery tries it again later. A
// kind still 0xFF after the lookup means that no surface was reported; Place then settles it.
void Lookup(Record* r) {
    SceneryState& s = gScenery;
    if (s.lookups >= kLookupsPerTick)
        return;
    ++s.lookups;
    uint8_t surface = 0xFF;
    ShortVector n{0, static_cast<int16_t>(kFix14One), 0};
    r->y = SurfaceAt(r->x, r->z, nullptr, &surface, &n, 0);
    r->kind = surface;
    r->nx = n.x;
    r->ny = n.y;
    r->nz = n.z;
    r->flags |= kHeightKnown;
}

// The world position is fixed here for the life of the record. The next link must be read before
// the record is wiped, or the rest of the free list is lost.
void AddPoint(int16_t p, int32_t x, int32_t z) {
    SceneryState& s = gScenery;
    if (s.byPoint[p] || !s.free)
        return;
    Record* r = s.free;
    s.free = r->next;
    *r = Record{};
    r->point = p;
    r->x = x;
    r->z = z;
    r->kind = 0xFF;
    r->next = s.head.next;
    r->prev = &s.head;
    s.head.next->prev = r;
    s.head.next = r;
    s.byPoint[p] = r;
    ++s.working;
    Lookup(r);
}

// Parks the object first, because the record may be handed to another point straight afterwards.
void RemovePoint(Record* r) {
    SceneryState& s = gScenery;
    Park(r);
    r->prev->next = r->next;
    r->next->prev = r->prev;
    s.byPoint[r->point] = nullptr;
    r->next = s.free;
    s.free = r;
    --s.working;
}

void Clear() {
    while (gScenery.head.next != &gScenery.head)
        RemovePoint(gScenery.head.next);
}

// Tests distance, then depth, then the four view edges. With s.d at 0 the distance test fails for
// every point, so nothing is ever placed.
bool InView(const Record& r, const Placement& camera) {
    const SceneryState& s = gScenery;
    const WorldPoint& c = camera.position;
    if (Octagonal(r.x - c.x, r.z - c.z) >= s.d)
        return false;
    // The distance test keeps x and z offsets below s.d, at most 52500, so a quarter of them
    // (about 13125) fits in 16 bits.
    const ShortVector v{static_cast<int16_t>((r.x - c.x) >> 2), static_cast<int16_t>((r.y - c.y) >> 2),
                        static_cast<int16_t>((r.z - c.z) >> 2)};
    ShortVector p{};
    RotatePointsTFront(1, &v, &p, &camera.matrix);
    if (p.z <= 0)
        return false;
    const Projection& pr = CurrentProjection();
    const ViewLimits& l = CurrentViewLimits();
    const int32_t x = p.x * pr.horizontalScale, y = p.y * pr.verticalScale, z = p.z;
    // Compares against limit times depth instead of dividing; this holds because p.z is positive
    // here. The extra 50 on each side admits points slightly outside the view.
    return (l.left - 50) * z < x && x < (l.right + 50) * z && (l.top - 50) * z < y && y < (l.bottom + 50) * z;
}

// Gives back the use counts of the last query, then takes new ones, so held pointers stay counted
// between queries. At most kMaxHeld objects are kept, the first ones in ring order. If the ring is
// not closed yet, lastQuery stays as it was.
void QueryLargeObjects(const WorldPoint& camera) {
    SceneryState& s = gScenery;
    for (int16_t i = 0; i < s.heldCount; ++i)
        s.held[i]->useCount = static_cast<uint16_t>(s.held[i]->useCount - 1);
    s.heldCount = 0;
    const SceneRing& ring = Scene().activeRing;
    if (!ring.low)
        return;
    // With s.d at 30000 this is 37500 + 15000 = 52500. The reach exceeds the view distance because
    // the result is used until the camera is more than dHalf from the point of the query.
    const int64_t reach = int64_t{s.dWide} + s.dHalf;
    for (CWorldObject* o = ring.low->ring[0].next; o && o != ring.high && s.heldCount < kMaxHeld;
         o = o->ring[0].next) {
        if (!(o->flags & kObjLarge) || (o->flags & (kObjHiddenMember | kObjSeparateDisplay | kObjInert)) ||
            o->IsDead())
            continue;
        if (ApproxDistance(&camera, &o->placement.position) > reach + o->boundingRadius)
            continue;
        s.held[s.heldCount++] = o;
    }
    // Place takes the first object with a face under the point, so sorting by id makes that choice
    // independent of ring order.
    std::sort(s.held, s.held + s.heldCount, [](const CWorldObject* a, const CWorldObject* b) { return a->id < b->id; });
    for (int16_t i = 0; i < s.heldCount; ++i)
        s.held[i]->useCount = static_cast<uint16_t>(s.held[i]->useCount + 1);
    s.lastQuery = camera;
}

// Called once per entry into view. If no shape fits or the spawn fails, the record stays empty
// until the point leaves view and returns.
void Place(Record* r, CEyepoint* eye) {
    SceneryState& s = gScenery;
    if (r->kind == 0xFF) {
        const CScenario* sc = CurrentScenario();
        r->kind = sc ? sc->defaultSurface : 3;
        r->nx = 0;
        r->ny = static_cast<int16_t>(kFix14One);
        r->nz = 0;
        // Looks for a large object under the point, within one and a quarter of its radius: 5000
        // for a radius of 4000. The kind found, or the default, stays with the record, so this
        // search runs once per record.
        for (int16_t i = 0; i < s.heldCount; ++i) {
            CWorldObject* o = s.held[i];
            const WorldPoint at{r->x, 0, r->z};
            if (ApproxDistance(&at, &o->placement.position) >= o->radius + o->radius / 4)
                continue;
            const WorldPoint offset{r->x - o->placement.position.x, -o->placement.position.y,
                                    r->z - o->placement.position.z};
            const int32_t face = FindFaceUnder(o, &offset);
            if (face >= 0 && o->shapes[0]) {
                r->kind = static_cast<uint8_t>(o->shapes[0]->shape->faces[face].surface & 15);
                break;
            }
        }
    }
    const int16_t shape = ScenerySurfaceShape(r->kind & 15, r->x, r->z, r->ny);
    if (shape < 0 || !s.atoms[shape])
        return;
    const WorldPoint at{r->x, r->y + kShapeHeight[shape], r->z};
    CWorldObject* taken = nullptr;
    // The walk goes on after a match so that dead objects, and those without this eyepoint's mask
    // bit, are dropped too. The index stands still after a removal because another entry has taken
    // that place.
    for (int16_t i = 0; i < gParked.Count();) {
        CWorldObject* o = gParked[i];
        if (o->IsDead() || !(o->eyepointMask & eye->maskBit)) {
            gParked.RemoveAt(i);
            o->useCount = static_cast<uint16_t>(o->useCount - 1);
            o->Destroy();
            continue;
        }
        if (!taken && o->NameAtom() == s.atoms[shape]) {
            gParked.RemoveAt(i);
            taken = o;
            continue;
        }
        ++i;
    }
    if (!taken) {
        CWorld* world = TheWorld();
        Placement p = kIdentityPlacement;
        p.position = at;
        CWorldObject* made = world ? world->SpawnObjectByName(s.atoms[shape], p) : nullptr;
        if (!made)
            return;
        // This count is held while the object moves between records and gParked, and is dropped
        // when the loop above discards it.
        made->useCount = static_cast<uint16_t>(made->useCount + 1);
        ++s.spawned;
        r->object = made;
        return;
    }
    // Measures from where the object was parked, so it must come before the placement is
    // overwritten.
    if (static_cast<int64_t>(ApproxDistance(&taken->placement.position, &eye->nearReference)) - taken->nearRange > 5000)
        eye->ResetNearReference();
    taken->placement = kIdentityPlacement;
    taken->placement.position = at;
    ReportObjectCall({ObjectCall::Resort, taken});
    // The rings are ordered by sweep key, so the key must be renewed from the new position before
    // the re-sort.
    taken->sweepKey = SweepKeyOf(taken);
    ResortInRings(taken);
    taken->SetSeparateDisplay(0);
    taken->flags |= kObjEnteringScene;
    r->object = taken;
}

} // namespace

// Finds the copy of the point nearest the camera on one axis and tells whether it lies within d,
// both ends included. With the camera at 0 and a point at -45000, the offset is -45000 + 60000 =
// 15000, so the copy stands at world 15000 and is in for d = 30000. The position is written even
// when the answer is false.
bool SceneryAxis(int32_t pointTile, int32_t camera, int32_t d, int32_t* world) {
    int32_t off = pointTile - CameraTile(camera);
    if (off >= 60000)
        off -= kSceneryTile;
    else if (off < -60000)
        off += kSceneryTile;
    *world = camera + off;
    return off >= -d && off <= d;
}

// Depends only on its arguments, so a point gets the same shape whenever the camera returns to the
// same ground; -1 means nothing grows there.
int16_t ScenerySurfaceShape(uint8_t kind, int32_t x, int32_t z, int16_t normalY) {
    switch (kind) {
    case 1:
        return kWave;
    case 5: {
        // For x = 100 and z = 186 this is 286 & 255 = 30: a cactus where normalY is at least
        // 16135, a yucca on steeper ground. At 150 the level ground gets a dune and the steeper
        // none.
        const int32_t h = (x + z) & 255;
        if (normalY >= 16135)
            return h < 20 ? kYucca : h < 60 ? kCactus : kDune;
        return h < 40 ? kYucca : h < 120 ? kCactus : int16_t{-1};
    }
    case 7:
    case 10:
        return kPine;
    case 11:
        return kTreetop;
    default:
        return -1;
    }
}

// Fixes the view distance for the run: a later change of the clutter setting does not alter s.d.
// Without a world the atoms stay 0 and Place skips every shape.
void InitScenery() {
    ResetScenery();
    SceneryState& s = gScenery;
    const uint8_t clutter = ClutterByte();
    s.d = clutter == 2 ? 30000 : clutter == 3 ? 52500 : 0;
    s.dWide = s.d + s.d / 4;
    s.dHalf = s.d / 2;
    if (CWorld* world = TheWorld())
        for (int i = 0; i < kShapes; ++i)
            s.atoms[i] = world->InternAtom(kShapeNames[i]);
    for (int i = 0; i < kSceneryPoints; ++i) {
        s.px[i] = kPattern[size_t(i)].x * 15;
        s.pz[i] = kPattern[size_t(i)].z * 15;
    }
    s.head.next = s.head.prev = &s.head;
    // Runs backwards so that the first record is the first one handed out.
    for (int i = kSceneryPoints; i-- > 0;) {
        s.records[i].next = s.free;
        s.free = &s.records[i];
    }
    // Far enough off that the first step counts as a long move and finds the query out of date.
    s.lastCamera = s.lastQuery = {kFar, kFar, kFar};
    s.ready = true;
}

// The order matters: points are parked before any are placed, so an object that leaves view can be
// reused in the same step, and the large objects are refreshed before Place reads them.
void StepScenery(CEyepoint* eye) {
    SceneryState& s = gScenery;
    // 1.
    if (!s.ready || !eye || eye->slot != 0 || ClutterByte() == 1)
        return;
    const uint32_t tick = CurrentTick();
    // Several steps within one tick share a single lookup budget.
    if (tick != s.tick) {
        s.lookups = 0;
        s.tick = tick;
    }
    const Placement& camera = eye->RenderPlacement();
    const WorldPoint& c = camera.position;
    // 2, 3.  The working set: every point within +-D of the camera in both
    // axes (its copy nearest the camera); a long move starts it afresh.
    if (Octagonal(c.x - s.lastCamera.x, c.z - s.lastCamera.z) > s.dHalf ||
        int64_t{c.x} - s.lastCamera.x > kFar || int64_t{c.z} - s.lastCamera.z > kFar) {
        // Records keep the position they were made with, so after a long move they are all dropped
        // and made anew.
        Clear();
        ++s.rebuilds;
    }
    for (int16_t i = 0; i < kSceneryPoints; ++i) {
        int32_t x = 0, z = 0;
        const bool in = SceneryAxis(s.px[i], c.x, s.d, &x) && SceneryAxis(s.pz[i], c.z, s.d, &z);
        if (in && !s.byPoint[i])
            AddPoint(i, x, z);
        else if (!in && s.byPoint[i])
            RemovePoint(s.byPoint[i]);
    }
    // 4.
    int16_t listed = 0;
    // A record looked up here waits for the next step before it is tested for view; one looked up
    // in AddPoint is tested at once.
    for (Record* r = s.head.next; r != &s.head; r = r->next) {
        if (!(r->flags & kHeightKnown)) {
            Lookup(r);
            continue;
        }
        if (InView(*r, camera)) {
            if (!(r->flags & kInView)) {
                r->flags |= kInView;
                s.listed[listed++] = r;
            }
        } else {
            r->flags &= static_cast<uint8_t>(~kInView);
            Park(r);
        }
    }
    // 5.
    if (!gEngine.frameDone || ApproxDistance(&c, &s.lastQuery) > s.dHalf)
        QueryLargeObjects(c);
    // 6.
    for (int16_t i = 0; i < listed; ++i)
        Place(s.listed[i], eye);
    // 7.
    s.lastCamera = c;
}

// Counts only objects attached to records; parked ones are reported separately.
SceneryStatus Scenery() {
    const SceneryState& s = gScenery;
    int16_t objects = 0;
    if (s.ready)
        for (const Record* r = s.head.next; r != &s.head; r = r->next)
            objects = static_cast<int16_t>(objects + (r->object != nullptr));
    return {s.d, s.working, objects, gParked.Count(), s.spawned, s.rebuilds};
}

// Reads the constant pattern, so it works before InitScenery. The index is not checked and must be
// from 0 to kSceneryPoints - 1.
void SceneryPoint(int i, int32_t* x, int32_t* z) {
    *x = kPattern[size_t(i)].x * 15;
    *z = kPattern[size_t(i)].z * 15;
}

} // namespace sim
