// The panel's round displays (see RoundDisplays.h).
#include "engine/cockpit/RoundDisplays.h"

#include "engine/aircraft/Zev.h"
#include "engine/cockpit/HudDraw.h"
#include "engine/cockpit/PanelFeed.h"
#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/Points2D.h"
#include "engine/render/SpanView.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

// The widest row: outside, inner-left part, inner chord, crossing, right
// part, outside to the end; a row's words with its count.
constexpr int32_t kRowWords = 8;

// The end column sits in the high 16 bits and the colour in the low 16, so a span to column 30 is
// 30 << 16 | colour.
inline uint32_t Span(int32_t end, uint16_t colour) {
    return (uint32_t(end) << 16) | colour;
}

template <class T>
T* Alloc(int32_t count) {
    return static_cast<T*>(HeapAlloc(uint32_t(count) * uint32_t(sizeof(T)), HeapScope::Run));
}

} // namespace

// ---- CRoundScope -------------------------------------------------------

CRoundScope::~CRoundScope() {
    Release();
}

// Clears the pointers as well as freeing them, since SetRect calls this before every new layout
// and the destructor calls it again: a freed block must not be handed back twice.
void CRoundScope::Release() {
    MemFree(spansNew_);
    MemFree(spansOld_);
    MemFree(edges_);
    MemFree(left_);
    MemFree(right_);
    spansNew_ = spansOld_ = nullptr;
    edges_ = nullptr;
    left_ = right_ = nullptr;
}

// The index runs from 1 to 4 (class 2 gives 3, no display gives 1). It picks both the row of the
// rectangle table and the face sprite, so it must be set before a rectangle is loaded.
void CRoundScope::SetDisplay(DisplayRecord* d) {
    display = d;
    index = int16_t((d ? std::clamp<int>(d->resolutionClass, 0, 3) : 0) + 1);
}

uint8_t* CRoundScope::Origin() const {
    if (!display || !display->surface)
        return nullptr;
    return display->surface + std::ptrdiff_t(top) * display->pitch + left;
}

namespace {
// Whether a rectangle lies wholly on the display's surface: a display whose
// rectangle is off the screen in a view (the lower panel's in the normal
// view) draws nothing there.
bool OnSurface(const DisplayRecord* d, const Rect16& r) {
    // Bottom and right are exclusive, so a rectangle may end exactly at the display's height and
    // width.
    return d && r.top >= 0 && r.left >= 0 && r.bottom <= d->height && r.right <= d->width;
}
} // namespace

// Drops the old buffers first, so an empty or off-surface rectangle leaves the scope with none,
// and the Ready() tests in Fill and Flush then stop the drawing. The display must already be set,
// as its size decides whether the rectangle is accepted.
bool CRoundScope::SetRect(const Rect16& r) {
    Release();
    top = r.top;
    left = r.left;
    width = int16_t(std::max(0, r.right - r.left));
    height = int16_t(std::max(0, r.bottom - r.top));
    halfWidth = int16_t(width / 2);
    halfHeight = int16_t(height / 2);
    if (!width || !height || !OnSurface(display, r))
        return false;
    spansNew_ = Alloc<uint32_t>(height * kRowWords);
    spansOld_ = Alloc<uint32_t>(height * kRowWords);
    // Fill passes a line on to the edge table only when it crosses at most 2 * height rows, which
    // is what this length allows for.
    edges_ = Alloc<EdgeEntry>(2 * height + 2);
    // The ten spare rows match the limit in BuildCircle, which can produce more rows than the
    // height: a radius of 40 gives y from 40 to -40, 81 rows for a height of 80.
    left_ = Alloc<int16_t>(height + 10);
    right_ = Alloc<int16_t>(height + 10);
    if (!Ready()) {
        Release();
        return false;
    }
    // Both lists start as one outside span per row, two words each, so they agree with each other
    // and with a picture that is still plain outside colour. Rows are packed with no gaps: once
    // EmitRow has written them their lengths differ, and a row can be reached only by walking the
    // ones before it.
    for (uint32_t* list : {spansNew_, spansOld_}) {
        for (int32_t r2 = 0; r2 < height; ++r2) {
            list[2 * r2] = 1;
            list[2 * r2 + 1] = Span(5000, kScopeOutside);
        }
    }
    // Equal left and right edges make a row of no width, so rows the circle does not reach stay
    // outside colour.
    for (int32_t i = 0; i < height + 10; ++i)
        left_[i] = right_[i] = halfWidth;
    return true;
}

