#include "engine/render/Emitters.h"

#include "engine/core/WorldObject.h"

#include "engine/render/NestCell.h"
#include "engine/render/PolygonClip.h"
#include "engine/render/RenderState.h"
#include "engine/render/RenderStats.h"
#include "engine/render/SpanView.h"
#include "engine/render/ViewPane.h"

namespace sim {
namespace {

// Where a layout hands its polygons besides the current pane.
enum class Layout { Single, Multi, Inset, InsetSeen, MultiInset };

constexpr bool HasGroup(Layout l) {
    return l == Layout::Multi || l == Layout::MultiInset;
}
constexpr bool HasInset(Layout l) {
    return l == Layout::Inset || l == Layout::InsetSeen || l == Layout::MultiInset;
}

// The layout whose special-face members serve a layout.
constexpr Layout SpecialLayout(Layout l) {
    return l == Layout::InsetSeen ? Layout::Inset : l;
}

uint16_t gSizes[kPolygonPoints];

// What one hand-off does in a span view: add a polygon, a ground patch or a
// dot set from the outline in the polygon buffer.
enum class Kind { Polygon, Ground, Points };

struct HandOff {
    Kind kind;
    uint16_t colour;
    uint16_t count;
    uint16_t size;  // dot size mode of a light-point face
};

bool AddTo(CSpanView* view, const HandOff& h, uint8_t shift, bool scaled) {
    ScreenPoint* buffer = Render().polygonBuffer;
    switch (h.kind) {
    case Kind::Polygon: {
        SpanPolygon* p = view->TakePolygon();
        return (scaled ? view->AddPolygonScaled(p, h.colour, h.count, buffer, shift)
                       : view->AddPolygon(p, h.colour, h.count, buffer)) != nullptr;
    }
    case Kind::Ground: {
        // The patch joins the frame's ground polygon and keeps its priority,
        // while still taking one value of the counter.
        SpanPolygon* ground = view->GroundPolygon();
        const int16_t priority = ground->priority;
        const bool added =
            (scaled ? view->AddPolygonScaled(ground, h.colour, h.count, buffer, shift)
                    : view->AddPolygon(ground, h.colour, h.count, buffer)) != nullptr;
        ground->priority = priority;
        return added;
    }
    case Kind::Points: {
        SpanPolygon* p = view->TakePolygon();
        return (scaled ? view->AddPointsScaled(p, h.colour, h.count, buffer, h.size, gSizes, shift)
                       : view->AddPoints(p, h.colour, h.count, buffer, h.size, gSizes)) != nullptr;
    }
    }
    return false;
}

// Hands the outline to the current pane and, by the layout, to the group's
// other panes (at most three in all) and the inset; answers whether any of
// the counted calls added something.
template <Layout L>
bool Hand(const HandOff& h) {
    RenderState& r = Render();
    CSpanView* main = r.currentSpanView;
    if (!main)
        return false;
    const ClipRect mainClip = CurrentClipRect();
    const bool mainDrawn = AddTo(main, h, 0, false);
    bool drawn = mainDrawn;
    if constexpr (HasGroup(L)) {
        const int16_t panes = r.groupCount < 3 ? r.groupCount : int16_t{3};
        for (int16_t k = 1; k < panes; ++k) {
            ViewPane* pane = r.group[k];
            if (!pane || !pane->spanView)
                continue;
            CurrentClipRect() = pane->clip;
            r.currentSpanView = pane->spanView;
            pane->spanView->SetPriority(main->Priority());
            drawn |= AddTo(pane->spanView, h, 0, false);
        }
    }
    if constexpr (HasInset(L)) {
        ViewPane* inset = r.insetPane;
        const bool seenOnly = L == Layout::InsetSeen && h.kind == Kind::Polygon;
        if (inset && inset->spanView && (!seenOnly || mainDrawn)) {
            CurrentClipRect() = inset->clip;
            r.currentSpanView = inset->spanView;
            inset->spanView->SetPriority(main->Priority());
            const bool added =
                AddTo(inset->spanView, h, static_cast<uint8_t>(inset->depthShift), true);
            if (!seenOnly)
                drawn |= added;
        }
    }
    CurrentClipRect() = mainClip;
    r.currentSpanView = main;
    return drawn;
}

// The face's vertex count (none for a negative count).
inline uint16_t Vertices(const ShapeFace& f) {
    return f.vertexCount > 0 ? static_cast<uint16_t>(f.vertexCount) : uint16_t{0};
}

bool ValidIndices(const EmitShape& s, const ShapeFace& f) {
    for (uint16_t i = 0; i < Vertices(f); ++i) {
        const int16_t v = f.indices.At(i);
        if (v < 0 || v >= s.pointCount) {
            ++RenderStatistics().badVertexIndices;
            return false;
        }
    }
    return true;
}

// Gathers a face's projected outline into the polygon buffer, near-clipping
// it when a vertex is unprojected; answers the point count (0: nothing to hand on).
// Given the side codes of the shape's points against the current clip
// limits (0 for a point behind the eye, which sends the outline to the near
// clip), an outline the limits leave nothing of is not gathered (`*beyond`
// is set and the answer is 0), and `*within` tells whether every point lies
// within them.
template <bool Long>
uint16_t Gather(const EmitShape& s, const ShapeFace& f, uint16_t* nearClipped,
                const uint8_t* sides = nullptr, bool* beyond = nullptr, bool* within = nullptr) {
    const uint16_t n = Vertices(f);
    if (n == 0)
        return 0;
    if (n > kPolygonPoints) {
        ++RenderStatistics().outlineOverflows;
        return 0;
    }
    // The indices are checked and the projected points gathered in one
    // pass (after one over the side codes, when there are codes); a point
    // behind the eye sends the whole outline to the near clip once every
    // index is known good.
    ScreenPoint* buffer = Render().polygonBuffer;
    bool behindEye = false;
    const uint32_t points = s.pointCount;
    bool anyOutside = true;
    if (f.indices.Count() >= n) {
        // Every index is in the list: read straight from its bytes.
        const uint8_t* bytes = f.indices.Bytes();
        if (sides) {
            uint32_t all = 0xF;
            uint32_t any = 0;
            for (uint16_t i = 0; i < n; ++i) {
                const int32_t v = formats::LoadI16(bytes + 2 * i);
                if (static_cast<uint32_t>(v) >= points) {
                    ++RenderStatistics().badVertexIndices;
                    return 0;
                }
                all &= sides[v];
                any |= sides[v];
            }
            if (StagesLeaveNothing(CurrentClipRect(), all, n, kPolygonPoints)) {
                *beyond = true;
                return 0;
            }
            anyOutside = any != 0;
        }
        for (uint16_t i = 0; i < n; ++i) {
            const int32_t v = formats::LoadI16(bytes + 2 * i);
            if (static_cast<uint32_t>(v) >= points) {
                ++RenderStatistics().badVertexIndices;
                return 0;
            }
            const ScreenPoint p = s.projected[v];
            behindEye |= p.x == kBehindEye;
            buffer[i] = p;
        }
    } else {
        for (uint16_t i = 0; i < n; ++i) {
            const int16_t v = f.indices.At(i);
            if (v < 0 || v >= s.pointCount) {
                ++RenderStatistics().badVertexIndices;
                return 0;
            }
            const ScreenPoint& p = s.projected[v];
            behindEye |= p.x == kBehindEye;
            buffer[i] = p;
        }
    }
    if (sides && !behindEye && !anyOutside)
        *within = true;
    if (behindEye) {
        uint16_t count = n;
        int16_t behind = 0;
        if constexpr (Long) {
            if (!s.cameraL)
                return 0;
            behind = NearClipProjectL(&count, s.cameraL, f.indices, s.projected, buffer,
                                      kPolygonPoints);
        } else {
            if (!s.camera)
                return 0;
            behind =
                NearClipProject(&count, s.camera, f.indices, s.projected, buffer, kPolygonPoints);
        }
        if (behind)
            *nearClipped = 1;
        return count;
    }
    return n;
}

template <Layout L, bool Long>
void GroundPatch(const EmitShape& s, const ShapeFace& f, uint16_t* nearClipped, uint16_t* drawn) {
    const uint16_t count = Gather<Long>(s, f, nearClipped);
    if (count && Hand<L>({Kind::Ground, Render().groundColour, count, 0}))
        *drawn = 1;
}

template <bool Long>
int32_t Depth(const EmitShape& s, int16_t v) {
    if constexpr (Long)
        return s.cameraL ? s.cameraL[v].z : 0;
    else
        return s.camera ? s.camera[v].z : 0;
}

template <Layout L, bool Long>
void LightPoints(const EmitShape& s, const ShapeFace& f, uint16_t*, uint16_t* drawn) {
    if (!ValidIndices(s, f))
        return;
    uint16_t mode = 0;
    if (f.flags & kFaceFixedDots)
        mode = (f.flags & kFaceLargeDots) ? 2 : 1;
    const int32_t shift = int32_t{Render().pointShift} - s.scaleExponent;
    ScreenPoint* buffer = Render().polygonBuffer;
    uint16_t kept = 0;
    for (uint16_t i = 0; i < Vertices(f); ++i) {
        const int16_t v = f.indices.At(i);
        const ScreenPoint& p = s.projected[v];
        if (p.x == kBehindEye)
            continue;
        if (kept == kPolygonPoints) {
            ++RenderStatistics().lightPointsDropped;
            continue;
        }
        if (mode == 0) {
            // Depth in world units; nearer lights are larger.
            const int32_t z = Depth<Long>(s, v);
            const int32_t d =
                shift >= 0
                    ? (shift >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(z) << shift))
                    : ShiftRight32(z, -shift);
            gSizes[kept] = d > 9000 ? 1 : d > 4000 ? 2 : 3;
        }
        buffer[kept++] = p;
    }
    if (kept && Hand<L>({Kind::Points, f.colour, kept, mode}))
        *drawn = 1;
}

template <Layout L, bool Long>
void Special(const EmitShape& s, const ShapeFace& f, uint16_t* nearClipped, uint16_t* drawn) {
    if (f.flags & kFaceGroundPatch)
        GroundPatch<SpecialLayout(L), Long>(s, f, nearClipped, drawn);
    else
        LightPoints<SpecialLayout(L), Long>(s, f, nearClipped, drawn);
}

// The side codes of a face list's points against the current clip limits,
// when the list draws into one pane and is long enough for them to pay.
class SideCodes {
public:
    template <Layout L>
    const uint8_t* For(const EmitShape& s, uint16_t faces) {
        if constexpr (L != Layout::Single) {
            return nullptr;
        } else {
            // A code costs about what a face's test against them saves; a
            // near shape lists about as many faces as it has points.
            if (s.pointCount > kCapacity || uint32_t{faces} * 4 < s.pointCount || !s.projected)
                return nullptr;
            const ClipRect clip = CurrentClipRect();
            for (uint16_t v = 0; v < s.pointCount; ++v) {
                const ScreenPoint p = s.projected[v];
                codes_[v] = p.x == kBehindEye ? uint8_t{0}
                                              : static_cast<uint8_t>(ClipSides(p.x, p.y, clip));
            }
            return codes_;
        }
    }

private:
    static constexpr uint16_t kCapacity = 4096;
    uint8_t codes_[kCapacity];
};

template <Layout L, bool Long>
void DrawFace(const EmitShape& s, const ShapeFace& f, const uint8_t* sides, uint16_t* nearClipped,
              uint16_t* drawn) {
    // A face the one pane's limits leave nothing of (most faces a near
    // shape lists): the span view takes its record and priority value
    // without the hand-off and the clip; a face within them goes to the
    // span view without the clip.
    bool beyond = false;
    bool within = false;
    const uint16_t count = Gather<Long>(s, f, nearClipped, sides, &beyond, &within);
    if (beyond || within) {
        CSpanView* view = Render().currentSpanView;
        if (!view)
            return;
        if (beyond)
            view->PassPolygon();
        else if (view->AddPolygonWithin(view->TakePolygon(), f.colour, count, Render().polygonBuffer))
            *drawn = 1;
        return;
    }
    if (count && Hand<L>({Kind::Polygon, f.colour, count, 0}))
        *drawn = 1;
}

template <Layout L, bool Long>
void Faces(const EmitShape& s, uint16_t n, const ShapeFace* const* list) {
    CWorldObject* owner = s.owner;
    if (owner && (owner->flags & kObjRelightPending))
        owner->RelightShapes();
    uint16_t drawn = 0;
    uint16_t nearClipped = 0;
    CSpanView* view = Render().currentSpanView;
    static SideCodes codes;
    const uint8_t* sides = codes.For<L>(s, n);
    for (uint16_t i = 0; i < n; ++i) {
        const ShapeFace& f = *list[i];
        if (f.cell == kSpecialFace) {
            Special<L, Long>(s, f, &nearClipped, &drawn);
            continue;
        }
        CNestCell* cell = f.cell >= 0 ? NestCellAt(f.cell) : nullptr;
        if (!cell || !view) {
            DrawFace<L, Long>(s, f, sides, &nearClipped, &drawn);
            continue;
        }
        // The blocks of priority values around a host's face: beyond it for
        // the guests on its far side, after it (and its chain) for those on
        // the eye's side.
        const bool behind = cell->eyeBehind != 0;
        cell->farBase = view->Priority();
        view->SetPriority(static_cast<uint16_t>(view->Priority() +
                                                (behind ? cell->frontCount : cell->backCount)));
        const bool draw = behind ? (f.flags & kFaceTwoSided) && !(f.flags & kFaceHidden)
                                 : !(f.flags & kFaceHidden);
        if (draw)
            DrawFace<L, Long>(s, f, sides, &nearClipped, &drawn);
        if (!behind) {
            // The faces chained on the face's front; a chain is never longer
            // than the face table.
            int16_t k = f.nextFace;
            for (uint16_t steps = 0; k > 0 && k < s.faceCount && steps < s.faceCount; ++steps) {
                const ShapeFace& g = s.faces[k];
                if (!(g.flags & kFaceHidden)) {
                    if (g.cell == kSpecialFace)
                        Special<L, Long>(s, g, &nearClipped, &drawn);
                    else
                        DrawFace<L, Long>(s, g, sides, &nearClipped, &drawn);
                }
                k = g.nextFace;
            }
        }
        cell->nearBase = view->Priority();
        view->SetPriority(static_cast<uint16_t>(view->Priority() +
                                                (behind ? cell->backCount : cell->frontCount)));
    }
    if (owner) {
        if (drawn)
            owner->flags |= kObjDrawn | kObjSeen;
        else
            owner->flags &= ~uint32_t{kObjDrawn};
        if (!nearClipped)
            owner->flags &= ~kObjNearEye;
    }
}

} // namespace

