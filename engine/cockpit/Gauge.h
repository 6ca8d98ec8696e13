// The instruments of the two-dimensional panel.  Each gauge owns a rectangle
// of the panel picture, keeps the value it last drew and redraws only when
// that value changes, straight into the frame over the picture: lamps and
// knobs (sprite frames), multi-lamp indicators, needle dials, the clock, the
// digit readouts with their odometer roll and the slip ball.
//
// Every gauge draws through the state the panel's gauge set shares
// (GaugeShared()): the address of panel-picture pixel (0, 0), so that every
// rectangle is given in picture pixels, the pitch, the resolution index
// (1..4) and the tables of background copies and sprite frames.
#pragma once

#include "engine/cockpit/PanelResources.h"

#include <cstddef>
#include <cstdint>

namespace sim {

inline constexpr uint16_t kNoGauge = 93;
inline constexpr int kGaugeIds = 93;
inline constexpr int kGaugeSprites = 126;

struct GaugeSharedState {
    // The display's surface shows picture pixel (originY, originX) first.
    uint8_t* surface = nullptr;
    int32_t pitch = 0;
    int32_t originY = 0, originX = 0;
    uint8_t* At(int32_t x, int32_t y) const {
        return surface + std::ptrdiff_t(y - originY) * pitch + (x - originX);
    }
    SpritePos Pos(int32_t x, int32_t y) const { return SpritePos{int16_t(y - originY), int16_t(x - originX)}; }
    int16_t index = -1;          // display class + 1; -1 before the first set
    uint8_t* backgrounds[kGaugeIds] = {};
    const uint8_t* sprites[kGaugeSprites] = {};
};
GaugeSharedState& GaugeShared();
// Frees every background copy.
void FreeGaugeBackgrounds();
// Forgets the shared tables (background copies freed); part of every
// engine start, so a second run begins clean.
void ResetGaugeShared();

// Packed BCD of v, eight digits; all bits set above 99999999.
uint32_t BinaryToBcd(uint32_t v);
// Eight ASCII digits of a BCD word, most significant first, then a NUL.
void BcdToAscii(uint32_t bcd, char out[9]);

class CGauge {
public:
    virtual ~CGauge() = default;
    virtual void SetId(uint16_t id) { this->id = id; }
    virtual void SetRect(const Rect16& r);
    // Row `index` of NRCT 10000 + id; a missing table keeps a zero rectangle.
    void LoadRect(int16_t index);
    // Active exactly when the rectangle lies wholly inside the window.
    virtual uint16_t SetActiveWithin(const Rect16& window);
    // The picture under the rectangle into the gauge's background copy
    // (once per id while the copy lives).
    void CacheBackground(const uint8_t* picture);
    const uint8_t* Background() const { return id < kGaugeIds ? GaugeShared().backgrounds[id] : nullptr; }
    // Forgets what was drawn, so the next update draws again.
    virtual void Invalidate() { lastValue = kUnset; }