// For when the picture beneath has been repainted: the lists must describe what is on the surface,
// or the next XOR would mix old colours into the new picture. The circle's edges are kept.
void CRoundScope::Forget() {
    for (uint32_t* list : {spansNew_, spansOld_}) {
        if (!list)
            continue;
        for (int32_t r2 = 0; r2 < height; ++r2) {
            list[2 * r2] = 1;
            list[2 * r2 + 1] = Span(5000, kScopeOutside);
        }
    }
}

// Walks half a turn, from 90 to just under 270 degrees in steps of 128/65536 of a turn, and
// mirrors each half-width h about halfWidth. A new row starts whenever the rounded y changes;
// samples with the same y overwrite one another, so the last one sets the row's width. With radius
// 40, row 0 ends at a half-width of 6. Rows follow y one for one only while a step moves y by at
// most one, up to a radius of about 81.
void CRoundScope::BuildCircle(int16_t* l, int16_t* r, int32_t radius) {
    int32_t row = -1, lastY = 0x7FFFFFFF;
    for (int32_t a = 16384; a <= 49151; a += 128) {
        const int32_t h = (8192 - CosB(BinaryAngle(a)) * radius) >> 14;
        const int32_t y = (SinB(BinaryAngle(a)) * radius + 8192) >> 14;
        if (y != lastY) {
            lastY = y;
            ++row;
        }
        // The limit is taken from the member height, so the arrays passed in must hold height + 10
        // entries.
        if (row >= height + 10)
            break;
        l[row] = int16_t(halfWidth - h);
        r[row] = int16_t(halfWidth + h);
    }
}

// Puts on the surface only the difference between the new and the old spans, then swaps the lists,
// so that spansOld_ again describes what is shown and the other can be overwritten. The local
// pointers are there because the loop advances them.
void CRoundScope::Flush() {
    uint8_t* at = Origin();
    if (!at || !Ready())
        return;
    const uint32_t* n = spansNew_;
    const uint32_t* o = spansOld_;
    XorSpansLoop(&n, &o, height, at, display->pitch - width, width);
    std::swap(spansNew_, spansOld_);
}

// Picks the colours for Fill: c[0] left and c[2] right of the line in the rows it crosses, c[1]
// for the rows above it and c[3] for those below. A level line from left to right gives S, S, G,
// G: sky above, ground below. Swapping its ends gives S, G, G, S, the picture upside down, so the
// order of a and b carries the roll.
void CRoundScope::SideColours(ScopePoint a, ScopePoint b, int32_t centre, uint16_t c[4]) {
    const uint16_t S = kScopeSky, G = kScopeGround;
    // With both ends on one side of the centre, the rows above and below the line take the same
    // colour, that of the side on which the centre lies.
    const bool bothLeft = a.x < centre && b.x < centre;
    const bool bothRight = a.x > centre && b.x > centre;
    const bool rising = b.x > a.x;
    auto set = [c](uint16_t c0, uint16_t c1, uint16_t c2, uint16_t c3) {
        c[0] = c0;
        c[1] = c1;
        c[2] = c2;
        c[3] = c3;
    };
    if (a.y < b.y) {
        if (bothLeft)
            set(G, S, S, S);
        else if (bothRight)
            set(G, G, S, G);
        else if (rising)
            set(G, S, S, G);
        else
            set(G, G, S, S);
    } else {
        if (bothLeft)
            set(S, G, G, G);
        else if (bothRight)
            set(S, S, G, S);
        else if (rising)
            set(S, S, G, G);
        else
            set(S, G, G, S);
    }
}

// Writes one row as a count followed by its spans, and returns where the next row starts. With L =
// 10, R = 70, x = 30 and no inner part, the ends are 10, 30, 70 and 5000, so the count is 4. An
// inner part from 20 to 60 gives 10, 20, 60, 70 and 5000: the crossing falls inside the hole and
// is not seen.
uint32_t* CRoundScope::EmitRow(uint32_t* out, int32_t L, int32_t R, int32_t x, uint16_t cl,
                               uint16_t cr, int32_t il, int32_t ir) {
    uint32_t* count = out++;
    auto put = [&](int32_t end, uint16_t colour) {
        *out++ = Span(end, colour);
    };
    // Pieces in order; empty ones left out.
    int32_t pos = 0;
    auto piece = [&](int32_t end, uint16_t colour) {
        if (end > pos) {
            put(end, colour);
            pos = end;
        }
    };
    // Clamping keeps the ends in ascending order when the line crosses this row outside the disc;
    // the row then takes a single colour.
    x = std::clamp(x, L, R);
    piece(L, kScopeOutside);
    if (il < ir) {
        piece(std::min(x, il), cl);
        piece(il, cr);
        piece(ir, kScopeOutside);
        piece(std::max(x, ir), cl);
        piece(R, cr);
    } else {
        piece(x, cl);
        piece(R, cr);
    }
    put(5000, kScopeOutside);
    *count = uint32_t(out - count - 1);
    return out;
}

