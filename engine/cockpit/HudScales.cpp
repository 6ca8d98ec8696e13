// The HUD's scales, pitch ladder and built-in pictures (see HudSymbols.h).
#include "engine/cockpit/HudSymbols.h"

#include "engine/cockpit/HudDraw.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

// Rounds toward minus infinity where plain division rounds toward zero: -1 / 10 gives 0,
// FloorDiv(-1, 10) gives -1. Without this the tapes would change step size where a value crosses
// zero. The divisors passed here are positive constants, so zero is not tested for.
inline int32_t FloorDiv(int32_t a, int32_t b) {
    const int32_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
// For a positive b the result lies in 0..b-1 even when a is negative: Mod(-1, 9) is 8, where -1 %
// 9 would be -1.
inline int32_t Mod(int32_t a, int32_t b) {
    return a - FloorDiv(a, b) * b;
}

// 3 x 5 digits of the ladder labels, rows top down, bit 2 leftmost.
constexpr uint8_t kLabelDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// The pictures are computed pixel by pixel once, in the constructor, and afterwards handed out as
// const references. Set only ORs bits in, so overlapping strokes are harmless here, unlike the XOR
// drawing on the screen.
struct Pictures {
    HudBitmap pic[kPicCount];
    HudBitmap labels[37];

    Pictures() {
        // Flight-path marker: a circle of diameter 11 about (11, 10), wings
        // out to both sides, a fin above.
        HudBitmap& m = pic[kPicMarker];
        m.width = 24;
        m.rows = 16;
        // Ring scans the bitmap's own width and rows, so both must be set first. With radius 5
        // about row 10 the circle fills rows 5 to 15, the last of the 16; the wings stop at column
        // 5 and resume at 17, just outside it.
        Ring(m, 11, 10, 5);
        for (int x = 0; x <= 5; ++x)
            m.Set(x, 10);
        for (int x = 17; x <= 22; ++x)
            m.Set(x, 10);
        for (int y = 1; y <= 4; ++y)
            m.Set(11, y);
        // Pipper: a ring about (10, 10) with four ticks.
        HudBitmap& p = pic[kPicPipper];
        p.width = 24;
        p.rows = 21;
        Ring(p, 10, 10, 8);
        for (int k = 0; k < 3; ++k) {
            p.Set(10, k);
            p.Set(10, 20 - k);
            p.Set(k, 10);
            p.Set(20 - k, 10);
        }
        // Diamond 13 x 13 about (6, 6), the cross inside it, and the outer
        // diamond of 17 x 17 about (8, 8).
        Diamond(pic[kPicDiamond], 6);
        HudBitmap& c = pic[kPicCross];
        c.width = c.rows = 13;
        for (int k = -2; k <= 2; ++k) {
            c.Set(6 + k, 6);
            if (k)
                c.Set(6, 6 + k);
        }
        Diamond(pic[kPicOuterDiamond], 8);
        // Steering ring, 7 across, in an 8 x 7 cell about (4, 3).
        HudBitmap& s = pic[kPicSteerRing];
        s.width = 8;
        s.rows = 7;
        static constexpr uint8_t kRing[7] = {0x38, 0x44, 0x82, 0x82, 0x82, 0x44, 0x38};
        // The table holds the ring in bits 7 to 1; the shift moves it one column right, so 0x82
        // becomes 0x41, columns 1 and 7, which centres it on column 4. A bitmap row is three bytes
        // wide, hence the step of 3.
        for (int y = 0; y < 7; ++y)
            s.bits[y * 3] = uint8_t(kRing[y] >> 1);
        // Index 0 is -90, index 18 is 0 and index 36 is 90; the ladder relies on this when it
        // turns an angle back into (angle + 90) / 5.
        for (int i = 0; i < 37; ++i)
            Label(labels[i], i * 5 - 90);
    }

    static void Ring(HudBitmap& b, int cx, int cy, int r) {
        // The pixels whose distance from the centre rounds to r.
        for (int y = 0; y < b.rows; ++y)
            for (int x = 0; x < b.width; ++x) {
                // Comparing squared distances avoids a square root: for r = 5 the accepted band is
                // 20 to 30, which gives a ring about one pixel thick.
                const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d2 >= r * r - r && d2 <= r * r + r)
                    b.Set(x, y);
            }
    }
    static void Diamond(HudBitmap& b, int r) {
        b.width = b.rows = int16_t(2 * r + 1);
        for (int y = 0; y <= 2 * r; ++y)
            for (int x = 0; x <= 2 * r; ++x)
                if (std::abs(x - r) + std::abs(y - r) == r)
                    b.Set(x, y);
    }
    // Centres one or two digits in 16 columns, so the angle must stay within -99..99. Two digits
    // are 7 wide and start at column 4, one digit starts at column 6.
    static void Label(HudBitmap& b, int angle) {
        b.width = 16;
        b.rows = 9;
        const int a = std::abs(angle);
        int digits[2], n = 0;
        if (a >= 10)
            digits[n++] = a / 10;
        digits[n++] = a % 10;
        const int w = 4 * n - 1;
        int x = (16 - w) / 2;
        if (angle < 0) {
            for (int k = 0; k < 4; ++k)
                b.Set(k, 4);
            // The minus sign fills columns 0 to 3, so two digits move from column 4 to 5 to keep a
            // blank column between them.
            x = std::max(x, 5);
        }
        for (int d = 0; d < n; ++d, x += 4)
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 3; ++c)
                    if (kLabelDigits[digits[d]][r] & (4 >> c))
                        b.Set(x + c, 2 + r);
    }
};