    // No value a gauge draws: not an angle (0..65535), a sprite frame, a
    // label or a BCD word (its nibbles are no decimal digits and it is not
    // the all-ones word of a number past eight digits).  A value that
    // could be drawn would leave the gauge dark at its first update.
    static constexpr int32_t kUnset = 0x7FFFFFFF;
    uint16_t active = 0;
    uint16_t id = kNoGauge;
    int32_t lastValue = kUnset;
    Rect16 rect{0, 0, 0, 0};
    int16_t width = 0, height = 0;
};

class CSpriteGauge : public CGauge {
public:
    void SetFrames(int16_t count, uint16_t base, int16_t slot);
    void LoadFrames();
    // Draws the frame when it differs from the one shown.
    void DrawFrame(int32_t frame);
    const uint8_t* Frame(int32_t k) const;
    int16_t frameCount = 0;
    uint16_t firstSpdx = 0;
    int16_t firstSlot = 0;
};

// Three lamps of three frames, one per landing-gear leg (value: three 3-bit
// fields, 1 up, 2 down, 4 moving or broken, 0 leaves the lamp).
class CGearIndicator : public CSpriteGauge {
public:
    void SetRect(const Rect16& r) override;
    void Draw(uint32_t value);
    Rect16 lamps[3]{};
};

// Three on/off lamps drawn from six frames; the lamps' rectangles come from
// three tables starting at `firstTable`.
class CTriLampIndicator : public CSpriteGauge {
public:
    explicit CTriLampIndicator(uint32_t firstTable = 11007) : firstTable(firstTable) {}
    void SetRect(const Rect16& r) override;
    void Draw(uint32_t bits);
    uint32_t firstTable;
    Rect16 lamps[3]{};
};

// Four two-frame lamps showing a store station's release state.
class CStationIndicator : public CGauge {
public:
    void SetRect(const Rect16& r) override;
    uint16_t SetActiveWithin(const Rect16& window) override;
    void Invalidate() override;
    void Draw(uint32_t w);
    CSpriteGauge lamps[4];
};

// The inclinometer ball: travels the width less the ball, one pixel per
// update toward its target after jumping to the first one.
class CSlipBall : public CSpriteGauge {
public:
    void SetRect(const Rect16& r) override;
    void Invalidate() override { started = 0; drawnAt = -1; }
    void Update(int32_t v);
    int16_t travel = 0, position = 0;
    uint16_t started = 0;
    int16_t drawnAt = -1;
    Rect16 ball{0, 0, 0, 0};
};

// A one-line needle from the centre of the rectangle, 0 pointing up,
// turning clockwise.
class CNeedleGauge : public CGauge {
public:
    void SetRect(const Rect16& r) override;
    void SetLength(int16_t l) { length = int16_t(-l); }
    void Invalidate() override { CGauge::Invalidate(); drawn = 0; }
    void Update(uint16_t angle);
    virtual void Erase();
    virtual void DrawLine(int32_t x, int32_t y);
    virtual void DrawAt(uint16_t angle);
    // The tip for an angle; true when it differs from the drawn tip.
    bool TipFor(uint16_t angle, int32_t* x, int32_t* y) const;
    // The background copy of `owner` (a combined gauge's needles restore from
    // their owner's copy).
    const CGauge* owner = nullptr;
    uint16_t drawn = 0;
    int16_t length = 1;
    int16_t cx = 0, cy = 0, tipX = 0, tipY = 0;
    // Where the drawn line starts: the centre, or a ring needle's inner end.
    int16_t startX = 0, startY = 0;

protected:
    const uint8_t* OwnerBackground(const Rect16** r) const;
};

// A needle drawn from an inner to an outer radius.
class CRingNeedleGauge : public CNeedleGauge {
public:
    void SetLengths(int16_t outer, int16_t inner) {
        length = int16_t(-outer);
        innerLength = int16_t(-inner);
    }
    void DrawAt(uint16_t angle) override;
    int16_t innerLength = 0;
};

// The flap dial: zero points right, the value limited to a quarter turn
// clockwise on the screen; lengths kept as given.
class CQuadrantNeedleGauge : public CRingNeedleGauge {
public:
    void SetLengths(int16_t outer, int16_t inner) {
        length = outer;
        innerLength = inner;
    }
    void DrawAt(uint16_t angle) override;
    void Update(int32_t angle);
};

// 0 pointing left, climbing turns it up; fed in tenths of a foot a minute
// through a scale that narrows above each 1 000 feet a minute.
class CClimbNeedleGauge : public CNeedleGauge {
public:
    void DrawAt(uint16_t angle) override;
    void UpdateClimb(int32_t climb);
    static int32_t ClimbAngle(int32_t climb);
};

// The cockpit clock: hour and minute hands, moved once a minute of clock.
class CClockGauge : public CGauge {
public:
    CClockGauge();
    void SetId(uint16_t id) override;
    void SetRect(const Rect16& r) override;
    uint16_t SetActiveWithin(const Rect16& window) override;
    void Invalidate() override;
    void SetLengths(int16_t hour, int16_t minute);
    // Clock in 1/60 s.
    void Update(int32_t clock);
    static uint16_t HourAngle(int32_t clock);
    static uint16_t MinuteAngle(int32_t clock);
    CNeedleGauge hour, minute;
    int32_t lastClock = -3601;
    int32_t lastHour = 65537, lastMinute = 65537;
};

// Decimal digits in 8-pixel cells with an odometer roll.  The digits are
// composed in the readout's own buffer over a clean copy of the picture and
// copied to the screen, so the panel's shared background copy stays clean.
class CDigitReadout : public CGauge {
public:
    CDigitReadout(int16_t digits, int16_t stepKind) : digitCount(digits), stepKind(stepKind) {}
    ~CDigitReadout() override;
    void Invalidate() override;
    // The window inside the gauge (picture pixels); false without a
    // background copy.
    bool Prepare(const Rect16& window);
    // v: BCD << 4 with a roll fraction (a BCD digit) in its low 4 bits.
    // Answers the number of digit cells of the number.
    int32_t Draw(uint32_t v);
    // The number's cells (and cells a longer number showed before) to the
    // screen.
    void CopyToScreen(int32_t cells);
    // Only the cells a longer number showed before get the picture back;
    // true when there were any.
    bool RestoreUnusedCells(int32_t cells);
    static int32_t GlyphHeight(int16_t index);
    static const uint8_t* DigitStrip(int16_t index);
    // Cell k (0 rightmost) of the composition takes glyph g.
    void PutGlyph(int k, const uint8_t* g);
    // The roll of a BCD fraction digit, in glyph rows.
    static int32_t Roll(int16_t index, uint32_t fraction);

