#include "engine/render/EngineView.h"

#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Heap.h"
#include "engine/core/Matrix.h"
#include "engine/core/Scenario.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/PolygonClip.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/RenderPasses.h"
#include "engine/render/RenderState.h"
#include "engine/render/SceneManager.h"
#include "engine/render/SpanView.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

constinit WorldPoint gLastRelight{};
constinit CGrowList<CEngineView*> gViews;

// Views live on the run's heap: a new run starts without any.
void ResetViews() {
    gViews.Clear();
}
CRunReset gViewReset(&ResetViews);
constinit ViewLimits gViewLimits{};

bool SameOffset(const Placement& a, const Placement& b) {
    return std::memcmp(&a, &b, sizeof(Placement)) == 0;
}

// The culling test compares limit x depth with point x scale: the limits,
// in quarter pixels, are shifted by the projection's whole depth shift (the
// view's shift plus kProjectionShift), as the projection divides the depth.
ViewLimits ShiftedLimits(const ViewPane& pane) {
    const int s = CurrentProjection().depthShift;
    return ViewLimits{static_cast<int16_t>(pane.clip.top >> s), static_cast<int16_t>(pane.clip.left >> s),
                      static_cast<int16_t>(pane.clip.bottom >> s), static_cast<int16_t>(pane.clip.right >> s)};
}

void Widen(ViewLimits& l, const ViewLimits& o) {
    l.top = std::min(l.top, o.top);
    l.left = std::min(l.left, o.left);
    l.bottom = std::max(l.bottom, o.bottom);
    l.right = std::max(l.right, o.right);
}

// The inset's sides in quarter pixels, and its corner triangles one pixel
// beyond them, must fit 16 bits.
constexpr int32_t kInsetSideLimit = 8190;

// The palette index that world colour c owns on the display, when it owns one.
bool OwnedIndex(const DisplayRecord* record, uint16_t colour, uint8_t* index) {
    if (!record->mapWords || colour >= record->mapSize)
        return false;
    const uint32_t e = record->mapWords[colour] & 0xFFu;
    if (record->colourStamps[colour] != record->ownerStamp[e])
        return false;
    *index = static_cast<uint8_t>(e);
    return true;
}

uint32_t SimOptions() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    return sim ? sim->optionBits : 0;
}

} // namespace

CGrowList<CEngineView*>& ViewList() {
    return gViews;
}

WorldPoint& LastRelightPosition() { return gLastRelight; }
ViewLimits& CurrentViewLimits() { return gViewLimits; }

int16_t PaneProjectionScale(int16_t width) {
    const int32_t s = (static_cast<int32_t>(width) * 4824) / 4096;
    return static_cast<int16_t>(s & ~3);
}

CEngineView::CEngineView(CEyepoint* owner) : eyepoint(owner) {
    ViewList().Append(this);
    gLastRelight = WorldPoint{1000000000, 1000000000, 1000000000};
}

CEngineView::~CEngineView() {
    CloseInset();
    Enable(0);
    // The render state must not keep panes of a view that is gone.
    RenderState& rs = Render();
    for (ViewPane*& p : rs.group) {
        for (const ViewPane& own : panes) {
            if (p == &own) {
                p = nullptr;
                rs.groupCount = 0;
            }
        }
    }
    if (eyepoint && eyepoint->view == this)
        eyepoint->SetView(nullptr);
    ViewList().Remove(this);
}

void CEngineView::Enable(int16_t on) {
    if (on == enabled)
        return;
    enabled = on;
    if (on) {
        Layout();
    } else {
        for (ViewPane& p : panes)
            p.DeletePanel();
        CloseInset();
    }
}