// A function-local static, built on the first call and shared by every later one.
const Pictures& AllPictures() {
    static const Pictures pictures;
    return pictures;
}

} // namespace

// Modes outside 0..3 take the nearest row. The nested rectangle is in the order top, left, bottom,
// right. The spacing and the ladder scale belong together: in row 0, 910 * 5009 / 65536 is about
// 69.5 pixels against a spacing of 69.
const HudModeTables& HudTables(int16_t displayMode) {
    static const HudModeTables kTables[4] = {
        {4, 754, 455, {26, 39, 171, 155}, 69, 5009, 37, 18, 4, -31, 31, 8, 0},
        {5, 980, 910, {34, 51, 222, 202}, 90, 6511, 48, 24, 5, -40, 40, 10, 0},
        {6, 1206, 270, {42, 63, 273, 249}, 111, 8014, 59, 30, 6, -49, 49, 12, -13},
        {7, 1357, 785, {38, 71, 298, 280}, 125, 9016, 66, 34, 7, -55, 55, 14, -12},
    };
    return kTables[displayMode < 0 ? 0 : displayMode > 3 ? 3 : displayMode];
}

// An index outside the enumeration yields picture 0, the flight-path marker, so the reference is
// valid for any argument.
const HudBitmap& HudPictureOf(int which) {
    return AllPictures().pic[which < 0 || which >= kPicCount ? 0 : which];
}

const HudBitmap& LadderLabel(int index) {
    return AllPictures().labels[std::clamp(index, 0, 36)];
}

// The row and column limits are inclusive and are cut to the bitmap, which is why the defaults of
// 99 mean the whole picture. The position is used as given, so keeping it inside the HUD window is
// up to the caller. A second call with the same arguments and colour restores the pixels.
void XorHudBitmap(const HudBitmap& b, int32_t x, int32_t y, int r0, int r1, int c0, int c1) {
    HudContext& h = Hud();
    const uint8_t colour = h.Colour();
    r1 = std::min<int>(r1, b.rows - 1);
    c1 = std::min<int>(c1, b.width - 1);
    for (int r = std::max(r0, 0); r <= r1; ++r)
        for (int c = std::max(c0, 0); c <= c1; ++c)
            if (b.Get(c, r))
                *h.At(x + c, y + r) ^= colour;
}

// ---- tapes -------------------------------------------------------------

void CTapeScale::SetRect(const Rect16& r) {
    Rect16 q = r;
    const int32_t height = std::max(0, q.bottom - q.top);
    // Cutting the height to a multiple of 18 makes the number of 9-row marks even and puts the
    // centre row a whole number of marks below the top. A height of 100 becomes 90: 10 marks,
    // centre at top + 45.
    q.bottom = int16_t(q.top + height / 18 * 18);
    CHudElement::SetRect(q);
    markCount = int16_t((q.bottom - q.top) / 9);
}

// A value that arrives while the scale is hidden is dropped, not stored for later.
void CTapeScale::SetValue(int32_t v) {
    if (!visible)
        return;
    oldValue = newValue;
    newValue = v;
    Redraw();
}

// A toggle: one call draws, the next erases. The erasing branch uses shown_ and not newValue,
// since XOR removes a picture only when exactly the same pixels are repeated.
void CTapeScale::Draw() {
    if (drawn) {
        XorFixed();
        XorMarks(shown_);
        drawn = 0;
    } else {
        shown_ = PhaseOf(newValue);
        XorFixed();
        XorMarks(shown_);
        drawn = 1;
    }
}

