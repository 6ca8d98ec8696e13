// Span views: the span renderer and the differential writer.
//
// Polygons reach a span view in painter's order, in quarter pixels relative
// to the top-left of its pane (x right, y down), each with the next value of
// the view's priority counter (higher covers lower; 0 or less never shows).
// The view collects their edges per scan line; at the frame's end it builds
// a run-length list of the topmost polygon at every pixel, row by row
// (BuildSpans), compares it with the list of its previous frame and writes
// only the pieces whose colour changed: the new palette index is stored, or,
// in the rows of an open inset's XOR band, the change is XORed in so that
// what another drawer XORed there stays over the new picture.
//
// The surface is never cleared: it must hold at the start of each frame what
// the view left in it.  After a reset the view takes every pixel to hold
// palette index 0, which no polygon has, so the next frame rewrites them all.
//
// A row r is sampled at y = 4r; an edge from y0 to y1 covers the rows r with
// ceil(y0 / 4) <= r < ceil(y1 / 4); a run boundary lies at the integer part
// of the edge's x (16.16 pixels) in that row.
#pragma once

#include "engine/core/HeapObject.h"
#include "engine/core/Transform.h"
#include "engine/render/DisplayRecord.h"

#include <cstdint>

namespace sim {

struct SpanPolygon {
    uint16_t inside;   // toggled by the polygon's edges while a row is scanned
    int16_t priority;  // higher covers lower; 0 or less never shows
    uint32_t colour;   // colour word (palette index in both bytes)
    // The polygon's place in the row's inside chain, the chain being the
    // polygons of the row in the order they came inside, the last first:
    // 0 when it is not in the chain, else the stamp it got when it came in
    // (a later one is nearer the front).  The builder does not keep the chain
    // as a list: a polygon that went outside leaves it at the next choice of
    // the top polygon after `leftAt`, and the inside polygons are kept by
    // priority.
    uint32_t stamp;
    uint32_t leftAt;
    // While inside with a priority above 0: the next inside polygon of the
    // same priority, in the order of the chain.
    SpanPolygon* tieNext;
};

// How an edge was added, which decides its place among the edges of its
// start row with the same x and slope.
enum : uint8_t {
    kPolygonEdge = 0,     // after those there already
    kDotEdge = 1,         // before them
    kDotEdgeWrapped = 2,  // a dot's right edge whose x passed 16.16: right after its left edge
};

struct SpanEdge {
    SpanPolygon* first;
    SpanPolygon* second;  // a polygon sharing exactly this edge, or null
    int32_t x;            // 16.16 pixels at the current row
    int32_t slope;        // 16.16 pixels per row
    uint16_t colour;      // colour of the run that follows, from the last full row
    int16_t endRow;       // the first row the edge no longer covers
    // The order edges reached the buckets in this frame (shifted left by 2)
    // and how the edge was added (the low 2 bits).
    uint32_t order;
    SpanEdge* next;  // next edge of its start row's bucket (in no order)
    // The next edge a later polygon edge would share, for an edge without a
    // second polygon; for a wrapped dot edge, its left edge.
    SpanEdge* shareNext;
};

inline uint8_t EdgeKind(const SpanEdge* e) {
    return static_cast<uint8_t>(e->order & 3);
}

// A span word: the end x of a run (exclusive, pixels) in the upper 16 bits,
// its colour word in the lower.  A span list holds for each row a count n and
// n words; the runs of a row follow each other from x = 0 to the view's width.
inline uint32_t SpanWordEnd(uint32_t word) {
    return word >> 16;
}

inline constexpr int16_t kSpanWordsPerRow = 65;
inline constexpr uint16_t kPoolBlock = 50;

// Records taken during a frame from a chain of blocks of 50, rewound (not
// freed) after each build.
template <class T>
class CRecordPool {
public:
    CRecordPool() = default;
    CRecordPool(const CRecordPool&) = delete;
    CRecordPool& operator=(const CRecordPool&) = delete;
    ~CRecordPool() { Free(); }

