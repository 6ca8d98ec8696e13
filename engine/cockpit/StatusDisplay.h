// The panel's small multi-function screen in its status window: nine lines
// of text for the display pages (page 2 the system status, page 3 a
// character-generator test that builds itself up over 80 frames) and, on
// page 1, the reticle box and edge marks of the weapon seeker.  Everything
// is XORed over what lies under it, so every erase is the exact inverse of
// its draw as long as the pixels were not repainted in between (the panel
// forgets the text state before it repaints the window).
#pragma once

#include "engine/cockpit/PanelResources.h"

#include <cstdint>

namespace sim {

struct DisplayRecord;

// What the system status page reports.
struct StatusSource {
    uint8_t mfdPage = 0;
    uint8_t engineFlags[2] = {};
    uint32_t malfunctions = 0;
    bool gearBroken = false;  // any of legs 0, 1, 2
};

class CStatusDisplay {
public:
    static constexpr int kLines = 9;
    static constexpr int kLineChars = 16;

    explicit CStatusDisplay(DisplayRecord* display = nullptr);
    // Row index (+5 in the lowered view) of NRCT 11003.
    void SetRectFromTable(int16_t index, int16_t variant);
    // The window in screen pixels.
    void SetRect(const Rect16& r);
    void SetDisplay(DisplayRecord* d) { display = d; }

    void SelectPage(const StatusSource& s);
    void UpdatePage(const StatusSource& s);
    void ShowSystemStatus(const StatusSource& s);
    void ShowCharacterTest();
    void ClearLines();
    // Forgets what is on the screen without drawing (the window is about to
    // be repainted).
    void ForgetScreen();

    void SetBox(const Rect16& r);
    void DrawBox(const Rect16& r);
    void EraseBox();
    void MoveMark(int16_t x, int16_t y);
    void DrawMark(int16_t x, int16_t y);
    void EraseMark();

    void SetLine(int i, const char* text);
    const char* Line(int i) const { return lines[i].text; }

    int16_t page = -1;
    DisplayRecord* display;
    Rect16 window{0, 0, 0, 0};
    uint8_t textColour = 0x2E;
    int16_t width = 0, height = 0, halfWidth = 0, halfHeight = 0;
    int16_t index = 1;
    Rect16 box{0, 0, 0, 0};
    uint16_t boxShown = 0;
    uint8_t markColour = 0xC0;
    uint8_t boxColour = 0xC0;
    int16_t markX = 0, markY = 0;
    uint16_t markShown = 0;

    struct TextLine {
        int16_t x = 0, y = 0;  // relative to the window
        char text[kLineChars] = {};
    } lines[kLines];

private:
    uint8_t* Origin() const;
    void XorGlyphs(const TextLine& l, int at, char now, char was);
};

// The character test's step, shared by every status display of the run.
int16_t& StatusTestStep();

} // namespace sim