// Only the marks are swapped; the caret and spine do not depend on the value and stay on the
// screen. Values that fall on the same pixel phase cost no drawing.
void CTapeScale::Redraw() {
    if (!drawn) {
        Draw();
        return;
    }
    const Phase p = PhaseOf(newValue);
    if (p == shown_)
        return;
    XorMarks(shown_);
    XorMarks(p);
    shown_ = p;
}

namespace {

// The caret of a scale: its tip at (x, cy), opening toward `dir` (+1 right).
void XorCaret(int32_t x, int32_t cy, int32_t s, int32_t dir) {
    HudContext& h = Hud();
    uint8_t* b = h.At(0, 0);
    const uint8_t c = h.Colour();
    XorLine(b, h.pitch, x, cy, x + dir * s, cy - s, c);
    XorLine(b, h.pitch, x, cy, x + dir * s, cy + s, c);
    XorPixel(b, h.pitch, x, cy, c);
    // The upright is split around row cy because the horizontal line passes there, and a pixel
    // XORed by both would cancel out.
    XorVLine(b, h.pitch, x + dir * (s + 1), cy - s - 1, cy - 1, c);
    XorVLine(b, h.pitch, x + dir * (s + 1), cy + 1, cy + s + 1, c);
    XorHLine(b, h.pitch, x, x + dir * (2 * s + 1), cy, c);
}

} // namespace

// Values grow downward. 922 / 1024 is about 0.9 pixel per knot, with the product taken in 64 bits.
// With 10 marks and v = 250, o is 225, so the first row is top + 9 and the first value 250 - 40 =
// 210; mark 4, which is 250, lands on top + 45, the centre row. At 255 the whole tape sits 4 rows
// higher.
CTapeScale::Phase CSpeedScale::PhaseOf(int32_t v) const {
    const int32_t o = int32_t((int64_t(v) * 922) >> 10);
    const int32_t centre = (markCount - 1) / 2 * 10;
    return {rect.top - Mod(o, 9) + 9, FloorDiv(v, 10) * 10 - centre};
}

void CSpeedScale::XorFixed() {
    HudContext& h = Hud();
    XorCaret(rect.right, (rect.top + rect.bottom) / 2, HudTables(h.displayMode).caret, 1);
    XorVLine(h.At(0, 0), h.pitch, rect.right - 1, rect.top, rect.bottom, h.Colour());
}

void CSpeedScale::XorMarks(const Phase& p) {
    HudContext& h = Hud();
    uint8_t* b = h.At(0, 0);
    const uint8_t c = h.Colour();
    for (int32_t i = 0; i < markCount; ++i) {
        const int32_t row = p.firstRow + 9 * i, m = p.firstValue + 10 * i;
        if (Mod(m, 50) == 0) {
            XorHLine(b, h.pitch, rect.right - 13, rect.right - 1, row, c);
            // Below zero the long marks are still drawn, but without a number.
            if (m >= 0)
                DrawNumber(h.At(rect.right - 21, row - 7), h.pitch, m, c);
        } else {
            XorHLine(b, h.pitch, rect.right - 7, rect.right - 1, row, c);
        }
    }
}

// Values shrink downward, the reverse of the speed scale, so climbing moves the tape down. With 10
// marks and v = 12050, o is 1084, the first row is top + 4 and the first value 12500; mark 5,
// which is 12000, lies at top + 49, four rows below the centre.
CTapeScale::Phase CAltitudeScale::PhaseOf(int32_t v) const {
    const int32_t o = int32_t(int64_t(v) * 9 / 100);
    const int32_t centre = markCount / 2 * 100;
    return {rect.top + Mod(o, 9), FloorDiv(v, 100) * 100 + centre};
}

void CAltitudeScale::XorFixed() {
    HudContext& h = Hud();
    XorCaret(rect.left - 1, (rect.top + rect.bottom) / 2, HudTables(h.displayMode).caret, -1);
    XorVLine(h.At(0, 0), h.pitch, rect.left, rect.top, rect.bottom, h.Colour());
}

