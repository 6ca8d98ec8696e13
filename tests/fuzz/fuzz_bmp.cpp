// Bitmap files from outside: checked, read and written back without reading
// or writing outside a buffer.
#include "formats/Bmp.h"
#include "formats/ByteIo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        formats::BmpImage img = formats::ReadBmp({data, size});
        formats::BmpInfoHeader h = formats::BmpInfoHeader::Load(img.header.data());
        if (img.bits.size() != size_t(formats::BmpRowSize(h.width, h.bitCount)) * size_t(h.height)) std::abort();
        std::vector<uint8_t> again = formats::WriteBmp(img.header, img.bits);
        formats::BmpImage back = formats::ReadBmp(again);
        if (back.bits != img.bits) std::abort();
    } catch (const formats::FormatError&) {
    }
    return 0;
}
