// Shape instances: one per detail level of a visible object.  An instance
// shares its shape's points until the owner's pose needs rotated ones (then
// it has a private point cache), and keeps its own face table with the
// current colour of every face, which relighting replaces by an anonymous
// colour shaded for the sun, dusk, night and haze.
//
// The shape itself stays the world's: a scaled temporary copy lives in its
// definition's block and goes with the definition.
#pragma once

#include "engine/core/Colour.h"
#include "engine/core/FixedMath.h"
#include "engine/core/GrowList.h"
#include "engine/core/HeapObject.h"
#include "engine/core/WorldNodes.h"

#include <cstdint>

namespace sim {

class CWorldObject;

// The cell field of a face that the nesting code may use (face flags with
// any of kFaceNestable), and of one it never uses.
inline constexpr uint16_t kFaceNestable = 0x68;
inline constexpr int16_t kCellUnset = 32767;
inline constexpr int16_t kCellNone = -1;
// Face flags that make a light face hide by day.
inline constexpr uint16_t kFaceLightDots = kFaceLargeDots | kFaceFixedDots;

// One entry of an instance's face table.
struct ShapeFace {
    uint16_t flags;        // the face record's; kFaceHidden is set and cleared here
    int16_t cell;          // kCellUnset, kCellNone, or a nest cell handle 0..32766
    uint16_t colour;       // current colour: the face's, or the relit anonymous one
    uint16_t vertexCount;
    IndexList indices;     // the face record's (shared)
    int16_t frontChild;
    int16_t backChild;
    int16_t nextFace;
    uint8_t part;          // high nibble: the part type
};

// The state of the light that relighting reads (the scenario's).
struct SceneLighting {
    ShortVector sun;          // unit direction toward the sun
    bool night;
    bool dusk;
    bool overcast;
    ColourEntry sunset;       // the sunset colour
    int16_t sunHeightWeight;  // 0..256
    ColourEntry light;        // the current light colour far things fade to
};

// The light of the scenario in play (noon without one: the sun overhead, no
// dusk, no overcast, white light), and its haze at the distance (256, none,
// without one).
SceneLighting CurrentSceneLighting();
int16_t CurrentHaze(int32_t distance);

class CShapeInstance : public CHeapObject {
public:
    // The fields from the shape, the points shared with it, the face table
    // allocated and filled.  Check Valid(): false when the heap could not
    // hold the face table.
    CShapeInstance(ShapeRecord* shape, CWorldObject* owner);
    // Frees the face table and the private point arrays.
    virtual ~CShapeInstance();
    CShapeInstance(const CShapeInstance&) = delete;
    CShapeInstance& operator=(const CShapeInstance&) = delete;

    bool Valid() const { return faceCount == 0 || faces != nullptr; }

    // Shades every face for the scenario's light (nothing without a shape).
    void Relight();
    // The same for a given light and haze factor (0..256, 256: no haze).
    void RelightWith(const SceneLighting& lighting, int16_t haze);

    // Point records (vertices, then one normal per face).
    uint32_t PointCount() const { return static_cast<uint32_t>(vertexCount) + faceCount; }
    bool CacheIsPrivate() const { return pointCache != sharedPoints_; }
    bool SourceIsPrivate() const { return sourcePoints != sharedPoints_; }
    // Gives the instance a private point cache (once) and answers it; null
    // when the heap is full, and the cache stays shared.
    ShortVector* PrivateCache();
    // The records the point cache holds: the shape's points while it is
    // shared, the private array's size otherwise.
    uint32_t PointRecords() const;
    // A new private cache of `records` records (zeroed) in place of the
    // present one, which is freed when private; null when the heap is full,
    // and the cache stays as it was.  The caller sets the counts to match.
    ShortVector* ReplacePrivateCache(uint32_t records);
    // Frees a private cache and shares the shape's points again.
    void RestoreSharedCache();
    // Fills the point cache from the source points: rotated by the matrix
    // when its axis flags are not 0, else copied.  Makes the cache private.
    void CachePoints(const RotationMatrix& matrix);

    ShapeRecord* shape;
    uint16_t level = 0;
    CWorldObject* owner;
    int32_t nearDistance;
    int32_t farDistance;
    uint16_t vertexCount;
    uint16_t scaleExponent;
    const ShortVector* sourcePoints;
    const ShortVector* pointCache;
    uint16_t chainHeads;   // for the draw methods
    uint16_t faceCount;
    ShapeFace* faces = nullptr;
    // Set by the shape drawing's range computation: the point shift s, the
    // scale e - s of the eye offset, and the near shift of 32-bit draws.
    int16_t pointShift = 0;
    int16_t drawScale = 0;
    int16_t nearShift = 0;

private:
    const ShortVector* sharedPoints_;
    uint32_t privateRecords_ = 0;  // records of a private cache
};

// A new instance of the shape for the owner, or null (no shape, heap full).
CShapeInstance* NewShapeInstanceFor(ShapeRecord* shape, CWorldObject* owner);
// The object's three instances made from its definition's shapes; a static
// rotated pose gets its rotated points cached once.
void BuildObjectShapes(CWorldObject* object);

// The points of a shape as native records, made once per shape on first use
// and shared by all its instances; null for a shape without points or when
// the heap is full.
const ShortVector* SharedShapePoints(ShapeRecord* shape);

// What CollectFacePart gives per detail level: the vertices used only by
// faces of the part (and the normal records of the part's faces) in
// ascending order, then the numbers of the part's faces.
struct FacePartRecord {
    uint16_t vertexCount;
    uint16_t faceCount;
    int16_t* numbers;  // engine heap, owned by the caller; null when empty
};
void CollectFacePart(uint8_t partType, FacePartRecord out[3], const DefinitionNode* definition);

// The objects drawn apart in the current render pass (each with
// kObjInSeparateList while listed); the render pass empties it.
CGrowList<CWorldObject*>& SeparateDisplayList();

} // namespace sim
