// The panel's gauges (see Gauge.h).
#include "engine/cockpit/Gauge.h"

#include "engine/cockpit/PanelMask.h"
#include "engine/core/EngineState.h"
#include "engine/core/FixedMath.h"
#include "engine/core/Heap.h"

#include <algorithm>
#include <array>

namespace sim {

GaugeSharedState& GaugeShared() {
    static GaugeSharedState state;
    return state;
}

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
    s.index = -1;
    for (const uint8_t*& p : s.sprites)
        p = nullptr;
}

namespace {
// The shared tables belong to the run: a second run starts without them.
const CRunReset gGaugeSharedReset(&ResetGaugeShared);
} // namespace

uint32_t BinaryToBcd(uint32_t v) {
    if (v > 99999999u)
        return 0xFFFFFFFFu;
    uint32_t bcd = 0;
    for (int shift = 0; v != 0; shift += 4, v /= 10)
        bcd |= (v % 10) << shift;
    return bcd;
}

void BcdToAscii(uint32_t bcd, char out[9]) {
    for (int k = 0; k < 8; ++k)
        out[k] = char('0' + ((bcd >> (28 - 4 * k)) & 15));
    out[8] = 0;
}

// ---- CGauge ---------------------------------------------------------------

void CGauge::SetRect(const Rect16& r) {
    rect = r;
    width = int16_t(r.right - r.left);
    height = int16_t(r.bottom - r.top);
}

void CGauge::LoadRect(int16_t index) {
    Rect16 r{0, 0, 0, 0};
    if (LoadPanelRect(10000u + id, index, &r))
        SetRect(r);
}

uint16_t CGauge::SetActiveWithin(const Rect16& w) {
    active = (width > 0 && height > 0 && rect.left >= w.left && rect.right <= w.right &&
              rect.top >= w.top && rect.bottom <= w.bottom)
                 ? 1
                 : 0;
    return active;
}

void CGauge::CacheBackground(const uint8_t* picture) {
    if (id >= kGaugeIds || width <= 0 || height <= 0 || !picture)
        return;
    uint8_t*& entry = GaugeShared().backgrounds[id];
    if (entry)
        return;
    entry = static_cast<uint8_t*>(MemAllocZero(uint32_t(width) * uint32_t(height)));
    if (entry)
        BlitRleSpriteClipped(picture, rect, entry, width, SpritePos{0, 0});
}

// ---- sprite gauges --------------------------------------------------------

void CSpriteGauge::SetFrames(int16_t count, uint16_t base, int16_t slot) {
    frameCount = count;
    firstSpdx = uint16_t((GaugeShared().index + 1) * 1000 + base);
    firstSlot = slot;
}

void CSpriteGauge::LoadFrames() {
    GaugeSharedState& s = GaugeShared();
    for (int k = 0; k < frameCount; ++k) {
        const int slot = firstSlot + k;
        if (slot < 0 || slot >= kGaugeSprites || s.sprites[slot])
            continue;
        s.sprites[slot] = FindPanelResource("SPDX", uint32_t(firstSpdx) + uint32_t(k));
    }
}

const uint8_t* CSpriteGauge::Frame(int32_t k) const {
    const int slot = firstSlot + k;
    if (k < 0 || k >= frameCount || slot < 0 || slot >= kGaugeSprites)
        return nullptr;
    return GaugeShared().sprites[slot];
}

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

void DrawSpriteAt(const uint8_t* sprite, const Rect16& r) {
    const GaugeSharedState& s = GaugeShared();
    DrawRleSprite(sprite, s.surface, s.pitch, s.Pos(r.left, r.top));
}

void LoadLampRects(uint32_t firstTable, const uint32_t order[3], int16_t index, Rect16 out[3]) {
    for (int k = 0; k < 3; ++k) {
        out[k] = Rect16{0, 0, 0, 0};
        LoadPanelRect(firstTable + order[k], index, &out[k]);
    }
}

} // namespace

void CGearIndicator::SetRect(const Rect16& r) {
    CGauge::SetRect(r);
    static constexpr uint32_t kOrder[3] = {1, 0, 2};  // legs 0, 1, 2: NRCT 11001, 11000, 11002
    LoadLampRects(11000, kOrder, GaugeShared().index, lamps);
}

void CGearIndicator::Draw(uint32_t value) {
    if (!active || int32_t(value) == lastValue || !Frame(0) || !Frame(1) || !Frame(2))
        return;
    for (int leg = 0; leg < 3; ++leg) {
        const uint32_t f = (value >> (3 * leg)) & 7;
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
    for (int k = 0; k < 6; ++k)
        if (!Frame(k))
            return;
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
        const int16_t dx = (k & 1) ? kDx[i] : 0, dy = (k & 2) ? kDy[i] : 0;
        lamps[k].SetRect(Rect16{int16_t(r.top + dy), int16_t(r.left + dx),
                                int16_t(r.top + dy + kSize[i]), int16_t(r.left + dx + kSize[i])});
    }
}