#define ZEV_FACE_EMITTER(name, layout, isLong)                                                     \
    void name(const EmitShape& shape, uint16_t count, const ShapeFace* const* faces) {             \
        Faces<Layout::layout, isLong>(shape, count, faces);                                        \
    }
#define ZEV_SPECIAL_EMITTERS(suffix, layout)                                                       \
    void EmitGroundPatch##suffix(const EmitShape& s, const ShapeFace& f, uint16_t* c,              \
                                 uint16_t* d) {                                                    \
        GroundPatch<Layout::layout, false>(s, f, c, d);                                            \
    }                                                                                              \
    void EmitGroundPatch##suffix##L(const EmitShape& s, const ShapeFace& f, uint16_t* c,           \
                                    uint16_t* d) {                                                 \
        GroundPatch<Layout::layout, true>(s, f, c, d);                                             \
    }                                                                                              \
    void EmitLightPoints##suffix(const EmitShape& s, const ShapeFace& f, uint16_t* c,              \
                                 uint16_t* d) {                                                    \
        LightPoints<Layout::layout, false>(s, f, c, d);                                            \
    }                                                                                              \
    void EmitLightPoints##suffix##L(const EmitShape& s, const ShapeFace& f, uint16_t* c,           \
                                    uint16_t* d) {                                                 \
        LightPoints<Layout::layout, true>(s, f, c, d);                                             \
    }

ZEV_FACE_EMITTER(EmitFacesSingle, Single, false)
ZEV_FACE_EMITTER(EmitFacesSingleL, Single, true)
ZEV_FACE_EMITTER(EmitFacesMulti, Multi, false)
ZEV_FACE_EMITTER(EmitFacesMultiL, Multi, true)
ZEV_FACE_EMITTER(EmitFacesInset, Inset, false)
ZEV_FACE_EMITTER(EmitFacesInsetL, Inset, true)
ZEV_FACE_EMITTER(EmitFacesInsetSeen, InsetSeen, false)
ZEV_FACE_EMITTER(EmitFacesInsetSeenL, InsetSeen, true)
ZEV_FACE_EMITTER(EmitFacesMultiInset, MultiInset, false)
ZEV_FACE_EMITTER(EmitFacesMultiInsetL, MultiInset, true)

ZEV_SPECIAL_EMITTERS(Single, Single)
ZEV_SPECIAL_EMITTERS(Multi, Multi)
ZEV_SPECIAL_EMITTERS(Inset, Inset)
ZEV_SPECIAL_EMITTERS(MultiInset, MultiInset)

#undef ZEV_FACE_EMITTER
#undef ZEV_SPECIAL_EMITTERS

} // namespace sim