    // Allocates the first block; false when the heap refuses it.
    bool Start();
    // The next record, null when no block can be had.
    T* Take();
    // Makes sure n more records can be taken without a refused block.
    bool Reserve(uint32_t n);
    // Continues with the next block of the chain, allocating one at its end.
    bool NextBlock();
    void Rewind();
    void Free();
    bool Untouched() const { return !first_ || (current_ == first_ && left_ == kPoolBlock); }
    uint32_t Taken() const { return taken_; }
    uint16_t Left() const { return left_; }

private:
    struct Block {
        T records[kPoolBlock];
        Block* next;
    };
    static Block* NewBlock();

    Block* first_ = nullptr;
    Block* current_ = nullptr;
    uint16_t left_ = 0;
    uint32_t taken_ = 0;
    uint32_t blocks_ = 0;  // in the chain
    uint32_t behind_ = 0;  // blocks after the current one
};

class CSpanView : public CHeapObject {
public:
    explicit CSpanView(int16_t wordsPerRow = kSpanWordsPerRow);
    ~CSpanView();
    CSpanView(const CSpanView&) = delete;
    CSpanView& operator=(const CSpanView&) = delete;

    // Leaves the span-view list and frees the buffers.
    void Release();

    // Binds the view to a display: geometry from the record, buffers
    // allocated (and reset) when the record has a surface.
    void Bind(DisplayRecord* record);
    // Binds the view to the rectangle (top, left, height, width pixels) of a
    // display, as the inset window is bound; its surface follows the
    // display's surface.  A rectangle with no pixel, or not wholly inside the
    // display, leaves the view without a surface (and without buffers).
    void BindArea(DisplayRecord* record, int16_t top, int16_t left, int16_t height, int16_t width);
    // Binds again to the display (a new configuration): a view bound to an
    // area keeps its area.
    void Rebind(DisplayRecord* record);
    void AllocateBuffers();
    void FreeBuffers();

    // Lowers or raises the rows or width drawn, never beyond the display;
    // more rows, or another width, reset the view.
    void SetRows(int16_t n);
    void SetWidth(int16_t n);
    void SetSurface(uint8_t* surface) { surface_ = surface; }
    void Reset();
    void SkipNextFlush() { skipNextFlush_ = 1; }
    bool FlushSkipPending() const { return skipNextFlush_ != 0; }
    // Rows [start, end) are written by XOR.
    void SetXorBand(int16_t start, int16_t end);

    // A fresh polygon record from the pool, null when no block can be had
    // (the Add operations then count the polygon as dropped).
    SpanPolygon* TakePolygon();
    // A polygon the clip leaves nothing of, known before its outline is
    // handed on: takes its record and a priority value, as taking it and
    // adding it would.
    void PassPolygon();
    // A polygon whose `count` points (at most kPolygonPoints) all lie within
    // the current clip limits, known before it is handed on: added as
    // AddPolygon adds it, without the clip.
    SpanPolygon* AddPolygonWithin(SpanPolygon* polygon, uint16_t colour, uint16_t count,
                                  const ScreenPoint* points);
    bool NextPolygonBlock() { return polygons_.NextBlock(); }
    bool NextEdgeBlock() { return edges_.NextBlock(); }

    // Adding polygons.  Each answers the polygon, or null when nothing was
    // added; a polygon whose colour gets no palette entry takes no priority,
    // one emptied by the clip stages still uses one up.
    SpanPolygon* AddPolygonEdges(SpanPolygon* polygon, uint16_t colour, uint16_t count,
                                 const int16_t* pairs);
    SpanPolygon* AddPolygon(SpanPolygon* polygon, uint16_t colour, uint16_t count,
                            const ScreenPoint* points);
    SpanPolygon* AddPolygonScaled(SpanPolygon* polygon, uint16_t colour, uint16_t count,
                                  ScreenPoint* points, uint8_t shift);
    SpanPolygon* AddPolygon2D(SpanPolygon* polygon, uint16_t colour, uint16_t count,
                              const int16_t* pairs);
    // Light points: those inside CurrentClipRect (12 quarter pixels kept from
    // its right and bottom) become square dots of `size` pixels, or of
    // sizes[i] pixels when size is 0.
    SpanPolygon* AddPoints(SpanPolygon* polygon, uint16_t colour, uint16_t count,
                           const ScreenPoint* points, uint16_t size, const uint16_t* sizes);
    SpanPolygon* AddPointsScaled(SpanPolygon* polygon, uint16_t colour, uint16_t count,
                                 ScreenPoint* points, uint16_t size, const uint16_t* sizes,
                                 uint8_t shift);

