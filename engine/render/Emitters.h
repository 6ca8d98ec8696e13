// Polygon emitters: the last step of drawing one shape instance.
//
// A shape's draw method has transformed and projected the shape's points and
// listed the faces to draw, back to front.  The emitter installed for the
// view's layout turns each face into one polygon (a light-point face into
// dots, a ground patch into a part of the frame's ground polygon), clips it
// against the near plane and hands it to the span view of the pane being
// drawn, and in layouts with several panes or an inset window to those span
// views too, at the same priority.  It keeps the priority numbering in step
// with the nest cells of a host's faces, and records on the owning object
// whether anything was drawn.
//
// Each layout has a face emitter and two emitters of special faces, for
// shapes with 16-bit camera points and (name ending in L) 32-bit ones.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/Transform.h"
#include "engine/core/WorldNodes.h"

#include <cstdint>

namespace sim {

// A face of a shape instance's face table: the shape's face record (its
// colour as the owner's relight last wrote it, its vertex index list read in
// place) and the nest cell field.
struct ShapeFace : FaceRecord {
    int16_t cell;  // kOrdinaryFace, 0 to 32766 a nest cell handle, or kSpecialFace
};

inline constexpr int16_t kOrdinaryFace = -1;
inline constexpr int16_t kSpecialFace = 32767;

class CWorldObject;

// The flag of an object close to the eye (set by the object pass, cleared by
// the emitters when no face of it met the near plane).  The emitters also
// set kObjDrawn and kObjSeen and test kObjRelightPending (Distance.h).
inline constexpr uint32_t kObjNearEye = 0x100000;

// The shape instance being drawn, as its draw method hands it over.
struct EmitShape {
    CWorldObject* owner;     // null: nothing is recorded
    const ShapeFace* faces;  // the instance's face table (chains index into it)
    uint16_t faceCount;
    int16_t scaleExponent;
    const ShortVector* camera;  // camera points of the short emitters
    const WorldPoint* cameraL;  // camera points of the long emitters
    const ScreenPoint* projected;
    uint16_t pointCount;  // entries of the point arrays
};

using FaceEmitter = void (*)(const EmitShape& shape, uint16_t count, const ShapeFace* const* faces);
using SpecialFaceEmitter = void (*)(const EmitShape& shape, const ShapeFace& face,
                                    uint16_t* nearClipped, uint16_t* drawn);

// The two slots the view renderer fills before it draws a view; draw
// methods call the one that matches their shape's camera points.
struct EmitterPair {
    FaceEmitter shortEmitter;
    FaceEmitter longEmitter;
};

// One pane.
void EmitFacesSingle(const EmitShape& shape, uint16_t count, const ShapeFace* const* faces);
void EmitFacesSingleL(const EmitShape& shape, uint16_t count, const ShapeFace* const* faces);
void EmitGroundPatchSingle(const EmitShape&, const ShapeFace&, uint16_t*, uint16_t*);
void EmitGroundPatchSingleL(const EmitShape&, const ShapeFace&, uint16_t*, uint16_t*);
void EmitLightPointsSingle(const EmitShape&, const ShapeFace&, uint16_t*, uint16_t*);
void EmitLightPointsSingleL(const EmitShape&, const ShapeFace&, uint16_t*, uint16_t*);
// A group of two or three panes sharing one camera.
void EmitFacesMulti(const EmitShape& shape, uint16_t count, const ShapeFace* const* faces);
void EmitFacesMultiL(const EmitShape& shape, uint16_t count, const ShapeFace* const* faces);
void EmitGroundPatchMulti(const EmitShape&, const ShapeFace&, uint16_t*, uint16_t*);
void EmitGroundPatchMultiL(const EmitShape&, const ShapeFace&, uint16_t*, uint16_t*);
void EmitLightPointsMulti(const EmitShape&, const ShapeFace&, uint16_t*, uint16_t*);
void EmitLightPointsMultiL(const EmitShape&, const ShapeFace&, uint16_t*, uint16_t*);
// One pane and an inset window, variant 0: everything also goes to the inset.
void EmitFacesInset(const EmitShape& shape, uint16_t count, const ShapeFace* const* faces);
void EmitFacesInsetL(const EmitShape& shape, uint16_t count, const ShapeFace* const* faces);
void EmitGroundPatchInset(const EmitShape&, const ShapeFace&, uint16_t*, uint16_t*);
void EmitGroundPatchInsetL(const EmitShape&, const ShapeFace&, uint16_t*, uint16_t*);
void EmitLightPointsInset(const EmitShape&, const ShapeFace&, uint16_t*, uint16_t*);
void EmitLightPointsInsetL(const EmitShape&, const ShapeFace&, uint16_t*, uint16_t*);
// Variant 1: a face reaches the inset only when the pane drew it.
void EmitFacesInsetSeen(const EmitShape& shape, uint16_t count, const ShapeFace* const* faces);
void EmitFacesInsetSeenL(const EmitShape& shape, uint16_t count, const ShapeFace* const* faces);
// A group of panes and an inset window.
void EmitFacesMultiInset(const EmitShape& shape, uint16_t count, const ShapeFace* const* faces);
void EmitFacesMultiInsetL(const EmitShape& shape, uint16_t count, const ShapeFace* const* faces);
void EmitGroundPatchMultiInset(const EmitShape&, const ShapeFace&, uint16_t*, uint16_t*);
void EmitGroundPatchMultiInsetL(const EmitShape&, const ShapeFace&, uint16_t*, uint16_t*);
void EmitLightPointsMultiInset(const EmitShape&, const ShapeFace&, uint16_t*, uint16_t*);
void EmitLightPointsMultiInsetL(const EmitShape&, const ShapeFace&, uint16_t*, uint16_t*);

inline constexpr EmitterPair kEmitSingle = {&EmitFacesSingle, &EmitFacesSingleL};
inline constexpr EmitterPair kEmitMulti = {&EmitFacesMulti, &EmitFacesMultiL};
inline constexpr EmitterPair kEmitInset = {&EmitFacesInset, &EmitFacesInsetL};
inline constexpr EmitterPair kEmitInsetSeen = {&EmitFacesInsetSeen, &EmitFacesInsetSeenL};
inline constexpr EmitterPair kEmitMultiInset = {&EmitFacesMultiInset, &EmitFacesMultiInsetL};

} // namespace sim
