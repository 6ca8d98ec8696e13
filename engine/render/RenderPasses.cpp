#include "engine/render/RenderPasses.h"

#include "engine/core/Colour.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/render/Big.h"
#include "engine/render/EngineView.h"
#include "engine/render/NestLink.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/RenderState.h"
#include "engine/render/RenderStats.h"
#include "engine/render/SceneManager.h"
#include "engine/render/Scenery.h"
#include "engine/render/SpanView.h"
#include "engine/render/ViewPane.h"

#include <algorithm>

namespace sim {
namespace {

// One batch of taken objects and the points of those taken within their
// near range without kObjDrawn (in the same order).
struct Batch {
    CWorldObject* objects[kBatchObjects];
    ShortVector points[kBatchObjects];
    int16_t objectCount;
    int16_t pointCount;
    Batch* next;  // the batch that follows when this one is full

    void Take(CWorldObject* o, bool withPoint, const WorldPoint& camera) {
        objects[objectCount++] = o;
        if (withPoint) {
            const int s = o->distanceShift;
            points[pointCount++] = ShortVector{static_cast<int16_t>((o->placement.position.x - camera.x) >> s),
                                               static_cast<int16_t>((o->placement.position.y - camera.y) >> s),
                                               static_cast<int16_t>((o->placement.position.z - camera.z) >> s)};
        }
    }
};

// The batches of one kind, far to near: the first, and as many more as the
// objects taken need (from the engine heap, kept from pass to pass).  When
// no further batch can be had, the farthest of the objects are left out (so
// that the nearest, the player's own aircraft among them, are drawn) and
// counted in objectsDropped.
struct BatchChain {
    Batch first;
    Batch* current;
    int32_t skip;

    // Room for n objects, the batches emptied.
    void Start(int32_t n) {
        int32_t room = 0;
        Batch* last = nullptr;
        for (Batch* b = &first; b; b = b->next) {
            b->objectCount = b->pointCount = 0;
            room += kBatchObjects;
            last = b;
        }
        while (room < n) {
            auto* more = static_cast<Batch*>(MemAlloc(sizeof(Batch)));
            if (!more)
                break;
            more->objectCount = more->pointCount = 0;
            more->next = nullptr;
            last->next = more;
            last = more;
            room += kBatchObjects;
        }
        skip = n > room ? n - room : 0;
        RenderStatistics().objectsDropped += static_cast<uint32_t>(skip);
        current = &first;
    }
    void Take(CWorldObject* o, bool withPoint, const WorldPoint& camera) {
        if (skip > 0) {
            --skip;
            return;
        }
        if (current->objectCount == kBatchObjects)
            current = current->next;
        current->Take(o, withPoint, camera);
    }
    void Free() {
        for (Batch* b = first.next; b;) {
            Batch* next = b->next;
            MemFree(b);
            b = next;
        }
        first.next = nullptr;
        first.objectCount = first.pointCount = 0;
    }
};

constinit BatchChain gLowBatch{}, gHighBatch{}, gLargeBatch{};

void FreeBatches() {
    gLowBatch.Free();
    gHighBatch.Free();
    gLargeBatch.Free();
}

const CRunReset gBatchReset(&FreeBatches);

int32_t KeyFrom(const CWorldObject* o, CEyepoint* eye) {
    const WorldPoint& from = (o->flags & kObjMovingObject) ? eye->EyePosition() : Render().camera.position;
    return ApproxDistance(&o->placement.position, &from);
}

// The priority counter lives in the span views of the group being drawn.
uint16_t Priority() {
    CSpanView* v = Render().currentSpanView;
    return v ? v->Priority() : 0;
}

void SetPriority(uint16_t p) {
    RenderState& rs = Render();
    if (rs.currentSpanView)
        rs.currentSpanView->SetPriority(p);
    for (int16_t i = 0; i < rs.groupCount && i < kMaxPaneGroup; ++i)
        if (rs.group[i] && rs.group[i]->spanView)
            rs.group[i]->spanView->SetPriority(p);
}

bool Near(const CWorldObject* o) {
    const int32_t key = o->drawKey;
    return o->radius > key - key / 4;
}

void DrawNear(CWorldObject* o) {
    o->flags |= kObjNearEye;
    o->DrawCollect();
}

void DrawObjectBatch(Batch& b) {
    RotatePointsTFront(static_cast<uint16_t>(b.pointCount), b.points, b.points, &Render().camera.matrix);
    int16_t next = 0;
    for (int16_t i = 0; i < b.objectCount; ++i) {
        CWorldObject* o = b.objects[i];
        if (o->flags & kObjDrawn) {
            o->DrawCollect();
            continue;
        }
        const bool inNear = o->drawKey < o->nearRange;
        const ShortVector* p = inNear && next < b.pointCount ? &b.points[next++] : nullptr;
        const auto r = static_cast<int16_t>(o->radius >> o->distanceShift);
        if (o->flags & kObjGuestsInView) {
            if (!inNear)
                o->DrawSeparate();
            else if (Near(o))
                DrawNear(o);
            else if (p && PointInView(*p, r))
                o->DrawCollect();
            else
                o->DrawSeparate();
            continue;
        }
        if (Near(o))
            DrawNear(o);
        else if (p && PointInView(*p, r))
            o->DrawCollect();
    }
}

void DrawObjectBatches(BatchChain& chain) {
    for (Batch* b = &chain.first; b && b->objectCount; b = b->next)
        DrawObjectBatch(*b);
}

void DrawLargeBatch(Batch& b);

void DrawNearLarge(CEyepoint* eye) {
    BatchChain& chain = gLargeBatch;
    const WorldPoint cam = Render().camera.position;
    auto taken = [](const CWorldObject* o) {
        return o->drawKey < o->nearRange && !(o->flags & (kObjDead | kObjSeparateDisplay));
    };
    int32_t count = 0;
    for (int16_t i = 0; i < eye->largeNear.Count(); ++i) {
        CWorldObject* o = eye->largeNear[i];
        o->drawKey = KeyFrom(o, eye);
        count += taken(o);
    }
    chain.Start(count);
    for (int16_t i = 0; i < eye->largeNear.Count(); ++i) {
        CWorldObject* o = eye->largeNear[i];
        if (taken(o))
            chain.Take(o, !(o->flags & kObjDrawn), cam);
    }
    for (Batch* b = &chain.first; b && b->objectCount; b = b->next)
        DrawLargeBatch(*b);
}

void DrawLargeBatch(Batch& b) {
    RotatePointsTFront(static_cast<uint16_t>(b.pointCount), b.points, b.points, &Render().camera.matrix);
    int16_t next = 0;
    for (int16_t i = 0; i < b.objectCount; ++i) {
        CWorldObject* o = b.objects[i];
        if (o->flags & kObjDrawn) {
            o->DrawCollect();
            continue;
        }
        const ShortVector& p = b.points[next++];
        if (Near(o))
            DrawNear(o);
        else if (p.z > 0 && PointInView(p, static_cast<int16_t>(o->radius >> o->distanceShift)))
            o->DrawCollect();
    }
}

} // namespace

bool PointInView(const ShortVector& p, int16_t r) {
    if (p.z <= 0)
        return false;
    const Projection& pr = CurrentProjection();
    const ViewLimits& l = CurrentViewLimits();
    const int32_t sx = pr.horizontalScale, sy = pr.verticalScale, z = p.z;
    const auto xp = static_cast<int16_t>(p.x + r), xm = static_cast<int16_t>(p.x - r);
    const auto yp = static_cast<int16_t>(p.y + r), ym = static_cast<int16_t>(p.y - r);
    return l.left * z < xp * sx && xm * sx < l.right * z && yp * sy < l.bottom * z && l.top * z < ym * sy;
}

void RenderAllEyepoints() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    const bool network = sim && sim->networkRun;
    bool drawn = false;
    CGrowList<CEyepoint*>& list = EyepointList();
    for (int16_t i = 0; i < list.Count(); ++i) {
        CEyepoint* e = list[i];
        if (e->active && !(network && e->changed) && e->view) {
            e->view->RenderView(e);
            drawn = true;
        }
        e->changed = 0;
    }
    if (drawn)
        EndFrame();
}

