// Collision pairs, the per-tick collision pass and the ground contact of
// contact points.
//
// The scene manager's sweep finds the objects near each other and calls
// AddCollisionPair (a moving object against a non-moving one) or
// CollideObjects (two moving objects).  A pair keeps, from tick to tick,
// where the mover was relative to the other shape, how far it may move
// before it can have crossed a face (the clearance), and which four faces of
// a large shape were nearest (rescanned only when the mover leaves the
// rescan radius).  ResolveCollisions tests every pair of every mover once a
// tick, reports the earliest face crossing to the two objects, and runs the
// contact-point check; PurgeCollisionPairs throws away the pairs no test
// touched.
//
// Test units: the differences a pair compares are scaled so that they fit
// 16 bits: a world difference is shifted right by -worldShift, a shape
// vertex by vertexShift.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/HeapObject.h"

#include <cstddef>
#include <cstdint>

namespace sim {

class CContactObject;
class CShapeInstance;
struct FacePlaneTable;
class CWorldObject;
struct ShapeFace;

// The face flag that makes a face solid: it takes part in collisions.
inline constexpr uint16_t kFaceSolid = 0x80;
// A face that is not a contact surface.
inline constexpr uint16_t kFaceNoContact = 0x100;

// Relation codes of a pair (the nesting relation of a to b).
enum PairRelation : int16_t {
    kRelationNoHost = -1,
    kRelationNested = 0,
    kRelationOppositeSides = 1,
    kRelationOtherHost = 2,
    kRelationImpossible = 3,
    kRelationNotNestable = 99,
};

// One side entry of a pair's BSP path.
struct PairSide {
    uint16_t face;
    int16_t side;  // 0 in front (g >= 0), -1 behind
};

class CCollisionPair : public CHeapObject {
public:
    // Takes a use of both objects, classifies, scales and takes the
    // relative position from a's previous position; the caller puts it into
    // the table.
    CCollisionPair(CWorldObject* a, CWorldObject* b);
    ~CCollisionPair();
    CCollisionPair(const CCollisionPair&) = delete;
    CCollisionPair& operator=(const CCollisionPair&) = delete;
    // Records of purged pairs are kept and reused: the steady coming and
    // going of pairs takes nothing from the heap.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    void Classify();
    void SetScale();
    void SetRelativeFromPrevious();
    void SetRelativeFromCurrent();
    // 1 while a is on the recorded side of every face of the side list.
    int16_t CheckClearance();
    // Frees the side list; the chain link goes with it.
    void FreeSides();
    // Whether b is nearer to a than the host of a's link (whose distance
    // the comparison refreshes).  a must have a link.
    bool NearerThanHost();

    // The per-tick tests (a point-like mover; a contact object's points).
    void TestPoint();
    void TestContactObject();
    void TestContactObjectScaled();

    // Plane test of a relative point R against face f: N . (V - R) - 16383.
    int32_t PlaneSide(int32_t face, const int16_t r[3]) const;
    const Fix14* FaceNormal(int32_t face) const;
    int16_t ProjectionAxis(int32_t face) const;
    // With the shape's plane table (whose scratch holds this segment's
    // sides, RescanFromTable), the side of the old point is read from the
    // table and a crossing point outside the face's box is passed over
    // before the face's vertices are read.
    void TestFaceCrossing(int32_t face, int32_t side, const int16_t old[3], const int16_t r[3],
                          const FacePlaneTable* planes = nullptr);
    // The same with the old point's side given; with the table's face
    // boxes (or null) for the test of the crossing point against the box.
    void TestFaceCrossingFrom(int32_t face, int32_t side, int32_t oldSide, const int16_t old[3],
                              const int16_t r[3], const int16_t* boxes);
    void KeepNearestFace(int32_t face, int32_t d[5], int32_t distance);
    // A point's rescan of every face read from the shape's plane table
    // (without the crossing tests when `crossings` is false: the nearest
    // faces of a segment that ends where it starts).
    void RescanFromTable(FacePlaneTable& planes, const int16_t r[3], int32_t d[5], bool crossings = true);
    // Its walk over the faces the table's pass marked (the pass done).
    void VisitFromTable(FacePlaneTable& planes, const int16_t r[3], int32_t d[5], bool crossings);
    // For a pending pair whose move fell short of the pending radius: the
    // pass from the pending point to r, and true when the move passes the
    // radius of that point's own nearest faces (the pending state then set
    // to what the flow reads on the way to its rescan at r, which reads the
    // pass); false when it does not, with the pair settled from the pass
    // (*settled true) or, where the pass cannot serve, left as it was.
    bool PassPastPending(const int16_t r[3], bool* settled);
    // The rescan radius and clearance from the five nearest distances, as a
    // rescan ends (nothing pending after).
    void SettleFrom(const int32_t d[5]);
    // The rescan of a point mover from the table that tests only the faces
    // whose box the crossing point can reach, and leaves the nearest faces
    // to be found when they are needed (Settle); false, with nothing done,
    // where it cannot be used.
    bool QuickRescan(FacePlaneTable& planes, const int16_t r[3]);
    // Takes the hint blocks from the table's scratch of a pass over every
    // face: the first eight of those whose nearest |side| lies within the
    // table's bound (the fifth-least of the blocks' nearest).
    void KeepHintBlocks(const FacePlaneTable& planes);
    // After a pass over a segment: the blocks likeliest to hold the nearest
    // faces of the next two moves at the segment's pace (those of the bound
    // where fewer than five are found).
    void KeepHintsAhead(const FacePlaneTable& planes);
    // The nearest faces, the rescan radius and the clearance of the rescan
    // at point p, as the rescan that left them pending would have set them.
    void SettleAt(const int16_t p[3]);
    // Settles what a quick rescan left pending (nothing when none is).
    void Settle() {
        if (settlePending)
            SettleAt(relative);
    }
    void TestContactPoints(int32_t face, int16_t shift);
    // As TestContactPoints; also raises *faceDistance to the distance of
    // the points from the face's outline when none lies inside it.
    void TestContactPointsNear(int32_t face, int16_t shift, int32_t* faceDistance);

