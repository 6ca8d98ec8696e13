// Points, sizes and rectangles of the window layer.  Rectangles follow the
// usual window convention: right and bottom are exclusive.
#pragma once

#include <algorithm>
#include <cstdint>

namespace plat {

struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int32_t cx = 0, cy = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    static Rect FromSize(int32_t x, int32_t y, int32_t w, int32_t h) { return {x, y, x + w, y + h}; }
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Point TopLeft() const { return {left, top}; }
    Rect Offset(int32_t dx, int32_t dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    Rect Intersect(const Rect& o) const {
        Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
        if (r.IsEmpty()) return {};
        return r;
    }
    Rect Union(const Rect& o) const {
        if (IsEmpty()) return o;
        if (o.IsEmpty()) return *this;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
    Rect Inflate(int32_t dx, int32_t dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    bool operator==(const Rect&) const = default;
};

// The 32-bit colour reference of the drawing calls: red in the low byte,
// then green, then blue.
using ColorRef = uint32_t;
constexpr ColorRef Rgb(uint8_t r, uint8_t g, uint8_t b) { return ColorRef(r) | (ColorRef(g) << 8) | (ColorRef(b) << 16); }
constexpr uint8_t RedOf(ColorRef c) { return uint8_t(c); }
constexpr uint8_t GreenOf(ColorRef c) { return uint8_t(c >> 8); }
constexpr uint8_t BlueOf(ColorRef c) { return uint8_t(c >> 16); }

// Surface pixels are 0xAARRGGBB.
constexpr uint32_t ArgbOf(ColorRef c) { return 0xFF000000u | (uint32_t(RedOf(c)) << 16) | (uint32_t(GreenOf(c)) << 8) | BlueOf(c); }
constexpr ColorRef ColorRefOfArgb(uint32_t p) { return Rgb(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)); }

// Packing of two 16-bit values into a message parameter.
constexpr uintptr_t MakeWParam(uint32_t lo, uint32_t hi) { return uintptr_t((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)); }
constexpr intptr_t MakeLParam(int32_t lo, int32_t hi) { return intptr_t(uint32_t((uint32_t(lo) & 0xFFFF) | ((uint32_t(hi) & 0xFFFF) << 16))); }
constexpr uint16_t LoWord(uintptr_t v) { return uint16_t(v & 0xFFFF); }
constexpr uint16_t HiWord(uintptr_t v) { return uint16_t((v >> 16) & 0xFFFF); }
// Signed coordinates of a mouse message.
constexpr Point PointOfLParam(intptr_t lp) { return {int16_t(LoWord(uintptr_t(lp))), int16_t(HiWord(uintptr_t(lp)))}; }
constexpr intptr_t LParamOfPoint(Point p) { return MakeLParam(p.x, p.y); }

} // namespace plat