// Builds all rows of the new span list from the line a-b and flushes them. With innerL given, rows
// from ringWidth up to innerEnd leave the inner circle in the outside colour, so only a ring is
// painted.
void CRoundScope::Fill(ScopePoint a, ScopePoint b, const int16_t* innerL, const int16_t* innerR,
                       int32_t ringWidth, int32_t innerEnd) {
    if (!Ready())
        return;
    uint16_t c[4];
    SideColours(a, b, halfWidth, c);
    ScopePoint U = a.y <= b.y ? a : b, L = a.y <= b.y ? b : a;
    int32_t dy = L.y - U.y;
    if (dy > 2 * height)  // the edge table's length
        dy = 0;
    // The table is filled from the unclipped ends so that the slope stays exact; the clipping
    // below only changes which entries are read.
    if (dy > 0)
        FillEdgeTable(edges_, c[0], U.x, U.y, L.x, L.y);
    int32_t skip = 0;
    // A line from y = -5 to 15 has dy = 20; skip becomes 5 and dy 15, so row 0 reads entry 5 of
    // the edge table.
    if (U.y < 0) {
        skip = -U.y;
        dy -= skip;
        U.y = 0;
    }
    if (L.y > height) {
        dy -= L.y - height;
        L.y = height;
    }
    U.y = std::min<int32_t>(U.y, height);
    if (dy < 0)
        dy = 0;
    uint32_t* out = spansNew_;
    auto inner = [&](int32_t row, int32_t* il, int32_t* ir) {
        if (innerL && row >= ringWidth && row < innerEnd) {
            *il = innerL[row - ringWidth];
            *ir = innerR[row - ringWidth];
        } else {
            *il = *ir = 0;
        }
    };
    for (int32_t row = 0; row < height; ++row) {
        int32_t il, ir;
        inner(row, &il, &ir);
        const int32_t Lx = left_[row], Rx = right_[row];
        if (row < U.y) {
            // Passing the right edge as the crossing, with equal colours, makes the whole row one
            // colour.
            out = EmitRow(out, Lx, Rx, Rx, c[1], c[1], il, ir);
        } else if (row < U.y + dy) {
            const int32_t x = edges_[row - U.y + skip].x;
            out = EmitRow(out, Lx, Rx, x, c[0], c[2], il, ir);
        } else {
            out = EmitRow(out, Lx, Rx, Rx, c[3], c[3], il, ir);
        }
    }
    Flush();
}

void CRoundScope::FillDisc(ScopePoint a, ScopePoint b) {
    Fill(a, b, nullptr, nullptr, 0, 0);
}

// ---- CHorizonScope -----------------------------------------------------

void CHorizonScope::SetRectFromTable(int16_t variant) {
    Rect16 r{0, 0, 0, 0};
    // Variant 1 reads the rows five further on, so index 2 takes row 2 or row 7. If the row is
    // missing, the scope keeps its previous rectangle and buffers.
    if (LoadPanelRect(11004, index + (variant == 1 ? 5 : 0), &r))
        SetRect(r);
}

bool CHorizonScope::SetRect(const Rect16& r) {
    lineCount = 0;
    // Update skips an attitude equal to the last one; this pair stands for "nothing drawn yet" and
    // makes the next call draw. InvalidatePanelRoundDisplays uses the same value.
    lastPitch = lastRoll = 17185;
    if (!CRoundScope::SetRect(r))
        return false;
    BuildCircle(left_, right_, std::min(halfWidth, halfHeight));
    // Both are in sixteenths of a pixel: a height of 90 gives a rung spacing of 160, or 10 pixels,
    // and an axis reaching 960, or 60 pixels, each way.
    spacing = int16_t(height * 16 / 9);
    axisHalf = int16_t(height * 32 / 3);
    return true;
}

