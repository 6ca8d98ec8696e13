// The exclusive-or drawing the head-up display and the panel's text use:
// the 1-bit bitmap blit, the three built-in fonts with their text and number
// readouts, 2-D clipping, and XOR pixels and lines.  Drawing the same thing
// twice with the same colour leaves every pixel as it was.  Nothing here
// allocates or clips against the surface: callers pass positions inside it.
#pragma once

#include "engine/cockpit/PanelResources.h"

#include <cstdint>

namespace sim {

// The glyph tables filled by SetupFonts: 128 entries for each text font
// (codes below 32 share the blank of 32), ten for the small digits.  The
// glyphs come from the library's FONT resources; a missing one leaves every
// glyph blank.
struct FontTables {
    const uint8_t* font8x15[128];
    const uint8_t* font8x13[128];
    const uint8_t* digits6x9[10];
};
const FontTables& Fonts();
void SetupFonts();

// The captions of the readouts: kts, MSL, AGL (16 x 7) and the degree ring
// (8 x 4), each a 1-bit bitmap; blank without the resource.
enum : int { kCaptionKts = 0, kCaptionMsl = 1, kCaptionAgl = 2, kCaptionDegree = 3 };
const uint8_t* CaptionBitmap(int which);

// XORs `colour` wherever a bit is set (with useSecond: wherever the two
// bitmaps differ).  The destination moves one pixel per bit, `pitch` a row.
void XorBitmap1(const uint8_t* bits, const uint8_t* second, uint8_t* dest, int32_t pitch,
                int32_t stride, uint16_t widthBytes, uint16_t height, uint8_t colour,
                bool useSecond);

void DrawString(uint8_t* dest, int32_t pitch, const char* text, uint8_t colour);
int16_t DrawNumber(uint8_t* lastCell, int32_t pitch, int32_t value, uint8_t colour);
int16_t DrawSmallNumber(uint8_t* lastCell, int32_t pitch, int32_t value, uint8_t colour);
void DrawTenths(uint8_t* cell, int32_t pitch, uint8_t fraction, bool negative, uint8_t colour);
void DrawFix14(uint8_t* cell, int32_t pitch, int32_t value, uint8_t colour);

int PointInRect(int32_t x, int32_t y, const Rect16& r);
int Outcode(int32_t x, int32_t y, const Rect16& r);
int ClipLine(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1, const Rect16& r);

void XorPixel(uint8_t* buffer, int32_t pitch, int32_t x, int32_t y, uint8_t colour);
void XorVLine(uint8_t* buffer, int32_t pitch, int32_t x, int32_t y0, int32_t y1, uint8_t colour);
void XorHLine(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y, uint8_t colour);
void XorLine(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
             uint8_t colour);
// End points in sixteenths of a pixel; the end pixel is not drawn.
void XorLineSubpixel(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t y0, int32_t x1,
                     int32_t y1, uint8_t colour);
// The same, the colour taken in turn from the pattern's four bytes (low first).
void XorLinePattern(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t y0, int32_t x1,
                    int32_t y1, uint32_t pattern);

} // namespace sim
