// The status display (see StatusDisplay.h).
#include "engine/cockpit/StatusDisplay.h"

#include "engine/cockpit/HudDraw.h"
#include "engine/core/EngineState.h"
#include "engine/render/DisplayRecord.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {
// One counter serves the whole run, so it also outlives the display that advances it.
int16_t gTestStep = 0;
void ResetTestStep() {
    gTestStep = 0;
}
const CRunReset gTestStepReset(&ResetTestStep);
} // namespace

int16_t& StatusTestStep() {
    return gTestStep;
}

CStatusDisplay::CStatusDisplay(DisplayRecord* d) : display(d) {
    SetupFonts();
    if (gTestStep < 0)
        gTestStep = 0;
}

// The clamp to 1..4 matters because index later selects the kTop entry and the font. With variant
// 1, index 2 reads row 7. When the load fails the old window stays, though index has already
// changed.
void CStatusDisplay::SetRectFromTable(int16_t i, int16_t variant) {
    index = std::clamp<int16_t>(i, 1, 4);
    Rect16 r{0, 0, 0, 0};
    if (LoadPanelRect(11003, index + (variant == 1 ? 5 : 0), &r))
        SetRect(r);
}

void CStatusDisplay::SetRect(const Rect16& r) {
    window = r;
    width = int16_t(r.right - r.left);
    height = int16_t(r.bottom - r.top);
    halfWidth = int16_t(width / 2);
    halfHeight = int16_t(height / 2);
    // A ninth of the height, rounded to the nearest pixel through 64ths: a height of 140 gives 995
    // + 32 = 1027, and 1027 >> 6 is 16.
    const int16_t step = int16_t((height * 64 / 9 + 32) >> 6);
    static constexpr int16_t kTop[4] = {0, 1, 3, 7};
    // Half of a 14-character line, so that full rows stand centred: 14 * 7 / 2 = 49 for the small
    // font, 14 * 8 / 2 = 56 for the large one.
    const int16_t left = int16_t(halfWidth - (index <= 2 ? 49 : 56));
    for (int i = 0; i < kLines; ++i) {
        lines[i].x = left;
        lines[i].y = int16_t(kTop[index - 1] + i * step);
        lines[i].text[0] = 0;
    }
}

uint8_t* CStatusDisplay::Origin() const {
    if (!display || !display->surface)
        return nullptr;
    return display->surface + std::ptrdiff_t(window.top) * display->pitch + window.left;
}

// NUL stands for no character. With one character given, the same XOR either draws it or takes it
// away, so textColour must not change while text is shown.
void CStatusDisplay::XorGlyphs(const TextLine& l, int at, char now, char was) {
    uint8_t* o = Origin();
    if (!o)
        return;
    const bool big = index > 2;
    const uint8_t* const* font = big ? Fonts().font8x15 : Fonts().font8x13;
    const int advance = big ? 8 : 7, rows = big ? 15 : 13;
    auto glyph = [&](char c) {
        const auto u = static_cast<unsigned char>(c);
        return font[u < 128 ? u : 32];
    };
    uint8_t* dest = o + std::ptrdiff_t(l.y) * display->pitch + l.x + at * advance;
    if (now && was)
        XorBitmap1(glyph(now), glyph(was), dest, display->pitch, 1, 1, uint16_t(rows), textColour, true);
    else if (now || was)
        XorBitmap1(glyph(now ? now : was), nullptr, dest, display->pitch, 1, 1, uint16_t(rows),
                   textColour, false);
}

void CStatusDisplay::SetLine(int i, const char* text) {
    if (i < 0 || i >= kLines)
        return;
    TextLine& l = lines[i];
    // The zero fill makes a shorter text erase the tail of a longer one, and copying 15 characters
    // leaves the last byte NUL. Going from Okay to MALF in an engine row redraws only characters
    // 10 to 13.
    char next[kLineChars] = {};
    std::strncpy(next, text, kLineChars - 1);
    // Only the characters that differ are touched.
    for (int k = 0; k < kLineChars - 1; ++k)
        if (next[k] != l.text[k])
            XorGlyphs(l, k, next[k], l.text[k]);
    std::memcpy(l.text, next, kLineChars);
}

void CStatusDisplay::ClearLines() {
    for (int i = 0; i < kLines; ++i)
        SetLine(i, "");
    if (boxShown)
        EraseBox();
}

// Box and mark are dropped with the text, since erasing a shape that is already gone would paint
// it.
void CStatusDisplay::ForgetScreen() {
    for (TextLine& l : lines)
        std::memset(l.text, 0, sizeof l.text);
    boxShown = 0;
    markShown = 0;
}

void CStatusDisplay::UpdatePage(const StatusSource& s) {
    if (s.mfdPage == page)
        return;
    // This looks at the page being left, so it must come before page is overwritten.
    if (page == 2 || page == 3)
        ClearLines();
    page = s.mfdPage;
    gTestStep = 0;
}

void CStatusDisplay::SelectPage(const StatusSource& s) {
    if (s.mfdPage == 2)
        ShowSystemStatus(s);
    else if (s.mfdPage == 3)
        ShowCharacterTest();
}

