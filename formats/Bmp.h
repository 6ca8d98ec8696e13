// Windows bitmap (.BMP) files: the 14-byte file header, the 40-byte
// information header (or the old 12-byte one), the colour table and the
// rows of pixels, bottom row first, each padded to 4 bytes (a negative height
// in the 40-byte header stores them top row first).
//
// Every size in a file is checked against the file's length before any of
// it is used: a file whose header, colour count or pixels do not fit is
// refused with a FormatError.  Depths of 8 and 24 bits are read; others are
// refused.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace formats {

constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpInfoHeaderSize = 40;
constexpr int32_t kBmpMaxDimension = 16384;

struct BmpInfoHeader {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 8;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;

    // The 40 bytes of the header.
    void Store(uint8_t* out) const;
    static BmpInfoHeader Load(const uint8_t* in);
};

// Bytes of one row of a picture.
inline uint32_t BmpRowSize(int32_t width, uint16_t bitCount) {
    return ((uint32_t(bitCount) * uint32_t(width) + 31) / 32) * 4;
}

// Where the parts of a checked file lie.
struct BmpLayout {
    BmpInfoHeader info;       // old headers converted; the height is the row count
    bool topDown = false;     // the file's rows go top row first (its height is negative)
    bool coreHeader = false;  // the file has the 12-byte header
    size_t colourOffset = 0;  // first colour entry
    uint32_t colourCount = 0; // entries in the file's table
    size_t bitsOffset = 0;    // the stored offset of the pixels
    size_t bitsSize = 0;      // row size times height (what the picture needs)
};

// Checks a whole file; throws FormatError naming what is wrong.
BmpLayout CheckBmp(std::span<const uint8_t> file);

// Turns a checked top-down file into the usual bottom-up one in place: the
// rows reversed and the header's height made positive.  Nothing for a
// bottom-up file.
void MakeBmpBottomUp(std::span<uint8_t> file, const BmpLayout& layout);

// The colour count of a header: its own count when set, else 2, 16 or 256
// for 1, 4 or 8 bits, else 0.
uint32_t BmpColourCount(const BmpInfoHeader& h);

// A picture read from a file: the 40-byte header followed by room for 256
// colour entries (blue, green, red, 0; the file's entries, 3-byte ones
// widened, the rest zero), and its pixels, bottom row first (a top-down
// file's rows reversed, its height made positive).
struct BmpImage {
    std::vector<uint8_t> header;  // 40 + 1024 bytes
    std::vector<uint8_t> bits;
};
BmpImage ReadBmp(std::span<const uint8_t> file);

// A file of a header block (40-byte header and 256 colour entries) and
// pixels: "BM", file size = row size times height + 1078, offset 1078.
std::vector<uint8_t> WriteBmp(std::span<const uint8_t> headerBlock, std::span<const uint8_t> bits);

} // namespace formats
