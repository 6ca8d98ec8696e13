// HUD element base and readouts (see HudElement.h).
#include "engine/cockpit/HudElement.h"

#include "engine/cockpit/HudDraw.h"
#include "engine/core/EngineState.h"

#include <cstdio>
#include <cstring>

namespace sim {
namespace {

// Copies at most size - 1 characters and ends the copy.
void CopyText(char* to, const char* from, size_t size) {
    // `size` must be at least 1, as the final NUL is written in any case.
    size_t n = 0;
    for (; n + 1 < size && from[n]; ++n)
        to[n] = from[n];
    to[n] = 0;
}

} // namespace

namespace {
// The one context all elements draw through. `frame` must be set before anything is drawn, since
// At() computes from it unchecked.
HudContext gContext;
// A new run starts without a HUD.
const CRunReset gContextReset([] { gContext = HudContext{}; });
} // namespace

HudContext& Hud() {
    return gContext;
}

void CHudElement::SetVisible(int16_t on) {
    // Draw only when the screen and the wish disagree: an element marked
    // visible but not drawn yet must not be drawn by being hidden.
    if ((on != 0) != (visible != 0) && (drawn != 0) != (on != 0))
        Draw();
    visible = on;
}

// Goes through the virtual SetRect, so text elements also move their drawing origin. Nothing is
// redrawn: a picture on the screen should be erased first, or its next XOR lands in the new place.
void CHudElement::LoadRect(int16_t displayMode) {
    Rect16 r;
    if (LoadPanelRect(12000u + uint32_t(setNumber), displayMode + 1, &r))
        SetRect(r);
}

void CBoresight::Draw() {
    HudContext& h = Hud();
    const int32_t cx = (rect.left + rect.right) / 2;
    uint8_t* base = h.At(0, 0);
    // The line routines leave out their far end, so the centre column stays empty: from 10 to 20
    // the bar covers 10..14 and 16..19. The stem starts two rows lower, leaving a gap beneath the
    // bar.
    XorHLine(base, h.pitch, rect.left, cx, rect.top, h.Colour());
    XorHLine(base, h.pitch, cx + 1, rect.right, rect.top, h.Colour());
    XorVLine(base, h.pitch, cx, rect.top + 2, rect.bottom, h.Colour());
    drawn ^= 1;
}

// ---- text --------------------------------------------------------------

CTextElement::CTextElement() : glyphs_(Fonts().font8x15) {
    std::memset(buffers_, 0, sizeof buffers_);
}

void CTextElement::SetRect(const Rect16& r) {
    CHudElement::SetRect(r);
    drawX_ = r.left;
    drawY_ = r.top;
}

// With the right edge at 100, a gap of 16 and 8-pixel cells, three characters go to 60, 68 and 76.
// For i == n the result no longer depends on the length, so a caption after right-aligned text
// stays put.
int32_t CTextElement::CellX(int32_t i, int32_t n) const {
    if (rightAligned_)
        return rect.right - gap_ - (n - i) * advance_;
    return drawX_ + i * advance_;
}

// The first colour used is kept, so erasing XORs the same value as drawing even if the HUD colour
// changes in between.
uint8_t CTextElement::DrawColour() {
    if (!colour_)
        colour_ = Hud().Colour();
    return colour_;
}

// With `two`, changes glyph `b` on the screen into `a`; otherwise `b` is ignored and `a` alone is
// drawn or erased.
void CTextElement::XorGlyph(int32_t x, char a, char b, bool two) {
    HudContext& h = Hud();
    auto glyph = [this](char c) {
        const auto u = static_cast<unsigned char>(c);
        return glyphs_[u < 128 ? u : 32];
    };
    XorBitmap1(glyph(a), two ? glyph(b) : nullptr, h.At(x, drawY_), h.pitch, 1, 1,
               uint16_t(rows_), DrawColour(), two);
}

void CTextElement::Draw() {
    const char* t = buffers_[useSecond_];
    const int32_t n = int32_t(std::strlen(t));
    for (int32_t i = 0; i < n; ++i)
        XorGlyph(CellX(i, n), t[i], 0, false);
    drawn ^= 1;
}

// Relies on the other buffer holding exactly the text on the screen. Once drawn, it must run once
// per buffer swap: a repeat would XOR the same differences back.
void CTextElement::Redraw() {
    if (!drawn) {
        Draw();
        return;
    }
    const char* cur = buffers_[useSecond_];
    const char* old = buffers_[1 - useSecond_];
    const int32_t n = int32_t(std::strlen(cur)), m = int32_t(std::strlen(old));
    const int32_t longest = n > m ? n : m;
    for (int32_t k = 0; k < longest; ++k) {
        // Left-aligned texts are walked from the first character, right-aligned
        // ones from the last; both texts share the cell there.
        const int32_t ic = rightAligned_ ? n - 1 - k : k;
        const int32_t io = rightAligned_ ? m - 1 - k : k;
        const bool hasC = ic >= 0 && ic < n, hasO = io >= 0 && io < m;
        // Going from 99 to 100 right-aligned, the last two cells change 9 into 0 and only the new
        // 1 is drawn alone.
        const int32_t x = hasC ? CellX(ic, n) : CellX(io, m);
        if (hasC && hasO) {
            if (cur[ic] != old[io])
                XorGlyph(x, cur[ic], old[io], true);
        } else if (hasC) {
            XorGlyph(x, cur[ic], 0, false);
        } else {
            XorGlyph(x, old[io], 0, false);
        }
    }
}

// Text given while hidden is dropped, so showing the element again draws the last text it
// accepted.
void CTextElement::SetText(const char* text) {
    if (!visible)
        return;
    // Swapping before the copy keeps the text on the screen in the other buffer, where Redraw
    // looks for it.
    useSecond_ ^= 1;
    CopyText(buffers_[useSecond_], text, kTextSize);
    Redraw();
}

// Any choice but 1 selects the smaller font. Change it only while nothing is drawn, as erasing
// needs the same glyphs and spacing as drawing.
void CTwoFontTextElement::SetFont(uint8_t choice) {
    fontChoice_ = choice;
    if (choice == 1) {
        glyphs_ = Fonts().font8x15;
        rows_ = 15;
        advance_ = 8;
    } else {
        glyphs_ = Fonts().font8x13;
        rows_ = 13;
        // Glyphs are still blitted 8 pixels wide, so each cell overlaps the next by one column.
        advance_ = 7;
    }
}

// ---- numbers -----------------------------------------------------------

void CNumberElement::SetValue(int32_t v) {
    if (!visible)
        return;
    value_ = v;
    Format();
}

// Keeps at most 7 characters and shows nothing by itself; the suffix appears with the next Format.
void CNumberElement::SetSuffix(const char* text) {
    CopyText(suffix_, text, sizeof suffix_);
}

void CNumberElement::ShowNumber(int32_t v, const char* suffix) {
    char text[kTextSize];
    std::snprintf(text, sizeof text, "%d%s", v, suffix);
    SetText(text);
}

void CNumberElement::Format() {
    ShowNumber(value_, suffix_);
}

// Limits n to 0..4 and prepares Format's factors: 2 decimals give a scale of 100 and a divisor of
// 1000000.
void CFixedNumberElement::SetDecimals(int16_t n) {
    decimals_ = n < 0 ? int16_t{0} : n > 4 ? int16_t{4} : n;
    scale_ = 1;
    for (int k = 0; k < decimals_; ++k)
        scale_ *= 10;
    divisor_ = 100000000 / scale_;
}

// Works on the magnitude, so digits are cut toward zero and -0.5 keeps its minus although the
// whole part is 0.
void CFixedNumberElement::Format() {
    const uint32_t a = value_ < 0 ? 0u - uint32_t(value_) : uint32_t(value_);
    const uint32_t whole = a >> 14;
    char text[kTextSize];
    int len = std::snprintf(text, sizeof text, "%s%u", value_ < 0 ? "-" : "", whole);
    if (decimals_ > 0) {
        // The upper 8 fraction bits times 390625 / divisor_ give the decimals. 24576 has whole 1
        // and fraction 128, so one decimal shows 1.5. The zero padding keeps a fraction of 13 at
        // two decimals as .05.
        const uint32_t frac = ((a >> 6) & 255u) * 390625u / uint32_t(divisor_);
        len += std::snprintf(text + len, sizeof text - size_t(len), ".%0*u", int(decimals_),
                             frac % uint32_t(scale_));
    }
    std::snprintf(text + len, sizeof text - size_t(len), "%s", suffix_);
    SetText(text);
}

// ---- captioned numbers -------------------------------------------------

void CCaptionNumberElement::XorCaption(int32_t x) {
    if (!caption_)
        return;
    HudContext& h = Hud();
    XorBitmap1(caption_, nullptr, h.At(x, drawY_ + captionDy_), h.pitch, captionWidth_,
               uint16_t(captionWidth_), uint16_t(captionRows_), DrawColour(), false);
}

void CCaptionNumberElement::Draw() {
    CTextElement::Draw();
    captionX_ = EndX(int32_t(std::strlen(Text()))) + captionDx_;
    XorCaption(captionX_);
}

// The caption moves only when the text's end does. Left-aligned, 99 to 100 shifts it by 8 pixels:
// it is erased at the stored position, then drawn at the new one.
void CCaptionNumberElement::Redraw() {
    if (!drawn) {
        Draw();
        return;
    }
    CTextElement::Redraw();
    const int32_t x = EndX(int32_t(std::strlen(Text()))) + captionDx_;
    if (x != captionX_) {
        XorCaption(captionX_);
        captionX_ = x;
        XorCaption(captionX_);
    }
}

void CCaptionNumberElement::SetStyle(int16_t s) {
    struct Style {
        int which;
        int16_t widthBytes, rows, dx, dy;
    };
    // A dy of 5 puts a seven-row caption on rows 5 to 11 of the text cell, while the degree ring
    // starts at its top.
    static constexpr Style kStyles[4] = {
        {kCaptionKts, 2, 7, 0, 5}, {kCaptionMsl, 2, 7, 0, 5}, {kCaptionAgl, 2, 7, 0, 5},
        {kCaptionDegree, 1, 4, 0, 0}};
    if (s < 0 || s > 3)
        return;
    const Style& st = kStyles[s];
    const uint8_t* bitmap = CaptionBitmap(st.which);
    // Without the resource all styles share one blank bitmap, so the row count is what still tells
    // the degree style from the others.
    if (bitmap == caption_ && captionRows_ == st.rows)
        return;
    // The old picture has to go before the caption fields change, since erasing needs the old
    // bitmap and offsets. This clears `drawn`, and the last step then draws the new one.
    if (drawn && visible)
        Draw();
    caption_ = bitmap;
    captionWidth_ = st.widthBytes;
    captionRows_ = st.rows;
    captionDx_ = st.dx;
    captionDy_ = st.dy;
    if (visible && !drawn)
        Draw();
}

void CAltitudeReadout::Format() {
    const int32_t v = value_;
    char text[kTextSize];
    if (v > 999) {
        // Digits are cut, not rounded: 4567 shows 4.5k and 9999 shows 9.9k.
        if (v < 10000)
            std::snprintf(text, sizeof text, "%d.%dk", v / 1000, v / 100 % 10);
        else
            std::snprintf(text, sizeof text, "%dk", v / 1000);
        SetText(text);
    } else {
        ShowNumber(v, "");
    }
}

void CHeadingReadout::SetAngle(uint16_t a) {
    // Scales a full turn of 65536 to 360 and cuts the rest: 16384 gives 90 and 65535 gives 359, so
    // 360 never appears.
    if (visible)
        SetValue(int32_t((uint32_t(a) * 360u) >> 16));
}

void CWaypointNumber::Format() {
    if (value_ == 0)
        SetText("IN");
    else
        ShowNumber(value_, suffix_);
}

// A negative time sets an empty text, which erases the old glyphs while the element still counts
// as drawn.
void CTimeToGo::Format() {
    const int32_t v = value_;
    if (v < 0) {
        SetText("");
    } else if (v < 60) {
        SetSuffix("sec");
        ShowNumber(v, suffix_);
    } else {
        SetSuffix("min");
        // 1092 / 65536 is just under 1/60 and 32768 adds the half for rounding, so 90 seconds
        // still shows 1min and 91 shows 2min. The 64-bit product keeps long times from
        // overflowing.
        ShowNumber(int32_t((int64_t(v) * 1092 + 32768) >> 16), suffix_);
    }
}

// Keeps a running sum, replacing the oldest of 16 samples. The ring is updated even while hidden,
// so the average is current when the readout appears.
void CThrottleReadout::SetAverage(int32_t v) {
    const auto s = static_cast<int16_t>(v);
    if (!filled_) {
        // The first sample fills the whole ring, so the average starts there instead of climbing
        // from 0. After a first 50 the sum is 800; a following 82 makes it 832 and shows 52.
        for (int16_t& e : ring_)
            e = s;
        sum_ = static_cast<int16_t>(s * 16);
        filled_ = true;
    } else {
        // The sum is 16 bits wide, so samples have to stay within about 2047 either way.
        sum_ = static_cast<int16_t>(sum_ - ring_[index_] + s);
        ring_[index_] = s;
        index_ = static_cast<int16_t>((index_ + 1) & 15);
    }
    SetValue(sum_ / 16);
}

// Two low ranges serve as markers: below -19999 shows nothing, and -19999 to -10000 shows the
// unknown height. Only values above -10000 are printed as numbers.
void CDesignationHeight::Format() {
    const int32_t v = value_;
    if (v < -19999)
        SetText("");
    else if (v <= -10000)
        SetText("xxxx'MSL");
    else
        ShowNumber(v, suffix_);
}

} // namespace sim
