// The panel mask, relighting and the raster routines (see PanelMask.h).
#include "engine/cockpit/PanelMask.h"

#include "engine/core/Colour.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/PolygonClip.h"
#include "engine/render/SpanView.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace sim {

// The constructor calls this once and stores the result, so a panel built while there is no world
// keeps index 0 for its masks.
uint16_t PanelMaskColour() {
    CWorld* world = TheWorld();
    if (!world)
        return 0;
    return world->Colours().ColourIndex(world->InternAtom("panelMask"), 0, 0, 0, 1);
}

// panelTop starts at the display's height, or 0 without a display, but the first Render to reach
// its layout step zeroes it again.
CPanelMask::CPanelMask(const PanelOutlineRecord* record, CEngineView* v, DisplayRecord* d)
    : maskRecord(record),
      view(v),
      display(d),
      panelTop(d ? d->height : int16_t{0}),
      maskColour(PanelMaskColour()) {
    if (display)
        SetPaletteBank(display, 3, 1);
}

void CPanelMask::BuildMask(ViewPane& pane) {
    // Counts are cleared first because Render draws each outline with a positive count: one that
    // is skipped or clipped away must not keep its old polygon.
    for (int i = 0; i < 4; ++i)
        outlineCounts[i] = 0;
    if (!maskRecord)
        return;
    // The outlines are laid out about the screen's centre, the mask is drawn
    // about the pane's projection centre, which the cockpit view raises (134
    // rows at 640 x 480): every point moves by the rows between the two
    // centres, so that the mask stays on the picture's rows.
    const int between = display ? pane.upper - display->height / 2 : 0;
    const int n = maskRecord->count < 4 ? maskRecord->count : 4;
    for (int i = 0; i < n; ++i) {
        const int16_t* in = maskRecord->outlines[i];
        const int count = maskRecord->counts[i];
        // Clipping a convex polygon against one side adds at most one point, so 60 points can grow
        // to 64 over the four clips, which is the buffers' capacity.
        if (!in || count <= 0 || count > kPanelOutlinePoints - 4)
            continue;
        int16_t a[kPanelOutlinePoints * 2], b[kPanelOutlinePoints * 2];
        for (int k = 0; k < count; ++k) {
            // Pixels become quarter pixels and y turns downward. With pane.upper 106 and a display
            // 480 rows high, between is -134, so a point at y 0 lands at -4 * -134 = 536. The
            // results must fit 16 bits.
            a[2 * k] = static_cast<int16_t>(4 * in[2 * k]);
            a[2 * k + 1] = static_cast<int16_t>(-4 * (in[2 * k + 1] + between));
        }
        uint16_t c = uint16_t(count);
        // The clips pass the polygon back and forth between a and b, and the last one writes
        // straight into outlines[i]. Once a clip leaves no points, the rest are skipped and the
        // count stays 0.
        c = ClipLeft(a, c, b, kPanelOutlinePoints);
        c = c ? ClipRight(b, c, a, kPanelOutlinePoints) : 0;
        c = c ? ClipBottom(a, c, b, kPanelOutlinePoints) : 0;
        c = c ? ClipTopToPane(b, c, outlines[i], kPanelOutlinePoints) : 0;
        outlineCounts[i] = int16_t(c);
    }
}

void CPanelMask::Render(ViewPane& pane) {
    CSpanView* spans = pane.spanView;
    if (!spans)
        return;
    // The cursor is off the screen while the panel draws into it.
    const bool cursor = CursorShown();
    // Only a cursor that was showing is hidden, so the ShowCursor below never reveals one that was
    // already off.
    if (cursor)
        HideCursor();
    // A pending full redraw takes the panel back to the first step, so the picture is drawn again
    // in the frame after the new layout.
    if (spans->FullRedrawPending() || !laidOut) {
        drawn = 0;
        // Zeroed before Layout, so that a Layout that sets no top leaves the pane's lower limit
        // alone in the next frame.
        panelTop = 0;
        Layout(pane);
        laidOut = 1;
    } else if (!drawn) {
        if (panelTop != 0) {
            // The scene ends where the panel starts.
            const int16_t lower = static_cast<int16_t>(pane.upper - panelTop);
            // The limit is only ever raised. With upper 106 and panelTop 300 it becomes -194,
            // unless the pane already ends higher. This comes a frame after Layout, so BuildMask
            // has clipped the outlines to the limits in force before it.
            if (lower > pane.lower)
                pane.lower = lower;
            pane.SetClipLimits();
            pane.ApplyLimits();
            CurrentClipRect() = pane.clip;
        }
        DrawPicture();
        drawn = 1;
        Update();
    } else {
        Update();
    }
    if (cursor)
        ShowCursor();

    const uint16_t colour = maskColour;
    const uint16_t saved = spans->Priority();
    const CBackgroundFlagScope raised;
    spans->SetPriority(kPanelMaskPriority);
    // The mask is added in every frame, the layout frame included. Empty slots are skipped before
    // TakePolygon, so they take no polygon.
    for (int i = 3; i >= 0; --i)
        if (outlineCounts[i] > 0)
            spans->AddPolygonEdges(spans->TakePolygon(), colour, uint16_t(outlineCounts[i]),
                                   outlines[i]);
    spans->SetPriority(saved);
}