void CEngineView::Layout() {
    if (!enabled)
        return;
    const DisplayRecord* d0 = DisplayRecordAt(0);
    int16_t n = 0;
    for (int16_t i = 0; i < kViewPanes; ++i) {
        panes[i].DeletePanel();
        CSpanView* sv = SpanViewAt(i);
        const DisplayRecord* d = DisplayRecordAt(i);
        if (!sv || !sv->Surface() || !d || !d0)
            continue;
        ViewPane& p = panes[n];
        p.spanView = sv;
        if (SameOffset(p.cameraOffset, panes[0].cameraOffset)) {
            int32_t left = d->left - d0->width / 2 - d0->left;
            p.upper = static_cast<int16_t>(d0->height / 2 - d->top + d0->top);
            if (n > 0)
                left += left < 0 ? -kSidePaneShift : left > 0 ? kSidePaneShift : 0;
            p.left = static_cast<int16_t>(left);
        } else {
            p.left = static_cast<int16_t>(-d->width / 2);
            p.upper = static_cast<int16_t>(d->height / 2);
        }
        p.right = static_cast<int16_t>(p.left + d->width);
        p.lower = static_cast<int16_t>(p.upper - d->height);
        p.SetClipLimits();
        ++n;
    }
    paneCount = n;
    const int16_t s = PaneProjectionScale(static_cast<int16_t>(panes[0].right - panes[0].left));
    for (ViewPane& p : panes) {
        p.projection[0] = s;
        p.projection[1] = static_cast<int16_t>(-s);
        p.projection[2] = s;
        p.projection[3] = static_cast<int16_t>(-s);
        p.depthShift = static_cast<int16_t>(depthShift);
    }
    const SceneRing& ring = Scene().activeRing;
    if (ring.low && ring.high) {
        for (CWorldObject* o = ring.low->ring[ring.link].next; o && o != ring.high; o = o->ring[ring.link].next)
            o->nearDrawBound = 0x7FFFFFFF;
    }
    SetProjection(static_cast<int16_t>(panes[0].projection[0] / 4), static_cast<int16_t>(panes[0].projection[1] / 4),
                  static_cast<uint8_t>(panes[0].depthShift + kProjectionShift));
    Render().viewDepthShift = static_cast<uint16_t>(panes[0].depthShift);
    if (CScenario* sc = CurrentScenario())
        sc->Relight();
}

void CEngineView::SetUpGroup(CEyepoint* eye, const ViewPane& main, int16_t groupSize) {
    SetProjection(static_cast<int16_t>(main.projection[0] / 4), static_cast<int16_t>(main.projection[1] / 4),
                  static_cast<uint8_t>(main.depthShift + kProjectionShift));
    SetNearPlaneScales(static_cast<int16_t>(main.projection[2] / 4), static_cast<int16_t>(main.projection[3] / 4));
    RenderState& rs = Render();
    // The detail levels and the draws' ranges scale by the view's own shift.
    rs.viewDepthShift = static_cast<uint16_t>(main.depthShift);
    rs.groupCount = groupSize;
    Placement cam = eye->RenderPlacement();
    if (main.cameraOffset.matrix.flags != 0) {
        RotationMatrix m;
        MulMatrix(&main.cameraOffset.matrix, &cam.matrix, &m);
        cam.matrix = m;
    }
    rs.camera = cam;
    HeadingOnlyPlacement(&cam, &rs.viewPlacement);
    // Ground patches take the scenario's first ground colour ("ground1"),
    // the colour of the ground polygon they join.
    rs.groundColour = 0;
    if (CScenario* sc = CurrentScenario()) {
        sc->ApplyViewRotation(cam);
        rs.groundColour = sc->groundColourIndex[0];
    }
    rs.insetPane = nullptr;
}

