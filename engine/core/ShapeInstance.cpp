#include "engine/core/ShapeInstance.h"

#include "engine/core/ColourTable.h"
#include "engine/core/EngineState.h"
#include "engine/core/FacePlanes.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/Scenario.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/render/Terrain.h"

namespace sim {
namespace {

constinit CGrowList<CWorldObject*> gSeparateDisplay;

void ResetSeparateDisplay() {
    gSeparateDisplay.Clear();
}
CRunReset gSeparateDisplayReset(&ResetSeparateDisplay);

uint16_t NonNegative(int16_t v) {
    return v > 0 ? static_cast<uint16_t>(v) : uint16_t{0};
}

ShortVector* NewPoints(uint32_t count) {
    return static_cast<ShortVector*>(MemAlloc(count * static_cast<uint32_t>(sizeof(ShortVector))));
}

bool IsTerrain(const CWorldObject* owner) {
    const DefinitionNode* d = owner ? owner->Definition() : nullptr;
    return d && !d->properties.Empty() && d->ClassAtom() == Keywords().CTerrain;
}

// A light's part type that never hides by day.
constexpr uint8_t kAlwaysLitPart = 2;

} // namespace

const ShortVector* SharedShapePoints(ShapeRecord* shape) {
    if (!shape)
        return nullptr;
    if (!shape->nativePoints && shape->points.Count() > 0) {
        const uint32_t n = shape->points.Count();
        if (ShortVector* points = NewPoints(n)) {
            for (uint32_t i = 0; i < n; ++i)
                points[i] = shape->points.At(static_cast<int32_t>(i));
            shape->nativePoints = points;
        }
    }
    return shape->nativePoints;
}

CShapeInstance::CShapeInstance(ShapeRecord* shape, CWorldObject* owner)
    : shape(shape),
      owner(owner),
      nearDistance(shape->nearDistance),
      farDistance(shape->farDistance),
      vertexCount(NonNegative(shape->vertexCount)),
      scaleExponent(static_cast<uint16_t>(shape->scaleExponent)),
      sourcePoints(SharedShapePoints(shape)),
      pointCache(sourcePoints),
      chainHeads(static_cast<uint16_t>(shape->chainHeads)),
      faceCount(NonNegative(shape->faceCount)),
      sharedPoints_(sourcePoints) {
    if (faceCount == 0)
        return;
    // The first instance of a shape of many faces makes its plane table.
    MakeFacePlanes(shape, sourcePoints);
    faces = static_cast<ShapeFace*>(MemAlloc(faceCount * static_cast<uint32_t>(sizeof(ShapeFace))));
    if (!faces)
        return;
    for (uint16_t f = 0; f < faceCount; ++f) {
        const FaceRecord& r = shape->faces[f];
        ShapeFace& face = faces[f];
        face.flags = r.flags;
        face.cell = (r.flags & kFaceNestable) ? kCellUnset : kCellNone;
        face.colour = r.colour;
        face.vertexCount = NonNegative(r.vertexCount);
        face.indices = r.indices;
        face.frontChild = r.frontChild;
        face.backChild = r.backChild;
        face.nextFace = r.nextFace;
        face.part = r.surface;
    }
}

CShapeInstance::~CShapeInstance() {
    MemFree(faces);
    if (CacheIsPrivate())
        MemFree(const_cast<ShortVector*>(pointCache));
    if (SourceIsPrivate())
        MemFree(const_cast<ShortVector*>(sourcePoints));
}

ShortVector* CShapeInstance::PrivateCache() {
    if (CacheIsPrivate())
        return const_cast<ShortVector*>(pointCache);
    const uint32_t n = PointCount();
    if (n == 0 || !sourcePoints)
        return nullptr;
    ShortVector* cache = NewPoints(n);
    if (!cache)
        return nullptr;
    for (uint32_t i = 0; i < n; ++i)
        cache[i] = sourcePoints[i];
    pointCache = cache;
    privateRecords_ = n;
    return cache;
}

uint32_t CShapeInstance::PointRecords() const {
    if (!pointCache)
        return 0;
    if (CacheIsPrivate())
        return privateRecords_;
    return shape ? shape->points.Count() : 0;
}

ShortVector* CShapeInstance::ReplacePrivateCache(uint32_t records) {
    if (records == 0)
        return nullptr;
    auto* cache = static_cast<ShortVector*>(MemAllocZero(records * static_cast<uint32_t>(sizeof(ShortVector))));
    if (!cache)
        return nullptr;
    if (CacheIsPrivate())
        MemFree(const_cast<ShortVector*>(pointCache));
    pointCache = cache;
    privateRecords_ = records;
    return cache;
}

void CShapeInstance::RestoreSharedCache() {
    if (!CacheIsPrivate())
        return;
    MemFree(const_cast<ShortVector*>(pointCache));
    pointCache = sharedPoints_;
    privateRecords_ = 0;
}

void CShapeInstance::CachePoints(const RotationMatrix& matrix) {
    ShortVector* cache = PrivateCache();
    if (!cache)
        return;
    const uint32_t n = PointCount();
    if (matrix.flags == kAxisIdentity) {
        for (uint32_t i = 0; i < n; ++i)
            cache[i] = sourcePoints[i];
    } else {
        RotatePoints(static_cast<uint16_t>(n), sourcePoints, cache, &matrix);
    }
}

SceneLighting CurrentSceneLighting() {
    const CScenario* s = CurrentScenario();
    if (!s)
        return {{0, kFix14One, 0}, false, false, false, {{252, 63, 42}, 0, 0}, 0, {{255, 255, 255}, 0, 0}};
    return {{s->sunDirection[0], s->sunDirection[1], s->sunDirection[2]},
            s->night != 0,
            s->dusk != 0,
            s->overcast != 0,
            s->sunsetColour,
            s->sunHeightWeight,
            s->currentLight};
}

int16_t CurrentHaze(int32_t distance) {
    const CScenario* s = CurrentScenario();
    return s ? s->HazeFactor(distance) : int16_t{256};
}

void CShapeInstance::Relight() {
    if (!shape || !owner)
        return;
    RelightWith(CurrentSceneLighting(), CurrentHaze(owner->drawKey));
}

void CShapeInstance::RelightWith(const SceneLighting& light, int16_t haze) {
    CWorld* world = TheWorld();
    if (!shape || !faces || !world)
        return;
    CColourTable& table = world->Colours();
    const KeywordAtoms& k = Keywords();

    // A terrain tile's colours come from its saved array, which runs over
    // all its levels: this level's start after the faces of the lower ones.
    const bool terrain = IsTerrain(owner);
    const uint16_t* saved = nullptr;
    if (terrain) {
        const auto* tile = dynamic_cast<const CTerrain*>(owner);
        saved = tile ? tile->SavedColours() : nullptr;
        if (!saved)
            return;
        // A tile's shapes are its own (read from the terrain data base),
        // not its definition's.
        for (uint16_t l = 0; l < level && l < 3; ++l) {
            if (owner->shapes[l])
                saved += owner->shapes[l]->faceCount;
        }
    }
    const bool lightsHide = owner && (owner->HasStaticId() || (owner->flags & kObjLarge) || terrain);
    const uint32_t anonymousFrom = table.StoredCount() + kNamedColourSlots;

    // The dusk tint of a face colour (the sunset colour at its brightness,
    // mixed into it by the sun's height) depends on nothing but the colour
    // and this light: kept for the colours met last, by their red, green and
    // blue, since a shape's faces share few colours.
    struct DuskTint {
        uint32_t rgb;  // red | green << 8 | blue << 16, 1 << 24 when empty
        uint8_t mixed[3];
    };
    DuskTint tints[16];
    for (DuskTint& t : tints)
        t.rgb = 1u << 24;
    const int16_t tintWeight = static_cast<int16_t>(2 * light.sunHeightWeight / 3 + 86);
    const auto duskTint = [&](const ColourEntry& e) -> const uint8_t* {
        const uint32_t key = uint32_t{e.rgb[0]} | uint32_t{e.rgb[1]} << 8 | uint32_t{e.rgb[2]} << 16;
        DuskTint& slot = tints[(e.rgb[0] ^ (e.rgb[1] >> 1) ^ (e.rgb[2] >> 2)) & 15];
        if (slot.rgb != key) {
            uint8_t t[3] = {light.sunset.rgb[0], light.sunset.rgb[1], light.sunset.rgb[2]};
            ScaleToLuminance(t, Luminance(e.rgb));
            slot.rgb = key;
            slot.mixed[0] = e.rgb[0];
            slot.mixed[1] = e.rgb[1];
            slot.mixed[2] = e.rgb[2];
            BlendColour(slot.mixed, t, tintWeight);
        }
        return slot.mixed;
    };

    // The light and the tables read for every face, held here: a store to
    // a face would otherwise make the compiler read them again.
    const int32_t sunX = light.sun.x, sunY = light.sun.y, sunZ = light.sun.z;
    const bool duskTinted = light.dusk && !light.overcast;
    const uint16_t plainAtom = k.mgColor;
    const ShortVector* normals = pointCache ? pointCache + vertexCount : nullptr;
    const FaceRecord* records = shape->faces;
    // A shape's faces share few colours: the entry of the colour number met
    // last is kept, and the present colour met last that passed its check.
    // Only numbers below the anonymous range are kept: their entries stay as
    // they are while the faces are relit, where an anonymous number that
    // names nothing yet (the default colour's entry) may name a colour made
    // by a face before this one.
    constexpr uint32_t kNoNumber = 0x10000;  // above every colour number
    uint32_t keptNumber = kNoNumber;
    uint32_t passedColour = kNoNumber;
    ColourEntry e{};

    for (uint16_t f = 0; f < faceCount; ++f) {
        ShapeFace& face = faces[f];
        const uint16_t number = terrain ? saved[f] : records[f].colour;
        if (number != keptNumber) {
            e = *table.ColourEntryAt(number);
            keptNumber = number < anonymousFrom ? number : kNoNumber;
        }

        if (e.flag & 1) {
            // A light: hidden by day on static, large and terrain objects.
            if ((face.flags & kFaceLightDots) && (face.part >> 4) != kAlwaysLitPart && lightsHide) {
                if (light.night || light.dusk)
                    face.flags &= static_cast<uint16_t>(~kFaceHidden);
                else
                    face.flags |= kFaceHidden;
            }
            continue;
        }
        if (e.name != plainAtom)
            continue;
        const uint16_t present = face.colour;
        if (present < anonymousFrom && present != passedColour) {
            if (table.ColourEntryAt(present)->name != plainAtom)
                continue;
            passedColour = present;
        }

        uint8_t rgb[3] = {e.rgb[0], e.rgb[1], e.rgb[2]};
        if (!(face.flags & kFaceUnlit)) {
            const ShortVector n = normals ? normals[f] : ShortVector{0, 0, 0};
            const int32_t d = (n.x * sunX + n.y * sunY + n.z * sunZ) >> 14;
            uint8_t c[3] = {e.rgb[0], e.rgb[1], e.rgb[2]};
            if (duskTinted && d >= 1) {
                // Tinted for dusk as the ground is: the sunset colour at the
                // face colour's brightness, mixed in by the sun's height,
                // and the more the less the face looks at the sun.
                BlendColour(c, duskTint(e), static_cast<int16_t>(256 - d / 64));
            }
            const int32_t lit = d < 0 ? 0 : d;
            for (int i = 0; i < 3; ++i) {
                const int32_t v = ((c[i] * lit) >> 15) + e.rgb[i] / 2;
                rgb[i] = static_cast<uint8_t>(v > 255 ? 255 : v);  // a normal longer than 1 saturates
            }
        }
        if (haze < 256)
            BlendColour(rgb, light.light.rgb, haze);
        face.colour = table.AnonymousIndex(rgb[0], rgb[1], rgb[2], e.flag);
    }
}

CGrowList<CWorldObject*>& SeparateDisplayList() {
    return gSeparateDisplay;
}

} // namespace sim