// Draws the disc first, then the ladder over it. The attitude is stored only once drawing is
// certain, so a call without a surface does not count as drawn.
void CHorizonScope::Update(int16_t pitch, int16_t roll) {
    uint8_t* at = Origin();
    if (!Ready() || !at || (pitch == lastPitch && roll == lastRoll))
        return;
    lastPitch = pitch;
    lastRoll = roll;
    // A pitch of 8192 moves the horizon by half the height. With halfHeight 45 and pitch 2048 the
    // offset is 180 sixteenths, which rounds to p = 11 pixels.
    const int32_t offset = halfHeight * int32_t(pitch) * 16 / 8192;
    const int32_t p = (offset + 8) >> 4;
    int16_t s = 0, c = 0;
    SinCosB(BinaryAngle(roll), &s, &c);
    auto turn = [&](int32_t x, int32_t y) {
        // Clamped before narrowing, since a far-off point would otherwise wrap round to the
        // opposite side.
        int16_t tx = int16_t(std::clamp(x, -32768, 32767)), ty = int16_t(std::clamp(y, -32768, 32767));
        RotatePoint2D(&tx, &ty, s, c);
        return std::pair<int32_t, int32_t>(tx, ty);
    };
    const auto [ax, ay] = turn(-halfWidth, p);
    const auto [bx, by] = turn(halfWidth, p);
    FillDisc(ScopePoint{ay + halfHeight, ax + halfWidth}, ScopePoint{by + halfHeight, bx + halfWidth});

    // The ladder, in sixteenths about the centre, turned and XORed in 0x08.
    Line fresh[kMaxLines];
    int n = 0;
    const int32_t limit = 16 * halfHeight;
    auto add = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        if (n >= kMaxLines)
            return;
        const auto [p0x, p0y] = turn(x0, y0);
        const auto [p1x, p1y] = turn(x1, y1);
        fresh[n++] = Line{int16_t(p0x + 16 * halfWidth), int16_t(p0y + 16 * halfHeight),
                          int16_t(p1x + 16 * halfWidth), int16_t(p1y + 16 * halfHeight)};
    };
    add(0, std::clamp(offset - axisHalf, -limit, limit), 0, std::clamp(offset + axisHalf, -limit, limit));
    // A rung at y (sixteenths), its chord limited to lo..hi pixels (full
    // chord when lo > hi); only strictly inside the disc's rows.
    auto rung = [&](int32_t y, int32_t lo, int32_t hi) {
        if (y <= -limit || y >= limit)
            return;
        // Rounds to the nearest row alike on both sides of the centre: y = 20 gives +1 and y = -20
        // gives -1. The chord is looked up before turning, which works because the disc is the
        // same at any roll.
        const int32_t row = halfHeight + (y >= 0 ? (y + 8) / 16 : -((-y + 8) / 16));
        if (row < 0 || row >= height)
            return;
        int32_t l = left_[row] - halfWidth, r = right_[row] - halfWidth;
        if (lo <= hi) {
            l = std::max(l, lo);
            r = std::min(r, hi);
        }
        if (l < r)
            add(16 * l, y, 16 * r, y);
    };
    // Positive y is downwards, so these rungs lie below the horizon. Every third one passes lo =
    // 1, hi = 0 to get the full chord; the matching rungs above are cut to -7..8, which tells the
    // two halves apart.
    for (int k = 1; k <= 6; ++k)
        rung(offset + k * spacing, (k % 3 == 0) ? 1 : -3, (k % 3 == 0) ? 0 : 4);
    for (int k = 7; k <= 9; ++k)
        rung(offset + k * spacing, -1, 2);
    for (int k = 1; k <= 6; ++k)
        rung(offset - k * spacing, (k % 3 == 0) ? -7 : -3, (k % 3 == 0) ? 8 : 4);
    for (int k = 7; k <= 9; ++k)
        rung(offset - k * spacing, -1, 2);
    // The wing marks: the part inside the disc of a 45-degree diagonal from
    // (halfWidth + 11, halfHeight + r + 4), and its mirror.
    if (height + p > 0) {
        const int32_t rOff = p - 2;
        int32_t x = halfWidth + 11, y = halfHeight + rOff + 4;
        // Slides the start along the diagonal to row 0: y = -6 becomes y = 0 with x six further
        // right. Without it right_ would be read before its start.
        if (y < 0) {
            x -= y;
            y = 0;
        }
        int32_t fx = -1, fy = 0, lx = 0, ly = 0;
        bool inside = false, left = false;
        for (; y < height; ++x, ++y) {
            const bool in = x < right_[y];
            if (in && !inside && fx < 0) {
                fx = x;
                fy = y;
                inside = true;
            }
            if (inside && !in) {
                left = true;
                break;
            }
            if (inside) {
                lx = x;
                ly = y;
            }
        }
        // A mark is drawn only if the diagonal both enters the disc and leaves it again before the
        // last row.
        if (fx >= 0 && left) {
            const int32_t x0 = 16 * (fx - halfWidth), y0 = 16 * (fy - halfHeight);
            const int32_t x1 = 16 * (lx - halfWidth), y1 = 16 * (ly - halfHeight);
            add(x0, y0, x1, y1);
            add(-x0, y0, -x1, y1);
        }
    }
    // The flush XORed only the change in the disc, so the old ladder's 0x08 is still on the
    // surface and drawing its lines once more removes it. The order of the two loops does not
    // matter, as XOR gives the same result either way.
    const int32_t pitchBytes = display->pitch;
    for (int i = 0; i < n; ++i)
        XorLineSubpixel(at, pitchBytes, fresh[i].x0, fresh[i].y0, fresh[i].x1, fresh[i].y1, 0x08);
    for (int i = 0; i < lineCount; ++i)
        XorLineSubpixel(at, pitchBytes, lines[i].x0, lines[i].y0, lines[i].x1, lines[i].y1, 0x08);
    // These must be exactly the lines now on the surface, since the next Update erases by
    // repeating them.
    std::copy(fresh, fresh + n, lines);
    lineCount = int16_t(n);
}