    // Builds this frame's list and writes the changes into the surface.
    void Flush();

    uint16_t Priority() const { return priority_; }
    void SetPriority(uint16_t priority) { priority_ = priority; }
    SpanPolygon* GroundPolygon() const { return ground_; }
    void SetGroundPolygon(SpanPolygon* polygon) { ground_ = polygon ? polygon : &ownGround_; }
    // The last polygon (or dot set) this frame added, with its world colour
    // index; null when none was added since the last build or Forget.  The
    // background takes the ground polygon from it.
    SpanPolygon* LastPolygon() const { return last_; }
    uint16_t LastColour() const { return lastColour_; }
    void ForgetLastPolygon() {
        last_ = nullptr;
        lastColour_ = 0;
    }

    DisplayRecord* Record() const { return record_; }
    int16_t DisplayNumber() const { return number_; }
    uint8_t* Surface() const { return surface_; }
    int16_t Rows() const { return rows_; }
    int16_t Width() const { return width_; }
    bool BuffersAllocated() const { return allocated_ != 0; }
    // Maps the pages of the row buckets, end flags and both span lists
    // (TouchPages): the first frames to draw write them row by row.
    void TouchBuffers();
    bool FullRedrawPending() const { return fullRedraw_ != 0; }
    uint32_t EdgesTaken() const { return edges_.Taken(); }
    uint32_t PolygonsTaken() const { return polygons_.Taken(); }
    int16_t BandStart() const { return bandStart_; }
    int16_t BandEnd() const { return bandEnd_; }
    // The list the last written frame left (the one the next frame is
    // compared with).
    const uint32_t* PreviousList() const { return spans_[1 - current_]; }

    // Follows a new surface of the bound display.
    void FollowDisplaySurface();

private:
    friend bool BuildSpans(CSpanView* view);

    // Colour word of a world colour index through the display's maps; 0 when
    // it gets no entry.  *allocated tells whether an entry had to be assigned.
    uint32_t ColourWord(uint16_t colour, bool* allocated);
    SpanPolygon* StartPolygon(SpanPolygon* polygon, uint32_t word);
    // Makes room in the share table for `more` edges; false when refused.
    bool ReserveShares(uint32_t more);
    // The share table's slot of the edges starting in `row` with this x,
    // slope and end row (taken for them when free).
    struct ShareSlot;
    ShareSlot* FindShare(int32_t row, int32_t x, int32_t slope, int32_t end);
    // An edge into its start row's bucket.
    void Bucket(int32_t row, SpanEdge* edge, uint8_t kind);
    void AddEdge(SpanPolygon* polygon, int32_t xa, int32_t ya, int32_t xb, int32_t yb);
    SpanPolygon* AddDots(SpanPolygon* polygon, uint16_t colour, uint16_t count, uint16_t size,
                         const uint16_t* sizes);
    void BucketDotEdge(int32_t row, SpanEdge* edge);
    // The share table's slots of the last frame no longer count.
    void ForgetShares();
    void Received(SpanPolygon* polygon, uint16_t colour) {
        last_ = polygon;
        lastColour_ = colour;
    }
    // The previous list becomes a blank frame and the next flush writes every row.
    void InvalidatePreviousList();
    // After a build: pools rewound, priority 1, buckets of rows beyond the
    // drawn ones cleared.
    void EndBuild();
    // Grows the list being built to hold `words` words; false when refused.
    bool GrowCurrentList(uint32_t words);
    // The bound area lies wholly inside the bound display.
    bool AreaFits() const;

