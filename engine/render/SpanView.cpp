/*
 * Collects polygons and light points as edges in per-row buckets, then turns them into runs of
 * colour and writes to the display the runs that differ from the last frame's. The add methods
 * clip their points, rebase them to the pane, give the polygon a colour word and the next
 * priority, and hand its edges to the bucket of their first row. Flush has BuildSpans turn the
 * buckets into the current run list, compares it with the previous one and swaps the two. Records
 * come from block pools that are rewound each frame. Binding to a display with a surface must come
 * first: without buffers the add methods return null.
 */
#include "engine/render/SpanView.h"

#include "engine/core/Heap.h"
#include "engine/render/PolygonClip.h"
#include "engine/render/RenderLinks.h"
#include "engine/render/RenderStats.h"

#include <algorithm>
#include <cstring>

namespace sim {

// ---- record pools ---------------------------------------------------------

template <class T>
typename CRecordPool<T>::Block* CRecordPool<T>::NewBlock() {
    auto* block = static_cast<Block*>(MemAlloc(sizeof(Block)));
    if (block)
        block->next = nullptr;
    return block;
}

// Allocates the first block once and keeps it; a later call just rewinds.
template <class T>
bool CRecordPool<T>::Start() {
    if (!first_) {
        first_ = NewBlock();
        if (!first_)
            return false;
        blocks_ = 1;
    }
    Rewind();
    return true;
}

// behind_ counts the blocks after the current one, so a newly linked block is added to it and
// taken off again on stepping into it.
template <class T>
bool CRecordPool<T>::NextBlock() {
    if (!current_)
        return Start();
    if (!current_->next) {
        current_->next = NewBlock();
        if (!current_->next)
            return false;
        ++blocks_;
        ++behind_;
    }
    current_ = current_->next;
    --behind_;
    left_ = kPoolBlock;
    return true;
}

// Hands out records in ascending order within a block: with left_ equal to kPoolBlock the index is
// 0. Blocks are linked, not moved, so a record's address holds until Rewind or Free. Its contents
// are whatever was there before, and the taker must set every field.
template <class T>
T* CRecordPool<T>::Take() {
    if (left_ == 0 && !NextBlock()) {
        ++RenderStatistics().poolFailures;
        return nullptr;
    }
    T* record = &current_->records[kPoolBlock - left_];
    --left_;
    ++taken_;
    return record;
}

// Makes sure that the next n calls of Take need no allocation, so a polygon's edges go in whole or
// not at all. What is free is the rest of the current block plus the whole blocks behind it. If an
// allocation fails, the blocks added so far stay linked and counted.
template <class T>
bool CRecordPool<T>::Reserve(uint32_t n) {
    if (!current_ && !Start())
        return false;
    uint32_t available = left_ + behind_ * kPoolBlock;
    if (available >= n)
        return true;
    Block* last = current_;
    while (last->next)
        last = last->next;
    while (available < n) {
        last->next = NewBlock();
        if (!last->next)
            return false;
        last = last->next;
        ++blocks_;
        ++behind_;
        available += kPoolBlock;
    }
    return true;
}

// Keeps the blocks but hands their records out anew, so all pointers to records taken earlier must
// be dropped by then.
template <class T>
void CRecordPool<T>::Rewind() {
    current_ = first_;
    left_ = first_ ? kPoolBlock : 0;
    taken_ = 0;
    behind_ = blocks_ ? blocks_ - 1 : 0;
}

template <class T>
void CRecordPool<T>::Free() {
    for (Block* b = first_; b;) {
        Block* next = b->next;
        MemFree(b);
        b = next;
    }
    first_ = current_ = nullptr;
    left_ = 0;
    taken_ = 0;
    blocks_ = 0;
    behind_ = 0;
}

// The member bodies are in this source file, so other files can link only against the types
// instantiated here.
template class CRecordPool<SpanEdge>;
template class CRecordPool<SpanPolygon>;

// ---- the span view --------------------------------------------------------

namespace {

// Stage buffers of the clip chain into a pane; one set serves every span
// view, since no render call is re-entrant.
struct StageBuffers {
    ScreenPoint a[kPolygonPoints];
    ScreenPoint b[kPolygonPoints];
    // x, y pairs in quarter pixels from the pane's corner. AddDots reads them from here rather
    // than through a parameter.
    int16_t pane[2 * kPolygonPoints];
    int16_t shortA[2 * kPolygonPoints];
    int16_t shortB[2 * kPolygonPoints];
    // Parallel to pane: sizes[i] belongs to the pair at pane[2 * i].
    uint16_t sizes[kPolygonPoints];
};

constinit StageBuffers gStages{};

// The fraction of the right clip limit, 4 w - 1 quarter pixels.
constexpr int32_t kRightLimitX = 0xC000;

// Sums are formed in 64 bits and cut to the low 32, which gives wrap-around without signed
// overflow.
inline int32_t Wrap32(int64_t v) {
    return static_cast<int32_t>(v);
}

// Both coordinates shifted left in place (the magnified inset).
void ShiftPoints(ScreenPoint* points, uint16_t count, uint8_t shift) {
    // Shifting a 32-bit value by 32 or more is undefined in C++, hence the explicit 0; the
    // unsigned cast lets negative coordinates shift as plain bits.
    for (uint16_t i = 0; i < count; ++i) {
        ScreenPoint& p = points[i];
        p.x = shift >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(p.x) << shift);
        p.y = shift >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(p.y) << shift);
    }
}

} // namespace

