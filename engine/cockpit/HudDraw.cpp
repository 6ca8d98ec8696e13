// Fonts, readouts and XOR primitives (see HudDraw.h).
#include "engine/cockpit/HudDraw.h"

#include <cstdlib>
#include <utility>

namespace sim {
namespace {

// Draws text, numbers and lines as exclusive-or writes into a frame of one byte per pixel.
// SetupFonts has to run before any text is drawn: it fills the one shared table with glyph
// pointers, which are null until then. The string and number routines look their glyphs up there
// and pass them through Glyph to XorBitmap1, which writes the pixels. The line routines write
// their own pixels without a bounds check, so an end point that may lie outside the surface goes
// through ClipLine first. Because a second XOR undoes the first, a line must visit each of its
// pixels only once.
FontTables gFonts{};
const uint8_t kBlank[16] = {};  // a blank glyph of any font (at most 15 rows)
// Holds one whole caption, 7 rows of 2 bytes, so callers can blit it just like a loaded one.
const uint8_t kBlankCaption[14] = {};

inline int32_t Abs(int32_t v) {
    return v < 0 ? -v : v;
}

} // namespace

const FontTables& Fonts() {
    return gFonts;
}

// The table keeps pointers into the resources and copies nothing, so the resource memory has to
// outlive every draw.
void SetupFonts() {
    const uint8_t* f15 = FindPanelResource("FONT", 1);
    const uint8_t* f13 = FindPanelResource("FONT", 2);
    const uint8_t* d9 = FindPanelResource("FONT", 3);
    for (int c = 0; c < 128; ++c) {
        // The text fonts store 96 glyphs starting at code 32, one byte per row. 'A' (65) is glyph
        // 33 and starts at byte 495 of the 15-row font.
        const int g = c < 32 ? 0 : c - 32;
        gFonts.font8x15[c] = f15 ? f15 + g * 15 : kBlank;
        gFonts.font8x13[c] = f13 ? f13 + g * 13 : kBlank;
    }
    for (int d = 0; d < 10; ++d)
        gFonts.digits6x9[d] = d9 ? d9 + d * 9 : kBlank;
}

const uint8_t* CaptionBitmap(int which) {
    const uint8_t* c = FindPanelResource("FONT", 4);
    if (!c || which < 0 || which > 3)
        return kBlankCaption;
    // Every caption takes a 14-byte slot, even the degree ring, which uses only the first 4 bytes
    // of its own.
    return c + which * 14;
}

// Each row covers widthBytes * 8 pixels, the top bit leftmost. `second` is read only with
// useSecond, so it may be null otherwise.
void XorBitmap1(const uint8_t* bits, const uint8_t* second, uint8_t* dest, int32_t pitch,
                int32_t stride, uint16_t widthBytes, uint16_t height, uint8_t colour,
                bool useSecond) {
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* d = dest + std::ptrdiff_t(r) * pitch;
        const uint8_t* s = bits + std::ptrdiff_t(r) * stride;
        const uint8_t* t = useSecond ? second + std::ptrdiff_t(r) * stride : nullptr;
        for (int32_t b = 0; b < widthBytes; ++b) {
            // Where old and new glyph share a bit the result is 0 and the pixel stays lit. Only
            // the differences are written, which turns one picture into the other in a single
            // pass.
            const uint8_t byte = useSecond ? uint8_t(s[b] ^ t[b]) : s[b];
            for (int32_t bit = 0; bit < 8; ++bit)
                if (byte & (0x80 >> bit))
                    d[b * 8 + bit] ^= colour;
        }
    }
}

namespace {

inline const uint8_t* Glyph15(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Going through unsigned char keeps codes above 127 from becoming negative indexes; they show
    // as a space.
    return gFonts.font8x15[u < 128 ? u : 32];
}

void Glyph(uint8_t* dest, int32_t pitch, const uint8_t* g, uint16_t rows, uint8_t colour) {
    XorBitmap1(g, nullptr, dest, pitch, 1, 1, rows, colour, false);
}

} // namespace