void CEngineView::RenderView(CEyepoint* eye) {
    CScenario* sc = CurrentScenario();
    const bool relit = sc && sc->relit;
    if (relit || ApproxDistance(&eye->EyePosition(), &gLastRelight) > kRelightDistance) {
        if (relit) {
            if (CWorld* w = TheWorld())
                w->Colours().ResetAnonColours(w->InternAtom("mg2Color"));
            sc->relit = 0;
        }
        MarkAllForRelight(relit ? 1 : 0);
        gLastRelight = eye->EyePosition();
    }
    if (paneCount <= 0)
        return;
    RenderState& rs = Render();
    // Moving objects are drawn between their previous and current placement
    // by the host's fraction of this frame (256 without a host: current).
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    rs.interpolation = sim ? sim->interpolation : int16_t{256};
    if (paneCount == 1) {
        ViewPane& p = panes[0];
        rs.group[0] = &p;
        SetUpGroup(eye, p, 1);
        rs.emitters = kEmitSingle;
        p.ApplyLimits();
        rs.currentSpanView = rs.mainSpanView = p.spanView;
        CurrentClipRect() = rs.mainClip = p.clip;
        gViewLimits = ShiftedLimits(p);
        // The panel's mask goes in first, so that the scene stays behind it.
        if (p.panel)
            p.panel->Render(p);
        if (InsetReady()) {
            rs.emitters = insetVariant == 0 ? kEmitInset : kEmitInsetSeen;
            rs.insetPane = inset;
            Widen(gViewLimits, ShiftedLimits(*inset));
            DrawInsetBorder(0);
        }
        DrawSortedObjects(eye);
        return;
    }
    // Panes that share a camera offset form one group, started by the last.
    bool grouped[kViewPanes] = {};
    for (int16_t start = static_cast<int16_t>(paneCount - 1); start >= 0; --start) {
        if (grouped[start])
            continue;
        ViewPane copies[kViewPanes];
        int16_t owner[kViewPanes];
        int16_t g = 0;
        copies[g] = panes[start];
        owner[g++] = start;
        grouped[start] = true;
        for (int16_t j = static_cast<int16_t>(start - 1); j >= 0; --j) {
            if (!grouped[j] && SameOffset(panes[j].cameraOffset, panes[start].cameraOffset)) {
                copies[g] = panes[j];
                owner[g++] = j;
                grouped[j] = true;
            }
        }
        for (int16_t k = 0; k < g; ++k)
            rs.group[k] = &copies[k];
        SetUpGroup(eye, copies[0], g);
        rs.emitters = kEmitMulti;
        if (InsetReady()) {
            rs.emitters = kEmitMultiInset;
            rs.insetPane = inset;
            DrawInsetBorder(0);
        }
        for (int16_t k = static_cast<int16_t>(g - 1); k >= 0; --k) {
            ViewPane& p = copies[k];
            p.ApplyLimits();
            rs.currentSpanView = rs.mainSpanView = p.spanView;
            CurrentClipRect() = rs.mainClip = p.clip;
            // Every pane of the group is covered, so that one culling test
            // serves them all.
            gViewLimits = ShiftedLimits(p);
            for (int16_t m = 0; m < g; ++m)
                Widen(gViewLimits, ShiftedLimits(copies[m]));
            if (rs.insetPane)
                Widen(gViewLimits, ShiftedLimits(*rs.insetPane));
            if (p.panel)
                p.panel->Render(p);
            panes[owner[k]] = p;
        }
        DrawSortedObjects(eye);
        // The copies end with this group: the render state keeps the view's
        // own panes, which now hold what the copies held.
        for (int16_t k = 0; k < g; ++k)
            rs.group[k] = &panes[owner[k]];
    }
}

bool CEngineView::InsetReady() const {
    // The skip pending after the opening marks the frame whose list must be
    // the picture the opening painted: nothing else may reach it before its
    // flush, or the XOR writes of the next frames would not match the surface.
    return inset && inset->spanView && inset->spanView->BuffersAllocated() &&
           !inset->spanView->FlushSkipPending();
}

void CEngineView::OpenInset(int16_t top, int16_t left, int16_t bottom, int16_t right,
                            uint16_t bevel, uint16_t variant) {
    CloseInset();
    DisplayRecord* d0 = DisplayRecordAt(0);
    const int32_t width = int32_t{right} - left;
    const int32_t height = int32_t{bottom} - top;
    if (!d0 || !d0->surface || width <= 0 || height <= 0 || width > kInsetSideLimit ||
        height > kInsetSideLimit || top < 0 || left < 0 || bottom > d0->height ||
        right > d0->width)
        return;
    auto* view = new CSpanView(kSpanWordsPerRow);
    if (!view)
        return;
    view->BindArea(d0, top, left, static_cast<int16_t>(height), static_cast<int16_t>(width));
    void* block = view->BuffersAllocated() ? MemAlloc(sizeof(ViewPane)) : nullptr;
    if (!block) {
        view->Release();
        delete view;
        return;
    }
    ViewPane* pane = new (block) ViewPane();
    pane->spanView = view;
    pane->depthShift = 0;
    pane->left = static_cast<int16_t>(-width / 2);
    pane->upper = static_cast<int16_t>(height / 2);
    pane->right = static_cast<int16_t>(pane->left + width);
    pane->lower = static_cast<int16_t>(pane->upper - height);
    pane->SetClipLimits();
    inset = pane;
    // Corners that meet or cross would not be the bevelled frame the
    // painting and the triangles draw alike.
    insetBevel = static_cast<uint16_t>(std::min<int32_t>(bevel, std::min(width, height) / 2));
    insetVariant = variant;
    DrawInsetBorder(1);

    // The first picture, the window in the inset colour, goes straight into
    // the surface; the corners keep what lies under them (the triangles,
    // over everything, never let the span view write there).  Without a
    // palette entry for the colour nothing is painted and the first flush
    // writes the whole window instead.
    uint8_t index = 0;
    if (d0->bitsPerPixel == 8 && OwnedIndex(d0, InsetColour(), &index)) {
        view->SkipNextFlush();
        uint8_t* row = view->Surface();
        const int32_t b = insetBevel;
        for (int32_t y = 0; y < height; ++y, row += d0->pitch) {
            int32_t i = 0;
            if (y < b)
                i = b - y;
            else if (y >= height - b)
                i = b - height + y;
            if (width - 1 - i >= i)
                std::memset(row + i, index, static_cast<size_t>(width - 2 * i));
        }
    }
    view->SetXorBand(0, view->Rows());
}