void RefreshEyepointViews() {
    CGrowList<CEyepoint*>& list = EyepointList();
    for (int16_t i = 0; i < list.Count(); ++i) {
        CEyepoint* e = list[i];
        if (e->active && e->view) {
            e->ResetNearReference();
            e->view->RefreshPanels();
        }
    }
}

void MarkAllForRelight(int16_t full) {
    CScenario* sc = CurrentScenario();
    if (full && sc) {
        if (sc->skyObject)
            sc->skyObject->flags |= kObjRelightPending;
        for (CWorldObject* s : sc->starObjects)
            if (s)
                s->flags |= kObjRelightPending;
        const bool glow = !sc->night && !sc->overcast && sc->dusk;
        CWorld* world = TheWorld();
        for (int c = 0; c < CScenario::kDefaultClouds; ++c) {
            CWorldObject* cloud = sc->cloudObjects[c];
            if (!cloud)
                continue;
            int16_t d = -1;
            if (glow) {
                int32_t sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += static_cast<int32_t>(sc->cloudDirections[c][k]) * sc->sunDirection[k];
                d = static_cast<int16_t>(sum >> 14);
            }
            if (!glow || d < 0) {
                cloud->flags |= kObjRelightPending;
                continue;
            }
            cloud->flags &= ~uint32_t{kObjRelightPending};
            cloud->RelightShapes();
            CShapeInstance* inst = cloud->shapes[0];
            if (!world || !inst || inst->faceCount == 0 || !inst->faces)
                continue;
            ShapeFace& face = inst->faces[0];
            const ColourEntry* c0 = world->Colours().ColourEntryAt(face.colour);
            if (!c0)
                continue;
            const int16_t f = sc->sunDirection[0] < 0 ? static_cast<int16_t>(-d) : d;
            ColourEntry g = sc->SkyGlowColour(0, f);
            uint8_t rgb[3] = {g.rgb[0], g.rgb[1], g.rgb[2]};
            const uint8_t own[3] = {c0->rgb[0], c0->rgb[1], c0->rgb[2]};
            BlendColour(rgb, own, static_cast<int16_t>(d / 64));
            face.colour = world->Colours().ColourIndex(world->InternAtom("mg2Color"),
                                                       static_cast<uint8_t>(rgb[0] & 0xFE),
                                                       static_cast<uint8_t>(rgb[1] & 0xFE),
                                                       static_cast<uint8_t>(rgb[2] & 0xFE), 0);
        }
    }
    const SceneRing& ring = Scene().activeRing;
    if (ring.low && ring.high)
        for (CWorldObject* o = ring.low->ring[ring.link].next; o && o != ring.high; o = o->ring[ring.link].next)
            o->flags |= kObjRelightPending;
    // The eye objects (the cockpit's interiors) stand outside the scene: a
    // relight after they were lit reaches them too, so the view does not
    // keep the colours of the lights it was entered under.
    if (sc) {
        if (sc->eyeObject)
            sc->eyeObject->flags |= kObjRelightPending;
        const int n = std::min<int>(sc->eyeObjectCount, CScenario::kMaxEyeObjects);
        for (int i = 0; i < n; ++i)
            if (sc->eyeObjects[i])
                sc->eyeObjects[i]->flags |= kObjRelightPending;
    }
}