void DrawString(uint8_t* dest, int32_t pitch, const char* text, uint8_t colour) {
    for (; *text; ++text, dest += 8)
        Glyph(dest, pitch, Glyph15(*text), 15, colour);
}

// Draws from the last digit leftwards, so `lastCell` is the top-left pixel of the units digit.
// Returns the number of 8-pixel cells used, the minus included: -42 puts 2 at lastCell, 4 at -8
// and the minus at -16, and returns 3. More than eight digits draws nothing and returns 0.
int16_t DrawNumber(uint8_t* lastCell, int32_t pitch, int32_t value, uint8_t colour) {
    // Negating as unsigned gives the right magnitude for the lowest int32 too, where a signed
    // negation would overflow.
    const uint32_t a = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    if (a > 99999999u)
        return 0;
    uint32_t v = a;
    int16_t cells = 0;
    uint8_t* at = lastCell;
    // The test comes last so that 0 still draws one digit.
    do {
        Glyph(at, pitch, Glyph15(char('0' + v % 10)), 15, colour);
        v /= 10;
        at -= 8;
        ++cells;
    } while (v);
    if (value < 0) {
        Glyph(at, pitch, Glyph15('-'), 15, colour);
        ++cells;
    }
    return cells;
}

int16_t DrawSmallNumber(uint8_t* lastCell, int32_t pitch, int32_t value, uint8_t colour) {
    const uint32_t a = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    if (a > 99999999u)
        return 0;
    uint32_t v = a;
    int16_t cells = 0;
    uint8_t* at = lastCell;
    do {
        Glyph(at, pitch, gFonts.digits6x9[v % 10], 9, colour);
        v /= 10;
        at -= 6;
        ++cells;
    } while (v);
    // A single digit gets a leading zero, so 5 shows as 05 and -5 as -05.
    if (cells == 1) {
        Glyph(at, pitch, gFonts.digits6x9[0], 9, colour);
        at -= 6;
        ++cells;
    }
    if (value < 0) {
        // The 15-row minus, moved so that its bar sits at the digits' middle.
        Glyph(at + 1 - 4 * std::ptrdiff_t(pitch), pitch, Glyph15('-'), 15, colour);
        ++cells;
    }
    return cells;
}

// `fraction` counts 256ths, and `cell` is the cell of the tenths digit, with the point one cell to
// its left.
void DrawTenths(uint8_t* cell, int32_t pitch, uint8_t fraction, bool negative, uint8_t colour) {
    // 390625 / 10000000 is exactly 10 / 256, so 128 gives 5 and 255 gives 9. The largest product,
    // 99609375, still fits in 32 bits.
    int32_t t = int32_t(fraction) * 390625 / 10000000;
    // For a fraction measured upwards from the next lower whole number, the digit is counted back
    // from ten: 64 gives 2, shown as 8. A zero stays 0, since 10 would need a second digit.
    if (negative && t != 0)
        t = 10 - t;
    const int16_t n = DrawNumber(cell, pitch, t, colour);
    Glyph(cell - 8 * n, pitch, Glyph15('.'), 15, colour);
}

void DrawFix14(uint8_t* cell, int32_t pitch, int32_t value, uint8_t colour) {
    // Whole part and tenth of the magnitude, so that a negative value shows
    // the same digits as its positive counterpart (truncated toward zero).
    const bool negative = value < 0;
    const uint32_t a = negative ? 0u - uint32_t(value) : uint32_t(value);
    const int32_t whole = int32_t(a >> 14);
    // Of the 14 fraction bits the upper 8 are kept. For -8192 the magnitude gives whole 0 and
    // fraction 128, which shows as -0.5.
    DrawTenths(cell, pitch, uint8_t(a >> 6), false, colour);
    // The units digit sits 12 pixels left of the tenths, not 16, so its cell overlaps the left
    // half of the point's cell.
    DrawNumber(cell - 12, pitch, negative ? -whole : whole, colour);
    // A whole part of 0 has lost its sign, so the minus is added here, one cell left of the single
    // zero.
    if (negative && whole == 0)
        Glyph(cell - 20, pitch, Glyph15('-'), 15, colour);
}