// ---- CHorizonSpriteScope -----------------------------------------------

CHorizonSpriteScope::~CHorizonSpriteScope() {
    MemFree(innerLeft_);
    MemFree(innerRight_);
}

void CHorizonSpriteScope::SetRectFromTable(int16_t variant) {
    Rect16 r{0, 0, 0, 0};
    if (LoadPanelRect(11005, index + (variant == 1 ? 5 : 0), &r))
        SetRect(r);
}

// The inner arrays are freed before the base call because that call may fail and return early.
// After success the base has set every row to no width, and the outer circle is then built over
// it.
bool CHorizonSpriteScope::SetRect(const Rect16& r) {
    MemFree(innerLeft_);
    MemFree(innerRight_);
    innerLeft_ = innerRight_ = nullptr;
    faceDrawn = 0;
    if (!CRoundScope::SetRect(r))
        return false;
    // Sprites 911 to 914 for index 1 to 4.
    face = FindPanelResource("SPDX", uint32_t(910 + index));
    static constexpr Rect16 kFaces[4] = {{0, 0, 96, 96}, {0, 1, 114, 113}, {0, 0, 143, 143},
                                         {0, 0, 161, 161}};
    static constexpr int16_t kRing[4] = {8, 12, 15, 18};
    faceRect = kFaces[std::clamp<int>(index - 1, 0, 3)];
    ringWidth = kRing[std::clamp<int>(index - 1, 0, 3)];
    const int32_t outer = std::min(halfWidth, halfHeight);
    BuildCircle(left_, right_, outer);
    // With height 96 and ring width 8 the inner part covers rows 8 to 87, and the arrays hold 98
    // entries indexed from row 8.
    innerEnd = int16_t(std::max(0, height - ringWidth));
    const int32_t rows = std::max(1, height - ringWidth + 10);
    innerLeft_ = Alloc<int16_t>(rows);
    innerRight_ = Alloc<int16_t>(rows);
    if (!innerLeft_ || !innerRight_) {
        Release();
        return false;
    }
    for (int32_t i = 0; i < rows; ++i)
        innerLeft_[i] = innerRight_[i] = halfWidth;
    // The inner circle's rows from the ring width down.
    const int16_t savedHeight = height;
    // BuildCircle stops at height + 10 rows, so the height is lowered for this call to make that
    // limit equal the length of the inner arrays. halfWidth is untouched, which keeps both circles
    // on the same centre.
    height = int16_t(rows - 10);
    BuildCircle(innerLeft_, innerRight_, std::max<int32_t>(0, outer - ringWidth));
    height = savedHeight;
    return true;
}

void CHorizonSpriteScope::DrawFace() {
    uint8_t* at = Origin();
    if (!faceDrawn && face && at) {
        BlitRleSprite(face, Rect16{0, 0, int16_t(faceRect.bottom - faceRect.top),
                                   int16_t(faceRect.right - faceRect.left)},
                      at + std::ptrdiff_t(faceRect.top) * display->pitch + faceRect.left,
                      display->pitch, SpritePos{0, 0});
        faceDrawn = 1;
    }
    Flush();
}

// The line runs through the centre, so only roll matters. There is no test for an unchanged roll:
// each call rebuilds the ring, and an equal picture simply XORs to no change.
void CHorizonSpriteScope::Update(int16_t roll) {
    if (!Ready() || !innerLeft_ || !Origin())
        return;
    int16_t s = 0, c = 0;
    SinCosB(BinaryAngle(roll), &s, &c);
    int16_t ax = int16_t(-halfWidth), ay = 0, bx = halfWidth, by = 0;
    RotatePoint2D(&ax, &ay, s, c);
    RotatePoint2D(&bx, &by, s, c);
    const ScopePoint A{ay + halfHeight, ax + halfWidth}, B{by + halfHeight, bx + halfWidth};
    // The face goes under the ring once (its disc keeps colour 0xDF in both
    // span lists, so the flushes never touch it).
    if (!faceDrawn && face) {
        uint8_t* at = Origin();
        BlitRleSprite(face, Rect16{0, 0, int16_t(faceRect.bottom - faceRect.top),
                                   int16_t(faceRect.right - faceRect.left)},
                      at + std::ptrdiff_t(faceRect.top) * display->pitch + faceRect.left,
                      display->pitch, SpritePos{0, 0});
        faceDrawn = 1;
    }
    Fill(A, B, innerLeft_, innerRight_, ringWidth, innerEnd);
}

