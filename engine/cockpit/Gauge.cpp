// The panel's gauges (see Gauge.h).
#include "engine/cockpit/Gauge.h"

#include "engine/cockpit/HudDraw.h"
#include "engine/cockpit/PanelLayout.h"
#include "engine/cockpit/PanelMask.h"
#include "engine/core/EngineState.h"
#include "engine/core/FixedMath.h"
#include "engine/core/Heap.h"

#include <algorithm>
#include <array>
#include <string>

namespace sim {

// The state is built at the first call, so a static object that runs before main can reach it
// whatever the order of initialisation. All callers get the same object.
GaugeSharedState& GaugeShared() {
    static GaugeSharedState state;
    return state;
}

// Setting the entries to null matters as much as freeing them: CacheBackground skips an id that
// has an entry, and Background() hands the pointer out as it stands. The composition buffers of
// digit readouts are separate and stay.
void FreeGaugeBackgrounds() {
    for (uint8_t*& b : GaugeShared().backgrounds) {
        if (b)
            MemFree(b);
        b = nullptr;
    }
}

void ResetGaugeShared() {
    FreeGaugeBackgrounds();
    GaugeSharedState& s = GaugeShared();
    s.surface = nullptr;
    s.pitch = 0;
    s.originX = s.originY = 0;
    // With -1 the table lookups that clamp the index to 1..4 fall back to the first row, while
    // SetFrames computes resource numbers from base alone.
    s.index = -1;
    // Sprite pointers are forgotten, not freed. LoadFrames fills null slots and passes over
    // others, so the table must be emptied before frames of another index can be loaded.
    for (const uint8_t*& p : s.sprites)
        p = nullptr;
}

namespace {
// The shared tables belong to the run: a second run starts without them.
const CRunReset gGaugeSharedReset(&ResetGaugeShared);
} // namespace

// Decimal digits are peeled off from the right and placed four bits apart: 1234 becomes 0x1234,
// and 0 stays 0.
uint32_t BinaryToBcd(uint32_t v) {
    // Eight digits fill the 32 bits. The all-ones word cannot be mistaken for a number, because
    // its nibbles are no decimal digits.
    if (v > 99999999u)
        return 0xFFFFFFFFu;
    uint32_t bcd = 0;
    for (int shift = 0; v != 0; shift += 4, v /= 10)
        bcd |= (v % 10) << shift;
    return bcd;
}

// The highest nibble goes out first, at shift 28, and leading zeros are kept: 0x1234 gives
// "00001234". The buffer needs nine bytes for the digits and the NUL.
void BcdToAscii(uint32_t bcd, char out[9]) {
    for (int k = 0; k < 8; ++k)
        out[k] = char('0' + ((bcd >> (28 - 4 * k)) & 15));
    out[8] = 0;
}

// ---- CGauge ---------------------------------------------------------------

void CGauge::SetRect(const Rect16& r) {
    rect = r;
    // Right and bottom are exclusive edges: left 10 and right 34 give a width of 24.
    width = int16_t(r.right - r.left);
    height = int16_t(r.bottom - r.top);
}

// SetRect is virtual, so a compound gauge also places its lamps or needles here. When the table
// has no such row SetRect is not called and the gauge keeps the rectangle it had.
void CGauge::LoadRect(int16_t index) {
    Rect16 r{0, 0, 0, 0};
    if (LoadPanelRect(10000u + id, index, &r))
        SetRect(r);
}

// An empty rectangle counts as inactive, and edges that touch the window's edges still count as
// inside. The drawing methods test the flag, so this has to run before a gauge can show anything.
uint16_t CGauge::SetActiveWithin(const Rect16& w) {
    active = (width > 0 && height > 0 && rect.left >= w.left && rect.right <= w.right &&
              rect.top >= w.top && rect.bottom <= w.bottom)
                 ? 1
                 : 0;
    return active;
}

// The copy is width x height bytes with no padding, so code that reads it uses the gauge's width
// as its pitch. It belongs to the shared table, not to the gauge.
void CGauge::CacheBackground(const uint8_t* picture) {
    if (id >= kGaugeIds || width <= 0 || height <= 0 || !picture)
        return;
    // An existing entry is kept even if the rectangle has changed since. After a change of size or
    // place the copies must be freed before this is called again, or the old picture and pitch
    // would be used.
    uint8_t*& entry = GaugeShared().backgrounds[id];
    if (entry)
        return;
    entry = static_cast<uint8_t*>(MemAllocZero(uint32_t(width) * uint32_t(height)));
    // If the allocation failed the entry stays null, and the gauges that need a background then
    // draw nothing or leave the old pixels standing.
    if (entry)
        BlitRleSpriteClipped(picture, rect, entry, width, SpritePos{0, 0});
}

// ---- sprite gauges --------------------------------------------------------

void CSpriteGauge::SetFrames(int16_t count, uint16_t base, int16_t slot) {
    frameCount = count;
    // The index selects a block of a thousand resource numbers: index 1 with base 5 gives 2005.
    // The shared index must therefore be set before this call.
    firstSpdx = uint16_t((GaugeShared().index + 1) * 1000 + base);
    firstSlot = slot;
}

void CSpriteGauge::LoadFrames() {
    GaugeSharedState& s = GaugeShared();
    for (int k = 0; k < frameCount; ++k) {
        const int slot = firstSlot + k;
        // Gauges may share slots: the first one loads the frame and later ones find it there. A
        // slot whose resource was not found stays null and is tried again at the next call.
        if (slot < 0 || slot >= kGaugeSprites || s.sprites[slot])
            continue;
        s.sprites[slot] = FindPanelResource("SPDX", uint32_t(firstSpdx) + uint32_t(k));
    }
}

// Null stands for a frame outside the gauge's own count, a slot outside the table and a frame that
// is not loaded, so callers need a single test.
const uint8_t* CSpriteGauge::Frame(int32_t k) const {
    const int slot = firstSlot + k;
    if (k < 0 || k >= frameCount || slot < 0 || slot >= kGaugeSprites)
        return nullptr;
    return GaugeShared().sprites[slot];
}

// The value is remembered after the drawing, not before, so a frame that was missing is tried
// again at the next call.
void CSpriteGauge::DrawFrame(int32_t frame) {
    if (!active || frame == lastValue)
        return;
    const uint8_t* sprite = Frame(frame);
    if (!sprite)
        return;
    const GaugeSharedState& s = GaugeShared();
    DrawRleSprite(sprite, s.surface, s.pitch, s.Pos(rect.left, rect.top));
    lastValue = frame;
}

namespace {

// No test is made here: the callers check their frames for null first.
void DrawSpriteAt(const uint8_t* sprite, const Rect16& r) {
    const GaugeSharedState& s = GaugeShared();
    DrawRleSprite(sprite, s.surface, s.pitch, s.Pos(r.left, r.top));
}

void LoadLampRects(uint32_t firstTable, const uint32_t order[3], int16_t index, Rect16 out[3]) {
    for (int k = 0; k < 3; ++k) {
        // The zero rectangle is written first so that a missing table row leaves a defined value
        // in the output.
        out[k] = Rect16{0, 0, 0, 0};
        LoadPanelRect(firstTable + order[k], index, &out[k]);
    }
}

} // namespace

void CGearIndicator::SetRect(const Rect16& r) {
    CGauge::SetRect(r);
    static constexpr uint32_t kOrder[3] = {1, 0, 2};  // legs 0, 1, 2: NRCT 11001, 11000, 11002
    // The lamps lie where their own tables put them, not at an offset from r. The rows are chosen
    // by the shared index, which has to be set by now.
    LoadLampRects(11000, kOrder, GaugeShared().index, lamps);
}

void CGearIndicator::Draw(uint32_t value) {
    if (!active || int32_t(value) == lastValue || !Frame(0) || !Frame(1) || !Frame(2))
        return;
    for (int leg = 0; leg < 3; ++leg) {
        // Leg 0 has the lowest three bits. The octal value 142 reads as 2 for leg 0, 4 for leg 1
        // and 1 for leg 2, which picks frames 2, 0 and 1.
        const uint32_t f = (value >> (3 * leg)) & 7;
        // Any other field, 0 among them, gives -1 and leaves that lamp's pixels as they are.
        const int frame = f == 2 ? 2 : f == 1 ? 1 : f == 4 ? 0 : -1;
        if (frame >= 0)
            DrawSpriteAt(Frame(frame), lamps[leg]);
    }
}

void CTriLampIndicator::SetRect(const Rect16& r) {
    CGauge::SetRect(r);
    static constexpr uint32_t kOrder[3] = {0, 1, 2};
    LoadLampRects(firstTable, kOrder, GaugeShared().index, lamps);
}

void CTriLampIndicator::Draw(uint32_t bits) {
    if (!active)
        return;
    // All six frames must be there before the first lamp is drawn, so the group does not appear
    // half updated.
    for (int k = 0; k < 6; ++k)
        if (!Frame(k))
            return;
    // Frames come in pairs, off then on, one pair a lamp. With bits 5 (binary 101) the lamps show
    // frames 1, 2 and 5. There is no comparison with an earlier value, so each call draws.
    for (int k = 0; k < 3; ++k)
        DrawSpriteAt(Frame(2 * k + ((bits >> k) & 1)), lamps[k]);
}

void CStationIndicator::SetRect(const Rect16& r) {
    CGauge::SetRect(r);
    const int i = std::clamp<int>(GaugeShared().index, 1, 4) - 1;
    static constexpr int16_t kSize[4] = {11, 16, 19, 22};
    static constexpr int16_t kDx[4] = {14, 17, 21, 24};
    static constexpr int16_t kDy[4] = {13, 17, 21, 24};
    for (int k = 0; k < 4; ++k) {
        // The four lamps form a 2 x 2 block: bit 0 of k moves right, bit 1 moves down. At index 2
        // lamp 3 is 16 pixels square and starts 17 right of and 17 below the corner.
        const int16_t dx = (k & 1) ? kDx[i] : 0, dy = (k & 2) ? kDy[i] : 0;
        lamps[k].SetRect(Rect16{int16_t(r.top + dy), int16_t(r.left + dx),
                                int16_t(r.top + dy + kSize[i]), int16_t(r.left + dx + kSize[i])});
    }
}

// Each lamp tests its own active flag in DrawFrame, so the window has to reach all four as well as
// the block.
uint16_t CStationIndicator::SetActiveWithin(const Rect16& window) {
    for (CSpriteGauge& l : lamps)
        l.SetActiveWithin(window);
    return CGauge::SetActiveWithin(window);
}

// The lamps remember their frames on their own. Were they left out, DrawFrame would take the old
// frames as still shown and skip them.
void CStationIndicator::Invalidate() {
    CGauge::Invalidate();
    for (CSpriteGauge& l : lamps)
        l.Invalidate();
}

void CStationIndicator::Draw(uint32_t w) {
    if (!active || int32_t(w) == lastValue)
        return;
    // The four low bits go to the lamps in order, and DrawFrame skips those that did not change.
    // Higher bits can cause a pass through here but draw nothing.
    for (int k = 0; k < 4; ++k)
        lamps[k].DrawFrame((w >> k) & 1);
    lastValue = int32_t(w);
}

void CSlipBall::SetRect(const Rect16& r) {
    CGauge::SetRect(r);
    const int i = std::clamp<int>(GaugeShared().index, 1, 4) - 1;
    static constexpr int16_t kW[4] = {12, 14, 18, 18};
    static constexpr int16_t kH[4] = {10, 14, 16, 16};
    // The travel is the room left beside the ball, so position runs from 0 to travel and the ball
    // stays within the rectangle.
    travel = int16_t(width - kW[i]);
    position = int16_t(travel / 2);
    ball = Rect16{0, 0, kH[i], kW[i]};
}

void CSlipBall::Update(int32_t v) {
    if (!active || !Frame(0))
        return;
    v = std::clamp<int32_t>(v, -256, 256);
    // The range -256..256 is mapped onto 0..travel by a division by 512. With a travel of 40, -256
    // gives 0, 0 gives 20 and 256 gives 40.
    const int16_t target = int16_t((int32_t(travel) * (v + 256)) >> 9);
    // The first update after Invalidate goes straight to the target; later ones move a single
    // pixel, so a large change takes many updates to show.
    if (!started) {
        position = target;
        started = 1;
    } else if (target > position) {
        ++position;
    } else if (target < position) {
        --position;
    }
    // After Invalidate drawnAt is -1, which is no position on the travel, so the first ball is
    // drawn even at 0.
    if (drawnAt == position)
        return;
    const GaugeSharedState& s = GaugeShared();
    DrawRleSprite(Frame(0), s.surface, s.pitch, s.Pos(rect.left + position, rect.top + 1));
    drawnAt = position;
}

// ---- needles --------------------------------------------------------------

void CNeedleGauge::SetRect(const Rect16& r) {
    CGauge::SetRect(r);
    cx = int16_t(r.left + width / 2);
    cy = int16_t(r.top + height / 2);
}

// The copy and the rectangle must come from the same gauge, because the rectangle gives the copy's
// pitch and its place in the picture. The rectangle is set even when the copy is null.
const uint8_t* CNeedleGauge::OwnerBackground(const Rect16** r) const {
    const CGauge* o = owner ? owner : this;
    *r = &o->rect;
    return o->Background();
}

void CNeedleGauge::Update(uint16_t angle) {
    if (!active || int32_t(angle) == lastValue)
        return;
    // Erase works from the stored end points, which DrawAt overwrites: the order cannot be turned
    // round. Both calls are virtual, so ring, quadrant and climb needles use their own geometry
    // here.
    Erase();
    DrawAt(angle);
    lastValue = angle;
}

void CNeedleGauge::Erase() {
    const Rect16* r = nullptr;
    const uint8_t* bg = OwnerBackground(&r);
    // Without a background copy nothing can be restored, and drawn stays set because the line is
    // still on the screen.
    if (!drawn || !bg)
        return;
    const GaugeSharedState& s = GaugeShared();
    // Exactly the drawn line's pixels come back (a ring needle's line from
    // its inner end need not run over the pixels of the line from the
    // centre).
    EraseNeedle(s.surface, s.pitch, bg, r->right - r->left, startX - s.originX, startY - s.originY,
                tipX - s.originX, tipY - s.originY, r->left - s.originX, r->top - s.originY);
    drawn = 0;
}

void CNeedleGauge::DrawLine(int32_t x, int32_t y) {
    const GaugeSharedState& s = GaugeShared();
    // Drawing needs surface coordinates, so the origin is taken off here. The end points are
    // stored in picture pixels, and Erase takes the origin off again.
    DrawNeedle(s.surface, s.pitch, cx - s.originX, cy - s.originY, x - s.originX, y - s.originY);
    startX = cx;
    startY = cy;
    tipX = int16_t(x);
    tipY = int16_t(y);
    drawn = 1;
}

void CRingNeedleGauge::DrawAt(uint16_t angle) {
    int16_t sn, cs;
    SinCosB(angle, &sn, &cs);
    // A full turn is 65536 and the shift by 14 removes the sine's scale, with 8192 added for
    // rounding. SetLengths stored the lengths negated: outer 40 at angle 0 puts the tip 40 above
    // the centre, and at 16384 it lies 40 to the right.
    const int32_t x0 = cx + ((8192 - int32_t(sn) * innerLength) >> 14);
    const int32_t y0 = cy + ((int32_t(cs) * innerLength + 8192) >> 14);
    const int32_t x1 = cx + ((8192 - int32_t(sn) * length) >> 14);
    const int32_t y1 = cy + ((int32_t(cs) * length + 8192) >> 14);
    const GaugeSharedState& s = GaugeShared();
    DrawNeedle(s.surface, s.pitch, x0 - s.originX, y0 - s.originY, x1 - s.originX, y1 - s.originY);
    startX = int16_t(x0);
    startY = int16_t(y0);
    tipX = int16_t(x1);
    tipY = int16_t(y1);
    drawn = 1;
}

void CQuadrantNeedleGauge::DrawAt(uint16_t angle) {
    int16_t sn, cs;
    SinCosB(angle, &sn, &cs);
    // The lengths are positive here and cosine drives x, so angle 0 points right and 16384 points
    // down.
    const int32_t x0 = cx + ((int32_t(cs) * innerLength + 8192) >> 14);
    const int32_t y0 = cy + ((int32_t(sn) * innerLength + 8192) >> 14);
    const int32_t x1 = cx + ((int32_t(cs) * length + 8192) >> 14);
    const int32_t y1 = cy + ((int32_t(sn) * length + 8192) >> 14);
    const GaugeSharedState& s = GaugeShared();
    DrawNeedle(s.surface, s.pitch, x0 - s.originX, y0 - s.originY, x1 - s.originX, y1 - s.originY);
    startX = int16_t(x0);
    startY = int16_t(y0);
    tipX = int16_t(x1);
    tipY = int16_t(y1);
    drawn = 1;
}

void CQuadrantNeedleGauge::Update(int32_t angle) {
    // The limit must come before the cast: -1 would otherwise become 65535 and put the needle just
    // above the right instead of at its stop.
    CNeedleGauge::Update(uint16_t(std::clamp<int32_t>(angle, 0, 16384)));
}

bool CNeedleGauge::TipFor(uint16_t angle, int32_t* x, int32_t* y) const {
    int16_t sn, cs;
    SinCosB(angle, &sn, &cs);
    *x = cx + ((8192 - int32_t(sn) * length) >> 14);
    *y = cy + ((int32_t(cs) * length + 8192) >> 14);
    // The outputs are filled whatever the answer. The comparison means something only while a
    // needle is drawn, so callers test drawn first.
    return *x != tipX || *y != tipY;
}

void CNeedleGauge::DrawAt(uint16_t angle) {
    int32_t x, y;
    // The answer is ignored on purpose: callers also use DrawAt to put back a needle that did not
    // move but lost pixels.
    TipFor(angle, &x, &y);
    DrawLine(x, y);
}

void CClimbNeedleGauge::DrawAt(uint16_t angle) {
    int16_t sn, cs;
    SinCosB(angle, &sn, &cs);
    // SetLength stores a negative length, so angle 0 points left and a growing angle lifts the
    // tip.
    DrawLine(cx + ((int32_t(cs) * length + 8192) >> 14), cy + ((int32_t(sn) * length + 8192) >> 14));
}

int32_t CClimbNeedleGauge::ClimbAngle(int32_t v) {
    // Each base is the angle reached at the end of the segment before, so the scale has no jumps
    // beyond rounding.
    static constexpr int32_t kBase[6] = {0, 9102, 15474, 20025, 23666, 27307};
    static constexpr int32_t kSlope[6] = {14913, 10440, 7456, 5965, 5965, 5965};
    // The limit gives at most 27307 + 3640 = 30947, short of the half turn at 32768, so full climb
    // and full descent do not cross over.
    v = std::clamp<int32_t>(v, -60000, 60000);
    int32_t r = v < 0 ? -v : v;
    int k = 0;
    // Each pass moves one segment of 10000 up. 25000 ends with k = 2 and r = 5000: 15474 + 2275 =
    // 17749. Exactly 10000 stays in segment 0 and gives 9102.
    while (r > 10000 && k < 5) {
        ++k;
        r -= 10000;
    }
    const int32_t a = kBase[k] + ((kSlope[k] * r) >> 14);
    return v < 0 ? -a : a;
}

void CClimbNeedleGauge::UpdateClimb(int32_t climb) {
    // A descent has a negative angle, and the cast wraps it round the circle: -9102 becomes 56434,
    // as far below the left as 9102 is above it.
    Update(uint16_t(ClimbAngle(climb)));
}

// ---- clock ----------------------------------------------------------------

CClockGauge::CClockGauge() {
    // The hands restore from the clock's own background copy. They hold the clock's address, so it
    // must stay at one place while they are in use.
    hour.owner = this;
    minute.owner = this;
}

void CClockGauge::SetId(uint16_t i) {
    CGauge::SetId(i);
    hour.SetId(i);
    minute.SetId(i);
}

void CClockGauge::SetRect(const Rect16& r) {
    CGauge::SetRect(r);
    // Both hands get the full rectangle, which gives them the same centre as the dial.
    hour.SetRect(r);
    minute.SetRect(r);
}

uint16_t CClockGauge::SetActiveWithin(const Rect16& window) {
    const uint16_t a = CGauge::SetActiveWithin(window);
    hour.SetActiveWithin(window);
    minute.SetActiveWithin(window);
    return a;
}

void CClockGauge::Invalidate() {
    CGauge::Invalidate();
    hour.Invalidate();
    minute.Invalidate();
    // This lies more than one minute before clock 0, so the next update passes the time test even
    // at 0. The angles of 65537 lie beyond 16 bits and match no real angle.
    lastClock = -3601;
    lastHour = lastMinute = 65537;
}

void CClockGauge::SetLengths(int16_t h, int16_t m) {
    hour.SetLength(h);
    minute.SetLength(m);
}

uint16_t CClockGauge::HourAngle(int32_t clock) {
    // 2592000 ticks of 1/60 s are twelve hours; they are taken off once, which covers a clock of
    // one day. Three o'clock is 648000 ticks and gives 16453, about a quarter turn.
    const int64_t c = clock >= 2592000 ? int64_t(clock) - 2592000 : clock;
    return uint16_t((c * 104) >> 12);
}

uint16_t CClockGauge::MinuteAngle(int32_t clock) {
    // 216000 ticks are one hour. A quarter past is 54000 ticks and gives 16400, close to the
    // quarter turn at 16384.
    return uint16_t((int64_t(clock % 216000) * 311) >> 10);
}

void CClockGauge::Update(int32_t clock) {
    if (!active)
        return;
    // The 64-bit difference cannot overflow, and its size counts in both directions, so a clock
    // set back also moves the hands. 3600 ticks are one minute.
    const int64_t jump = int64_t(clock) - lastClock;
    if ((jump < 0 ? -jump : jump) < 3600)
        return;
    const int32_t h = HourAngle(clock), m = MinuteAngle(clock);
    lastClock = clock;
    if (h == lastHour && m == lastMinute)
        return;
    // The hands cross at the centre: erasing one takes pixels of the other
    // with it, so both are drawn again after any move.
    if (h != lastHour)
        hour.Erase();
    if (m != lastMinute)
        minute.Erase();
    hour.DrawAt(uint16_t(h));
    minute.DrawAt(uint16_t(m));
    // The hands were drawn without their own Update, so their values are set here to match the
    // screen.
    hour.lastValue = h;
    minute.lastValue = m;
    lastHour = h;
    lastMinute = m;
}

// ---- digit readouts -------------------------------------------------------

int32_t CDigitReadout::GlyphHeight(int16_t index) {
    static constexpr int32_t kH[4] = {10, 11, 13, 15};
    return kH[std::clamp<int>(index, 1, 4) - 1];
}

namespace {

// The four digit strips: 8 pixels wide, one byte a row, glyphs 9, 0, 1, ..,
// 9, 0 stacked, drawn as seven segments in columns 1..6.
struct DigitStrips {
    // Twelve glyphs at the largest height, 15 rows, fit each array; lower glyphs leave the end
    // unused. The extra 9 in front and 0 behind let a rolling digit read on into its neighbour.
    std::array<uint8_t, 12 * 15> strip[4]{};
    DigitStrips() {
        static constexpr uint8_t kSegs[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                              0x6D, 0x7D, 0x07, 0x7F, 0x6F};  // gfedcba
        for (int i = 0; i < 4; ++i) {
            const int h = CDigitReadout::GlyphHeight(int16_t(i + 1));
            // The first and last rows of a glyph stay blank, which separates stacked digits while
            // they roll. At height 10 the bars lie in rows 1, 4 and 8.
            const int top = 1, mid = (h - 1) / 2, bottom = h - 2;
            for (int g = 0; g < 12; ++g) {
                // Digit d is glyph 1 + d: glyph 0 is the extra 9, glyph 10 the real 9 and glyph 11
                // the extra 0.
                const int d = g == 0 ? 9 : (g - 1) % 10;
                const uint8_t s = kSegs[d];
                uint8_t* rows = strip[i].data() + g * h;
                auto hline = [&](int y) { rows[y] |= 0x7E; };
                auto vline = [&](int y0, int y1, uint8_t bit) {
                    for (int y = y0; y <= y1; ++y)
                        rows[y] |= bit;
                };
                if (s & 0x01) hline(top);
                if (s & 0x02) vline(top, mid, 0x02);
                if (s & 0x04) vline(mid, bottom, 0x02);
                if (s & 0x08) hline(bottom);
                if (s & 0x10) vline(mid, bottom, 0x40);
                if (s & 0x20) vline(top, mid, 0x40);
                if (s & 0x40) hline(mid);
            }
        }
    }
};

// Stands in for the old glyph of a cell that has none yet; its 16 rows cover the tallest glyph of
// 15.
const uint8_t kBlankGlyph[16] = {};

} // namespace

const uint8_t* CDigitReadout::DigitStrip(int16_t index) {
    // Built once and kept to the end of the run, so glyph addresses stay valid and can be compared
    // to tell whether a cell changed.
    static const DigitStrips strips;
    return strips.strip[std::clamp<int>(index, 1, 4) - 1].data();
}

CDigitReadout::~CDigitReadout() {
    if (compose)
        MemFree(compose);
}

void CDigitReadout::Invalidate() {
    CGauge::Invalidate();
    if (compose)
        MemFree(compose);
    // Dropping the buffer makes the next update go through Prepare, which picks up a new index,
    // rectangle or background. The glyph pointers go too, since they describe the contents of that
    // buffer.
    compose = nullptr;
    shownCells = 0;
    for (const uint8_t*& g : glyphs)
        g = nullptr;
}

bool CDigitReadout::Prepare(const Rect16& w) {
    const uint8_t* bg = Background();
    if (!bg)
        return false;
    const int i = std::clamp<int>(GaugeShared().index, 1, 4) - 1;
    static constexpr int16_t kStep[2][4] = {{10, 11, 13, 14}, {17, 20, 21, 26}};
    digitStep = kStep[stepKind ? 1 : 0][i];
    window = w;
    windowW = int16_t(w.right - w.left);
    windowH = int16_t(w.bottom - w.top);
    const int gh = GlyphHeight(GaugeShared().index);
    // The last cell needs 8 pixels and each further one a step: five cells at a step of 10 need
    // 48. The window must lie within the gauge because the background copy ends at its edges.
    if (windowW < 8 + (digitCount - 1) * digitStep || windowH < gh || w.left < rect.left ||
        w.top < rect.top || w.right > rect.right || w.bottom > rect.bottom)
        return false;
    if (compose)
        MemFree(compose);
    compose = static_cast<uint8_t*>(MemAlloc(uint32_t(windowW) * uint32_t(windowH)));
    if (!compose)
        return false;
    // The buffer starts as the picture under the window, with no digits in it. That is why the
    // cell count and the glyphs are reset right after.
    CopyRect8(bg + (w.top - rect.top) * width + (w.left - rect.left), width, compose, windowW,
              windowW, windowH);
    shownCells = 0;
    for (const uint8_t*& g : glyphs)
        g = nullptr;
    return true;
}

int32_t CDigitReadout::Roll(int16_t index, uint32_t fraction) {
    static constexpr int32_t kRollScale[4] = {32768, 36045, 42598, 49152};
    // The scale is the glyph height over ten, in 1/32768. Fraction 5 at index 4 is 7.5 rows,
    // rounded to 8; a decimal fraction stays below one full glyph.
    return (kRollScale[std::clamp<int>(index, 1, 4) - 1] * int32_t(fraction & 15) + 16384) >> 15;
}

void CDigitReadout::PutGlyph(int k, const uint8_t* g) {
    // The address holds both digit and roll, so an equal address means an equal picture and the
    // cell needs no work.
    if (g == glyphs[k])
        return;
    const int32_t gh = GlyphHeight(GaugeShared().index);
    const uint8_t* clean = Background() + (window.top - rect.top) * width + (window.left - rect.left);
    // Cells are counted from the right edge of the window: k = 0 covers its last 8 columns.
    const int x = windowW - 8 - k * digitStep;
    BlitMaskChange(g, glyphs[k] ? glyphs[k] : kBlankGlyph, compose + x, windowW, clean + x, width, 8,
                   gh);
    glyphs[k] = g;
}

int32_t CDigitReadout::Draw(uint32_t v) {
    const int16_t index = GaugeShared().index;
    const int32_t gh = GlyphHeight(index);
    const uint8_t* strip = DigitStrip(index);
    // The lowest nibble is the fraction. For 0x1995 at index 1 the fraction 5 rolls the last 9 by
    // five rows, the next 9 passes the roll on, and the 1 rolls as well: 199 is halfway to 200.
    // Three cells are answered.
    int32_t roll = Roll(index, v);
    uint32_t digits = v >> 4;
    int32_t n = 0;
    auto cell = [&](int k, int d) { PutGlyph(k, strip + (1 + d) * gh + roll); };
    // The test comes at the end so that zero still fills one cell.
    do {
        // A nibble that is no decimal digit (the all-ones word of a value
        // past eight digits) shows 9s rather than reading past the strip.
        const int d = std::min<int>(int(digits & 15), 9);
        cell(n, d);
        // A digit moves along with its right neighbour only while that neighbour goes from 9 to 0;
        // any other digit stops the roll for the cells to its left.
        if (d != 9)
            roll = 0;
        digits >>= 4;
        ++n;
    } while (digits != 0 && n < digitCount);
    // The cells left of the number are composed as zeros, but the count returned leaves them out,
    // so CopyToScreen does not show them.
    for (int k = n; k < digitCount; ++k) {
        cell(k, 0);
        roll = 0;
    }
    return n;
}

bool CDigitReadout::RestoreUnusedCells(int32_t cells) {
    if (shownCells <= cells)
        return false;
    const GaugeSharedState& s = GaugeShared();
    const uint8_t* clean = Background() + (window.top - rect.top) * width + (window.left - rect.left);
    for (int k = cells; k < shownCells; ++k) {
        const int x = windowW - 8 - k * digitStep;
        // The picture goes straight from the background copy to the screen; the composition still
        // holds digits in these cells.
        CopyRect8(clean + x, width, s.At(window.left + x, window.top), s.pitch, 8, windowH);
    }
    // With the count lowered, the second call from CopyToScreen finds nothing to do and cannot
    // wipe a needle drawn in between.
    shownCells = cells;
    return true;
}

void CDigitReadout::CopyToScreen(int32_t cells) {
    const GaugeSharedState& s = GaugeShared();
    // Cells a longer number showed before get the picture back.
    RestoreUnusedCells(cells);
    for (int k = 0; k < cells; ++k) {
        const int x = windowW - 8 - k * digitStep;
        CopyRect8(compose + x, windowW, s.At(window.left + x, window.top), s.pitch, 8, windowH);
    }
    shownCells = cells;
}

void CCounterReadout::Update(int32_t value) {
    if (!active || (!compose && !Prepare(rect)))
        return;
    // The shift makes room for a fraction of 0, so whole counts do not roll: 42 becomes 0x420.
    // Negative counts show 0.
    const uint32_t bcd = BinaryToBcd(uint32_t(std::max(value, 0))) << 4;
    // The unset value -4321 ends in a nonzero nibble, which no shifted word does, so the first
    // update draws.
    if (int32_t(bcd) == lastValue)
        return;
    CopyToScreen(Draw(bcd));
    lastValue = int32_t(bcd);
}

void CSmallReadout::Update(int32_t value) {
    if (!active || (!compose && !Prepare(rect)))
        return;
    // Limited to the two cells, the word is at most 0x990, so the unset value -1 cannot match it.
    const uint32_t bcd = BinaryToBcd(uint32_t(std::clamp(value, 0, 99))) << 4;
    if (int32_t(bcd) == lastValue)
        return;
    CopyToScreen(Draw(bcd));
    lastValue = int32_t(bcd);
}

// ---- altimeter --------------------------------------------------------

namespace {

// Two zero glyphs stacked, per index: the altimeter's rightmost cell.
struct ZeroStrips {
    std::array<uint8_t, 2 * 15> strip[4]{};
    ZeroStrips() {
        for (int i = 0; i < 4; ++i) {
            const int h = CDigitReadout::GlyphHeight(int16_t(i + 1));
            // One glyph height into the strip skips the extra 9 and reaches 0.
            const uint8_t* zero = CDigitReadout::DigitStrip(int16_t(i + 1)) + h;  // glyph 0
            for (int k = 0; k < 2; ++k)
                std::copy(zero, zero + h, strip[i].data() + k * h);
        }
    }
};

// The offsets come in the order top, left, bottom, right, as in Rect16.
Rect16 WindowIn(const Rect16& r, const int w[4]) {
    return Rect16{int16_t(r.top + w[0]), int16_t(r.left + w[1]), int16_t(r.top + w[2]),
                  int16_t(r.left + w[3])};
}

} // namespace

const uint8_t* CAltimeter::ZeroStrip(int16_t index) {
    static const ZeroStrips strips;
    return strips.strip[std::clamp<int>(index, 1, 4) - 1].data();
}

uint16_t CAltimeter::FirstAngle(int32_t altitude) {
    // The altitude is in tenths of a foot, so 10000 is one turn per 1000 feet. 250 feet is 2500
    // and gives 16384, a quarter turn.
    return uint16_t((int64_t(altitude % 10000) * 53687 + 4096) >> 13);
}

uint16_t CAltimeter::SecondAngle(int32_t altitude) {
    return uint16_t((int64_t(altitude % 100000) * 5369 + 4096) >> 13);
}

bool CAltimeter::Ready() {
    // The background is tested even when the buffer exists, because PutGlyph and
    // RestoreUnusedCells read the shared copy at each update.
    if (!active || !Background())
        return false;
    if (compose)
        return true;
    const int i = std::clamp<int>(GaugeShared().index, 1, 4) - 1;
    return Prepare(WindowIn(rect, panel_layout::kAltimeterDigits[i]));
}

int32_t CAltimeter::DrawDigits(uint32_t bcd) {
    const int16_t index = GaugeShared().index;
    const int32_t gh = GlyphHeight(index);
    const uint8_t* strip = DigitStrip(index);
    // The rightmost cell rolls a 0 into the next 0 with the feet; the
    // tens roll with the tenths while the feet show 9, and so on up.
    const uint32_t feet = (bcd >> 4) & 15;
    // Nine feet times the height over ten stays below a full glyph: at height 15, 4 feet roll 6
    // rows and 9 feet roll 14. The strip holds two zeros, so the window stays inside it.
    PutGlyph(0, ZeroStrip(index) + (int32_t(std::min<uint32_t>(feet, 9)) * gh + 5) / 10);
    // Nibble 0 holds tenths and nibble 1 feet. For 1999.5 feet (0x19995) at index 1 the roll is 5:
    // both 9s pass it on and the 1 turns toward 2. Below 9 feet the tens stand still.
    int32_t roll = feet == 9 ? Roll(index, bcd) : 0;
    uint32_t digits = bcd >> 8;
    int32_t n = 1;
    while (digits != 0 && n < digitCount) {
        const int d = std::min<int>(int(digits & 15), 9);
        PutGlyph(n, strip + (1 + d) * gh + roll);
        if (d != 9)
            roll = 0;
        digits >>= 4;
        ++n;
    }
    const int32_t cells = n;
    for (int k = n; k < digitCount; ++k) {
        PutGlyph(k, strip + gh + roll);
        roll = 0;
    }
    return cells;
}

void CAltimeter::Update(int32_t altitude) {
    if (!Ready())
        return;
    // Below zero the counter runs backwards like an odometer: -100 (ten feet down) becomes 999900
    // and reads 99990. It also gives the angle functions a positive remainder.
    if (altitude < 0)
        altitude += 1000000;
    const uint32_t bcd = BinaryToBcd(uint32_t(std::max(altitude, 0)));
    if (int32_t(bcd) == lastValue)
        return;
    const uint16_t a1 = FirstAngle(altitude), a2 = SecondAngle(altitude);
    int32_t x, y;
    // The test is on the tip's pixel, not the angle, so a change too small to see does not cause a
    // redraw.
    const bool c1 = !first.drawn || first.TipFor(a1, &x, &y);
    const bool c2 = !second.drawn || second.TipFor(a2, &x, &y);
    // These bounds are about 110 and 250 degrees clockwise from the top, the lower part of the
    // dial.
    auto lower = [](uint16_t a) { return a > 20025 && a < 45511; };
    const bool over = lower(a1) || lower(a2);
    // This changes the composition buffer alone; the screen is untouched until the needles have
    // been erased.
    const int32_t cells = DrawDigits(bcd);
    // Erasing one needle takes the pixels they share at the centre with it:
    // after any move both are drawn again.
    if (c1)
        first.Erase();
    if (c2)
        second.Erase();
    // The cells a longer reading showed get the picture back before any
    // needle is drawn (a needle beside the window may cross them); that
    // takes the pixels of a needle that stayed, so both are drawn again.
    const bool vacated = RestoreUnusedCells(cells);
    if (over) {
        // The needles lie over the digit window: digits first, needles on top.
        CopyToScreen(cells);
        first.DrawAt(a1);
        second.DrawAt(a2);
    } else {
        // Needles clear of the window are drawn before the digits are copied, and left alone if
        // nothing disturbed them.
        if (c1 || c2 || vacated) {
            first.DrawAt(a1);
            second.DrawAt(a2);
        }
        CopyToScreen(cells);
    }
    first.lastValue = a1;
    second.lastValue = a2;
    lastValue = int32_t(bcd);
}

// ---- fuel gauge -------------------------------------------------------

uint16_t CFuelGauge::LeftAngle(int32_t v) {
    // Both needles start 2000 units from straight down (32768) and turn away from each other. At
    // 60000 the left stands at 63596 and the right at 1940, equally far from the top. Values
    // outside 0..60000 stop at the ends.
    return uint16_t(34768 + ((std::clamp(v, 0, 60000) * 123) >> 8));
}

uint16_t CFuelGauge::RightAngle(int32_t v) {
    return uint16_t(30768 - ((std::clamp(v, 0, 60000) * 123) >> 8));
}

bool CFuelGauge::Ready() {
    if (!active || !Background())
        return false;
    if (compose)
        return true;
    const int i = std::clamp<int>(GaugeShared().index, 1, 4) - 1;
    return Prepare(WindowIn(rect, panel_layout::kFuelDigits[i]));
}

void CFuelGauge::Update(int32_t leftTank, int32_t rightTank, int32_t total) {
    if (!Ready())
        return;
    // The word is passed to Draw unshifted, so the lowest digit of the total is the fraction and
    // the cells show the tens and up.
    const uint32_t bcd = BinaryToBcd(uint32_t(std::max(total, 0)));
    const uint16_t a1 = LeftAngle(leftTank), a2 = RightAngle(rightTank);
    // A needle low on the dial crosses the digits and is drawn after them.
    auto over = [](int32_t v) { return v > 0 && v < 27500; };
    const bool o1 = over(leftTank), o2 = over(rightTank);
    // Fuel moved between the tanks, or from the pods into them, leaves the
    // total as it was: the needles still move, or go over or under the
    // digits at the same angle (an empty tank and 27 500 lie under them).
    if (int32_t(bcd) == lastValue && int32_t(a1) == left.lastValue && int32_t(a2) == right.lastValue &&
        o1 == leftOver && o2 == rightOver)
        return;
    const int32_t cells = Draw(bcd);
    // Both needles go before either is drawn again, so erasing one cannot take pixels from the
    // other's new line.
    left.Erase();
    right.Erase();
    // The cells a longer total showed get the picture back before a needle
    // is drawn under the digits: the needle crosses them, and the cells
    // left of the number show it on a fresh drawing.
    RestoreUnusedCells(cells);
    if (!o1)
        left.DrawAt(a1);
    if (!o2)
        right.DrawAt(a2);
    // This copy covers whatever the needles drawn above left in the window; those low on the dial
    // follow it and stay visible.
    CopyToScreen(cells);
    if (o1)
        left.DrawAt(a1);
    if (o2)
        right.DrawAt(a2);
    left.lastValue = a1;
    right.lastValue = a2;
    leftOver = o1;
    rightOver = o2;
    lastValue = int32_t(bcd);
}

// ---- compass strip ----------------------------------------------------

void CDrumCounter::LoadStrip() {
    const int16_t index = GaugeShared().index;
    // Indices 2 and 3 share a strip. The index must be set before this call, and Update does
    // nothing while the strip is null.
    strip = FindPanelResource("DATA", index <= 1 ? 128u : index <= 3 ? 129u : 130u);
}

int32_t CDrumCounter::Position(int16_t index, uint16_t value) {
    const int i = std::clamp<int>(index, 1, 4) - 1;
    // The scale is in 1/65536 of a column with half a column added for rounding. Value 0 gives the
    // offset itself.
    return ((32768 - panel_layout::kDrumScale[i] * int32_t(value)) >> 16) + panel_layout::kDrumOffset[i];
}

void CDrumCounter::Update(uint16_t value) {
    if (!active || !strip || int32_t(value) == lastValue)
        return;
    const int16_t index = GaugeShared().index;
    const int i = std::clamp<int>(index, 1, 4) - 1;
    const int32_t stride = panel_layout::kDrumStride[i];
    const int32_t rows = panel_layout::kDrumRows[i];
    const int32_t bytes = panel_layout::kDrumBytes[i];
    const int32_t p = Position(index, value);
    // Remembered even when the column turns out the same, so that the value is not worked out
    // again at the next call.
    lastValue = value;
    if (p == position && drawn)
        return;
    // The low three bits choose the pre-shifted plane and the rest the byte: column 21 is plane 5,
    // byte 2. Whole bytes can then be combined without shifting.
    auto window = [&](int32_t at) { return strip + (at & 7) * stride * rows + (at >> 3); };
    const GaugeSharedState& s = GaugeShared();
    // The old window must be the one on the screen for the XOR to come out right. The first draw
    // after Invalidate has none and passes null.
    XorBitmap1(window(p), drawn ? window(position) : nullptr, s.At(rect.left, rect.top), s.pitch,
               stride, uint16_t(bytes), uint16_t(rows), 0x0F, drawn != 0);
    position = int16_t(p);
    drawn = 1;
}

// ---- store labels -----------------------------------------------------

int32_t CStoreLabel::LabelOf(int32_t storeType) {
    // The place in this table is the label number and must agree with the order of the words in
    // StoreLabels: type 7 is label 15, type 23 is label 18.
    static constexpr int8_t kTypes[19] = {0, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 1, 7, 19, 20, 23};
    for (int k = 0; k < 19; ++k)
        if (kTypes[k] == storeType)
            return k;
    return -1;
}

namespace {

// 3 x 5 letters of the store labels (rows top first, bit 2 leftmost).
uint16_t MicroGlyph(char c) {
    switch (c) {
    case 'A': return 0x2BED;  // 010 101 111 101 101
    case 'B': return 0x6BAE;  // 110 101 110 101 110
    case 'C': return 0x7927;  // 111 100 100 100 111
    case 'D': return 0x6B6E;  // 110 101 101 101 110
    case 'E': return 0x79E7;  // 111 100 111 100 111
    case 'F': return 0x79E4;  // 111 100 111 100 100
    case 'G': return 0x396B;  // 011 100 101 101 011
    case 'H': return 0x5BED;  // 101 101 111 101 101
    case 'I': return 0x7497;  // 111 010 010 010 111
    case 'K': return 0x5BAD;  // 101 101 110 101 101
    case 'L': return 0x4927;  // 100 100 100 100 111
    case 'M': return 0x5FED;  // 101 111 111 101 101
    case 'N': return 0x6B6D;  // 110 101 101 101 101
    case 'O': return 0x2B6A;  // 010 101 101 101 010
    case 'R': return 0x6BAD;  // 110 101 110 101 101
    case 'U': return 0x5B6F;  // 101 101 101 101 111
    case 'V': return 0x5B6A;  // 101 101 101 101 010
    case '2': return 0x73E7;  // 111 001 111 100 111
    case '3': return 0x73CF;  // 111 001 111 001 111
    case '4': return 0x5BC9;  // 101 101 111 001 001
    case '5': return 0x79CF;  // 111 100 111 001 111
    case '6': return 0x79EF;  // 111 100 111 101 111
    case '8': return 0x7BEF;  // 111 101 111 101 111
    case '9': return 0x7BCF;  // 111 101 111 001 111
    // A character without a glyph keeps its width in the word but sets no pixels.
    default: return 0;
    }
}

struct StoreLabels {
    // 19 labels: 24 x 7 (three bytes a row, 24 bytes apart) and 32 x 9
    // (four bytes a row, 40 bytes apart).
    uint8_t small[19][24]{};
    // 40 bytes hold ten rows of four, of which Draw uses nine.
    uint8_t large[19][40]{};
    StoreLabels() {
        static const char* kWords[19] = {"",     "AGM65E", "AGM65B", "AGM65D", "HELF", "HVR",  "M84LG",
                                         "M83LG", "M82LG", "M84",    "M83",    "M82",  "M82HD", "AIM9L",
                                         "HARM", "DRNDL", "ECM",    "FUEL",   "ROCK"};
        for (int k = 0; k < 19; ++k) {
            const int n = int(std::char_traits<char>::length(kWords[k]));
            // Centred; the small one from row 1, the large one with its
            // rows 1..7 stretched from the five.
            const int x0 = (24 - 4 * n + 1) / 2, x1 = (32 - 5 * n + 1) / 2;
            // Letters take 4 pixels in the small label and 5 in the large one, gap included. Six
            // letters fill 24 and 30 pixels, the longest word that fits.
            for (int c = 0; c < n; ++c) {
                const uint16_t g = MicroGlyph(kWords[k][c]);
                for (int r = 0; r < 5; ++r)
                    for (int b = 0; b < 3; ++b)
                        if (g & (1u << (14 - 3 * r - b))) {
                            const int x = x0 + 4 * c + b;
                            // The leftmost pixel is the highest bit: x = 9 sets 0x40 in the second
                            // byte of the row.
                            small[k][(1 + r) * 3 + x / 8] |= uint8_t(0x80 >> (x % 8));
                        }
                // Repeating rows 1 and 3 and the middle column turns the 3 x 5 letter into one of
                // 4 x 7.
                static constexpr int kRowOf[7] = {0, 1, 1, 2, 3, 3, 4};
                static constexpr int kColOf[4] = {0, 1, 1, 2};
                for (int r = 0; r < 7; ++r)
                    for (int b = 0; b < 4; ++b)
                        if (g & (1u << (14 - 3 * kRowOf[r] - kColOf[b]))) {
                            const int x = x1 + 5 * c + b;
                            large[k][(1 + r) * 4 + x / 8] |= uint8_t(0x80 >> (x % 8));
                        }
            }
        }
    }
};

} // namespace

const uint8_t* CStoreLabel::Bitmap(int16_t index, int32_t label) {
    static const StoreLabels labels;
    if (label < 0 || label >= 19)
        return nullptr;
    return index >= 4 ? labels.large[label] : labels.small[label];
}

void CStoreLabel::Draw(int32_t storeType) {
    const uint8_t* bg = Background();
    // A type without a label shows none (rather than the label of the store
    // the station held before).
    const int32_t label = std::max<int32_t>(LabelOf(storeType), 0);
    if (!active || !bg || label == lastValue)
        return;
    const int16_t index = GaugeShared().index;
    const int32_t w = index >= 4 ? 32 : 24, h = index >= 4 ? 9 : 7;
    // A gauge smaller than its label is left alone, since the blit would run past the rectangle
    // and its background copy.
    if (width < w || height < h)
        return;
    // The first draw changes from the blank label to the new one over the
    // picture the gauge lies on.
    const uint8_t* old = lastValue >= 0 && lastValue < 19 ? Bitmap(index, lastValue) : Bitmap(index, 0);
    const GaugeSharedState& s = GaugeShared();
    // Passing the old label along with the background lets its pixels return to the picture, so no
    // separate erase is needed.
    BlitMaskChange(Bitmap(index, label), old, s.At(rect.left, rect.top), s.pitch, bg, width, w, h);
    lastValue = label;
}

} // namespace sim
