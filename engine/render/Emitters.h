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

#include <cstdint>

namespace sim {

// A face of a shape instance's face table.
struct ShapeFace {
    uint16_t flags;           // FaceFlags
    uint16_t colour;          // world colour index, as the owner's relight last wrote it
    const int16_t* vertices;  // point numbers, each below the shape's point count
    uint16_t vertexCount;
    int16_t frontChild;  // BSP children, 0 or less for none
    int16_t backChild;
    int16_t nextChained;  // next face of its chain, 0 or less for none
    uint8_t surface;      // surface kind (low nibble) and part group (high nibble)
    int16_t cell;         // -1 ordinary; 0 to 32766 a nest cell handle; 32767 special
};

enum FaceFlags : uint16_t {
    kFaceTwoSided = 0x1,
    kFaceHidden = 0x2,
    kFaceGroundPatch = 0x8,
    kFaceLargeDots = 0x20,
    kFaceFixedDotSize = 0x40,
};

inline constexpr int16_t kOrdinaryFace = -1;
inline constexpr int16_t kSpecialFace = 32767;

// The flags of the drawn object that the emitters test and change.
enum EmitObjectFlags : uint32_t {
    kObjectSeen = 0x8,
    kObjectDrawnLastFrame = 0x40000,
    kObjectNearEye = 0x100000,
    kObjectRelightPending = 0x200000,
};

// The world object that owns the shape being drawn.
class CEmitOwner {
public:
    virtual uint32_t& DrawFlags() = 0;
    // Recomputes the face colours of the owner's shapes; clears the relight flag.
    virtual void RelightShapes() = 0;

protected:
    ~CEmitOwner() = default;
};

// The shape instance being drawn, as its draw method hands it over.
struct EmitShape {
    CEmitOwner* owner;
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