void CPanelMask::SetBrightness(uint16_t b) {
    brightness = b;
    Relight();
}

void CPanelMask::Relight() {
    if (!colourTable || !display)
        return;
    // Without a scenario the light counts as full, which leaves the table's colours unchanged in
    // RelightAt.
    int32_t light = 256;
    if (CScenario* scenario = CurrentScenario()) {
        scenario->SetPaletteMode(brightness);
        light = scenario->lights[kLightAmbient].name;
    }
    RelightAt(light);
}

void CPanelMask::RelightAt(int32_t light) {
    if (!colourTable || !display)
        return;
    // k is the strength of the tint: 0 at light 256 or brightness 256, where each m is 256 and
    // changes nothing. At light 64 and brightness 0, k is 192 and the default tint gives m = 208,
    // 123, 89, so a 255, 255, 255 entry becomes 207, 122, 88. With both inputs in 0..256, m stays
    // between the tint and 256, so the scaled bytes cannot overflow.
    const int32_t k = ((256 - light) * (256 - int32_t(brightness))) / 256;
    int32_t m[3];
    for (int c = 0; c < 3; ++c)
        m[c] = ((int32_t(tint[c]) - 256) * k) / 256 + 256;
    // The bank is ORed with j, which equals adding only while j stays below the bank's bits.
    // ValidColourTable's limit of 64 entries keeps it so for a bank of 192.
    const auto bank = static_cast<uint16_t>((display->maskA | display->maskB) & 0xFF);
    // The table is little-endian: a 16-bit count, then three 16-bit channels an entry, so entry 1
    // starts at byte 8.
    const int32_t count = int16_t(colourTable[0] | colourTable[1] << 8);
    for (int32_t j = 0; j < count; ++j) {
        const uint8_t* e = colourTable + 2 + 6 * j;
        const int32_t rgb[3] = {e[0] | e[1] << 8, e[2] | e[3] << 8, e[4] | e[5] << 8};
        ColourEntry colour{};
        // These entries bypass the tint and keep their table colour at any light; they are also
        // the ones whose flag is set.
        const bool kept = j == 22 || j == 25 || j == 29 || j == 50 || j == 52 || j == 54;
        for (int c = 0; c < 3; ++c)
            colour.rgb[c] = static_cast<uint8_t>(kept ? rgb[c] : rgb[c] * m[c] / 256);
        colour.flag = kept ? 1 : 0;
        SetPaletteEntry(display, colour, static_cast<uint16_t>(j | bank), 3);
    }
}

// ---- raster routines ---------------------------------------------------

void SetRect16(Rect16* r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    *r = Rect16{top, left, bottom, right};
}

void OffsetRect16(Rect16* r, int16_t dx, int16_t dy) {
    r->left = int16_t(r->left + dx);
    r->right = int16_t(r->right + dx);
    r->top = int16_t(r->top + dy);
    r->bottom = int16_t(r->bottom + dy);
}

// Rows are copied with memcpy, so source and destination must not overlap, and width must not be
// negative.
void CopyRect8(const uint8_t* source, int32_t sourcePitch, uint8_t* dest, int32_t destPitch,
               int32_t width, int32_t height) {
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(dest + std::ptrdiff_t(r) * destPitch, source + std::ptrdiff_t(r) * sourcePitch,
                    size_t(width));
}

