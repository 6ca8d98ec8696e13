// A 32-bit picture in memory (0xAARRGGBB pixels, top row first): the
// backing store of top-level windows, of off-screen bitmaps and of the
// desktop the windows are composited on.
#pragma once

#include "platform/windows/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

class Surface {
public:
    Surface() = default;
    Surface(int32_t width, int32_t height, uint32_t fill = 0xFF000000u);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    Rect bounds() const { return {0, 0, width_, height_}; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }

    uint32_t* row(int32_t y) { return pixels_.data() + size_t(y) * size_t(width_); }
    const uint32_t* row(int32_t y) const { return pixels_.data() + size_t(y) * size_t(width_); }
    uint32_t at(int32_t x, int32_t y) const { return row(y)[x]; }
    void set(int32_t x, int32_t y, uint32_t argb) { row(y)[x] = argb; }
    const std::vector<uint32_t>& pixels() const { return pixels_; }

    void Fill(const Rect& r, uint32_t argb);
    // Copies a block of another surface; both rectangles are clipped.
    void Blit(int32_t x, int32_t y, const Surface& src, const Rect& srcRect);

    // PNG files (8-bit RGB).  Save returns false when the file cannot be
    // written; Load throws formats::FormatError on a file that is not a PNG.
    bool SavePng(const std::string& path) const;
    static Surface LoadPng(const std::string& path);

    bool operator==(const Surface& o) const {
        return width_ == o.width_ && height_ == o.height_ && pixels_ == o.pixels_;
    }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint32_t> pixels_;
};

} // namespace plat