void RegisterSpanView(CSpanView* view);
void UnregisterSpanView(CSpanView* view);

// At least two words per row, because InvalidatePreviousList writes a count and one run for each
// row without growing the list.
CSpanView::CSpanView(int16_t wordsPerRow) : wordsPerRow_(wordsPerRow > 2 ? wordsPerRow : 2) {
    RegisterSpanView(this);
}

CSpanView::~CSpanView() {
    Release();
}

void CSpanView::Release() {
    UnregisterSpanView(this);
    FreeBuffers();
}

// The old buffers go first, since they are sized by the old display's height. rows_ and width_ are
// cut to the new display but not raised; SetRows and SetWidth do that.
void CSpanView::Bind(DisplayRecord* record) {
    FreeBuffers();
    record_ = record;
    area_ = false;
    areaTop_ = areaLeft_ = areaHeight_ = areaWidth_ = 0;
    if (!record) {
        surface_ = nullptr;
        return;
    }
    number_ = record->number;
    displayWidth_ = record->width;
    displayHeight_ = record->height;
    surface_ = record->surface;
    if (surface_) {
        rows_ = std::min(rows_, displayHeight_);
        width_ = std::min(width_, displayWidth_);
        AllocateBuffers();
    }
}

// The area is stored before the record is checked, so that Rebind can try the same area again on a
// later record. The area's size then stands in for the display's, which makes SetRows and SetWidth
// stop at its edges.
void CSpanView::BindArea(DisplayRecord* record, int16_t top, int16_t left, int16_t height,
                         int16_t width) {
    FreeBuffers();
    record_ = record;
    area_ = true;
    areaTop_ = top;
    areaLeft_ = left;
    areaHeight_ = height;
    areaWidth_ = width;
    surface_ = nullptr;
    if (!record)
        return;
    number_ = record->number;
    if (!AreaFits())
        return;
    displayWidth_ = width;
    displayHeight_ = height;
    FollowDisplaySurface();
    if (surface_) {
        rows_ = std::min(rows_, displayHeight_);
        width_ = std::min(width_, displayWidth_);
        AllocateBuffers();
    }
}

void CSpanView::Rebind(DisplayRecord* record) {
    if (area_)
        BindArea(record, areaTop_, areaLeft_, areaHeight_, areaWidth_);
    else
        Bind(record);
}

bool CSpanView::AreaFits() const {
    return record_ && areaTop_ >= 0 && areaLeft_ >= 0 && areaHeight_ > 0 && areaWidth_ > 0 &&
           int32_t{areaTop_} + areaHeight_ <= record_->height &&
           int32_t{areaLeft_} + areaWidth_ <= record_->width;
}

// Recomputes just the surface pointer and leaves the buffers alone. The offset counts one byte per
// pixel: pitch 640, top 10 and left 20 give 6420.
void CSpanView::FollowDisplaySurface() {
    if (!record_)
        return;
    if (!area_) {
        surface_ = record_->surface;
        return;
    }
    // An area that no longer lies inside its display draws nowhere.
    surface_ = record_->surface && AreaFits()
                   ? record_->surface + int32_t{record_->pitch} * areaTop_ + areaLeft_
                   : nullptr;
}