// All four edges count as inside, which matches Outcode returning 0.
int PointInRect(int32_t x, int32_t y, const Rect16& r) {
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

// Sets one bit per side crossed: 1 left, 2 top, 4 right, 8 bottom. ClipLine relies on these
// values.
int Outcode(int32_t x, int32_t y, const Rect16& r) {
    int c = 0;
    if (y < r.top)
        c = 2;
    else if (y > r.bottom)
        c = 8;
    if (x < r.left)
        c += 1;
    else if (x > r.right)
        c += 4;
    return c;
}

// Moves one outside end point at a time onto an edge until both are inside (returns 1) or both lie
// beyond the same side (returns 0). With a rectangle of 0..15 both ways, (-10,0)-(10,20) first
// becomes (0,10)-(10,20), then (0,10)-(5,15). On 0 the end points may already have been moved, so
// the caller must not use them.
int ClipLine(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1, const Rect16& r) {
    int c0 = Outcode(*x0, *y0, r), c1 = Outcode(*x1, *y1, r);
    for (;;) {
        if ((c0 | c1) == 0)
            return 1;
        if (c0 & c1)
            return 0;
        const int c = c0 ? c0 : c1;
        // 64-bit products: far-off projections cannot wrap.
        const int64_t ax = *x0, ay = *y0, bx = *x1, by = *y1;
        int64_t x, y;
        // The divisions cannot hit zero: the two ends share no outside bit here, so they differ in
        // the coordinate being clipped.
        if (c & 2) {
            y = r.top;
            x = ax + (bx - ax) * (y - ay) / (by - ay);
        } else if (c & 8) {
            y = r.bottom;
            x = ax + (bx - ax) * (y - ay) / (by - ay);
        } else if (c & 4) {
            x = r.right;
            y = ay + (by - ay) * (x - ax) / (bx - ax);
        } else {
            x = r.left;
            y = ay + (by - ay) * (x - ax) / (bx - ax);
        }
        if (c == c0) {
            *x0 = int32_t(x);
            *y0 = int32_t(y);
            c0 = Outcode(*x0, *y0, r);
        } else {
            *x1 = int32_t(x);
            *y1 = int32_t(y);
            c1 = Outcode(*x1, *y1, r);
        }
    }
}

void XorPixel(uint8_t* buffer, int32_t pitch, int32_t x, int32_t y, uint8_t colour) {
    buffer[std::ptrdiff_t(y) * pitch + x] ^= colour;
}

// The end with the larger y is left out, so swapped ends cover the same pixels and equal ends draw
// nothing.
void XorVLine(uint8_t* buffer, int32_t pitch, int32_t x, int32_t y0, int32_t y1, uint8_t colour) {
    const int32_t y = y0 < y1 ? y0 : y1;
    for (int32_t k = 0, n = Abs(y1 - y0); k < n; ++k)
        XorPixel(buffer, pitch, x, y + k, colour);
}

void XorHLine(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y, uint8_t colour) {
    const int32_t x = x0 < x1 ? x0 : x1;
    for (int32_t k = 0, n = Abs(x1 - x0); k < n; ++k)
        XorPixel(buffer, pitch, x + k, y, colour);
}

// Unlike XorVLine and XorHLine, this draws both end pixels, and a line of zero length is one
// pixel.
void XorLine(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
             uint8_t colour) {
    // Always walking downwards makes a line given backwards hit the same pixels, so it can erase
    // the first one.
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    int32_t dx = x1 - x0;
    const int32_t dy = y1 - y0;
    int32_t s = 1;
    if (dx < 0) {
        s = -1;
        dx = -dx;
    }
    int32_t x = x0, y = y0;
    XorPixel(buffer, pitch, x, y, colour);
    if (dx > 0 && dx >= dy) {
        // `e` is twice the distance from the midpoint decision, and a tie stays on the row.
        // (0,0)-(4,2) visits (0,0), (1,0), (2,1), (3,1) and (4,2).
        int32_t e = 2 * dy - dx;
        while (x != x1) {
            if (e > 0) {
                e += 2 * (dy - dx);
                ++y;
            } else {
                e += 2 * dy;
            }
            x += s;
            XorPixel(buffer, pitch, x, y, colour);
        }
    }
    // An exact diagonal has already reached y1 in the loop above, and the test on y keeps it from
    // being drawn on.
    if (dx <= dy && y != y1) {
        int32_t e = 2 * dx - dy;
        while (y != y1) {
            if (e > 0) {
                e += 2 * (dx - dy);
                x += s;
            }
            else {
                e += 2 * dx;
            }
            ++y;
            XorPixel(buffer, pitch, x, y, colour);
        }
    }
}

namespace {

// Walks from the start pixel along the longer axis and calls `colour` once for each pixel it
// writes, so a pattern advances with the pixels.
template <class Colour>
void SubpixelLine(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  Colour&& colour) {
    const int32_t dx = x1 - x0, dy = y1 - y0;
    int32_t x = x0 >> 4, y = y0 >> 4;
    const int32_t ex = x1 >> 4, ey = y1 >> 4;
    // The position inside the start pixel goes into the first error term, so a line moving by less
    // than a pixel can still change its steps.
    const int32_t fx = x0 & 15, fy = y0 & 15;
    const int32_t a = (fx * dy - fy * dx) >> 4;
    const int32_t b = (fy * dx - fx * dy) >> 4;
    const bool yMajor = Abs(dy) > Abs(dx);
    int32_t e, diag, straight;
    bool diagWhenPositive;
    // Each direction has its own signs. Where dx and dy differ in sign the error is kept negated,
    // so the diagonal step is taken below zero instead of above.
    if (dx < 0 && dy < 0) {
        if (yMajor) {
            e = a - dx / 2, diag = dy - dx, straight = -dx, diagWhenPositive = true;
        } else {
            e = b - dy / 2, diag = dx - dy, straight = -dy, diagWhenPositive = true;
        }
    } else if (dx < 0) {
        if (yMajor) {
            e = a + 3 * dx / 2, diag = dx + dy, straight = dx, diagWhenPositive = false;
        } else {
            e = b - dy / 2 - dx, diag = -(dx + dy), straight = -dy, diagWhenPositive = false;
        }
    } else if (dy < 0) {
        if (yMajor) {
            e = a - dx / 2 - dy, diag = -(dx + dy), straight = -dx, diagWhenPositive = false;
        } else {
            e = b + 3 * dy / 2, diag = dx + dy, straight = dy, diagWhenPositive = false;
        }
    } else {
        if (yMajor) {
            e = a + 3 * dx / 2 - dy, diag = dx - dy, straight = dx, diagWhenPositive = true;
        } else {
            e = b + 3 * dy / 2 - dx, diag = dy - dx, straight = dy, diagWhenPositive = true;
        }
    }
    const int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    // Only the longer axis is tested, and before writing, so joined segments do not XOR their
    // common pixel twice. (8,8)-(72,40) writes (0,0), (1,0), (2,1), (3,1) and stops at (4,2).
    while (yMajor ? y != ey : x != ex) {
        buffer[std::ptrdiff_t(y) * pitch + x] ^= colour();
        const bool d = diagWhenPositive ? e > 0 : e < 0;
        e += d ? diag : straight;
        if (yMajor) {
            y += sy;
            if (d)
                x += sx;
        } else {
            x += sx;
            if (d)
                y += sy;
        }
    }
}

} // namespace

void XorLineSubpixel(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t y0, int32_t x1,
                     int32_t y1, uint8_t colour) {
    SubpixelLine(buffer, pitch, x0, y0, x1, y1, [colour] { return colour; });
}

void XorLinePattern(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t y0, int32_t x1,
                    int32_t y1, uint32_t pattern) {
    SubpixelLine(buffer, pitch, x0, y0, x1, y1, [&pattern] {
        const auto c = static_cast<uint8_t>(pattern);
        // Rotates the local copy, so every line starts again at the low byte. 0x0000C0C0 gives two
        // coloured pixels, then two unchanged ones.
        pattern = (pattern >> 8) | (pattern << 24);
        return c;
    });
}

} // namespace sim
