// The span-view list, the frame's end and the engine's cursors.
#include "engine/core/EngineState.h"
#include "engine/core/GrowList.h"
#include "engine/render/RenderLinks.h"
#include "engine/render/RenderState.h"
#include "engine/render/SpanView.h"
#include "engine/render/ViewPane.h"

namespace sim {
namespace {

// Holds one list of span views and the cursor state, both in gViews. Views enter and leave the
// list through RegisterSpanView and UnregisterSpanView, and CreateSpanViews replaces the old set
// with a view for each display record. EndFrame then walks the list to flush the views, with the
// cursor hidden meanwhile. Cursor changes reach the host through CallSetCursor, and only while the
// display scene is active.
inline constexpr int16_t kCursorCount = 8;

struct SpanViewState {
    CGrowList<CSpanView*> views;
    bool cursorsLoaded;
    void* cursors[kCursorCount];
    int16_t cursorShape;
    bool cursorShown;
};

constinit SpanViewState gViews{};

void DeleteSpanViews() {
    // The count is read afresh on each pass, so the loop ends only because a deleted view takes
    // itself off the list. Taking the last entry leaves the index valid as the list shrinks.
    while (!gViews.views.Empty()) {
        CSpanView* view = gViews.views[static_cast<int16_t>(gViews.views.Count() - 1)];
        delete view;  // leaves the list
    }
    gViews.views.Clear();
}

void ResetSpanViews() {
    DeleteSpanViews();
    gViews.cursorsLoaded = false;
    for (void*& cursor : gViews.cursors)
        cursor = nullptr;
    gViews.cursorShape = 0;
    gViews.cursorShown = false;
}

const CRunReset gSpanViewsReset(&ResetSpanViews);

// The engine's cursors are its resources 2000 to 2007; until their reader
// exists the handles stay null (SetEngineCursor installs them), and the host
// keeps showing the cursor it has.
void LoadEngineCursors() {
    gViews.cursorsLoaded = true;
}

bool DisplayActive() {
    const CDisplayScene* scene = DisplayScene();
    return scene && scene->DisplayActive();
}

zabi::SetCursorFn* HostSetCursor() {
    const zabi::SimInfo* simInfo = gEngine.blocks.simInfo;
    return simInfo ? simInfo->SetCursor : nullptr;
}

void CallSetCursor(void* handle, int32_t visible) {
    // Without a sim block or a host function the call is dropped, though callers still update
    // their own state.
    if (zabi::SetCursorFn* setCursor = HostSetCursor())
        setCursor(handle, visible);
}

} // namespace

void RegisterSpanView(CSpanView* view) {
    if (!gViews.cursorsLoaded)
        LoadEngineCursors();
    gViews.views.Append(view);
}

void UnregisterSpanView(CSpanView* view) {
    gViews.views.Remove(view);
}

int16_t SpanViewCount() {
    return gViews.views.Count();
}

CSpanView* SpanViewAt(int16_t i) {
    if (i < 0 || i >= gViews.views.Count())
        return nullptr;
    return gViews.views[i];
}

void CreateSpanViews() {
    DeleteSpanViews();
    for (int i = 0; i < kDisplayRecords; ++i) {
        CSpanView* view = new CSpanView(kSpanWordsPerRow);
        if (view)
            view->Bind(DisplayRecordAt(i));
    }
    PrepareSpanBuild(0);
}

void TouchSpanViewBuffers() {
    for (CSpanView* view : gViews.views)
        view->TouchBuffers();
}

void FinishViewSetup() {}

void RebindSpanViews() {
    // Each view looks up its record again by its own display number, and all are rebound before
    // the layout is redone.
    for (CSpanView* view : gViews.views)
        view->Rebind(DisplayRecordAt(view->DisplayNumber()));
    RelayoutAllViews();
}

void SetDisplaySurface(int32_t n, uint8_t* surface, uint16_t pitch) {
    DisplayRecord* record = DisplayRecordAt(n);
    if (!record)
        return;
    // The record must hold the new surface and pitch before the views bound to it are told to
    // follow.
    record->surface = surface;
    record->pitch = pitch;
    for (CSpanView* view : gViews.views) {
        if (view->Record() == record)
            view->FollowDisplaySurface();
    }
}

void AddBackgroundPolygon(uint16_t colour, uint16_t count, const int16_t* pairs) {
    RenderState& r = Render();
    CSpanView* first = r.currentSpanView;
    if (!first)
        return;
    first->AddPolygon2D(first->TakePolygon(), colour, count, pairs);
    // group[0] must exist because the state is put back from it at the end.
    if (r.groupCount < 2 || !r.group[0])
        return;
    // At most three panes take part: a groupCount of 2 gives k = 1 only, while 5 is cut to 3 and
    // gives k = 1 and 2.
    const int16_t panes = r.groupCount >= 3 ? 3 : 2;
    for (int16_t k = 1; k < panes; ++k) {
        ViewPane* pane = r.group[k];
        if (!pane || !pane->spanView)
            continue;
        CSpanView* view = pane->spanView;
        // The clip, the current view and the first view's priority are set before the polygon is
        // taken and added.
        CurrentClipRect() = pane->clip;
        r.currentSpanView = view;
        view->SetPriority(first->Priority());
        view->AddPolygon2D(view->TakePolygon(), colour, count, pairs);
    }
    r.currentSpanView = r.group[0]->spanView;
    CurrentClipRect() = r.group[0]->clip;
}

void EndFrame() {
    FlushPalettes();
    // Remembered here because HideCursor clears the flag; a cursor that was already hidden stays
    // hidden after the flush.
    const bool shown = gViews.cursorShown;
    if (shown)
        HideCursor();
    for (CSpanView* view : gViews.views) {
        if (view->Surface())
            view->Flush();
    }
    if (shown)
        ShowCursor();
}

void SetEngineCursor(int16_t n, void* handle) {
    if (n >= 0 && n < kCursorCount)
        gViews.cursors[n] = handle;
}

void* EngineCursor(int16_t n) {
    return n >= 0 && n < kCursorCount ? gViews.cursors[n] : nullptr;
}

void SetCursorShape(int16_t n) {
    if (!DisplayActive() || n == gViews.cursorShape)
        return;
    gViews.cursorShape = n;
    CallSetCursor(EngineCursor(n), 1);
}

void HideCursor() {
    // The flag changes only together with a host call, so repeated calls send nothing more.
    if (!DisplayActive() || !gViews.cursorShown)
        return;
    CallSetCursor(nullptr, 0);
    gViews.cursorShown = false;
}

void ShowCursor() {
    if (!DisplayActive() || gViews.cursorShown)
        return;
    CallSetCursor(nullptr, 1);
    gViews.cursorShown = true;
}

void ResetCursorState() {
    // Forgets the state without telling the host, unlike HideCursor.
    gViews.cursorShown = false;
    gViews.cursorShape = 0;
}

int16_t CursorShape() {
    return gViews.cursorShape;
}

bool CursorShown() {
    return gViews.cursorShown;
}

void ReleaseSpanViews() {
    HideCursor();
    SetCursorShape(0);
    // The views get their buffers freed but are not deleted here.
    for (CSpanView* view : gViews.views)
        view->FreeBuffers();
}

} // namespace sim
