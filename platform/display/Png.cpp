/*
 * Moves frames between memory and PNG files through libpng's simplified API. Every function zeroes
 * a png_image and sets its version before the first libpng call, which the library requires. The
 * writers hand over a whole picture in one call, and the reader works in two steps, header first
 * and pixels second. The reader touches its output arguments only once decoding has succeeded.
 */
#include "platform/display/Png.h"

#include <png.h>

#include <cstring>

namespace plat {

bool WritePngArgb(const std::string& path, int32_t width, int32_t height, const uint32_t* argb, int32_t pitch) {
    if (width <= 0 || height <= 0 || !argb) return false;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Source rows lie pitch pixels apart while the output is packed: at width 4, pixel (1,
            // 2) goes to byte (2 * 4 + 1) * 3 = 27. Alpha is dropped.
            const uint32_t p = argb[size_t(y) * size_t(pitch) + size_t(x)];
            uint8_t* d = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            d[0] = uint8_t(p >> 16);
            d[1] = uint8_t(p >> 8);
            d[2] = uint8_t(p);
        }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows follow each other without padding, as they do
    // in rgb.
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

bool WritePngIndexed(const std::string& path, const Surface8& frame, const Palette& palette) {
    if (frame.width() <= 0 || frame.height() <= 0) return false;
    uint8_t colormap[Palette::kSize * 3];
    for (int i = 0; i < Palette::kSize; ++i) {
        colormap[3 * i] = palette[i].red;
        colormap[3 * i + 1] = palette[i].green;
        colormap[3 * i + 2] = palette[i].blue;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(frame.width());
    image.height = png_uint_32(frame.height());
    image.format = PNG_FORMAT_RGB_COLORMAP;
    // The full table is declared, so any byte value in the frame is a valid index.
    image.colormap_entries = Palette::kSize;
    // The surface's pitch is passed as the stride, so padding bytes at the row ends stay out of
    // the picture.
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, frame.pixels(), frame.pitch(), colormap);
    png_image_free(&image);
    return ok != 0;
}

bool ReadPngArgb(const std::string& path, int32_t& width, int32_t& height, std::vector<uint32_t>& argb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set after the header is read, because that call stores the file's own format here;
    // PNG_IMAGE_SIZE below depends on the new value.
    image.format = PNG_FORMAT_BGRA;  // bytes B, G, R, A of each pixel
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = int32_t(image.width);
    height = int32_t(image.height);
    argb.resize(size_t(width) * size_t(height));
    // Shifts make the result independent of the machine's byte order: bytes 10 20 30 FF (hex)
    // become 0xFF302010.
    for (size_t i = 0; i < argb.size(); ++i)
        argb[i] = uint32_t(buf[4 * i]) | (uint32_t(buf[4 * i + 1]) << 8) | (uint32_t(buf[4 * i + 2]) << 16) |
                  (uint32_t(buf[4 * i + 3]) << 24);
    return true;
}

} // namespace plat