    // The fields are laid out by use, in two cache lines (the record pool
    // aligns each record to a line).  The first holds what the listing, the
    // purge and the start of every test read: the two objects, the list
    // link, the test tick, the clearance and where it was measured, the
    // relative position, the relation.  The second holds the scan state,
    // the nest side list and the order fields.  The table's slot keeps the
    // pass that last listed the pair and a copy of the relation (Classify
    // writes both), so that the sweep's lookup reads no record.
    CWorldObject* a;
    CWorldObject* b;
    CCollisionPair* listLink = nullptr;
    CShapeInstance* shape = nullptr;
    WorldPoint testPosition{1000000000, 1000000000, 1000000000};
    int32_t testTick = 0;
    int32_t clearance = 0;
    int32_t contactRange = 0;
    int16_t relative[3] = {};
    int16_t relation = kRelationNested;

    WorldPoint rescanPosition{1000000000, 1000000000, 1000000000};
    int32_t rescanRadius = 0;
    int16_t worldShift = 0;
    int16_t vertexShift = 0;
    uint16_t nearest[4] = {};
    // The blocks of the plane table (FacePlanes.h) by whose faces a quick
    // rescan bounds the fifth-nearest: after the last pass over a segment
    // those likeliest to hold the nearest faces of the next two moves, after
    // a settling those within the pass's bound (five to eight; hintCount 0
    // before any pass).
    uint8_t hintBlocks[8] = {};
    uint8_t hintCount = 0;
    // 1 while a quick rescan's nearest faces are not found yet: then
    // nearest is stale, rescanRadius is the radius from the bound (no less
    // than the one the rescan would set) and clearance 0.
    uint8_t settlePending = 0;
    uint16_t sideCount = 0;
    PairSide* sides = nullptr;
    CCollisionPair* chainLink = nullptr;
    uint32_t bucketHash = 0;  // of the ids of a and b at creation: the purge's order
    uint32_t serial = 0;      // order of creation

private:
    // Classify's answer, before it goes to the slot.
    void ClassifyRecord();
    // Scans or rescans the faces; the shared body of the three tests.
    void TestFaces(bool contact);
    // The contact points of a relative to b, in 1/16 units (made once per
    // test).
    bool PreparePoints();
};

// The vertices of a face shifted right, into out (at most capacity of
// them); the count.
int16_t GetFaceVertices(const CShapeInstance* shape, int32_t face, int16_t shift, ShortVector* out,
                        int32_t capacity);

// Crossing-number point-in-polygon tests in one plane; the Dist forms also
// lower *distance to the distance of the point from the nearest edge line.
int16_t PointInPolygonYZ(int32_t u, int32_t w, const ShortVector* v, int32_t count);
int16_t PointInPolygonXZ(int32_t u, int32_t w, const ShortVector* v, int32_t count);
int16_t PointInPolygonXY(int32_t u, int32_t w, const ShortVector* v, int32_t count);
int16_t PointInPolygonXZDist(int32_t u, int32_t w, const ShortVector* v, int32_t count, int32_t* distance);
// Over a face's index list into the shape's vertices.
int16_t PointInFaceXZ(int32_t x, int32_t z, const ShortVector* vertices, const ShapeFace* face,
                      int32_t vertexCount);
int16_t PointInFaceXZDist(int32_t x, int32_t z, const ShortVector* vertices, const ShapeFace* face,
                          int32_t vertexCount, int32_t* distance);

// Where along a segment from the new point (0) to the old (16384) a face's
// plane is crossed, from the face's sides of the two points (the plane
// test's): 0 when the sides differ by too little to divide.
int32_t CrossingFraction(int32_t side, int32_t oldSide);
// For sides of opposite signs (one at or below 0, the other above) that
// are sums of a plane test of a short normal (FacePlanes.h: far from the
// clamp), the fraction lies within these: where the new side is at or below
// 0, the divisor is at most 0 and the fraction within [-16383, 16384);
// where the old side is, the divisor k is at least 1, the new side at most
// 16384 k + 8191 and the fraction at most 16384 + 24574 / k.
inline constexpr int32_t kLeastCrossingFraction = -16383;
inline constexpr int32_t kMostCrossingFraction = 40958;

// The corner boxes of an instance's faces (six numbers a face: x, y, z least,
// then greatest; a corner whose index is out of range counts as 0, as the
// tests above read it) from its shape's plane table, when that table was
// made from the very points the instance reads; else null (also while
// UsePlaneTables(false) holds).  A surface query passes over the faces whose
// box rules the point out.
const int16_t* FaceBoxesOf(const CShapeInstance* shape);
// True when PointInFaceXZ answers 0 at (x, z) by its own first look: no
// corner on each side of the line through z, or none beyond x.
inline bool FaceBoxMissesXZ(const int16_t* box, int32_t x, int32_t z) {
    return !(box[2] <= z && z < box[5]) || box[3] <= x;
}
// True when PointInFaceXZDist at (x, z) answers 0 and leaves a distance of
// d as it is: the point is outside by the test above or lies short of every
// corner in x (each edge line it crosses then has a partner), and the box
// lies d or more away on one side, so every edge is passed as far.
inline bool FaceBoxMissesXZDist(const int16_t* box, int32_t x, int32_t z, int32_t d) {
    if (!FaceBoxMissesXZ(box, x, z) && box[0] <= x)
        return false;
    return box[0] - int64_t{x} >= d || int64_t{x} - box[3] >= d || box[2] - int64_t{z} >= d ||
           int64_t{z} - box[5] >= d;
}

// The face test of a shape of many faces reads its planes from the shape's
// table (FacePlanes.h); UsePlaneTables(false) has it read every plane from
// the points instead (tests compare the two).
void UsePlaneTables(bool on);
// A point mover's rescan from a table tests only the faces its crossing
// point can reach and finds its nearest faces when they are needed
// (CCollisionPair::QuickRescan); UseQuickRescans(false) has every rescan
// reckon every face at once (tests compare the two).
void UseQuickRescans(bool on);

// The broad phase's entries.
void AddCollisionPair(CWorldObject* a, CWorldObject* b);
// Asks for the memory where the pair of a and b is looked up first (a hint
// ahead of AddCollisionPair; nothing changes).
void FetchCollisionPairSlot(const CWorldObject* a, const CWorldObject* b);
// Two moving objects that met: the hit operations, or both destroyed and
// an explosion.  The hit operation's result or the explosion's; 0 when
// they did not meet.
int16_t CollideObjects(CWorldObject* a, CWorldObject* b);
// The per-tick pass and the end-of-tick purge.
void ResolveCollisions();
void PurgeCollisionPairs();
// The clearance of every pair whose mover is the object becomes 0.
void ClearPairClearance(CWorldObject* object);
// Nest upkeep of a mover.  BuildNestSides records, for every level of a's
// nesting chain, a's BSP path in the host's shape (the side list of the pair
// of a with that host, the pairs chained level by level) and clears a's
// nest-changed and re-sort marks.  StillInHostCell (p: the pair of a with
// its host) answers 1 while a is on the recorded side of every face of the
// chain, else unnests a, frees the chain's side lists and answers 0.
// ReclassifyPairs classifies a's pairs again after a change of its nest.
void BuildNestSides(CWorldObject* a);
int16_t StillInHostCell(CCollisionPair* p);
void ReclassifyPairs(CWorldObject* a);
// The pair (a, b), or null.
CCollisionPair* FindCollisionPair(CWorldObject* a, CWorldObject* b);
// Live pairs and the buckets of the purge's order (tests, benchmarks).
int32_t CollisionPairCount();
int32_t CollisionBucketCount();
// The live pairs in the order the purge visits them, into out (at most
// capacity of them); the count of live pairs (tests).
int32_t CollisionPairsInPurgeOrder(CCollisionPair** out, int32_t capacity);

// Proximity queries for large objects (not dead, hidden, drawn apart or
// inert), walking ActiveRing; they fill at most capacity entries of out and
// answer the count.
int16_t NearbyLargeObjects(CWorldObject* a, CWorldObject** out, int16_t capacity);
int16_t NearbyLargeObjectsWithin(CWorldObject* a, CWorldObject** out, int16_t capacity, int32_t margin);
int16_t LargeObjectsAtPoint(const WorldPoint* p, CWorldObject** out, int16_t capacity);

// Contact points and ground contact.
// The contact points of a relative to the point (1/16 units): rotated once
// per tick, plus the offset.
void TransformContactPoints(CContactObject* a, const int32_t offset[3], int32_t (*out)[3]);
// The face of the object's shape under the point (an offset from the
// object), or -1; the Dist form lowers *distance to the distance from the
// nearest face outline, in world units.
int32_t FindFaceUnder(CWorldObject* object, const WorldPoint* offset);
int32_t FindFaceUnderDist(CWorldObject* object, const WorldPoint* offset, int32_t* distance);
// A path that crossed y = 0 downward during the tick.
void GroundPlaneImpact(CWorldObject* a);
// The contact points against y = 0 and the supports' faces.
void CheckContactPoints(CWorldObject* a);

} // namespace sim