// ---- CSectorScope ------------------------------------------------------

namespace {
// The step of the sweep, shared by all sector scopes and put back to 0 by the run reset; the
// spokes themselves belong to each scope.
int16_t gSweep = 0;
const CRunReset gSweepReset([] { gSweep = 0; });
} // namespace

void CSectorScope::SetDisplay(DisplayRecord* d) {
    display = d;
    index = int16_t((d ? std::clamp<int>(d->resolutionClass, 0, 3) : 0) + 1);
}

void CSectorScope::SetRectFromTable(int16_t variant) {
    Rect16 r{0, 0, 0, 0};
    if (LoadPanelRect(11006, index + (variant == 1 ? 5 : 0), &r))
        SetRect(r);
}

// An empty or off-surface rectangle gets zero size, which makes Origin() return null and so stops
// all drawing. The index must be set first, as it selects sprites 921 to 924.
void CSectorScope::SetRect(const Rect16& r) {
    face = FindPanelResource("SPDX", uint32_t(920 + index));
    top = r.top;
    left = r.left;
    const bool on = OnSurface(display, r);
    width = int16_t(on ? std::max(0, r.right - r.left) : 0);
    height = int16_t(on ? std::max(0, r.bottom - r.top) : 0);
    halfWidth = int16_t(width / 2);
    halfHeight = int16_t(height / 2);
    minLength = int16_t(width / 10);
    redrawAll = 1;
}

uint8_t* CSectorScope::Origin() const {
    if (!display || !display->surface || !width || !height)
        return nullptr;
    return display->surface + std::ptrdiff_t(top) * display->pitch + left;
}

int32_t CSectorScope::Pitch() const {
    return display ? display->pitch : 0;
}

// Keeps the five largest values in descending order, each new one pushing smaller ones down. Equal
// signals count separately: 9, 7, 7, 5, 3, 1 gives 3. With fewer than five entries the weakest is
// returned, and with none 0.
uint8_t CSectorScope::FifthStrongest(const uint8_t* signals, int n) {
    uint8_t best[5] = {};
    for (int i = 0; i < n; ++i) {
        uint8_t v = signals[i];
        for (uint8_t& b : best)
            if (v > b)
                std::swap(v, b);
    }
    if (n <= 0)
        return 0;
    return best[std::min(n, 5) - 1];
}

// Angle 0 points up and growing angles turn to the left. Signal 128 with halfWidth 80 gives a
// length of 40; weak signals are held at minLength so that their direction stays readable.
void CSectorScope::Compute(int16_t angle, uint8_t signal, int16_t* dx, int16_t* dy) const {
    int16_t s = 0, c = 0;
    SinCosB(BinaryAngle(angle), &s, &c);
    const int32_t length = std::max<int32_t>(signal * halfWidth / 256, minLength);
    *dx = int16_t((8192 - s * length) >> 14);
    *dy = int16_t((c * length + 8192) >> 14);
}

// Erasing clears both line bits, 0x02 and 0x04, so the caller need not know which kind was drawn,
// but it also takes those bits from any line crossing there.
void CSectorScope::Line(int16_t dx, int16_t dy, bool erase, uint8_t bits) {
    uint8_t* at = Origin();
    if (!at)
        return;
    if (erase)
        AndLine(at, Pitch(), halfWidth, halfHeight, halfWidth + dx, halfHeight - dy, 0xF9);
    else
        OrLine(at, Pitch(), halfWidth, halfHeight, halfWidth + dx, halfHeight - dy, bits);
}

// Does nothing when the diamond is already in the wanted state. Erasing uses markerX and markerY,
// so they must still hold the position at which it was drawn.
void CSectorScope::Marker(bool draw) {
    uint8_t* at = Origin();
    if (!at || draw == (markerShown != 0))
        return;
    const int32_t x = markerX, y = markerY, p = Pitch();
    const int32_t pts[5][2] = {{x, y - 3}, {x + 3, y}, {x, y + 3}, {x - 3, y}, {x, y - 3}};
    for (int i = 0; i < 4; ++i) {
        if (draw)
            OrLine(at, p, pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], 0x04);
        else
            AndLine(at, p, pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], 0xFB);
    }
    markerShown = draw ? 1 : 0;
}