void CAltitudeScale::XorMarks(const Phase& p) {
    HudContext& h = Hud();
    uint8_t* b = h.At(0, 0);
    const uint8_t c = h.Colour();
    for (int32_t i = 0; i < markCount; ++i) {
        const int32_t row = p.firstRow + 9 * i, m = p.firstValue - 100 * i;
        if (Mod(m, 500) == 0) {
            XorHLine(b, h.pitch, rect.left + 1, rect.left + 13, row, c);
            // The label is passed in thousands with 14 fraction bits: 12500 gives 125 * 16384 / 10
            // = 204800, which is 12.5 * 16384. Dividing by 100 first loses nothing, as m is a
            // multiple of 500 here, and keeps the product small.
            DrawFix14(h.At(rect.right - 8, row - 7), h.pitch, m / 100 * 16384 / 10, c);
        } else {
            XorHLine(b, h.pitch, rect.left + 1, rect.left + 7, row, c);
        }
    }
}

// ---- climb -------------------------------------------------------------

void CClimbScale::SetRect(const Rect16& r) {
    Rect16 q = r;
    const int32_t height = std::max(0, q.bottom - q.top);
    // Ten gaps of 6 rows make the 60 rows that Draw fills with its eleven marks; a rectangle 60 to
    // 119 rows high is cut to exactly that.
    q.bottom = int16_t(q.top + height / 60 * 60);
    CHudElement::SetRect(q);
    centreRow = int16_t((q.top + q.bottom) / 2);
}

void CClimbScale::SetValue(int32_t v) {
    if (!visible)
        return;
    oldValue = newValue;
    newValue = v;
    Redraw();
}

// The negative divisor turns a climb into a smaller row number, so the pointer rises: 34097 gives
// -20, twenty rows above the centre. Values beyond the scale rest on its top or bottom row.
int32_t CClimbScale::PointerRow(int32_t v) const {
    const int64_t y = centreRow + int64_t(v) * 6 / -10000;
    return int32_t(std::clamp<int64_t>(y, rect.top, rect.bottom));
}

void CClimbScale::XorPointer(int32_t y) {
    HudContext& h = Hud();
    uint8_t* b = h.At(0, 0);
    const uint8_t c = h.Colour();
    const int32_t x = rect.right + 2;
    // At the centre the stem would have no length, so a short fixed stroke stands in for it.
    if (y == centreRow)
        XorVLine(b, h.pitch, x, y, y + 2, c);
    else
        XorVLine(b, h.pitch, x, y, centreRow, c);
    XorVLine(b, h.pitch, x - 1, y - 1, y + 2, c);
    XorVLine(b, h.pitch, x + 1, y - 1, y + 2, c);
}

void CClimbScale::Draw() {
    HudContext& h = Hud();
    uint8_t* b = h.At(0, 0);
    const uint8_t c = h.Colour();
    const int32_t middle = (rect.left + rect.right) / 2;
    for (int32_t i = 0; i < 11; ++i)
        XorHLine(b, h.pitch, rect.left, i % 5 == 0 ? rect.right : middle, rect.top + 6 * i, c);
    // The marks above are XORed on both passes, so they appear and vanish together with the
    // pointer; the pointer is erased at its stored row, not at the one newValue would give.
    if (drawn) {
        XorPointer(shownRow_);
        drawn = 0;
    } else {
        shownRow_ = PointerRow(newValue);
        XorPointer(shownRow_);
        drawn = 1;
    }
}

void CClimbScale::Redraw() {
    if (!drawn) {
        Draw();
        return;
    }
    const int32_t y = PointerRow(newValue);
    if (y == shownRow_)
        return;
    XorPointer(shownRow_);
    XorPointer(y);
    shownRow_ = y;
}

// ---- heading -----------------------------------------------------------

void CHeadingScale::SetRect(const Rect16& r) {
    CHudElement::SetRect(r);
    markCount = int16_t(std::max(0, r.right - r.left) / 20);
    centreColumn = int16_t((r.left + r.right) / 2);
    // Set number 17 has its marks along the top edge, any other along the bottom. The choice is
    // made at this point, so setNumber must be assigned before the rectangle is set.
    top_ = setNumber == 17;
}

void CHeadingScale::SetAngle(uint16_t a) {
    if (!visible)
        return;
    oldAngle = newAngle;
    // The stored angle already contains the mode's offset and wraps at 65536, a full turn. In mode
    // 0 the offset of 455 units is about 2.5 degrees, or 10 pixels.
    newAngle = uint16_t(a + uint16_t(HudTables(Hud().displayMode).headingOffset));
    Redraw();
}