namespace {

// The needle's walk: calls put(x, y) for each of its pixels.
template <class Put>
void NeedleWalk(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Put&& put) {
    // Walking from the smaller y makes a sloping line cover the same pixels whichever end is given
    // first.
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int32_t dx = x1 - x0, dy = y1 - y0;
    const int32_t sx = dx < 0 ? -1 : 1, adx = std::abs(dx);
    int32_t x = x0, y = y0;
    // A vertical line or a single point has dx 0 and takes the other branch, which still writes
    // its two pixels.
    if (dx != 0 && dy <= adx) {
        // The error term decides when y steps. From (0, 0) to (4, 1) it runs -2, 0, 2, -4, -2, so
        // y is 0 for the first three columns and 1 for the last two.
        int32_t e = 2 * dy - adx;
        for (int32_t k = 0; k <= adx; ++k) {
            put(x, y);
            // The second pixel lies across the walk's main direction, below here and to the right
            // in the steep branch, so the surface needs a spare row or column past the line.
            put(x, y + 1);
            x += sx;
            if (e < 1) {
                e += 2 * dy;
            } else {
                e += 2 * (dy - adx);
                ++y;
            }
        }
    } else {
        int32_t e = 2 * adx - dy;
        for (int32_t k = 0; k <= dy; ++k) {
            put(x, y);
            put(x + 1, y);
            ++y;
            if (e < 1) {
                e += 2 * adx;
            } else {
                e += 2 * (adx - dy);
                x += sx;
            }
        }
    }
}

// The one-pixel line of OrLine and AndLine: the same branches and error
// terms, one pixel a step.
template <class Put>
void LineWalk(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Put&& put) {
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int32_t dx = x1 - x0, dy = y1 - y0;
    const int32_t sx = dx < 0 ? -1 : 1, adx = std::abs(dx);
    int32_t x = x0, y = y0;
    if (dx != 0 && dy <= adx) {
        int32_t e = 2 * dy - adx;
        for (int32_t k = 0; k <= adx; ++k) {
            put(x, y);
            x += sx;
            if (e < 1) {
                e += 2 * dy;
            } else {
                e += 2 * (dy - adx);
                ++y;
            }
        }
    } else {
        int32_t e = 2 * adx - dy;
        for (int32_t k = 0; k <= dy; ++k) {
            put(x, y);
            ++y;
            if (e < 1) {
                e += 2 * adx;
            } else {
                e += 2 * (adx - dy);
                x += sx;
            }
        }
    }
}

} // namespace

// Nothing is clipped here or in the other line routines: the caller keeps each pixel inside the
// surface.
void DrawNeedle(uint8_t* surface, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    NeedleWalk(x0, y0, x1, y1,
               [&](int32_t x, int32_t y) { surface[std::ptrdiff_t(y) * pitch + x] = 192; });
}

// Pass the end points the needle was drawn with, so that the shared walk visits the same pixels.
// With backgroundLeft 100, surface column 130 is read from background column 30.
void EraseNeedle(uint8_t* surface, int32_t pitch, const uint8_t* background,
                 int32_t backgroundPitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 int32_t backgroundLeft, int32_t backgroundTop) {
    NeedleWalk(x0, y0, x1, y1, [&](int32_t x, int32_t y) {
        surface[std::ptrdiff_t(y) * pitch + x] =
            background[std::ptrdiff_t(y - backgroundTop) * backgroundPitch + (x - backgroundLeft)];
    });
}

void OrLine(uint8_t* surface, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
            uint8_t bits) {
    LineWalk(x0, y0, x1, y1,
             [&](int32_t x, int32_t y) { surface[std::ptrdiff_t(y) * pitch + x] |= bits; });
}

// With the same end points and the complement of OrLine's bits, this clears those bits along the
// line and leaves the others.
void AndLine(uint8_t* surface, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
             uint8_t mask) {
    LineWalk(x0, y0, x1, y1,
             [&](int32_t x, int32_t y) { surface[std::ptrdiff_t(y) * pitch + x] &= mask; });
}

int32_t BlitMaskChange(const uint8_t* newBits, const uint8_t* oldBits, uint8_t* dest,
                       int32_t pitch, const uint8_t* background, int32_t backgroundPitch,
                       int32_t width, int32_t height) {
    if (width % 8 != 0)
        return 0;
    const int32_t bytes = width / 8;
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t b = 0; b < bytes; ++b) {
            const uint8_t n = newBits[r * bytes + b], o = oldBits[r * bytes + b];
            // The leftmost pixel is the high bit. With n = 0xC0 and o = 0x60, d is 0xA0: pixel 0
            // is drawn, pixel 2 gets the background back, and pixel 1, set in both, is not
            // touched. So dest must already show the old picture.
            const uint8_t d = n ^ o;
            for (int32_t bit = 0; bit < 8; ++bit) {
                const uint8_t m = uint8_t(0x80 >> bit);
                const int32_t x = b * 8 + bit;
                if (d & n & m)
                    dest[std::ptrdiff_t(r) * pitch + x] = 192;
                else if (d & o & m)
                    dest[std::ptrdiff_t(r) * pitch + x] =
                        background[std::ptrdiff_t(r) * backgroundPitch + x];
            }
        }
    }
    return bytes;
}

void FillEdgeTable(EdgeEntry* out, uint16_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // A single row has no slope to divide by and gets one entry, at x0.
    if (y0 == y1) {
        out[0] = EdgeEntry{value, int16_t(x0)};
        return;
    }
    const int32_t n = y1 - y0;
    // The step is in 16.16 fixed point, and the product is 64-bit because an x difference of 32768
    // would overflow 32 bits. From x 10 to 13 over two rows the step is 98304, giving 10, 11 and
    // 13. The caller's array must hold y1 - y0 + 1 entries.
    const int32_t step = int32_t((int64_t(x1 - x0) * 65536) / n);
    int32_t x = x0 * 65536;
    for (int32_t k = 0; k <= n; ++k, x += step)
        out[k] = EdgeEntry{value, int16_t(x >> 16)};
}

} // namespace sim