void CSpanView::AllocateBuffers() {
    if (allocated_)
        return;
    // Sized for the display's full height: SetRows may later draw any number
    // of rows up to it.
    const int32_t rows = std::max<int32_t>(displayHeight_, 1);
    const uint32_t words = uint32_t(wordsPerRow_) * uint32_t(rows);
    buckets_ = static_cast<SpanEdge**>(MemAllocZero(uint32_t(rows) * sizeof(SpanEdge*)));
    // One entry more than there are rows: an edge may end at the row just past the last, and
    // Bucket and BuildSpans both mark that entry.
    endFlags_ = static_cast<uint16_t*>(MemAllocZero(uint32_t(rows + 1) * sizeof(uint16_t)));
    spans_[0] = static_cast<uint32_t*>(MemAlloc(words * 4));
    spans_[1] = static_cast<uint32_t*>(MemAlloc(words * 4));
    if (!buckets_ || !endFlags_ || !spans_[0] || !spans_[1] || !edges_.Start() ||
        !polygons_.Start()) {
        ++RenderStatistics().poolFailures;
        // FreeBuffers returns at once while allocated_ is 0, so it is set here to have the partly
        // made buffers freed.
        allocated_ = 1;
        FreeBuffers();
        return;
    }
    capacity_[0] = capacity_[1] = words;
    current_ = 0;
    allocatedRows_ = static_cast<int16_t>(rows);
    allocated_ = 1;
    // Priorities start at 1 because the build shows only polygons of priority above 0.
    priority_ = 1;
    // Must follow allocated_ = 1, as Reset does nothing without it.
    Reset();
}

void CSpanView::TouchBuffers() {
    if (!allocated_ || !spans_[0])
        return;
    const size_t rows = size_t(std::max<int16_t>(allocatedRows_, 0));
    TouchPages(buckets_, rows * sizeof(SpanEdge*));
    TouchPages(endFlags_, (rows + 1) * sizeof(uint16_t));
    TouchPages(spans_[0], size_t(capacity_[0]) * 4);
    TouchPages(spans_[1], size_t(capacity_[1]) * 4);
}

void CSpanView::FreeBuffers() {
    if (!allocated_)
        return;
    MemFree(buckets_);
    MemFree(endFlags_);
    MemFree(spans_[0]);
    MemFree(spans_[1]);
    buckets_ = nullptr;
    endFlags_ = nullptr;
    spans_[0] = spans_[1] = nullptr;
    capacity_[0] = capacity_[1] = 0;
    allocatedRows_ = 0;
    MemFree(shares_);
    shares_ = nullptr;
    shareCapacity_ = 0;
    // shares_ is already null here, so the generation can wrap without touching freed memory.
    ForgetShares();
    edges_.Free();
    polygons_.Free();
    ground_ = &ownGround_;
    allocated_ = 0;
}

// Lists are packed from row 0 down, so with fewer rows the previous list still serves by its first
// rows. With more rows it has no entries for the new ones and must be reset. Reset also empties
// the buckets, so growing the view loses the edges added since the last flush.
void CSpanView::SetRows(int16_t n) {
    n = std::min(n, displayHeight_);
    if (n < 0)
        n = 0;
    if (n == rows_)
        return;
    const bool grew = n > rows_;
    rows_ = n;
    if (grew)
        Reset();
}

// Every change resets, as the runs of the previous list were closed at the old width.
void CSpanView::SetWidth(int16_t n) {
    n = std::min(n, displayWidth_);
    if (n < 0)
        n = 0;
    if (n == width_)
        return;
    width_ = n;
    Reset();
}

// Rows start to end - 1 are written by XOR with the difference of old and new colour, the others
// by storing the new colour. An end of 0 means no band.
void CSpanView::SetXorBand(int16_t start, int16_t end) {
    bandStart_ = start;
    bandEnd_ = end;
}

// Rewrites the previous list as one background run per row: a count of 1, then the run's end in
// the upper 16 bits and its colour in the lower. Width 320 and background 5 give 0x01400005. No
// pixel is written here, and the next flush also skips runs that come out as background.
void CSpanView::InvalidatePreviousList() {
    uint32_t* old = spans_[1 - current_];
    const int32_t rows = std::min<int32_t>(rows_, allocatedRows_);
    for (int32_t r = 0; r < rows; ++r) {
        old[2 * r] = 1;
        old[2 * r + 1] = (uint32_t(uint16_t(width_)) << 16) | background_;
    }
    fullRedraw_ = 1;
}

void CSpanView::Reset() {
    if (!allocated_)
        return;
    InvalidatePreviousList();
    std::memset(buckets_, 0, uint32_t(allocatedRows_) * sizeof(SpanEdge*));
    std::memset(endFlags_, 0, uint32_t(allocatedRows_ + 1) * sizeof(uint16_t));
    ForgetShares();
    bandStart_ = 32767;
    bandEnd_ = 0;
    skipNextFlush_ = 0;
}