void CHeadingScale::XorCaret() {
    // Outside the marks' edge of the rectangle, pointing at them; inside it
    // when the HUD window has no room there.
    HudContext& h = Hud();
    const int32_t s = HudTables(h.displayMode).caret;
    int32_t tip = top_ ? rect.top - 1 : rect.bottom + 1;
    int32_t dir = top_ ? -1 : 1;
    // If the far ends of the legs would leave the window's rows, the caret moves past the 5-row
    // marks to their other side and is flipped, so that it still points at them.
    if (tip + dir * s < 0 || tip + dir * s >= h.height) {
        tip = top_ ? rect.top + 6 : rect.bottom - 6;
        dir = -dir;
    }
    uint8_t* b = h.At(0, 0);
    XorLine(b, h.pitch, centreColumn, tip, centreColumn - s, tip + dir * s, h.Colour());
    // The second leg starts one pixel along, because drawing the tip twice would erase it.
    XorLine(b, h.pitch, centreColumn + 1, tip + dir, centreColumn + s, tip + dir * s, h.Colour());
}

// p counts pixels round the compass, 1440 to a turn, so there are 72 marks of 20 pixels. With p =
// 410 and 10 marks, the first lies at left + 10 and is number 20 - 5 = 15, or 75 degrees; the
// next, number 16, is labelled 08. Near north the start can go negative, and Mod brings it back: p
// = 0 starts at 67.
void CHeadingScale::XorMarks(int32_t p) {
    HudContext& h = Hud();
    uint8_t* b = h.At(0, 0);
    const uint8_t c = h.Colour();
    const int32_t x0 = rect.left - Mod(p, 20) + 20;
    const int32_t k0 = Mod(p / 20 - markCount / 2, 72);
    for (int32_t i = 0; i < markCount; ++i) {
        const int32_t x = x0 + 20 * i, k = (k0 + i) % 72;
        if (x <= rect.left || x >= rect.right)
            continue;
        if (top_)
            XorVLine(b, h.pitch, x, rect.top, rect.top + 5, c);
        else
            XorVLine(b, h.pitch, x, rect.bottom - 5, rect.bottom, c);
        if (k % 2 == 0) {
            const int32_t row = top_ ? rect.top + 7 : rect.bottom - 16;
            // Two digits, 00 to 35, the last one's cell one pixel right of
            // the mark.
            DrawSmallNumber(h.At(x + 1, row), h.pitch, k / 2, c);
        }
    }
}

void CHeadingScale::Draw() {
    XorCaret();
    if (drawn) {
        XorMarks(shownOffset_);
        drawn = 0;
    } else {
        shownOffset_ = PixelOffset(newAngle);
        XorMarks(shownOffset_);
        drawn = 1;
    }
}

void CHeadingScale::Redraw() {
    if (!drawn) {
        Draw();
        return;
    }
    const int32_t p = PixelOffset(newAngle);
    if (p == shownOffset_)
        return;
    XorMarks(shownOffset_);
    XorMarks(p);
    shownOffset_ = p;
}

// ---- pitch ladder ------------------------------------------------------