// Erases from the line ends stored in the threat entries and the spokes, so it must run before
// those are recomputed. With null or an aircraft that is not a Zev, only the spokes and the marker
// are handled.
void CSectorScope::EraseAll(CAircraft* aircraft) {
    if (Zev* z = dynamic_cast<Zev*>(aircraft)) {
        CThreatList& list = z->threats;
        for (int16_t i = 0; i < list.count; ++i)
            Line(list.entries[i].display[2], list.entries[i].display[3], true, 0);
    }
    for (const Spoke& s : spokes)
        Line(s.dx, s.dy, true, 0);
    if (markerShown) {
        Marker(false);
        if (aircraft)
            aircraft->changeFlags |= 0x10;
    }
}

// One step per call. Six spokes start a sixth of a turn apart (10922 of 65536), odd ones turning
// against even ones, and make one full turn in 256 steps while growing from minLength. The last
// step erases them and returns to 0, so the next call begins a new sweep.
void CSectorScope::SweepStep(CAircraft* aircraft) {
    if (gSweep == 0) {
        EraseAll(aircraft);
        for (int i = 0; i < 6; ++i)
            spokes[i] = Spoke{0, uint8_t(i & 1 ? kThreatMissile : 0), 0, 0, int16_t(i * 10922)};
    }
    if (gSweep < 256) {
        for (int i = 0; i < 6; ++i) {
            Spoke& s = spokes[i];
            if (!covered_)
                Line(s.dx, s.dy, true, 0);
            s.signal = uint8_t(gSweep);
            const int16_t turn = int16_t(gSweep * 256);
            Compute(int16_t(i % 2 == 0 ? s.bearing + turn : s.bearing - turn), s.signal, &s.dx, &s.dy);
            Line(s.dx, s.dy, false, (s.flags & kThreatMissile) ? 0x04 : 0x02);
        }
        ++gSweep;
    }
    if (gSweep >= 256) {
        for (Spoke& s : spokes)
            Line(s.dx, s.dy, true, 0);
        gSweep = 0;
    }
}

// Repaints the face, then handles the states in order: off, sweeping, normal. The first two return
// early, and each stores flagsSeen, since the next call detects changes of state by comparing with
// it.
void CSectorScope::Update(CAircraft* aircraft, uint16_t heading, uint32_t change) {
    uint8_t* at = Origin();
    Zev* zev = dynamic_cast<Zev*>(aircraft);
    if (!at || !zev)
        return;
    // The rows blitter includes the bottom row, hence height - 1.
    if (face)
        BlitRleSpriteRows(face, Rect16{0, 0, int16_t(height - 1), width}, at, Pitch(), SpritePos{0, 0});
    // The face wiped the last frame's lines: a line is only drawn again,
    // since erasing one (AND) after others were drawn would take their
    // bits where they cross (all meet at the centre).
    covered_ = face != nullptr;
    CThreatList& list = zev->threats;
    const uint8_t F = list.threatFlags;
    if (!(F & 0x01)) {
        EraseAll(aircraft);
        flagsSeen = F;
        return;
    }
    if ((F & 0x20) && (F & 0x01)) {
        // Starts from step 0 unless the last update was already sweeping with both bits set.
        if ((flagsSeen & 0x21) != 0x21)
            gSweep = 0;
        SweepStep(aircraft);
        flagsSeen = F;
        return;
    }
    // The sweep has just ended: its spokes are taken off and zeroed, so that a later EraseAll does
    // not clear lines along their old ends.
    if (flagsSeen & 0x20)
        for (Spoke& s : spokes) {
            Line(s.dx, s.dy, true, 0);
            s = Spoke{};
        }
    // The diamond comes off before any line moves, and setting the change bit makes the visibility
    // of all entries be worked out again.
    if (markerShown) {
        Marker(false);
        change |= 0x00010000;
    }
    if ((F & 0x08) && !(flagsSeen & 0x08))
        EraseAll(aircraft);
    if (change & 0x00010000) {
        uint8_t t = 0;
        if (F & 0x04) {
            uint8_t signals[256];
            const int n = std::min<int>(list.count, 256);
            for (int i = 0; i < n; ++i)
                signals[i] = list.entries[i].signal;
            // An entry must be stronger than this to show, so of 9, 7, 7, 5, 3, 1 the first four
            // remain.
            t = FifthStrongest(signals, n);
        }
        for (int16_t i = 0; i < list.count; ++i) {
            ThreatEntry& e = list.entries[i];
            const uint16_t cls = e.tracker ? e.tracker->Class() : 0;
            // An entry needs the radar flag; 0x08 hides planes and helicopters, and 0x04 hides all
            // but the strongest. The result is kept in the entry's flags, so it holds over updates
            // without the change bit.
            const bool visible = (e.flags & kThreatRadar) &&
                                 !((F & 0x08) && (cls == kClassPlane || cls == kClassHelo)) &&
                                 !((F & 0x04) && e.signal <= t);
            e.flags = uint8_t(visible ? e.flags | kThreatOnScope : e.flags & ~kThreatOnScope);
        }
    }
    const CScenario* sc = CurrentScenario();
    const uint32_t now = sc ? sc->tick : 0;
    const uint32_t f = uint32_t(std::max<int16_t>(TicksPerSecond(), 1));
    // Stores the line's ends in the threat entry itself, where the next erase finds them. The
    // bearing is made relative to the heading, with the 16-bit wrap giving the short way round.
    auto draw = [&](ThreatEntry& e) {
        Compute(int16_t(e.bearing - int16_t(heading)), e.signal, &e.display[2], &e.display[3]);
        Line(e.display[2], e.display[3], false, (e.flags & kThreatMissile) ? 0x04 : 0x02);
        if (e.flags & kThreatSelected) {
            // The diamond reaches 3 pixels about its centre: it stays on the
            // face, which wipes it, and inside the rectangle.
            markerX = int16_t(std::clamp<int32_t>(halfWidth + e.display[2], 3, width - 4));
            markerY = int16_t(std::clamp<int32_t>(halfHeight - e.display[3], 3, height - 4));
            Marker(true);
        }
    };
    for (int16_t i = 0; i < list.count; ++i) {
        ThreatEntry& e = list.entries[i];
        if (!(e.flags & kThreatOnScope))
            continue;
        const uint32_t age = now - e.lastSeen;
        const bool trackerAlive = e.tracker && !e.tracker->IsDead();
        // Missiles drop out after 8 ticks, everything else after 15 seconds (300 ticks at 20 a
        // second). Marked and aircraft entries also need a living tracker; others may stay without
        // one.
        const bool live = !((e.flags & kThreatMissile) && age > 8) && age <= 15 * f &&
                          (trackerAlive || !(e.flags & (kThreatMarked | kThreatAircraft)));
        if (covered_) {
            // Only what stays is drawn: a line drawn and erased at once (a
            // stale entry's) would leave its marker without its line.
            if (live)
                draw(e);
            continue;
        }
        // Without a face, an entry that has no line yet, or a new layout, gets fresh ends first,
        // so that the erase below works on ends that belong to this rectangle.
        if ((e.display[2] == 0 && e.display[3] == 0) || redrawAll)
            draw(e);
        Line(e.display[2], e.display[3], true, 0);
        if (live)
            draw(e);
    }
    flagsSeen = F;
    redrawAll = 0;
}