void DrawSortedObjects(CEyepoint* eye) {
    const Placement& camera = eye->RenderPlacement();
    const WorldPoint cam = camera.position;
    // The ambient scenery follows the eye, and the large objects its
    // altitude (octave, big distance), before anything is drawn.
    StepScenery(eye);
    CBig::StepForEye(eye->slot, cam.y);
    CGrowList<CWorldObject*>& near = eye->nearList;
    // Far to near; nested guests sort after every object not nested (their
    // link's depth key), deeper guests after their hosts.
    const int16_t n = near.Count();
    for (int16_t i = 0; i < n; ++i) {
        CWorldObject* o = near[i];
        o->drawKey = KeyFrom(o, eye) + (o->nestLink ? o->nestLink->depthKey : 0);
    }
    for (int16_t i = 1; i < n; ++i) {
        CWorldObject* o = near[i];
        int16_t j = i;
        while (j > 0 && near[static_cast<int16_t>(j - 1)]->drawKey < o->drawKey) {
            near[j] = near[static_cast<int16_t>(j - 1)];
            --j;
        }
        near[j] = o;
    }
    // The batches live for one call (no render call is re-entrant).  Each
    // gets room for what it will take first.
    BatchChain& low = gLowBatch;
    BatchChain& high = gHighBatch;
    // The land lies under what stands on it: terrain tiles go with the
    // objects below the ground plane, under the large-near band, so that a
    // runway or a deck on a tile is painted over the tile.
    auto inLowBatch = [](const CWorldObject* o) {
        return o->placement.position.y < 0 ||
               (o->Definition() && o->Definition()->ClassAtom() == Keywords().CTerrain);
    };
    int32_t lowCount = 0, highCount = 0;
    for (int16_t i = 0; i < n; ++i) {
        CWorldObject* o = near[i];
        if (o->nestLink)
            o->drawKey = KeyFrom(o, eye);
        if ((o->flags & (kObjDead | kObjSeparateDisplay)) ||
            (o->drawKey >= o->nearRange && !(o->flags & kObjGuestsInView)))
            continue;
        ++(inLowBatch(o) ? lowCount : highCount);
    }
    low.Start(lowCount);
    high.Start(highCount);
    for (int16_t i = 0; i < n; ++i) {
        CWorldObject* o = near[i];
        if (o->flags & (kObjDead | kObjSeparateDisplay))
            continue;
        bool inNear = o->drawKey < o->nearRange;
        if (!inNear) {
            if (!(o->flags & kObjGuestsInView))
                continue;
            o->flags &= ~uint32_t{kObjDrawn};
        }
        BatchChain& b = inLowBatch(o) ? low : high;
        b.Take(o, inNear && !(o->flags & kObjDrawn), cam);
    }
    SetPriority(kBackgroundPriority);
    if (CScenario* sc = CurrentScenario())
        sc->DrawBackground(eye->view);
    // Objects start at their band, or after the background's last polygon
    // when a crowded sky ran past the band, so none is painted over.
    SetPriority(ObjectPriorityStart(Priority()));
    if (cam.y > 0) {
        SetPriority(static_cast<uint16_t>(Priority() + kLargeNearBand));
        DrawNearLarge(eye);
        SetPriority(static_cast<uint16_t>(Priority() - kLargeNearBand));
        DrawObjectBatches(low);
        SetPriority(static_cast<uint16_t>(Priority() + kHighBand));
        DrawObjectBatches(high);
    } else {
        SetPriority(static_cast<uint16_t>(Priority() + kHighBand));
        DrawObjectBatches(high);
        DrawObjectBatches(low);
    }
    CGrowList<CWorldObject*>& separate = SeparateDisplayList();
    for (int16_t i = 0; i < separate.Count(); ++i)
        separate[i]->flags &= ~uint32_t{kObjInSeparateList};
    separate.Clear();
}

} // namespace sim