SpanPolygon* CSpanView::TakePolygon() {
    if (!allocated_)
        return nullptr;
    return polygons_.Take();
}

// Uses up a record and a priority as a drawn polygon would, leaving the numbering of later
// polygons unchanged.
void CSpanView::PassPolygon() {
    if (!allocated_)
        return;
    polygons_.Take();
    priority_ = static_cast<uint16_t>(priority_ + 1);
}

// Returns the colour's map word, whose low byte is the palette entry, or 0 when there is none,
// which callers take as "do not draw". allocated tells whether an entry had to be assigned.
uint32_t CSpanView::ColourWord(uint16_t colour, bool* allocated) {
    *allocated = false;
    DisplayRecord* record = record_;
    if (!record || colour >= record->mapSize) {
        ++RenderStatistics().badColours;
        return 0;
    }
    const uint16_t w = record->mapWords[colour];
    const uint32_t e = w & 0xFFu;
    // The colour still owns entry e as long as its stamp equals the entry's owner stamp; otherwise
    // the entry has gone to another colour and a new one is needed.
    if (record->colourStamps[colour] == record->ownerStamp[e]) {
        record->usedThisFrame[e] = 1;
        return w;
    }
    *allocated = true;
    return AssignPaletteEntry(record, colour);
}

// Each polygon gets the next priority up, so what is added later covers what was added earlier.
// The zero stamp and null tieNext tell the build that the polygon has not been in its inside
// chain.
SpanPolygon* CSpanView::StartPolygon(SpanPolygon* polygon, uint32_t word) {
    polygon->inside = 0;
    polygon->priority = static_cast<int16_t>(priority_);
    priority_ = static_cast<uint16_t>(priority_ + 1);
    polygon->colour = word;
    polygon->stamp = 0;
    polygon->leftAt = 0;
    polygon->tieNext = nullptr;
    return polygon;
}

// ---- sharing edges ----------------------------------------------------------
//
// A polygon edge with the same start row, x, slope and end row as an edge
// already there that has no second polygon becomes that edge's second
// polygon instead of an edge of its own.  Of several such edges it is the
// first in the row's order: the dot edges, which go before their equals,
// the last added first, then the one polygon edge without a partner (a
// polygon edge is only stored alone when none could take it).  Each slot
// keeps that order as a stack through shareNext.

// A slot names its key by the row and 16 bits of the key's hash; the rest
// of the key is its first edge's.  A slot whose edges are all taken (head
// null) stands for any key of its row and hash bits: the next such key
// may take it over.
struct CSpanView::ShareSlot {
    // The slot counts as filled only while this equals shareGeneration_, so a new generation
    // empties the table without clearing it.
    uint32_t generation;
    int16_t row;
    uint16_t check;
    SpanEdge* head;
};

namespace {

// The low bits choose the slot and the upper 16 become its check value. The row is moved to the
// upper half so that it does not overlap the slope.
inline uint32_t ShareHash(int32_t row, int32_t x, int32_t slope, int32_t end) {
    uint64_t h = uint64_t(uint32_t(x)) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(uint32_t(slope)) + (uint64_t(uint32_t(row)) << 32)) * 0xC2B2AE3D27D4EB4Full;
    h ^= uint64_t(uint32_t(end)) * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

} // namespace

// Keeps the table at most half full, so that a search in FindShare meets an unused slot and ends.
// The capacity stays a power of two for the index mask. With 256 slots, 100 used and 60 more
// wanted, 320 exceeds 256 and the table grows to 512.
bool CSpanView::ReserveShares(uint32_t more) {
    const uint64_t need = uint64_t(shareUsed_) + more;
    if (need * 2 <= shareCapacity_)
        return true;
    uint64_t capacity = shareCapacity_ ? shareCapacity_ : 256;
    while (capacity < need * 2)
        capacity *= 2;
    if (capacity * sizeof(ShareSlot) > kHeapLimit / 4)
        return false;
    auto* grown = static_cast<ShareSlot*>(MemAllocZero(uint32_t(capacity * sizeof(ShareSlot))));
    if (!grown)
        return false;
    ShareSlot* old = shares_;
    const uint32_t oldCapacity = shareCapacity_;
    shares_ = grown;
    shareCapacity_ = static_cast<uint32_t>(capacity);
    shareUsed_ = 0;
    // Only slots of this generation that still have edges move over. Moving the head is enough,
    // since the rest of the stack hangs on it through shareNext; FindShare counts shareUsed_ up
    // again.
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        const ShareSlot& o = old[i];
        if (o.generation == shareGeneration_ && o.head) {
            ShareSlot* slot = FindShare(o.row, o.head->x, o.head->slope, o.head->endRow);
            slot->head = o.head;
        }
    }
    MemFree(old);
    return true;
}