    int16_t digitCount, stepKind;
    int16_t digitStep = 0;
    Rect16 window{0, 0, 0, 0};
    int16_t windowW = 0, windowH = 0;
    uint8_t* compose = nullptr;  // windowW x windowH
    const uint8_t* glyphs[8] = {};
    int32_t shownCells = 0;
};

// A five-cell digit readout with two needles over it (the altimeter, the
// fuel gauge): the needles share its id, rectangle and window, restore from
// its background copy and are made unset with it.
class CTwoNeedleReadout : public CDigitReadout {
public:
    // The needles are the derived gauge's members, built after this base:
    // the derived constructor adopts them once they stand.
    CTwoNeedleReadout(CNeedleGauge& a, CNeedleGauge& b) : CDigitReadout(5, 0), needles_{&a, &b} {}
    CTwoNeedleReadout(const CTwoNeedleReadout&) = delete;
    CTwoNeedleReadout& operator=(const CTwoNeedleReadout&) = delete;
    void SetId(uint16_t i) override {
        CGauge::SetId(i);
        for (CNeedleGauge* n : needles_)
            n->SetId(i);
    }
    void SetRect(const Rect16& r) override {
        CGauge::SetRect(r);
        for (CNeedleGauge* n : needles_)
            n->SetRect(r);
    }
    uint16_t SetActiveWithin(const Rect16& w) override {
        for (CNeedleGauge* n : needles_)
            n->SetActiveWithin(w);
        return CGauge::SetActiveWithin(w);
    }
    void Invalidate() override {
        CDigitReadout::Invalidate();
        for (CNeedleGauge* n : needles_)
            n->Invalidate();
    }

protected:
    void AdoptNeedles() {
        for (CNeedleGauge* n : needles_)
            n->owner = this;
    }

private:
    CNeedleGauge* needles_[2];
};

// The altimeter: a needle turning once per 1 000 feet, a half-length one
// once per 10 000 feet, and five digit cells (ten thousands to tens, then a
// cell rolling a 0 with the feet).
class CAltimeter : public CTwoNeedleReadout {
public:
    CAltimeter() : CTwoNeedleReadout(first, second) { AdoptNeedles(); }
    void SetLengths(int16_t l) {
        first.SetLength(l);
        second.SetLength(int16_t(l / 2));
    }
    // Altitude in tenths of a foot.
    void Update(int32_t altitude);
    static uint16_t FirstAngle(int32_t altitude);
    static uint16_t SecondAngle(int32_t altitude);
    // The strip of two stacked zero glyphs of the rightmost cell.
    static const uint8_t* ZeroStrip(int16_t index);
    CNeedleGauge first, second;

private:
    int32_t DrawDigits(uint32_t bcd);
    bool Ready();
};

// The fuel gauge: a needle for each internal tank (the left turning left
// from the bottom of the dial, the right turning right) and the total in
// five digit cells (the last rolling with the units).
class CFuelGauge : public CTwoNeedleReadout {
public:
    CFuelGauge() : CTwoNeedleReadout(left, right) { AdoptNeedles(); }
    void SetLengths(int16_t outer, int16_t inner) {
        left.SetLengths(outer, inner);
        right.SetLengths(outer, inner);
    }
    void Update(int32_t leftTank, int32_t rightTank, int32_t total);
    static uint16_t LeftAngle(int32_t v);
    static uint16_t RightAngle(int32_t v);
    CRingNeedleGauge left, right;
    // Whether each needle was drawn over the digits.
    bool leftOver = false, rightOver = false;

private:
    bool Ready();
};

// The compass strip: a 1-bit strip pre-shifted into eight planes, rolled
// sideways by XORing the change between the old and the new window.
class CDrumCounter : public CGauge {
public:
    void LoadStrip();
    void Invalidate() override {
        CGauge::Invalidate();
        drawn = 0;
        position = 4660;
    }
    void Update(uint16_t value);
    // The window's first strip column for a value.
    static int32_t Position(int16_t index, uint16_t value);
    const uint8_t* strip = nullptr;
    uint16_t drawn = 0;
    int16_t position = 4660;
};

// A station's store type as a 1-bit label (24 x 7, 32 x 9 at index 4); a
// type without a label shows the blank one.
class CStoreLabel : public CGauge {
public:
    void Draw(int32_t storeType);
    // The label of a store type: 0 for an empty station, -1 for none.
    static int32_t LabelOf(int32_t storeType);
    // The bitmap of a label (rows of 3 or 4 bytes), null outside 0..18.
    static const uint8_t* Bitmap(int16_t index, int32_t label);
};

// Whole counts in four (or `digits`) cells.
class CCounterReadout : public CDigitReadout {
public:
    explicit CCounterReadout(int16_t digits = 4) : CDigitReadout(digits, 0) { lastValue = -4321; }
    void Invalidate() override { CDigitReadout::Invalidate(); lastValue = -4321; }
    void Update(int32_t value);
};

// Counts up to 99 in two wide cells.
class CSmallReadout : public CDigitReadout {
public:
    CSmallReadout() : CDigitReadout(2, 1) { lastValue = -1; }
    void Invalidate() override { CDigitReadout::Invalidate(); lastValue = -1; }
    void Update(int32_t value);
};

} // namespace sim