// Runs in full on every call, but the two texts of a row differ only in their last four
// characters, so SetLine draws only where a state has changed. A mask of several bits reports a
// fault when at least one is set.
void CStatusDisplay::ShowSystemStatus(const StatusSource& s) {
    struct Row {
        bool fault;
        const char* bad;
        const char* good;
    } rows[kLines] = {
        {(s.engineFlags[0] & 7) != 0, "Engine L  MALF", "Engine L  Okay"},
        {(s.engineFlags[1] & 7) != 0, "Engine R  MALF", "Engine R  Okay"},
        {(s.malfunctions & 0x40) != 0, "SAS       MALF", "SAS       Okay"},
        {(s.malfunctions & 0x0F) != 0, "Control   MALF", "Control   Okay"},
        {(s.malfunctions & 0x10) != 0, "Fuel      MALF", "Fuel      Okay"},
        {(s.malfunctions & 0x20) != 0, "Gun       MALF", "Gun       Okay"},
        {(s.malfunctions & 0x001C0000) != 0, "Airframe  MALF", "Airframe  Okay"},
        {(s.malfunctions & 0x00200000) != 0, "Heads-Up  MALF", "Heads-Up  Okay"},
        {s.gearBroken, "Gear      MALF", "Gear      Okay"},
    };
    for (int i = 0; i < kLines; ++i)
        SetLine(i, rows[i].fault ? rows[i].bad : rows[i].good);
}

// Each call is one step: boxes at 0, 10 and 20, text from 30 to 80, then the finished picture
// stands until the call at step 120 clears it and starts over. Steps in between draw nothing,
// because XORed pixels stay.
void CStatusDisplay::ShowCharacterTest() {
    const int16_t s = gTestStep;
    auto centred = [&](int16_t half) {
        return Rect16{int16_t(halfHeight - half), int16_t(halfWidth - half), int16_t(halfHeight + half),
                      int16_t(halfWidth + half)};
    };
    const uint8_t saved = markColour;
    if (s == 0 || s == 10 || s == 20) {
        markColour = textColour;
        // The half side is 1, 2, then 3 eighths of the width: 16, 32 and 48 for a width of 128.
        // DrawBox takes its colour from markColour, hence the loan of textColour around this call.
        SetBox(centred(int16_t(width * (s / 10 + 1) / 8)));
        markColour = saved;
    } else if (s == 30) {
        if (boxShown)
            EraseBox();
        SetLine(0, "  CHARACTER");
        SetLine(1, "  GENERATOR:");
    } else if (s == 40) {
        SetLine(2, "1234567890!@#$");
    } else if (s == 50) {
        SetLine(3, "%^&*()-=_+PLMK");
    } else if (s == 60) {
        SetLine(4, "IJBNATASFOUHVY");
    } else if (s == 70) {
        SetLine(5, "TGRCSUNADXESZQ");
    } else if (s == 80) {
        SetLine(6, "mlpxswnkocdenj");
    }
    if (++gTestStep > 120) {
        ClearLines();
        gTestStep = 0;
    }
}

void CStatusDisplay::SetBox(const Rect16& r) {
    if (boxShown && r.top == box.top && r.left == box.left && r.bottom == box.bottom &&
        r.right == box.right)
        return;
    if (boxShown)
        EraseBox();
    DrawBox(r);
}

// Corner brackets a quarter of each side long, and four ticks pointing at the centre. For w = 64
// the brackets span 0 to 16 and 48 to 64, the ticks 16 to 24 and 40 to 48, so the middle stays
// open.
void CStatusDisplay::DrawBox(const Rect16& r) {
    uint8_t* o = Origin();
    if (o) {
        const int32_t p = display->pitch;
        uint8_t* b = o + std::ptrdiff_t(r.top) * p + r.left;
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        const uint8_t c = markColour;
        XorHLine(b, p, 0, w >> 2, 0, c);
        XorVLine(b, p, 0, 0, h >> 2, c);
        XorPixel(b, p, 0, 0, c);
        XorHLine(b, p, (3 * w) >> 2, w, 0, c);
        XorVLine(b, p, w, 0, h >> 2, c);
        XorHLine(b, p, 0, w >> 2, h, c);
        XorVLine(b, p, 0, (3 * h) >> 2, h, c);
        XorPixel(b, p, 0, h, c);
        XorHLine(b, p, (3 * w) >> 2, w, h, c);
        XorVLine(b, p, w, (3 * h) >> 2, h, c);
        XorHLine(b, p, w >> 2, (3 * w) >> 3, h >> 1, c);
        XorHLine(b, p, (5 * w) >> 3, (3 * w) >> 2, h >> 1, c);
        XorVLine(b, p, w >> 1, h >> 2, (3 * h) >> 3, c);
        XorVLine(b, p, w >> 1, (5 * h) >> 3, (3 * h) >> 2, c);
    }
    boxShown = 1;
    box = r;
    boxColour = markColour;
}

// Repeats the draw in the colour it was made with, as markColour may have changed since. DrawBox
// sets boxShown, so the flag is cleared after it.
void CStatusDisplay::EraseBox() {
    const uint8_t saved = markColour;
    markColour = boxColour;
    DrawBox(box);
    markColour = saved;
    boxShown = 0;
}

void CStatusDisplay::MoveMark(int16_t x, int16_t y) {
    if (markShown && x == markX && y == markY)
        return;
    if (markShown)
        EraseMark();
    DrawMark(x, y);
}

void CStatusDisplay::DrawMark(int16_t x, int16_t y) {
    if (uint8_t* o = Origin()) {
        XorHLine(o, display->pitch, 0, 8, y, markColour);
        XorVLine(o, display->pitch, x, 0, 8, markColour);
    }
    markX = x;
    markY = y;
    markShown = 1;
}

// The second XOR removes the mark provided markColour is still that of the draw; no colour is kept
// for it.
void CStatusDisplay::EraseMark() {
    DrawMark(markX, markY);
    markShown = 0;
}

} // namespace sim
