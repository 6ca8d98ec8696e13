// Fonts of the device context: TrueType faces through SDL2_ttf (DejaVu) and
// a built-in bitmap face that needs no file, draws the same on every
// machine, and is what tests and the headless desktop use.
//
// Text is cp1252 bytes, as everywhere in the program.
#pragma once

#include "platform/windows/Geometry.h"

#include <memory>
#include <string>
#include <string_view>

namespace plat {

class Surface;

class Font {
public:
    virtual ~Font() = default;
    // Line height and the height above the base line, in pixels.
    virtual int32_t Height() const = 0;
    virtual int32_t Ascent() const = 0;
    virtual int32_t AverageCharWidth() const = 0;
    virtual bool IsFixedPitch() const = 0;
    // Width of a run of text on one line.
    virtual int32_t TextWidth(std::string_view text) const = 0;
    // Draws one line with its top-left corner at x, y (surface pixels),
    // clipped to a rectangle of the surface.
    virtual void Draw(Surface& s, int32_t x, int32_t y, std::string_view text, ColorRef colour,
                      const Rect& clip) const = 0;
};

enum class StockFont {
    AnsiFixed,   // the fixed-pitch font of message texts and score numbers
    DefaultGui,  // the proportional font of dialog controls
    System,
};

enum class TextRendering {
    Builtin,   // the bitmap face for every font
    TrueType,  // DejaVu faces (or what the font configuration offers for
               // them); the bitmap face when no font file is found
};

// Which faces the fonts made from now on use.  The headless desktop selects
// Builtin, the SDL desktop TrueType.
void SetTextRendering(TextRendering mode);
TextRendering GetTextRendering();

// A stock font of the current rendering mode (owned by the layer).
const Font* GetStockFont(StockFont which);

// A font by face name and pixel height.  Names containing "Courier",
// "Fixed", "Mono" or "Terminal" pick the fixed-pitch face; "Bold" in the name
// or bold = true the bold face.
std::unique_ptr<Font> CreateFont(std::string_view faceName, int32_t pixelHeight, bool bold = false);

// The file of the TrueType face the fonts use, as the system's font
// configuration finds it: DejaVu Sans (Mono for fixed pitch), else the
// configuration's sans-serif (monospace) face.  Empty when there is none.
std::string TrueTypeFontFile(bool fixed, bool bold);

// The bitmap face, whatever the mode.
std::unique_ptr<Font> CreateBuiltinFont();

// Releases the cached stock fonts and the TrueType library.
void ReleaseFonts();

// cp1252 text as UTF-8, and UTF-8 as cp1252 ('?' for what cp1252 lacks).
std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view text);

} // namespace plat
