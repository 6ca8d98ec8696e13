// The head-up display's elements: the base every piece of the HUD follows,
// and the text and number readouts.
//
// Elements draw straight into the frame with exclusive-or and never clear
// anything.  The span writer brings each HUD row from the last frame's scene
// to this frame's by XORing the difference in, so a symbol drawn once stays
// on the screen until its element draws it again: an element touches the
// screen only when its own picture changes, erasing the old picture by
// drawing it again or changing old into new in one two-bitmap pass.
//
// Positions are kept relative to the HUD window and turned into pixels of
// the frame the HUD context holds (re-based by the panel every frame).
#pragma once

#include "engine/cockpit/PanelResources.h"
#include "engine/core/FixedMath.h"
#include "engine/core/HeapObject.h"

#include <cstddef>
#include <cstdint>

namespace sim {

class CHud;

// The drawing context every element reads: the frame, the HUD window in it
// and the HUD colour.
struct HudContext {
    uint8_t* frame = nullptr;  // pixel (0, 0) of the current frame
    int32_t pitch = 0;
    int16_t originX = 0, originY = 0;  // the HUD window's top-left pixel
    int16_t displayMode = 0;           // resolution class 0..3
    int16_t width = 0, height = 0;
    uint32_t colourWord = 0xC0C0C0C0;
    uint32_t halfColourWord = 0x0000C0C0;
    CHud* current = nullptr;
    // The view being drawn: its rotation and eye position (the cues turn
    // world offsets into the eye frame with it).
    RotationMatrix camera = kIdentityMatrix;
    WorldPoint eye{};

    uint8_t Colour() const { return static_cast<uint8_t>(colourWord); }
    // The pixel at (x, y) of the HUD window.
    uint8_t* At(int32_t x, int32_t y) const {
        return frame + (std::ptrdiff_t(originY) + y) * pitch + originX + x;
    }
};
HudContext& Hud();

class CHudElement : public CHeapObject {
public:
    CHudElement() = default;
    virtual ~CHudElement() = default;
    CHudElement(const CHudElement&) = delete;
    CHudElement& operator=(const CHudElement&) = delete;

    // Shows or hides the element: draws it once when the screen has to
    // change (a picture on the screen and not wanted, or wanted and not on
    // the screen), then stores the state.
    virtual void SetVisible(int16_t on);
    virtual void SetRect(const Rect16& r) { rect = r; }
    // XORs the whole picture and flips `drawn` (the base draws nothing).
    virtual void Draw() {}
    // Brings the screen from the picture last drawn to the current one.
    virtual void Redraw() {
        if (!drawn)
            Draw();
    }
    virtual void SetAttitude(int32_t, int32_t) {}
    virtual void SetAngle(uint16_t) {}
    virtual void SetValue(int32_t) {}
    virtual void SetStyle(int16_t) {}
    virtual void SetPosition(int32_t, int32_t) {}

    // Row (display mode + 1) of NRCT 12000 + setNumber; a missing table
    // leaves the rectangle as it is.
    void LoadRect(int16_t displayMode);
    // Hidden, not drawn, nothing remembered of the last picture.
    void ForceHidden() {
        drawn = visible = 0;
        lastOffset = -1;
    }

    int16_t visible = 0;
    int16_t drawn = 0;
    int16_t setNumber = 0;
    int16_t lastOffset = -1;
    Rect16 rect{0, 0, 0, 0};
};

// The boresight cross at the top middle of its rectangle.
class CBoresight : public CHudElement {
public:
    void Draw() override;
};

// A line of text drawn glyph by glyph.
class CTextElement : public CHudElement {
public:
    static constexpr int kTextSize = 40;  // 39 characters and the NUL