// The slot returned may have a null head, which means no edge to share; the caller may then put
// its own there. The pointer holds until ReserveShares next grows the table.
CSpanView::ShareSlot* CSpanView::FindShare(int32_t row, int32_t x, int32_t slope, int32_t end) {
    const uint32_t mask = shareCapacity_ - 1;
    const uint32_t hash = ShareHash(row, x, slope, end);
    const auto check = static_cast<uint16_t>(hash >> 16);
    // The key's own slot, should it have edges; else the first free slot of
    // its row and hash bits on the way, or a new one.
    ShareSlot* free = nullptr;
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
        ShareSlot& slot = shares_[i];
        // A slot of an older generation ends the search. Emptied slots keep their generation and
        // place, so the path to keys stored beyond them is not cut.
        if (slot.generation != shareGeneration_) {
            if (free)
                return free;
            slot = ShareSlot{shareGeneration_, static_cast<int16_t>(row), check, nullptr};
            ++shareUsed_;
            return &slot;
        }
        if (slot.row != row || slot.check != check)
            continue;
        if (!slot.head) {
            if (!free)
                free = &slot;
        } else if (slot.head->x == x && slot.head->slope == slope && slot.head->endRow == end) {
            return &slot;
        }
    }
}

// The sequence number sits above the two kind bits. Pushing on the front reverses the bucket, and
// the build uses the number to settle the order of edges with equal x and slope. The end flag
// makes the build merge its edge list again at the row where this edge stops.
void CSpanView::Bucket(int32_t row, SpanEdge* edge, uint8_t kind) {
    edge->order = (edgeSequence_++ << 2) | kind;
    edge->next = buckets_[row];
    buckets_[row] = edge;
    endFlags_[std::min<int32_t>(edge->endRow, rows_)] = 1;
}

void CSpanView::ForgetShares() {
    ++shareGeneration_;
    shareUsed_ = 0;
    edgeSequence_ = 0;
    if (shareGeneration_ == 0) {
        // After 2^32 frames: no slot may look current.
        if (shares_)
            std::memset(shares_, 0, shareCapacity_ * sizeof(ShareSlot));
        // 0 is skipped because freshly zeroed slots carry it and would look current.
        shareGeneration_ = 1;
    }
}

// Takes quarter pixels and gives x and slope in 16.16 pixels. A row counts when its top line is
// crossed, the end row excluded. From (8, 5) to (40, 13): rows 2 and 3, slope 65536 per quarter
// row, x = 131072 + 3 * 65536 = 327680, which is 5 pixels at the top of row 2, then 4 pixels more
// per row.
void CSpanView::AddEdge(SpanPolygon* polygon, int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
    const int32_t rowA = (ya + 3) >> 2;
    const int32_t rowB = (yb + 3) >> 2;
    // The edge crosses no row's top line and changes nothing. Past this test dy cannot be 0.
    if (rowA == rowB)
        return;
    const bool aUpper = rowA < rowB;
    const int32_t xt = aUpper ? xa : xb, yt = aUpper ? ya : yb;
    const int32_t xu = aUpper ? xb : xa, yu = aUpper ? yb : ya;
    const int32_t end = aUpper ? rowB : rowA;
    const auto dy = static_cast<int16_t>(yu - yt);
    int32_t slope = (xu * 16384 - xt * 16384) / dy;
    int32_t x = xt * 16384;
    int32_t start;
    // Moves x down to the next row's top line while the slope is still per quarter row; the slope
    // is made per row only afterwards.
    if (yt & 3) {
        x = Wrap32(int64_t{x} + int64_t{4 - (yt & 3)} * slope);
        start = (yt + 4) >> 2;
    } else {
        start = yt >> 2;
    }
    slope = Wrap32(int64_t{slope} * 4);
    // A vertical edge on the right clip limit, (4 w - 1) quarter pixels, can be left out because
    // the build closes every row at the width.
    if (x == (int32_t{width_} - 1) * 65536 + kRightLimitX && slope == 0)
        return;
    // Rows outside the view are never built: an edge wholly below them is
    // dropped, one that starts above them enters at row 0.
    if (start >= rows_ || end <= 0)
        return;
    if (start < 0) {
        x = Wrap32(int64_t{x} - int64_t{start} * slope);
        start = 0;
    }
    // An end cut to 32767 no longer tells the true end row, so such an edge neither joins a
    // partner nor is offered as one.
    const int16_t endRow = static_cast<int16_t>(std::min<int32_t>(end, 32767));
    ShareSlot* slot = FindShare(start, x, slope, endRow);
    if (SpanEdge* partner = slot->head; partner && endRow == end) {
        // The partner leaves the stack here, so an edge gets at most two polygons.
        partner->second = polygon;
        slot->head = partner->shareNext;
        return;
    }
    SpanEdge* edge = edges_.Take();
    if (!edge)
        return;  // cannot happen after Reserve
    edge->first = polygon;
    edge->second = nullptr;
    edge->x = x;
    edge->slope = slope;
    edge->colour = 0;
    edge->endRow = endRow;
    edge->shareNext = nullptr;
    if (endRow == end)
        slot->head = edge;
    Bucket(start, edge, kPolygonEdge);
}

