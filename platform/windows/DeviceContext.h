// The device context: drawing onto a 32-bit surface through an origin and a
// clip rectangle.  Window contexts draw into their top-level window's
// surface; memory contexts into a surface of their own (off-screen bitmaps).
#pragma once

#include "platform/windows/Font.h"
#include "platform/windows/Geometry.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Palette.h"
#include "platform/windows/Surface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

class Window;

struct Brush {
    enum class Kind { Hollow, Solid };
    Kind kind = Kind::Solid;
    ColorRef colour = 0;

    static Brush SolidBrush(ColorRef c) { return {Kind::Solid, c}; }
};

enum class StockBrush { Black, White, Gray, LtGray, DkGray, Hollow };
const Brush* GetStockBrush(StockBrush which);

// System colours used by the standard look.
enum class SysColor { ButtonFace, ButtonHighlight, ButtonShadow, ButtonText, Window, WindowText, Highlight, HighlightText, GrayText, Desktop };
ColorRef GetSysColor(SysColor which);
const Brush* GetSysColorBrush(SysColor which);

// A device-independent picture as the image drawing calls read it: rows
// bottom first, each padded to 4 bytes.  The colour table (4 bytes an
// entry: blue, green, red, 0) is used with DIB_RGB_COLORS; with
// DIB_PAL_COLORS every pixel value is an index into the selected palette.
struct DibView {
    const uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;       // rows; bottom row first in memory
    uint16_t bitCount = 8;    // 8 or 24
    const uint8_t* colours = nullptr;
    uint32_t colourCount = 0;
    // Row pointers top row first (optional; overrides bits).
    uint8_t* const* rowTable = nullptr;

    int32_t RowSize() const { return ((int32_t(bitCount) * width + 31) / 32) * 4; }
    const uint8_t* Row(int32_t yFromTop) const {
        if (rowTable) return rowTable[yFromTop];
        return bits + size_t(height - 1 - yFromTop) * size_t(RowSize());
    }
};

class DC {
public:
    // A context on a surface, its logical 0, 0 at origin (surface pixels),
    // drawing limited to clip (surface pixels).
    DC(Surface* surface, Point origin, const Rect& clip);
    virtual ~DC() = default;
    DC(const DC&) = delete;
    DC& operator=(const DC&) = delete;

    Surface* surface() const { return surface_; }
    Point origin() const { return origin_; }
    // The clip rectangle in logical coordinates.
    Rect GetClipBox() const { return clip_.Offset(-origin_.x, -origin_.y); }
    void IntersectClipRect(const Rect& r);

    ColorRef SetTextColor(ColorRef c) { std::swap(c, textColour_); return c; }
    ColorRef GetTextColor() const { return textColour_; }
    ColorRef SetBkColor(ColorRef c) { std::swap(c, bkColour_); return c; }
    ColorRef GetBkColor() const { return bkColour_; }
    int SetBkMode(int mode) { std::swap(mode, bkMode_); return mode; }
    int GetBkMode() const { return bkMode_; }
    const Font* SelectFont(const Font* f);
    const Font* GetFont() const { return font_; }
    ColorRef SetPenColor(ColorRef c) { std::swap(c, penColour_); return c; }

    // Palettes: drawing with DIB_PAL_COLORS looks pixel values up in the
    // selected palette.  RealizePalette maps it into the system palette of a
    // palette display and returns how many system entries changed.
    const LogPalette* SelectPalette(const LogPalette* p, bool forceBackground = false);
    const LogPalette* GetPalette() const { return palette_; }
    uint32_t RealizePalette();

    // Filling and lines.
    void FillRect(const Rect& r, const Brush* brush);
    void FillSolidRect(const Rect& r, ColorRef c);
    void FrameRect(const Rect& r, ColorRef c);
    void Draw3dRect(const Rect& r, ColorRef topLeft, ColorRef bottomRight);
    void MoveTo(int32_t x, int32_t y) { pos_ = {x, y}; }
    void LineTo(int32_t x, int32_t y);  // the end point is not drawn
    void SetPixel(int32_t x, int32_t y, ColorRef c);
    ColorRef GetPixel(int32_t x, int32_t y) const;  // CLR_INVALID (0xFFFFFFFF) outside the clip

    // Text.  TextOut draws one line at x, y (its top-left corner).
    void TextOut(int32_t x, int32_t y, std::string_view text);
    Size GetTextExtent(std::string_view text) const;
    // Draws (or with DT_CALCRECT measures, setting r's right and bottom)
    // text in a rectangle; returns the height of the text.
    int32_t DrawText(std::string_view text, Rect& r, uint32_t format);

    // Images.  Draws the block (sx, sy, sw, sh) of a picture (sy counted
    // from the top) stretched into (x, y, w, h); nearest pixel.
    void StretchDib(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                    const DibView& dib, int usage);
    void SetDibToDevice(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, const DibView& dib,
                        int usage) {
        StretchDib(x, y, w, h, sx, sy, w, h, dib, usage);
    }
    // Copies a block of another context's surface (logical coordinates of both).
    void BitBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC& src, int32_t sx, int32_t sy);

    static constexpr ColorRef CLR_INVALID = 0xFFFFFFFFu;

protected:
    Surface* surface_;

private:
    void Plot(int32_t lx, int32_t ly, uint32_t argb);
    Point origin_;
    Rect clip_;
    ColorRef textColour_ = 0;
    ColorRef bkColour_ = Rgb(255, 255, 255);
    ColorRef penColour_ = 0;
    int bkMode_ = OPAQUE;
    const Font* font_ = nullptr;
    const LogPalette* palette_ = nullptr;
    Point pos_;
};

// A text as DrawText shows it without DT_NOPREFIX: "&x" is x (underlined),
// "&&" one "&".
std::string ShownText(std::string_view text);

struct SurfaceHolder {
    Surface held;
};

// A context on an off-screen bitmap of its own.
class MemoryDC : private SurfaceHolder, public DC {
public:
    MemoryDC(int32_t width, int32_t height);
    Surface& bitmap() { return held; }
};

// A context on a window's client area (clipped to what of it is visible).
// What it draws outside a paint message reaches the screen too: when it
// goes, the desktop is shown again at its next chance.
class ClientDC : public DC {
public:
    explicit ClientDC(const Window* w);
    ~ClientDC();
    ClientDC(const ClientDC&) = delete;
    ClientDC& operator=(const ClientDC&) = delete;
};

// The context of a paint handler: the client area clipped to the part being
// painted.
class PaintDC : public DC {
public:
    explicit PaintDC(const Window* w);
};

} // namespace plat