void CPitchLadder::SetRect(const Rect16& r) {
    CHudElement::SetRect(r);
    HudContext& h = Hud();
    const int16_t mode = h.displayMode;
    Rect16 bore{0, 0, 0, 0};
    LoadPanelRect(12013, mode + 1, &bore);
    centreX = (bore.left + bore.right) / 2;
    centreY = bore.top;
    const Rect16& L = HudTables(mode).ladder;
    const int32_t top = std::max<int32_t>(L.top, 0) * 16, left = std::max<int32_t>(L.left, 0) * 16;
    const int32_t bottom = std::min<int32_t>(L.bottom, h.height) * 16;
    const int32_t right = std::min<int32_t>(L.right, h.width) * 16;
    // When the mode's ladder area and the window do not overlap, the clip becomes an inverted
    // rectangle, with bottom and right below top and left.
    if (top > bottom || left > right)
        clip = Rect16{0, 0, -1, -1};
    else
        clip = Rect16{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

void CPitchLadder::SetAttitude(int32_t p, int32_t r) {
    if (!visible)
        return;
    oldPitch = pitch;
    oldRoll = roll;
    pitch = static_cast<int16_t>(p);
    roll = static_cast<int16_t>(r);
    Redraw();
}

// Past the vertical the rungs count back: 95 becomes 85, 185 becomes -5 and 355 becomes -5.
int32_t CPitchLadder::Fold(int32_t a) {
    a = Mod(a, 360);
    if (a <= 90)
        return a;
    if (a <= 270)
        return 180 - a;
    return a - 360;
}

// Builds one rung and the step to the next, turned by the roll about the boresight. In mode 0 a
// pitch of 2000 gives k = 3, so the upper rung is 15 degrees and y is -56, above the centre; the
// 10-degree rung follows 69 pixels lower, at 13. The right shifts round down, so a pitch of -1
// gives k = 0.
CPitchLadder::Picture CPitchLadder::Compute(int16_t p, int16_t r) const {
    const HudModeTables& t = HudTables(Hud().displayMode);
    Picture out{};
    out.k = ((int32_t(p) * 18) >> 14) + 1;
    const int32_t y = int32_t((int64_t(int32_t(p) - 910 * out.k) * t.ladderScale) >> 16);
    const int32_t W = t.halfWidth, G = t.halfGap, T = t.tip, S = t.spacing;
    // Points 0 and 1 are the outer ends, 2 and 3 the ends at the gap, 4 and 5 the tips above, 6
    // and 7 the tips below. Point 8 lies two spacings down the ladder and carries the step; 9 and
    // 10 are the label centres.
    const int32_t px[11] = {-W, W, -G, G, -W, W, -W, W, -W, t.labelLeft, t.labelRight};
    const int32_t py[11] = {y, y, y, y, y - T, y - T, y + T, y + T, y + 2 * S, y + t.labelY,
                            y + t.labelY};
    int16_t s = 0, c = 0;
    SinCosB(BinaryAngle(r), &s, &c);
    for (int i = 0; i < 11; ++i) {
        out.x[i] = px[i] * c - py[i] * s + (centreX << 14);
        out.y[i] = px[i] * s + py[i] * c + (centreY << 14);
    }
    return out;
}

void CPitchLadder::XorPicture(const Picture& pic) {
    HudContext& h = Hud();
    uint8_t* b = h.At(0, 0);
    int32_t x[11], y[11];
    for (int i = 0; i < 11; ++i) {
        x[i] = pic.x[i];
        y[i] = pic.y[i];
    }
    // Half the way from point 0 to point 8 is one spacing along the rolled ladder, so adding it to
    // every point turns the upper rung into the lower one.
    const int32_t sx = (x[8] - x[0]) / 2, sy = (y[8] - y[0]) / 2;
    for (int rung = 0; rung < 2; ++rung) {
        const int32_t angle = Fold(5 * pic.k - 5 * rung);
        const bool solid = angle >= 0;
        // Rungs from 0 up are solid with their tips below the bar; negative ones are patterned
        // with their tips above it.
        const int lt = solid ? 6 : 4, rt = solid ? 7 : 5;
        const int segments[4][2] = {{lt, 0}, {0, 2}, {rt, 1}, {1, 3}};
        for (const auto& sg : segments) {
            // Dropping 10 of the 14 fraction bits leaves sixteenths of a pixel, the unit of clip
            // and of the line calls.
            int32_t x0 = x[sg[0]] >> 10, y0 = y[sg[0]] >> 10;
            int32_t x1 = x[sg[1]] >> 10, y1 = y[sg[1]] >> 10;
            if (!ClipLine(&x0, &y0, &x1, &y1, clip))
                continue;
            if (solid)
                XorLineSubpixel(b, h.pitch, x0, y0, x1, y1, h.Colour());
            else
                XorLinePattern(b, h.pitch, x0, y0, x1, y1, h.halfColourWord);
        }
        const HudBitmap& label = LadderLabel((angle + 90) / 5);
        for (int i : {9, 10}) {
            const int32_t lx = x[i] >> 10, ly = y[i] >> 10;
            // A label is tested by its centre alone and drawn whole or not at all. Its picture is
            // not turned with the roll.
            if (PointInRect(lx, ly, clip))
                XorHudBitmap(label, lx / 16 - 8, ly / 16 - 5);
        }
        for (int i = 0; i < 11; ++i) {
            x[i] += sx;
            y[i] += sy;
        }
    }
}

void CPitchLadder::Draw() {
    if (drawn) {
        XorPicture(shown_);
        drawn = 0;
    } else {
        shown_ = Compute(pitch, roll);
        XorPicture(shown_);
        drawn = 1;
    }
}

void CPitchLadder::Redraw() {
    if (!drawn) {
        Draw();
        return;
    }
    // The comparison covers the computed points and k, not the raw angles, so an attitude change
    // too small to move any point leaves the screen untouched.
    const Picture p = Compute(pitch, roll);
    if (p == shown_)
        return;
    XorPicture(shown_);
    XorPicture(p);
    shown_ = p;
}

} // namespace sim