// A null polygon still uses up a priority, while a colour without a word returns before one is
// taken. Fewer than two points make no edges, but the polygon is started and returned.
SpanPolygon* CSpanView::AddPolygonEdges(SpanPolygon* polygon, uint16_t colour, uint16_t count,
                                        const int16_t* pairs) {
    if (!allocated_)
        return nullptr;
    if (!polygon) {
        priority_ = static_cast<uint16_t>(priority_ + 1);
        return nullptr;
    }
    bool allocated = false;
    const uint32_t word = ColourWord(colour, &allocated);
    if (word == 0)
        return nullptr;
    StartPolygon(polygon, word);
    if (count < 2) {
        Received(polygon, colour);
        return polygon;
    }
    // Both reserves come before the first edge, so that running out of memory cannot leave an open
    // outline in the buckets.
    if (!edges_.Reserve(count) || !ReserveShares(count)) {
        ++RenderStatistics().poolFailures;
        return nullptr;
    }
    // Edges in the order (0, n - 1), (n - 1, n - 2), ..., (1, 0).
    int32_t k = 0;
    for (int32_t j = count - 1; j >= 0; k = j, --j)
        AddEdge(polygon, pairs[2 * k], pairs[2 * k + 1], pairs[2 * j], pairs[2 * j + 1]);
    Received(polygon, colour);
    return polygon;
}

SpanPolygon* CSpanView::AddPolygon(SpanPolygon* polygon, uint16_t colour, uint16_t count,
                                   const ScreenPoint* points) {
    if (!allocated_)
        return nullptr;
    StageBuffers& s = gStages;
    const uint16_t n = ClipToPaneL(points, count, s.a, s.b, s.pane, kPolygonPoints);
    // Clipped away entirely: the priority is still counted.
    if (!n) {
        priority_ = static_cast<uint16_t>(priority_ + 1);
        return nullptr;
    }
    return AddPolygonEdges(polygon, colour, n, s.pane);
}

// For points known to lie inside the clip rectangle: they are only rebased to its corner and
// narrowed to 16 bits. count must not exceed kPolygonPoints, the room in the pane buffer.
SpanPolygon* CSpanView::AddPolygonWithin(SpanPolygon* polygon, uint16_t colour, uint16_t count,
                                         const ScreenPoint* points) {
    if (!allocated_)
        return nullptr;
    const ClipRect r = CurrentClipRect();
    int16_t* pane = gStages.pane;
    for (uint16_t i = 0; i < count; ++i) {
        pane[2 * i] = static_cast<int16_t>(points[i].x - r.left);
        pane[2 * i + 1] = static_cast<int16_t>(points[i].y - r.top);
    }
    return AddPolygonEdges(polygon, colour, count, pane);
}

// The caller's points are changed in place, and clipping sees the magnified ones.
SpanPolygon* CSpanView::AddPolygonScaled(SpanPolygon* polygon, uint16_t colour, uint16_t count,
                                         ScreenPoint* points, uint8_t shift) {
    ShiftPoints(points, count, shift);
    return AddPolygon(polygon, colour, count, points);
}

SpanPolygon* CSpanView::AddPolygon2D(SpanPolygon* polygon, uint16_t colour, uint16_t count,
                                     const int16_t* pairs) {
    if (!allocated_)
        return nullptr;
    StageBuffers& s = gStages;
    // The stages alternate between the two short buffers so that none reads what it is writing;
    // the last one also rebases to the pane.
    uint16_t n = ClipLeft(pairs, count, s.shortA, kPolygonPoints);
    if (n)
        n = ClipRight(s.shortA, n, s.shortB, kPolygonPoints);
    if (n)
        n = ClipBottom(s.shortB, n, s.shortA, kPolygonPoints);
    if (n)
        n = ClipTopToPane(s.shortA, n, s.pane, kPolygonPoints);
    if (!n) {
        priority_ = static_cast<uint16_t>(priority_ + 1);
        return nullptr;
    }
    return AddPolygonEdges(polygon, colour, n, s.pane);
}

