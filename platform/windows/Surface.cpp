/*
 * Holds a block of 32-bit pixels and fills it, copies between blocks, and saves or loads it as PNG
 * through libpng. Fill and Blit clip their rectangles first, so the loops over row() need no
 * bounds checks. SavePng uses libpng's full write interface with its setjmp error path, while
 * LoadPng uses the simplified png_image interface and reports failure by exception.
 */
#include "platform/windows/Surface.h"

#include "formats/ByteIo.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace plat {

// A negative size becomes 0, giving an empty pixel vector. The product is taken in size_t so that
// large sizes do not overflow 32 bits.
Surface::Surface(int32_t width, int32_t height, uint32_t fill)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0),
      pixels_(size_t(width_) * size_t(height_), fill) {}

void Surface::Fill(const Rect& r, uint32_t argb) {
    Rect c = r.Intersect(bounds());
    for (int32_t y = c.top; y < c.bottom; ++y) {
        uint32_t* p = row(y);
        for (int32_t x = c.left; x < c.right; ++x) p[x] = argb;
    }
}

void Surface::Blit(int32_t x, int32_t y, const Surface& src, const Rect& srcRect) {
    Rect s = srcRect.Intersect(src.bounds());
    // Destination of the clipped source block.
    int32_t dx = x + (s.left - srcRect.left);
    // What clipping cuts from the source's left or top shifts the destination by as much: with x =
    // 10 and srcRect.left = -3, s.left is 0 and dx is 13.
    int32_t dy = y + (s.top - srcRect.top);
    Rect d = Rect::FromSize(dx, dy, s.Width(), s.Height()).Intersect(bounds());
    for (int32_t yy = d.top; yy < d.bottom; ++yy) {
        // d may have been clipped again on the left or top, so the same distance is skipped in the
        // source.
        const uint32_t* sp = src.row(s.top + (yy - dy)) + s.left + (d.left - dx);
        uint32_t* dp = row(yy) + d.left;
        for (int32_t xx = 0; xx < d.Width(); ++xx) dp[xx] = sp[xx];
    }
}

namespace {
struct FileCloser {
    void operator()(FILE* f) const { if (f) std::fclose(f); }
};
} // namespace

bool Surface::SavePng(const std::string& path) const {
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<uint8_t> line(size_t(width_) * 3);
    // libpng reports errors by jumping back here. line is built before this point, so the jump
    // skips no construction and the buffer is freed on return; f closes the file on each path.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, uint32_t(width_), uint32_t(height_), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height_; ++y) {
        const uint32_t* p = row(y);
        for (int32_t x = 0; x < width_; ++x) {
            // The alpha byte is dropped: 0xFF102030 is written as 0x10, 0x20, 0x30.
            line[size_t(x) * 3 + 0] = uint8_t(p[x] >> 16);
            line[size_t(x) * 3 + 1] = uint8_t(p[x] >> 8);
            line[size_t(x) * 3 + 2] = uint8_t(p[x]);
        }
        png_write_row(png, line.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

Surface Surface::LoadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw formats::FormatError(path + ": not a PNG file");
    image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
    // Checked before the pixel buffer is allocated, so a header with huge sizes costs no memory.
    if (image.width > 16384 || image.height > 16384) {
        png_image_free(&image);
        throw formats::FormatError(path + ": PNG too large");
    }
    Surface s(int32_t(image.width), int32_t(image.height));
    // A row stride of 0 tells libpng that rows are tightly packed, which is how pixels_ is laid
    // out.
    if (!png_image_finish_read(&image, nullptr, s.pixels_.data(), 0, nullptr)) {
        png_image_free(&image);
        throw formats::FormatError(path + ": broken PNG file");
    }
    // Transparency in the file is discarded, not blended: the colour bytes stay and each pixel
    // becomes opaque.
    for (auto& p : s.pixels_) p |= 0xFF000000u;
    return s;
}

} // namespace plat
