// Dialog templates: the window a dialog makes and the controls in it.
//
// Resource type "DIALOG", numbered.  The bytes, little-endian:
//   "ZDLG"  u16 version (1)
//   u32 style  u32 extended style  i16 x y width height (dialog units)
//   u16 font size (points)  str font face  str title  u16 control count
//   per control: u32 style  u32 extended style  i16 x y width height
//                u16 id  str class  str text
// where str is a u16 byte count and that many cp1252 bytes.  A dialog unit
// is a quarter of the dialog font's average character width horizontally and
// an eighth of its height vertically; the layer takes them as 6 and 13 pixels
// (the usual 8-point dialog font), so templates lay out the same whatever
// face draws the text.
#pragma once

#include "platform/windows/Geometry.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plat {

struct DialogItemTemplate {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    Rect rect;  // dialog units: left, top, right, bottom
    uint16_t id = 0;
    std::string className;  // "BUTTON", "STATIC", "LISTBOX", "COMBOBOX", ...
    std::string text;
};

struct DialogTemplate {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    Rect rect;  // dialog units
    uint16_t pointSize = 8;
    std::string fontFace = "MS Sans Serif";
    std::string title;
    std::vector<DialogItemTemplate> items;

    // Throws formats::FormatError on a malformed template.
    static DialogTemplate Parse(std::span<const uint8_t> bytes);
    std::vector<uint8_t> Serialize() const;
};

// Dialog units to pixels (rounded as the window system does).
Rect DialogUnitsToPixels(const Rect& dlu);
int32_t DialogUnitsToPixelsX(int32_t dlu);
int32_t DialogUnitsToPixelsY(int32_t dlu);

} // namespace plat