    CTextElement();
    void SetRect(const Rect16& r) override;
    void Draw() override;
    void Redraw() override;
    // Only while visible: the text becomes the current one and the screen
    // follows (only the glyphs that differ are touched).
    void SetText(const char* text);
    const char* Text() const { return buffers_[useSecond_]; }
    // Right-aligned: the text ends `gap` pixels left of the rectangle's right.
    void SetRightAligned(int16_t gap) {
        rightAligned_ = true;
        gap_ = gap;
    }

protected:
    // Where character i of a text of n characters goes (HUD window pixels).
    int32_t CellX(int32_t i, int32_t n) const;
    // The cell after the text's last character.
    int32_t EndX(int32_t n) const { return CellX(n, n); }
    void XorGlyph(int32_t x, char a, char b, bool two);
    uint8_t DrawColour();

    int16_t drawX_ = 0, drawY_ = 0;
    int16_t useSecond_ = 0;
    char buffers_[2][kTextSize];
    uint8_t colour_ = 0;  // 0: the HUD colour at the first draw
    const uint8_t* const* glyphs_;
    int16_t rows_ = 15;
    int16_t advance_ = 8;
    bool rightAligned_ = false;
    int16_t gap_ = 0;
};

// A text element that may use the 8x13 font (7-pixel advance, the default)
// or the 8x15 one.
class CTwoFontTextElement : public CTextElement {
public:
    CTwoFontTextElement() { SetFont(0); }
    void SetFont(uint8_t choice);

private:
    uint8_t fontChoice_ = 0;
};

// An integer readout with a suffix.
class CNumberElement : public CTextElement {
public:
    void SetValue(int32_t v) override;
    void SetSuffix(const char* text);
    int32_t Value() const { return value_; }

protected:
    // Builds the text of `value_` and shows it.
    virtual void Format();
    void ShowNumber(int32_t v, const char* suffix);

    int32_t value_ = static_cast<int32_t>(0xD8E7D7E8u);
    char suffix_[8] = {};
};

// A value with 14 fraction bits, shown with 0..4 decimals.
class CFixedNumberElement : public CNumberElement {
public:
    CFixedNumberElement() { SetDecimals(1); }
    void SetDecimals(int16_t n);

protected:
    void Format() override;

    int16_t decimals_ = 1;
    int32_t scale_ = 10;
    int32_t divisor_ = 10000000;
};

// A number followed by a small caption bitmap (kts, MSL, AGL, degrees).
class CCaptionNumberElement : public CNumberElement {
public:
    void Draw() override;
    void Redraw() override;
    void SetStyle(int16_t s) override;

protected:
    void XorCaption(int32_t x);

    const uint8_t* caption_ = nullptr;
    int32_t captionX_ = 0;  // where it was last drawn (HUD window pixels)
    int16_t captionWidth_ = 0, captionRows_ = 0, captionDx_ = 0, captionDy_ = 0;
};

// The altitude readout: 4500 shows 4.5k, 12000 12k, 999 and below the
// number; right-aligned with its MSL or AGL caption in the last 16 pixels.
class CAltitudeReadout : public CCaptionNumberElement {
public:
    CAltitudeReadout() { SetRightAligned(16); }

protected:
    void Format() override;
};

// The heading readout: degrees 0..359 of a 16-bit angle.
class CHeadingReadout : public CCaptionNumberElement {
public:
    void SetAngle(uint16_t a) override;
};

// The waypoint number: "IN" for 0.
class CWaypointNumber : public CNumberElement {
protected:
    void Format() override;
};

// Time to go: seconds below a minute, then minutes rounded; nothing when
// negative.
class CTimeToGo : public CNumberElement {
protected:
    void Format() override;
};

// Throttle percent, averaged over the last 16 samples.
class CThrottleReadout : public CNumberElement {
public:
    CThrottleReadout() { SetSuffix("%"); }
    void SetAverage(int32_t v);

private:
    int16_t ring_[16] = {};
    int16_t index_ = 0;
    int16_t sum_ = 0;
    bool filled_ = false;
};

// The designation height: feet MSL, "xxxx" when the height is not known,
// nothing without a designation; right-aligned.
class CDesignationHeight : public CNumberElement {
public:
    CDesignationHeight() {
        SetSuffix("'MSL");
        SetRightAligned(8);
    }

protected:
    void Format() override;
};

} // namespace sim
