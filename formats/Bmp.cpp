/*
 * Checks, reads and writes uncompressed 8-bit and 24-bit bitmaps. CheckBmp validates the headers
 * and yields a layout of offsets and sizes, which MakeBmpBottomUp uses to flip a file in place and
 * ReadBmp to copy the picture out. ReadBmp normalises the result to a 40-byte header, a 256-entry
 * colour table and rows stored bottom first. WriteBmp takes a header block of that same form.
 */
#include "formats/Bmp.h"

#include "formats/ByteIo.h"

#include <algorithm>
#include <string>

namespace formats {

// Writes each field at its fixed offset, so struct padding plays no part. The target needs 40
// bytes.
void BmpInfoHeader::Store(uint8_t* o) const {
    StoreU32(o + 0, size);
    StoreU32(o + 4, uint32_t(width));
    StoreU32(o + 8, uint32_t(height));
    StoreU16(o + 12, planes);
    StoreU16(o + 14, bitCount);
    StoreU32(o + 16, compression);
    StoreU32(o + 20, sizeImage);
    StoreU32(o + 24, uint32_t(xPelsPerMeter));
    StoreU32(o + 28, uint32_t(yPelsPerMeter));
    StoreU32(o + 32, clrUsed);
    StoreU32(o + 36, clrImportant);
}

BmpInfoHeader BmpInfoHeader::Load(const uint8_t* i) {
    BmpInfoHeader h;
    h.size = LoadU32(i + 0);
    h.width = LoadI32(i + 4);
    h.height = LoadI32(i + 8);
    h.planes = LoadU16(i + 12);
    h.bitCount = LoadU16(i + 14);
    h.compression = LoadU32(i + 16);
    h.sizeImage = LoadU32(i + 20);
    h.xPelsPerMeter = LoadI32(i + 24);
    h.yPelsPerMeter = LoadI32(i + 28);
    h.clrUsed = LoadU32(i + 32);
    h.clrImportant = LoadU32(i + 36);
    return h;
}

uint32_t BmpColourCount(const BmpInfoHeader& h) {
    // A stated count wins at any depth, so a 24-bit picture can carry a colour table too.
    if (h.clrUsed) return h.clrUsed;
    switch (h.bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

BmpLayout CheckBmp(std::span<const uint8_t> file) {
    ByteReader r(file, "bitmap");
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') r.fail("no BM signature", 0);
    uint32_t bitsOffset = r.u32At(10);
    uint32_t headerSize = r.u32At(kBmpFileHeaderSize);
    BmpLayout l;
    size_t entrySize = 4;
    // The short header has 16-bit dimensions, no colour count and colour entries of 3 bytes
    // instead of 4.
    if (headerSize == 12) {
        auto core = r.viewAt(kBmpFileHeaderSize, 12);
        l.coreHeader = true;
        l.info.width = LoadU16(core.data() + 4);
        l.info.height = LoadU16(core.data() + 6);
        l.info.planes = LoadU16(core.data() + 8);
        l.info.bitCount = LoadU16(core.data() + 10);
        entrySize = 3;
    } else if (headerSize >= kBmpInfoHeaderSize && headerSize <= 256) {
        l.info = BmpInfoHeader::Load(r.viewAt(kBmpFileHeaderSize, headerSize).data());
        // Only the first 40 bytes of a longer header are kept, so the size is set to match. The
        // colour offset below still uses the full headerSize.
        l.info.size = uint32_t(kBmpInfoHeaderSize);
    } else {
        r.fail("unknown information header size " + std::to_string(headerSize), kBmpFileHeaderSize);
    }
    // A negative height in the 40-byte header means rows top first.
    if (!l.coreHeader && l.info.height < 0 && l.info.height >= -kBmpMaxDimension) {
        // The lower bound in the test keeps the most negative value from being negated, which
        // would overflow; it fails the range check instead.
        l.topDown = true;
        l.info.height = -l.info.height;
    }
    const BmpInfoHeader& h = l.info;
    if (h.width <= 0 || h.width > kBmpMaxDimension || h.height <= 0 || h.height > kBmpMaxDimension)
        r.fail("picture size out of range", kBmpFileHeaderSize + 4);
    if (h.planes != 1) r.fail("planes must be 1", kBmpFileHeaderSize + 12);
    if (h.bitCount != 8 && h.bitCount != 24) r.fail("unsupported depth " + std::to_string(h.bitCount), kBmpFileHeaderSize + 14);
    if (h.compression != 0) r.fail("compressed pictures are not supported", kBmpFileHeaderSize + 16);
    uint32_t maxColours = h.bitCount == 8 ? 256 : 256;
    l.colourCount = l.coreHeader ? (h.bitCount == 8 ? 256u : 0u) : BmpColourCount(h);
    // ReadBmp copies the colours into a block with room for 256, so a larger count has to stop
    // here.
    if (l.colourCount > maxColours) r.fail("too many colours", kBmpFileHeaderSize + 32);
    l.colourOffset = kBmpFileHeaderSize + headerSize;
    // An 8-bit picture with the 12-byte header has its colours from 26 to 26 + 256 * 3 = 794.
    size_t colourEnd = l.colourOffset + size_t(l.colourCount) * entrySize;
    if (colourEnd > file.size()) r.fail("colour table beyond the end of the file", l.colourOffset);
    // A gap between colours and pixels is allowed. The upper bound also keeps the subtraction in
    // the pixel check from wrapping.
    if (bitsOffset < colourEnd || bitsOffset > file.size()) r.fail("pixel offset out of range", 10);
    l.bitsOffset = bitsOffset;
    l.bitsSize = size_t(BmpRowSize(h.width, h.bitCount)) * size_t(h.height);
    if (l.bitsSize > file.size() - bitsOffset) r.fail("pixels beyond the end of the file", bitsOffset);
    return l;
}

// The layout must come from CheckBmp on the same bytes. It is not changed here, so a second call
// with it would turn the rows over again.
void MakeBmpBottomUp(std::span<uint8_t> file, const BmpLayout& l) {
    if (!l.topDown) return;
    const size_t row = BmpRowSize(l.info.width, l.info.bitCount);
    uint8_t* bits = file.data() + l.bitsOffset;
    // Rows are swapped from both ends inwards; with 3 rows, 0 and 2 change places and row 1 stays.
    for (size_t top = 0, bottom = size_t(l.info.height) - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(bits + top * row, bits + (top + 1) * row, bits + bottom * row);
    // The stored height turns positive to match the new order, or the next reader would flip the
    // rows again.
    StoreU32(file.data() + kBmpFileHeaderSize + 8, uint32_t(l.info.height));
}

BmpImage ReadBmp(std::span<const uint8_t> file) {
    BmpLayout l = CheckBmp(file);
    BmpImage img;
    // The block has the same size for each picture, and colours the file does not supply stay
    // zero.
    img.header.assign(kBmpInfoHeaderSize + 256 * 4, 0);
    BmpInfoHeader h = l.info;
    if (l.coreHeader) h.clrUsed = 0;
    h.Store(img.header.data());
    size_t entry = l.coreHeader ? 3 : 4;
    for (uint32_t i = 0; i < l.colourCount; ++i) {
        const uint8_t* c = file.data() + l.colourOffset + i * entry;
        uint8_t* o = img.header.data() + kBmpInfoHeaderSize + i * 4;
        o[0] = c[0];
        o[1] = c[1];
        o[2] = c[2];
        o[3] = l.coreHeader ? 0 : c[3];
    }
    img.bits.assign(file.begin() + long(l.bitsOffset), file.begin() + long(l.bitsOffset + l.bitsSize));
    if (l.topDown) {
        // Bottom row first, as every other picture keeps them.
        const size_t row = BmpRowSize(h.width, h.bitCount);
        for (size_t top = 0, bottom = size_t(h.height) - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(img.bits.begin() + long(top * row), img.bits.begin() + long((top + 1) * row),
                             img.bits.begin() + long(bottom * row));
    }
    return img;
}

// Only the first 1064 bytes of the block are written. The pixel bytes are not compared with the
// dimensions in the header, so the caller must keep the two in step.
std::vector<uint8_t> WriteBmp(std::span<const uint8_t> headerBlock, std::span<const uint8_t> bits) {
    if (headerBlock.size() < kBmpInfoHeaderSize + 1024) throw FormatError("bitmap: header block too small");
    ByteWriter w;
    w.u8('B');
    w.u8('M');
    // 1078 is 14 + 40 + 1024, as all 256 colours are written at either depth. A picture with 4096
    // pixel bytes makes a file of 5174.
    w.u32(uint32_t(bits.size() + 1078));
    w.u16(0);
    w.u16(0);
    w.u32(1078);
    w.bytes(headerBlock.data(), kBmpInfoHeaderSize + 1024);
    w.bytes(bits);
    return w.take();
}

} // namespace formats