// Points are dropped or kept whole, not clipped. A size other than 0 applies to all points; with 0
// each point takes its own from sizes, which must then be given.
SpanPolygon* CSpanView::AddPoints(SpanPolygon* polygon, uint16_t colour, uint16_t count,
                                  const ScreenPoint* points, uint16_t size, const uint16_t* sizes) {
    if (!allocated_)
        return nullptr;
    const ClipRect clip = CurrentClipRect();
    StageBuffers& s = gStages;
    uint16_t used = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const ScreenPoint& p = points[i];
        // 12 quarter pixels are 3 pixels, the room kept free at the right and bottom.
        if (p.x < clip.left || p.x > int32_t{clip.right} - 12 || p.y < clip.top ||
            p.y > int32_t{clip.bottom} - 12)
            continue;
        if (used == kPolygonPoints) {
            ++RenderStatistics().lightPointsDropped;
            continue;
        }
        s.pane[2 * used] = static_cast<int16_t>(p.x - clip.left);
        s.pane[2 * used + 1] = static_cast<int16_t>(p.y - clip.top);
        // Stored at the index of the kept point, not the source index, so it stays paired with the
        // pane entry.
        s.sizes[used] = size ? size : sizes[i];
        ++used;
    }
    if (used == 0 || !polygon) {
        priority_ = static_cast<uint16_t>(priority_ + 1);
        return nullptr;
    }
    return AddDots(polygon, colour, used, size, s.sizes);
}

// Only positions are magnified; the sizes stay in screen pixels.
SpanPolygon* CSpanView::AddPointsScaled(SpanPolygon* polygon, uint16_t colour, uint16_t count,
                                        ScreenPoint* points, uint16_t size, const uint16_t* sizes,
                                        uint8_t shift) {
    ShiftPoints(points, count, shift);
    return AddPoints(polygon, colour, count, points, size, sizes);
}

// Pushes on top of the slot's stack, so the dot added last is the first to be shared, as the
// build's order for equal edges requires.
void CSpanView::BucketDotEdge(int32_t row, SpanEdge* edge) {
    ShareSlot* slot = FindShare(row, edge->x, 0, edge->endRow);
    edge->shareNext = slot->head;
    slot->head = edge;
    Bucket(row, edge, kDotEdge);
}

// Draws each point as a square between two vertical edges. Pane (40, 21) with size 2 gives row (21
// + 3) >> 2 = 6 to end row 8, and x from 10 to 12 pixels: pixels 10 and 11 on rows 6 and 7.
SpanPolygon* CSpanView::AddDots(SpanPolygon* polygon, uint16_t colour, uint16_t count,
                                uint16_t /*size*/, const uint16_t* sizes) {
    bool allocated = false;
    const uint32_t word = ColourWord(colour, &allocated);
    if (word == 0)
        return nullptr;
    DisplayRecord* record = record_;
    if (allocated && record->bankState[1] == 1) {
        // Light points keep their own colour in bank 1.
        if (const CColourSource* colours = ColourSource()) {
            // The entry's counterpart has the mask bits set as well: entry 0x12 with mask 0x80
            // gives 0x92.
            const uint32_t partner = (word & 0xFFu) | (record->maskA & 0xFFu);
            SetPaletteEntry(record, colours->ColourAt(colour), static_cast<uint16_t>(partner), 1);
        }
    }
    StartPolygon(polygon, word);
    if (!edges_.Reserve(2u * count) || !ReserveShares(2u * count)) {
        ++RenderStatistics().poolFailures;
        return nullptr;
    }
    const int16_t* pane = gStages.pane;
    for (uint16_t i = 0; i < count; ++i) {
        const int32_t s = sizes[i];
        const int32_t r = (int32_t{pane[2 * i + 1]} + 3) >> 2;
        if (s <= 0 || r >= rows_)
            continue;
        const int32_t end = std::min<int32_t>(r + s, 32767);
        SpanEdge* left = edges_.Take();
        SpanEdge* right = edges_.Take();
        if (!left || !right)
            break;
        const int32_t x = int32_t{pane[2 * i]} * 16384;
        // A large size wraps: from x = 0, size 32768 gives -2^31, which lies left of the left edge
        // and takes the branch for wrapped edges below.
        const int32_t rightX = Wrap32(int64_t{x} + int64_t{s} * 65536);
        *left = SpanEdge{polygon, nullptr, x, 0, 0, static_cast<int16_t>(end), 0, nullptr, nullptr};
        *right = SpanEdge{polygon, nullptr, rightX, 0, 0, static_cast<int16_t>(end), 0, nullptr, nullptr};
        BucketDotEdge(r, left);
        if (rightX >= x) {
            BucketDotEdge(r, right);
        } else {
            // Placed right after the left edge, where a search onward from
            // it stops; no later edge reaches it to share it.
            right->shareNext = left;
            Bucket(r, right, kDotEdgeWrapped);
        }
    }
    Received(polygon, colour);
    return polygon;
}