    int16_t wordsPerRow_;
    uint16_t allocated_ = 0;
    uint16_t fullRedraw_ = 0;
    uint16_t priority_ = 1;
    uint8_t* surface_ = nullptr;
    int16_t width_ = 32767;
    int16_t rows_ = 32767;
    SpanEdge** buckets_ = nullptr;             // per row
    uint16_t* endFlags_ = nullptr;             // rows + 1
    uint32_t* spans_[2] = {nullptr, nullptr};  // [current_] is built, the other is the old list
    uint32_t capacity_[2] = {0, 0};            // words
    int current_ = 0;
    uint16_t background_ = 0;
    int16_t bandStart_ = 32767;
    int16_t bandEnd_ = 0;
    // The edges of this frame that a later polygon edge may still share,
    // found by start row, x, slope and end row: open addressing, a slot
    // belonging to this frame while its generation is the current one.
    ShareSlot* shares_ = nullptr;
    uint32_t shareCapacity_ = 0;  // a power of two, or 0
    uint32_t shareUsed_ = 0;
    uint32_t shareGeneration_ = 1;
    uint32_t edgeSequence_ = 0;
    CRecordPool<SpanEdge> edges_;
    CRecordPool<SpanPolygon> polygons_;

    // The bound display: the record (shared palette state, pitch, bits per
    // pixel) and this view's own part of it.
    DisplayRecord* record_ = nullptr;
    int16_t number_ = 0;
    int16_t displayWidth_ = 0;
    int16_t displayHeight_ = 0;
    int16_t allocatedRows_ = 0;
    bool area_ = false;
    int16_t areaTop_ = 0, areaLeft_ = 0, areaHeight_ = 0, areaWidth_ = 0;

    SpanPolygon ownGround_{};
    SpanPolygon* ground_ = &ownGround_;
    SpanPolygon* last_ = nullptr;
    uint16_t lastColour_ = 0;
    uint16_t skipNextFlush_ = 0;
};

// The writers.  Each walks `rows` rows of the new and the old list together,
// cutting every row at the run ends of both, and changes the pieces whose
// colours differ: XorSpans stores the new palette index, XorSpansLoop XORs
// (new ^ old) in.  Both cursors are left at the next row's count word; the
// answer is the destination after the last row (each row is `width` pixels,
// followed by `rowStep` bytes to the next).
uint8_t* XorSpans(const uint32_t** newList, const uint32_t** oldList, int32_t rows, uint8_t* dest,
                  int32_t rowStep, int32_t width);
uint8_t* XorSpansLoop(const uint32_t** newList, const uint32_t** oldList, int32_t rows,
                      uint8_t* dest, int32_t rowStep, int32_t width);

// Builds the view's list for this frame; false when the frame had to be
// abandoned (then nothing may be written from it).
bool BuildSpans(CSpanView* view);
// The build's working arrays (the inside set's table of 32 768 priorities
// among them), made before the first drawn frame so that it does not make
// them: at the world build at their least size, and when the host configures
// its displays for kPreparedEdgesPerRow edges a row of the display's rows
// (a drawn frame of the sample world takes about three).
inline constexpr uint32_t kPreparedEdgesPerRow = 4;
void PrepareSpanBuild(uint32_t rows);

// The span views, in creation order.
int16_t SpanViewCount();
CSpanView* SpanViewAt(int16_t i);

// World build: five span views bound to display records 0 to 4.
void CreateSpanViews();
// Maps the pages of every span view's buffers (CSpanView::TouchBuffers).
void TouchSpanViewBuffers();
// The world-build step after the mission is created; nothing to do.
void FinishViewSetup();
void RebindSpanViews();
// Display n gets the frame's surface and pitch, with every span view drawing
// into it (span view 0, an inset).
void SetDisplaySurface(int32_t n, uint8_t* surface, uint16_t pitch);

// Polygons of the background (sky, sun, view fill) for a group of panes: the
// current span view, then the group's second and third panes at the same
// priority one above (see RenderState.h).
void AddBackgroundPolygon(uint16_t colour, uint16_t count, const int16_t* pairs);

// The frame's end: palettes to the host, then every span view with a
// surface writes its changes (the cursor hidden meanwhile).
void EndFrame();

// The engine's eight mouse cursors (shape numbers 0 to 7), shown through the
// host's SetCursor while the scenario's display is active.
void SetCursorShape(int16_t n);
void HideCursor();
void ShowCursor();
void ResetCursorState();
int16_t CursorShape();
bool CursorShown();
// The cursor handles the host's SetCursor receives; the cursor resources
// fill them (null until then).
void SetEngineCursor(int16_t n, void* handle);
void* EngineCursor(int16_t n);
// Leaving the display: cursor hidden, shape 0, every span view's buffers freed.
void ReleaseSpanViews();

} // namespace sim