uint16_t CStationIndicator::SetActiveWithin(const Rect16& window) {
    for (CSpriteGauge& l : lamps)
        l.SetActiveWithin(window);
    return CGauge::SetActiveWithin(window);
}

void CStationIndicator::Invalidate() {
    CGauge::Invalidate();
    for (CSpriteGauge& l : lamps)
        l.Invalidate();
}

void CStationIndicator::Draw(uint32_t w) {
    if (!active || int32_t(w) == lastValue)
        return;
    for (int k = 0; k < 4; ++k)
        lamps[k].DrawFrame((w >> k) & 1);
    lastValue = int32_t(w);
}

void CSlipBall::SetRect(const Rect16& r) {
    CGauge::SetRect(r);
    const int i = std::clamp<int>(GaugeShared().index, 1, 4) - 1;
    static constexpr int16_t kW[4] = {12, 14, 18, 18};
    static constexpr int16_t kH[4] = {10, 14, 16, 16};
    travel = int16_t(width - kW[i]);
    position = int16_t(travel / 2);
    ball = Rect16{0, 0, kH[i], kW[i]};
}

void CSlipBall::Update(int32_t v) {
    if (!active || !Frame(0))
        return;
    v = std::clamp<int32_t>(v, -256, 256);
    const int16_t target = int16_t((int32_t(travel) * (v + 256)) >> 9);
    if (!started) {
        position = target;
        started = 1;
    } else if (target > position) {
        ++position;
    } else if (target < position) {
        --position;
    }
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

const uint8_t* CNeedleGauge::OwnerBackground(const Rect16** r) const {
    const CGauge* o = owner ? owner : this;
    *r = &o->rect;
    return o->Background();
}

void CNeedleGauge::Update(uint16_t angle) {
    if (!active || int32_t(angle) == lastValue)
        return;
    Erase();
    DrawAt(angle);
    lastValue = angle;
}

void CNeedleGauge::Erase() {
    const Rect16* r = nullptr;
    const uint8_t* bg = OwnerBackground(&r);
    if (!drawn || !bg)
        return;
    const GaugeSharedState& s = GaugeShared();
    EraseNeedle(s.surface, s.pitch, bg, r->right - r->left, cx - s.originX, cy - s.originY,
                tipX - s.originX, tipY - s.originY, r->left - s.originX, r->top - s.originY);
    drawn = 0;
}

void CNeedleGauge::DrawLine(int32_t x, int32_t y) {
    const GaugeSharedState& s = GaugeShared();
    DrawNeedle(s.surface, s.pitch, cx - s.originX, cy - s.originY, x - s.originX, y - s.originY);
    tipX = int16_t(x);
    tipY = int16_t(y);
    drawn = 1;
}

bool CNeedleGauge::TipFor(uint16_t angle, int32_t* x, int32_t* y) const {
    int16_t sn, cs;
    SinCosB(angle, &sn, &cs);
    *x = cx + ((8192 - int32_t(sn) * length) >> 14);
    *y = cy + ((int32_t(cs) * length + 8192) >> 14);
    return *x != tipX || *y != tipY;
}

void CNeedleGauge::DrawAt(uint16_t angle) {
    int32_t x, y;
    TipFor(angle, &x, &y);
    DrawLine(x, y);
}

void CClimbNeedleGauge::DrawAt(uint16_t angle) {
    int16_t sn, cs;
    SinCosB(angle, &sn, &cs);
    DrawLine(cx + ((int32_t(cs) * length + 8192) >> 14), cy + ((int32_t(sn) * length + 8192) >> 14));
}

int32_t CClimbNeedleGauge::ClimbAngle(int32_t v) {
    static constexpr int32_t kBase[6] = {0, 9102, 15474, 20025, 23666, 27307};
    static constexpr int32_t kSlope[6] = {14913, 10440, 7456, 5965, 5965, 5965};
    v = std::clamp<int32_t>(v, -60000, 60000);
    int32_t r = v < 0 ? -v : v;
    int k = 0;
    while (r > 10000 && k < 5) {
        ++k;
        r -= 10000;
    }
    const int32_t a = kBase[k] + ((kSlope[k] * r) >> 14);
    return v < 0 ? -a : a;
}

void CClimbNeedleGauge::UpdateClimb(int32_t climb) {
    Update(uint16_t(ClimbAngle(climb)));
}

// ---- clock ----------------------------------------------------------------

CClockGauge::CClockGauge() {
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
    lastClock = -3601;
    lastHour = lastMinute = 65537;
}

void CClockGauge::SetLengths(int16_t h, int16_t m) {
    hour.SetLength(h);
    minute.SetLength(m);
}

uint16_t CClockGauge::HourAngle(int32_t clock) {
    const int64_t c = clock >= 2592000 ? int64_t(clock) - 2592000 : clock;
    return uint16_t((c * 104) >> 12);
}

uint16_t CClockGauge::MinuteAngle(int32_t clock) {
    return uint16_t((int64_t(clock % 216000) * 311) >> 10);
}

void CClockGauge::Update(int32_t clock) {
    if (!active)
        return;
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
    std::array<uint8_t, 12 * 15> strip[4]{};
    DigitStrips() {
        static constexpr uint8_t kSegs[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                              0x6D, 0x7D, 0x07, 0x7F, 0x6F};  // gfedcba
        for (int i = 0; i < 4; ++i) {
            const int h = CDigitReadout::GlyphHeight(int16_t(i + 1));
            const int top = 1, mid = (h - 1) / 2, bottom = h - 2;
            for (int g = 0; g < 12; ++g) {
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

const uint8_t kBlankGlyph[16] = {};

} // namespace

const uint8_t* CDigitReadout::DigitStrip(int16_t index) {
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
    if (windowW < 8 + (digitCount - 1) * digitStep || windowH < gh || w.left < rect.left ||
        w.top < rect.top || w.right > rect.right || w.bottom > rect.bottom)
        return false;
    if (compose)
        MemFree(compose);
    compose = static_cast<uint8_t*>(MemAlloc(uint32_t(windowW) * uint32_t(windowH)));
    if (!compose)
        return false;
    CopyRect8(bg + (w.top - rect.top) * width + (w.left - rect.left), width, compose, windowW,
              windowW, windowH);
    shownCells = 0;
    for (const uint8_t*& g : glyphs)
        g = nullptr;
    return true;
}

int32_t CDigitReadout::Draw(uint32_t v) {
    const int16_t index = GaugeShared().index;
    const int i = std::clamp<int>(index, 1, 4) - 1;
    static constexpr int32_t kRollScale[4] = {32768, 36045, 42598, 49152};
    const int32_t gh = GlyphHeight(index);
    const uint8_t* strip = DigitStrip(index);
    const uint8_t* clean = Background() + (window.top - rect.top) * width + (window.left - rect.left);
    int32_t roll = (kRollScale[i] * int32_t(v & 15) + 16384) >> 15;
    uint32_t digits = v >> 4;
    int32_t n = 0;
    auto cell = [&](int k, int d) {
        const uint8_t* g = strip + (1 + d) * gh + roll;
        if (g == glyphs[k])
            return;
        const int x = windowW - 8 - k * digitStep;
        BlitMaskChange(g, glyphs[k] ? glyphs[k] : kBlankGlyph, compose + x, windowW, clean + x,
                       width, 8, gh);
        glyphs[k] = g;
    };
    do {
        // A nibble that is no decimal digit (the all-ones word of a value
        // past eight digits) shows 9s rather than reading past the strip.
        const int d = std::min<int>(int(digits & 15), 9);
        cell(n, d);
        if (d != 9)
            roll = 0;
        digits >>= 4;
        ++n;
    } while (digits != 0 && n < digitCount);
    for (int k = n; k < digitCount; ++k) {
        cell(k, 0);
        roll = 0;
    }
    return n;
}

void CDigitReadout::CopyToScreen(int32_t cells) {
    const GaugeSharedState& s = GaugeShared();
    const uint8_t* clean = Background() + (window.top - rect.top) * width + (window.left - rect.left);
    // Cells a longer number showed before get the picture back.
    const int32_t upTo = std::max(cells, shownCells);
    for (int k = 0; k < upTo; ++k) {
        const int x = windowW - 8 - k * digitStep;
        if (k < cells)
            CopyRect8(compose + x, windowW, s.At(window.left + x, window.top), s.pitch, 8, windowH);
        else
            CopyRect8(clean + x, width, s.At(window.left + x, window.top), s.pitch, 8, windowH);
    }
    shownCells = cells;
}

void CCounterReadout::Update(int32_t value) {
    if (!active || (!compose && !Prepare(rect)))
        return;
    const uint32_t bcd = BinaryToBcd(uint32_t(std::max(value, 0))) << 4;
    if (int32_t(bcd) == lastValue)
        return;
    CopyToScreen(Draw(bcd));
    lastValue = int32_t(bcd);
}

void CSmallReadout::Update(int32_t value) {
    if (!active || (!compose && !Prepare(rect)))
        return;
    const uint32_t bcd = BinaryToBcd(uint32_t(std::clamp(value, 0, 99))) << 4;
    if (int32_t(bcd) == lastValue)
        return;
    CopyToScreen(Draw(bcd));
    lastValue = int32_t(bcd);
}

} // namespace sim