void CEngineView::DrawInsetBorder(int16_t fill) {
    if (!inset || !inset->spanView || !inset->spanView->BuffersAllocated())
        return;
    CSpanView* view = inset->spanView;
    const auto w = static_cast<int16_t>(inset->clip.right - inset->clip.left);
    const auto h = static_cast<int16_t>(inset->clip.bottom - inset->clip.top);
    const auto b = static_cast<int16_t>(4 * insetBevel);
    const uint16_t colour = InsetColour();
    const uint16_t saved = view->Priority();
    const CBackgroundFlagScope raised;
    auto i16 = [](int32_t v) { return static_cast<int16_t>(v); };
    const int16_t corners[4][6] = {
        {0, 0, b, 0, 0, b},
        {i16(w - b + 4), 0, i16(w + 4), 0, i16(w + 4), b},
        {w, i16(h - b), w, h, i16(w - b), h},
        {0, i16(h - b), b, h, 0, h},
    };
    view->SetPriority(kInsetBorderPriority);
    for (const int16_t* corner : corners)
        view->AddPolygonEdges(view->TakePolygon(), colour, 3, corner);
    if (fill) {
        const int16_t whole[8] = {0, 0, w, 0, w, h, 0, h};
        view->SetPriority(1);
        view->AddPolygonEdges(view->TakePolygon(), colour, 4, whole);
    }
    view->SetPriority(saved);
}

void CEngineView::CloseInset() {
    if (!inset)
        return;
    // A frame being drawn must not hand it any more polygons.
    RenderState& rs = Render();
    if (rs.insetPane == inset)
        rs.insetPane = nullptr;
    if (CSpanView* view = inset->spanView) {
        if (rs.currentSpanView == view)
            rs.currentSpanView = rs.mainSpanView;
        view->Release();
        delete view;
    }
    inset->DeletePanel();
    inset->~ViewPane();
    MemFree(inset);
    inset = nullptr;
}

uint16_t InsetColour() {
    CWorld* world = TheWorld();
    if (!world)
        return 0;
    return world->Colours().ColourIndex(world->InternAtom("inset"), 0, 0, 0, 0);
}

void CEngineView::RefreshPanels() {
    if (!enabled)
        return;
    for (int16_t i = 0; i < paneCount; ++i)
        if (panes[i].panel)
            panes[i].panel->Relight();
}

void LayoutEnabledViews() {
    CGrowList<CEngineView*>& list = ViewList();
    for (int16_t i = 0; i < list.Count(); ++i)
        if (list[i]->enabled)
            list[i]->Layout();
}

int16_t SlewViewAngles(int16_t* rateA, int16_t* rateB, BinaryAngle* currentA, BinaryAngle* currentB,
                       BinaryAngle wantedA, BinaryAngle wantedB) {
    if (!(SimOptions() & zabi::kSimOptSnapView)) {
        *rateA = 0;
        *rateB = 0;
        return 1;
    }
    const auto dA = static_cast<int16_t>(wantedA - *currentA);
    const auto dB = static_cast<int16_t>(wantedB - *currentB);
    if (dA >= -364 && dA <= 364 && dB >= -364 && dB <= 364) {
        *rateA = 0;
        *rateB = 0;
        return 1;
    }
    auto step = [](int16_t* rate, int16_t d) {
        int16_t goal;
        if (d >= 3640) goal = 1456;
        else if (d <= -3640) goal = -1456;
        else if (d >= 2184) goal = 1092;
        else if (d <= -2184) goal = -1092;
        else if (d >= 1092) goal = 728;
        else if (d <= -1092) goal = -728;
        else if (d >= 364) goal = 364;
        else if (d <= -364) goal = -364;
        else {
            *rate = d;
            return;
        }
        if (*rate < goal)
            *rate = static_cast<int16_t>(std::min<int32_t>(*rate + 364, goal));
        else if (*rate > goal)
            *rate = static_cast<int16_t>(std::max<int32_t>(*rate - 364, goal));
    };
    step(rateA, dA);
    step(rateB, dB);
    *currentA = static_cast<BinaryAngle>(*currentA + *rateA);
    *currentB = static_cast<BinaryAngle>(*currentB + *rateB);
    return 0;
}

} // namespace sim
