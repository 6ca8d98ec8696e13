// The world object's side of drawing: its shape instances, the choice of
// detail level at each draw, the objects drawn apart from their host, and
// the faces of one part.
#include "engine/core/ObjectProbe.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/Trace.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/render/NestLink.h"
#include "engine/render/RenderState.h"
#include "engine/render/ShapeDraw.h"

#include <cstdio>

namespace sim {
namespace {

// Stored in nearDrawBound, it makes the bounds test in DrawCollect fail for any smaller draw key,
// so the next draw chooses its level again.
constexpr int32_t kRedoSetUp = 0x7FFFFFFF;
// Mark for a vertex that a face of another part uses. Being negative it fails the > 0 tests, and
// use counts, which stop at 32767, cannot be taken for it.
constexpr int16_t kSharedVertex = -32768;

// The object whose PreDraw runs now: the base PreDraw draws through
// DrawCollect, which then must not ask it again.
constinit CWorldObject* gInPreDraw = nullptr;

// The near distance is inside and the far distance outside, so two levels that meet at one
// distance never both claim it.
bool InRange(const CShapeInstance* s, int32_t j) {
    return s && j >= s->nearDistance && j < s->farDistance;
}

// An object that hosts guests is drawn apart: its guests' cells made valid,
// and the object put on the separate-display list.
void SeparateStep(CWorldObject* object) {
    if (!object->guestCount)
        return;
    if (!(object->flags & kObjGuestCellsValid)) {
        ReportObjectCall({ObjectCall::GuestCells, object});
        UpdateGuestCells(object);
    }
    object->flags &= ~uint32_t{kObjGuestsInView};
    if (!(object->flags & kObjInSeparateList)) {
        object->flags |= kObjInSeparateList;
        SeparateDisplayList().Append(object);
    }
}

} // namespace

void BuildObjectShapes(CWorldObject* object) {
    const DefinitionNode* d = object->Definition();
    CWorld* world = TheWorld();
    for (int16_t level = 0; level < 3; ++level) {
        ShapeRecord* shape = d ? d->shapes[level] : nullptr;
        CShapeInstance* instance = nullptr;
        if (shape)
            instance = world ? world->NewShapeInstance(shape, object) : NewShapeInstanceFor(shape, object);
        object->SetShapeInstance(level, instance);
        // A static pose that is rotated gets its rotated points once.
        if (instance && !(object->flags & kObjDynamicPose) && object->placement.matrix.flags != kAxisIdentity)
            instance->CachePoints(object->placement.matrix);
    }
}

CShapeInstance* NewShapeInstanceFor(ShapeRecord* shape, CWorldObject* owner) {
    if (!shape)
        return nullptr;
    auto* instance = new CShapeInstance(shape, owner);
    if (instance && !instance->Valid()) {
        delete instance;
        return nullptr;
    }
    return instance;
}

void CWorldObject::SetShapeInstance(int16_t level, CShapeInstance* instance) {
    if (level < 0 || level > 2)
        return;
    // Guests are taken out while the old instance still exists; it is deleted just below.
    if (guestCount && shapes[level])
        UnnestGuests(this);
    if (CShapeInstance* old = shapes[level]) {
        // Otherwise currentShape would point at freed memory until a later draw chose a level.
        if (currentShape == old)
            currentShape = nullptr;
        delete old;
    }
    shapes[level] = instance;
    if (instance) {
        instance->level = static_cast<uint16_t>(level);
        instance->owner = this;
        if (instance->faceCount > largestFaceCount)
            largestFaceCount = instance->faceCount;
    }
    nearDrawBound = kRedoSetUp;
    flags |= kObjRelightPending;
}

void CWorldObject::CachePoints() {
    if (!(flags & kObjActive)) {
        Trace("cachePoints called for inactive object");
        return;
    }
    // A dynamic pose or an unrotated object caches its points as they are; otherwise the cache
    // holds them turned by the placement.
    const bool copy = (flags & kObjDynamicPose) || placement.matrix.flags == kAxisIdentity;
    for (CShapeInstance* s : shapes) {
        if (s)
            s->CachePoints(copy ? kIdentityMatrix : placement.matrix);
    }
}

void CWorldObject::DrawCollect() {
    const int32_t k = drawKey;
    // Both ends count as inside. This short path skips the level choice and PreDraw, and reuses
    // the draw method already installed.
    if (nearDrawBound <= k && k <= farDrawBound) {
        // The set-up of the last draw still holds.
        if (!nestLink) {
            SeparateStep(this);
            if (drawMethod && currentShape)
                drawMethod(currentShape);
        } else {
            ReportObjectCall({ObjectCall::DrawGuest, this});
            DrawNestedGuest(this, nullptr);
        }
        return;
    }

    int16_t level = 0;
    // Without a level 1 shape, level 0 serves at any distance, even if level 2 exists. Example:
    // with level 1 covering 800 to 3000 and level 2 covering 3000 to 9000, key 4000 and shift 2
    // give j = 1000 and level 1; with shift 0 the same key gives level 2.
    if (shapes[1]) {
        // The view's own depth shift (its zoom): a magnified view keeps the
        // finer levels as far out as it magnifies.
        const int32_t j = ShiftRight32(k, Render().viewDepthShift);
        if (InRange(shapes[2], j))
            level = 2;
        else if (InRange(shapes[1], j))
            level = 1;
    }
    currentShape = shapes[level];
    if (!currentShape)
        return;
    if (nestLink) {
        ReportObjectCall({ObjectCall::DrawGuest, this, nullptr, currentShape});
        DrawNestedGuest(this, currentShape);
        return;
    }
    SeparateStep(this);
    // When PreDraw calls DrawCollect on its own object, the guard lets that inner call go on to
    // the plain draw instead of recursing without end. A nonzero answer ends the draw here.
    if ((flags & kObjPreDraw) && gInPreDraw != this) {
        // Kept and put back, because PreDraw may draw another object whose own PreDraw then takes
        // over the guard.
        CWorldObject* outer = gInPreDraw;
        gInPreDraw = this;
        const int16_t drew = PreDraw(0);
        gInPreDraw = outer;
        if (drew)
            return;
    }
    ReportObjectCall({ObjectCall::Draw, this, nullptr, currentShape});
    DrawShapeInstance(currentShape);
}

void CWorldObject::DrawSeparate() {
    const CWorld* world = TheWorld();
    Trace("SEPDISPLAY %s", world ? world->AtomText(NameAtom()) : "");
    currentShape = shapes[2] ? shapes[2] : shapes[1] ? shapes[1] : shapes[0];
    // The bounds belonged to the level DrawCollect chose, so they must not let its short path run
    // with this one.
    nearDrawBound = kRedoSetUp;
    if (!currentShape)
        return;
    if (nestLink) {
        ReportObjectCall({ObjectCall::DrawGuest, this, nullptr, currentShape});
        DrawNestedGuest(this, currentShape);
        return;
    }
    SeparateStep(this);
    ReportObjectCall({ObjectCall::DrawWithGuests, this, nullptr, currentShape});
    DrawWithGuests(currentShape);
}

void CWorldObject::SetFaceGroupVisible(uint8_t partType, int16_t visible) {
    // Only the high four bits name the group: 0x35 becomes 0x30 and matches faces whose part is
    // 0x30 to 0x3F. Each level is changed, so a switch of detail does not bring hidden faces back.
    const uint8_t type = partType & 0xF0;
    for (CShapeInstance* s : shapes) {
        if (!s || !s->faces)
            continue;
        for (uint16_t f = 0; f < s->faceCount; ++f) {
            ShapeFace& face = s->faces[f];
            if ((face.part & 0xF0) != type)
                continue;
            if (visible)
                face.flags &= static_cast<uint16_t>(~kFaceHidden);
            else
                face.flags |= kFaceHidden;
        }
    }
}

// Each level's numbers hold three runs: vertices used by this part alone, its faces as vertex
// count + f, then the same faces as plain f. Example: 4 vertices, face 0 of the part on 0, 1, 2
// and face 1 of another part on 2, 3. Vertices 0 and 1 are its own, so the array is 0, 1, 4, 0
// with counts 2 and 1.
void CollectFacePart(uint8_t partType, FacePartRecord out[3], const DefinitionNode* definition) {
    const uint8_t type = partType & 0xF0;
    for (int level = 0; level < 3; ++level) {
        // Written first, so a level skipped below for want of a shape or memory reads as empty.
        out[level] = {0, 0, nullptr};
        const ShapeRecord* shape = definition ? definition->shapes[level] : nullptr;
        if (!shape)
            continue;
        const int32_t vertices = shape->vertexCount > 0 ? shape->vertexCount : 0;
        const int32_t faces = shape->faceCount > 0 ? shape->faceCount : 0;
        const auto records = static_cast<uint32_t>(vertices + faces);
        auto* uses = static_cast<int16_t*>(MemAllocZero(records * 2 + 2));
        if (!uses)
            continue;
        uint16_t partFaces = 0;
        for (int32_t f = 0; f < faces; ++f) {
            const FaceRecord& face = shape->faces[f];
            const bool own = (face.surface & 0xF0) == type;
            if (own) {
                ++partFaces;
                uses[vertices + f] = 1;
            }
            for (int16_t i = 0; i < face.vertexCount; ++i) {
                const int16_t v = face.indices.At(i);
                // Only vertex numbers name vertices; anything else is not one.
                if (v < 0 || v >= vertices)
                    continue;
                // The mark sticks, since the branch below will not count up from it, so the order
                // of the faces does not matter.
                if (!own)
                    uses[v] = kSharedVertex;
                else if (uses[v] != kSharedVertex && uses[v] < 32767)
                    ++uses[v];
            }
        }
        uint16_t partVertices = 0;
        for (int32_t v = 0; v < vertices; ++v) {
            if (uses[v] > 0)
                ++partVertices;
        }
        const uint32_t total = static_cast<uint32_t>(partVertices) + 2u * partFaces;
        auto* numbers = total ? static_cast<int16_t*>(MemAlloc(total * 2)) : nullptr;
        if (total && !numbers) {
            MemFree(uses);
            continue;
        }
        uint32_t at = 0;
        for (uint32_t r = 0; r < records; ++r) {
            if (uses[r] > 0)
                numbers[at++] = static_cast<int16_t>(r);
        }
        for (int32_t f = 0; f < faces; ++f) {
            if ((shape->faces[f].surface & 0xF0) == type)
                numbers[at++] = static_cast<int16_t>(f);
        }
        MemFree(uses);
        // The array is not freed here; it passes to the caller with the record.
        out[level] = {partVertices, partFaces, numbers};
    }
}

} // namespace sim