// Doubles the list, from 0x1000000 words on adds that many, and takes the wanted size if that is
// more: 1000 words grow to 2000 for 1500 wanted, to 2500 for 2500. The list may move, so callers
// must read spans_[current_] again. On failure the old list and capacity stay.
bool CSpanView::GrowCurrentList(uint32_t words) {
    uint32_t& capacity = capacity_[current_];
    if (words <= capacity)
        return true;
    uint32_t grown = capacity < 0x1000000 ? capacity * 2 : capacity + 0x1000000;
    if (grown < words)
        grown = words;
    if (grown > kHeapLimit / 8)
        return false;
    auto* list = static_cast<uint32_t*>(MemRealloc(spans_[current_], grown * 4));
    if (!list)
        return false;
    spans_[current_] = list;
    capacity = grown;
    return true;
}

// Called at the end of every build, failed ones too. The pools can be rewound before the pixels
// are written because the run lists hold colours, not pointers to records.
void CSpanView::EndBuild() {
    ForgetShares();
    edges_.Rewind();
    polygons_.Rewind();
    priority_ = 1;
    ground_ = &ownGround_;
    ForgetLastPolygon();
    // Edges left in the buckets of rows the build did not reach (the view
    // drew fewer rows than were filled) point into the rewound pool.
    if (rows_ < allocatedRows_) {
        std::memset(buckets_ + rows_, 0, uint32_t(allocatedRows_ - rows_) * sizeof(SpanEdge*));
        std::memset(endFlags_ + rows_, 0, uint32_t(allocatedRows_ - rows_ + 1) * sizeof(uint16_t));
    }
}

void CSpanView::Flush() {
    if (!allocated_ || !surface_ || !record_)
        return;
    if (edges_.Untouched()) {
        // Nothing was drawn: the surface keeps its picture.  Polygon records
        // taken without an edge are given back, so the pool cannot creep.
        polygons_.Rewind();
        ground_ = &ownGround_;
        return;
    }
    if (!BuildSpans(this)) {
        ++RenderStatistics().framesDropped;
        InvalidatePreviousList();
        return;
    }
    // The new list becomes the previous one without a pixel written, and the next frame is
    // compared with it.
    if (skipNextFlush_) {
        current_ = 1 - current_;
        skipNextFlush_ = 0;
        fullRedraw_ = 0;
        return;
    }
    if (record_->bitsPerPixel == 8) {
        const uint32_t* newList = spans_[current_];
        const uint32_t* oldList = spans_[1 - current_];
        const int32_t rows = rows_;
        // Bytes from the end of one view row to the start of the next: pitch 640 and width 320
        // give 320.
        const int32_t step = int32_t{record_->pitch} - width_;
        uint8_t* dest = surface_;
        // XorSpans stores the new colour and XorSpansLoop applies XOR to what is there. A full
        // redraw ignores the band and stores everywhere.
        if (bandEnd_ == 0 || fullRedraw_) {
            XorSpans(&newList, &oldList, rows, dest, step, width_);
        } else {
            // Clamping gives 0 <= start <= end <= rows. Each call moves both list pointers on past
            // its rows, so the three pieces must be written from top to bottom.
            const int32_t start = std::clamp<int32_t>(bandStart_, 0, rows);
            const int32_t end = std::clamp<int32_t>(bandEnd_, start, rows);
            if (start)
                dest = XorSpans(&newList, &oldList, start, dest, step, width_);
            if (end - start)
                dest = XorSpansLoop(&newList, &oldList, end - start, dest, step, width_);
            if (rows - end)
                XorSpans(&newList, &oldList, rows - end, dest, step, width_);
        }
        // The list just written now describes the surface, and the older one is reused for the
        // next build.
        current_ = 1 - current_;
    }
    fullRedraw_ = 0;
}

} // namespace sim