// ---- the panel's feeds (PanelFeed.h) ------------------------------------

PanelRoundDisplays* MakePanelRoundDisplays(DisplayRecord* display) {
    PanelRoundDisplays* d = new PanelRoundDisplays;
    if (!d)
        return nullptr;
    d->horizon.SetDisplay(display);
    d->bank.SetDisplay(display);
    d->sector.SetDisplay(display);
    return d;
}

void DeletePanelRoundDisplays(PanelRoundDisplays* displays) {
    delete displays;
}

void LayoutPanelRoundDisplays(PanelRoundDisplays* d, DisplayRecord* display, int16_t index,
                              int16_t variant) {
    if (!d)
        return;
    // SetDisplay derives an index of its own, so the given one must be set after it and before the
    // rectangles are loaded, which read both.
    d->horizon.SetDisplay(display);
    d->bank.SetDisplay(display);
    d->sector.SetDisplay(display);
    d->horizon.index = d->bank.index = d->sector.index = index;
    d->horizon.SetRectFromTable(variant);
    d->bank.SetRectFromTable(variant);
    d->sector.SetRectFromTable(variant);
}

void InvalidatePanelRoundDisplays(PanelRoundDisplays* d) {
    if (!d)
        return;
    // The picture under the discs is 0xDF again: both span lists start from
    // it, the ladder and the face are drawn afresh.
    d->horizon.Forget();
    d->horizon.lastPitch = d->horizon.lastRoll = 17185;
    // The old ladder vanished with the picture, so its lines are forgotten: XORing them out would
    // draw them instead.
    d->horizon.lineCount = 0;
    d->bank.Forget();
    d->bank.faceDrawn = 0;
    d->sector.redrawAll = 1;
}

void FeedHorizon(PanelRoundDisplays* d, int16_t pitch, int16_t roll) {
    if (d)
        d->horizon.Update(pitch, roll);
}

void FeedSpriteHorizon(PanelRoundDisplays* d, int16_t roll) {
    if (d)
        d->bank.Update(roll);
}

void FeedSectorDisplay(PanelRoundDisplays* d, CAircraft* aircraft, uint16_t heading, uint32_t change) {
    if (d)
        d->sector.Update(aircraft, heading, change);
}

bool SectorMarkerShown(const PanelRoundDisplays* d) {
    return d && d->sector.markerShown;
}

} // namespace sim
