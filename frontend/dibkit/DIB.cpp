/*
 * Holds a picture as a header block (40 bytes, then 256 four-byte colours) and a pointer to pixel
 * rows stored bottom first. The pixels are either owned, after Create, Read or MakePlaceholder, or
 * borrowed through Attach, which is how resource pictures use the cached bytes. Each way of
 * filling a picture sets size, depth, ownership and pixel pointer together and drops the row
 * table, since its pointers belong to the old pixels. Lookups, copies, remapping and writing all
 * find pixels through GetPixelAddress, which turns a y counted from the top into the stored order.
 */
#include "frontend/dibkit/DIB.h"

#include "formats/Bmp.h"
#include "formats/ByteIo.h"
#include "frontend/dibkit/DIBPalette.h"
#include "platform/base/Resources.h"
#include "platform/windows/Application.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

namespace vesk {
namespace {

// Resource data, copied once from the archive and written in place.
std::map<uint16_t, std::vector<uint8_t>>& IdCache() {
    static std::map<uint16_t, std::vector<uint8_t>> c;
    return c;
}
// std::less<> lets find take a string_view directly, without building a std::string for each
// lookup.
std::map<std::string, std::vector<uint8_t>, std::less<>>& NameCache() {
    static std::map<std::string, std::vector<uint8_t>, std::less<>> c;
    return c;
}

// The returned pointer stays good while other resources are added, because a std::map never moves
// its elements. A miss is not remembered, so the archive is asked again next time.
std::vector<uint8_t>* CachedById(uint16_t id) {
    auto& c = IdCache();
    auto it = c.find(id);
    if (it != c.end()) return &it->second;
    auto data = plat::ModuleResources().Find("DIB", id);
    if (!data) return nullptr;
    return &c.emplace(id, std::vector<uint8_t>(data->begin(), data->end())).first->second;
}

std::vector<uint8_t>* CachedByName(std::string_view name) {
    auto& c = NameCache();
    auto it = c.find(name);
    if (it != c.end()) return &it->second;
    auto data = plat::ModuleResources().Find("DIB", name);
    if (!data) return nullptr;
    return &c.emplace(std::string(name), std::vector<uint8_t>(data->begin(), data->end())).first->second;
}

} // namespace

CDIB::CDIB() { MakePlaceholder(); }
CDIB::~CDIB() = default;

// Gives a picture valid contents before anything is loaded: 4 by 4 pixels of index 0 and a grey
// ramp. A row of 4 pixels takes 4 bytes, hence the 16 bytes of pixels.
void CDIB::MakePlaceholder() {
    header_.assign(40 + 1024, 0);
    formats::BmpInfoHeader h;
    h.width = 4;
    h.height = 4;
    h.bitCount = 8;
    h.Store(header_.data());
    for (int i = 0; i < 256; ++i) {
        uint8_t* e = header_.data() + 40 + i * 4;
        e[0] = e[1] = e[2] = uint8_t(i);
    }
    ownedBits_.assign(16, 0);
    bits_ = ownedBits_.data();
    ownsBits_ = true;
    placeholder_ = true;
    width_ = height_ = 4;
    bitCount_ = 8;
    rowTable_.clear();
}

bool CDIB::Create(int32_t width, int32_t height, const CDIBPalette* palette) {
    // Refused sizes leave the picture as it was.
    if (width <= 0 || height <= 0 || width > formats::kBmpMaxDimension || height > formats::kBmpMaxDimension) return false;
    std::vector<uint8_t> header(40 + 1024, 0);
    formats::BmpInfoHeader h;
    h.width = width;
    h.height = height;
    h.bitCount = 8;
    // Without a palette, or with an empty one, the colours become a grey ramp. Colour table
    // entries are stored blue first.
    if (palette && palette->GetEntryCount()) {
        const auto& e = palette->entries();
        h.clrUsed = uint32_t(e.size());
        for (size_t i = 0; i < e.size() && i < 256; ++i) {
            uint8_t* o = header.data() + 40 + i * 4;
            o[0] = e[i].blue;
            o[1] = e[i].green;
            o[2] = e[i].red;
        }
    } else {
        for (int i = 0; i < 256; ++i) {
            uint8_t* o = header.data() + 40 + i * 4;
            o[0] = o[1] = o[2] = uint8_t(i);
        }
    }
    h.sizeImage = formats::BmpRowSize(width, 8) * uint32_t(height);
    h.Store(header.data());
    header_ = std::move(header);
    ownedBits_.assign(size_t(formats::BmpRowSize(width, 8)) * size_t(height), 0);
    bits_ = ownedBits_.data();
    ownsBits_ = true;
    placeholder_ = false;
    width_ = width;
    height_ = height;
    bitCount_ = 8;
    rowTable_.clear();
    return true;
}

// The header is copied, so the caller may drop it, but the pixels must outlive this picture or its
// next load.
bool CDIB::Attach(const uint8_t* header, uint8_t* bits) {
    formats::BmpInfoHeader h = formats::BmpInfoHeader::Load(header);
    // At most 256 colours are taken, since the block has room for exactly 40 + 256 * 4 = 1064
    // bytes.
    uint32_t colours = std::min<uint32_t>(formats::BmpColourCount(h), 256);
    std::vector<uint8_t> block(40 + 1024, 0);
    std::copy(header, header + 40 + size_t(colours) * 4, block.begin());
    header_ = std::move(block);
    bits_ = bits;
    ownedBits_.clear();
    ownsBits_ = false;
    placeholder_ = false;
    width_ = h.width;
    height_ = h.height;
    bitCount_ = h.bitCount;
    rowTable_.clear();
    return true;
}

bool CDIB::AttachResource(std::vector<uint8_t>& data) {
    formats::BmpLayout l;
    try {
        l = formats::CheckBmp(data);
    } catch (const formats::FormatError&) {
        return false;
    }
    if (l.coreHeader) return false;  // resources carry the full header
    formats::MakeBmpBottomUp(data, l);  // once: the cached bytes stay bottom-up
    // Both pointers lead into the cached vector, which must not be resized while a picture uses
    // it. MapToPalette writes through them, so its pixel changes reach other pictures of the same
    // resource, while each picture keeps its own copy of the colour table.
    return Attach(data.data() + formats::kBmpFileHeaderSize, data.data() + l.bitsOffset);
}

// Fails when the resource is absent or its bytes are not an accepted bitmap. Either way the
// picture keeps what it had, so a new one stays the placeholder.
bool CDIB::LoadResource(uint16_t id) {
    std::vector<uint8_t>* d = CachedById(id);
    return d && AttachResource(*d);
}

bool CDIB::LoadNamedResource(std::string_view name) {
    std::vector<uint8_t>* d = CachedByName(name);
    return d && AttachResource(*d);
}

// Only fills the cache. The bytes are first checked as a bitmap when a picture loads them, so true
// here does not promise a later load.
bool CDIB::PreloadResource(uint16_t id) { return CachedById(id) != nullptr; }
bool CDIB::PreloadNamedResource(std::string_view name) { return CachedByName(name) != nullptr; }

// Attached pictures hold plain pointers into these vectors, which are freed here.
void CDIB::ClearResourceCaches() {
    IdCache().clear();
    NameCache().clear();
}

bool CDIB::Read(std::span<const uint8_t> file) {
    formats::BmpImage img;
    try {
        // Parsed into a local first, so a malformed file leaves the current picture untouched.
        img = formats::ReadBmp(file);
    } catch (const formats::FormatError&) {
        return false;
    }
    formats::BmpInfoHeader h = formats::BmpInfoHeader::Load(img.header.data());
    header_ = std::move(img.header);
    ownedBits_ = std::move(img.bits);
    bits_ = ownedBits_.data();
    ownsBits_ = true;
    placeholder_ = false;
    width_ = h.width;
    height_ = h.height;
    bitCount_ = h.bitCount;
    rowTable_.clear();
    return true;
}

bool CDIB::Open(const std::string& path) {
    if (path.empty()) return false;
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return Read(bytes);
}

// Goes through GetPixelAddress so that a row table is respected. With height 3, file row 0 comes
// from y = 2, the bottom one. Rows without an address, as at depths other than 8, 16 and 24, stay
// zero.
bool CDIB::Write(std::vector<uint8_t>& out) const {
    size_t n = size_t(RowSize()) * size_t(height_);
    std::vector<uint8_t> bits(n, 0);
    for (int32_t y = 0; y < height_; ++y) {
        // Rows bottom first, as the file keeps them.
        const uint8_t* row = GetPixelAddress(0, height_ - 1 - y);
        if (row) std::copy(row, row + RowSize(), bits.begin() + long(size_t(y) * size_t(RowSize())));
    }
    out = formats::WriteBmp(header_, bits);
    return true;
}

bool CDIB::Save(const std::string& path) const {
    if (path.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        plat::AppMessageBox("Failed to open file", plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return false;
    }
    std::vector<uint8_t> bytes;
    Write(bytes);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered data may fail only when flushed.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) plat::AppMessageBox("Failed to save file", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return ok;
}

// The view borrows pixels, colours and row table, so it must not be kept past a reload of the
// picture.
plat::DibView CDIB::View(bool ownColours) const {
    plat::DibView v;
    v.bits = bits_;
    v.width = width_;
    v.height = height_;
    v.bitCount = bitCount_;
    if (ownColours) {
        v.colours = ColorTable();
        v.colourCount = std::min<uint32_t>(GetColorCount(), 256);
    }
    // A table with fewer rows than the picture is ignored, by the same test as in GetPixelAddress.
    if (!rowTable_.empty() && int32_t(rowTable_.size()) >= height_) v.rowTable = rowTable_.data();
    return v;
}

void CDIB::Draw(plat::DC& dc, int32_t x, int32_t y, int32_t width, int32_t height, bool) const {
    int32_t w = width < 0 ? width_ : width;
    int32_t h = height < 0 ? height_ : height;
    // 8-bit pictures draw their pixel values as indices of the selected palette.
    dc.StretchDib(x, y, w, h, 0, 0, width_, height_, View(bitCount_ != 8), bitCount_ == 8 ? plat::DIB_PAL_COLORS : plat::DIB_RGB_COLORS);
}

// Read from the header each time, so it follows the count that MapToPalette stores there.
uint32_t CDIB::GetColorCount() const {
    return formats::BmpColourCount(formats::BmpInfoHeader::Load(header_.data()));
}

uint8_t* CDIB::GetPixelAddress(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || !bits_) return nullptr;
    if (!rowTable_.empty() && int32_t(rowTable_.size()) >= height_) return rowTable_[size_t(y)] + x;
    int32_t bpp = bitCount_ == 8 ? 1 : bitCount_ == 16 ? 2 : bitCount_ == 24 ? 3 : 0;
    if (!bpp) return nullptr;
    // An 8-bit picture 5 wide and 3 high has rows padded to 8 bytes, so pixel (2, 0) lies at (3 -
    // 0 - 1) * 8 + 2 = 18.
    return bits_ + size_t(height_ - y - 1) * size_t(RowSize()) + size_t(x) * size_t(bpp);
}

// Turns 8-bit pixels into indices of the given palette, or 24-bit pixels into its nearest colours,
// then takes over its colour table. A null palette fails; an empty one succeeds and changes
// nothing.
bool CDIB::MapToPalette(const CDIBPalette* palette) {
    if (!palette) return false;
    if (palette->GetEntryCount() == 0) return true;
    const auto& pe = palette->entries();
    const uint8_t* ct = ColorTable();
    if (bitCount_ == 8) {
        int16_t table[256];
        // Indices 0 to 9 and 245 to 255 keep their value whatever their colour. The others start
        // at -1 and are resolved when first met, so the nearest-colour search runs at most once
        // for each value.
        for (int v = 0; v < 256; ++v) table[v] = (v <= 9 || v >= 245) ? int16_t(v) : int16_t(-1);
        uint32_t colours = GetColorCount();
        for (int32_t y = 0; y < height_; ++y) {
            uint8_t* row = GetPixelAddress(0, height_ - 1 - y);
            for (int32_t x = 0; x < width_; ++x) {
                uint8_t v = row[x];
                if (table[v] < 0) {
                    // The image's colour v (black past the end of its table).
                    uint8_t r = 0, g = 0, b = 0;
                    if (v < colours) {
                        b = ct[v * 4];
                        g = ct[v * 4 + 1];
                        r = ct[v * 4 + 2];
                    }
                    // Keeps the index when the palette already has this colour there, which saves
                    // a search and avoids moving to a duplicate entry elsewhere. In a picture of
                    // 128 colours, pixel 200 counts as black.
                    bool same = v < pe.size() && pe[v] == plat::PaletteEntry{r, g, b, 0};
                    table[v] = int16_t(same ? v : palette->GetNearestPaletteIndex(r, g, b));
                }
                row[x] = uint8_t(table[v]);
            }
        }
    } else if (bitCount_ == 24) {
        for (int32_t y = 0; y < height_; ++y) {
            uint8_t* row = GetPixelAddress(0, y);
            for (int32_t x = 0; x < width_; ++x) {
                uint8_t* p = row + x * 3;
                const plat::PaletteEntry& e = pe[palette->GetNearestPaletteIndex(p[2], p[1], p[0])];
                p[0] = e.blue;
                p[1] = e.green;
                p[2] = e.red;
            }
        }
    } else {
        return false;
    }
    // Must follow the pixel loops: ct points into this block, and they still need the old colours.
    // Entries past the palette's end become black.
    for (size_t i = 0; i < 256; ++i) {
        uint8_t* o = header_.data() + 40 + i * 4;
        if (i < pe.size()) {
            o[0] = pe[i].blue;
            o[1] = pe[i].green;
            o[2] = pe[i].red;
        } else {
            o[0] = o[1] = o[2] = 0;
        }
        o[3] = 0;
    }
    // Offset 32 is the header's colours-used field.
    formats::StoreU32(header_.data() + 32, palette->GetEntryCount());
    return true;
}

// Copies raw indices without converting colours, so both pictures need the same palette to look
// alike. A negative transparent value copies every pixel.
void CDIB::CopyRect(CDIB* dest, int32_t dx, int32_t dy, int32_t width, int32_t height, int32_t sx, int32_t sy,
                    int transparent) const {
    if (!dest || width <= 0 || height <= 0 || bitCount_ != 8 || dest->bitCount_ != 8) return;
    // Only the part inside both pictures is copied.
    for (int32_t row = height - 1; row >= 0; --row) {
        for (int32_t col = 0; col < width; ++col) {
            const uint8_t* s = GetPixelAddress(sx + col, sy + row);
            uint8_t* d = dest->GetPixelAddress(dx + col, dy + row);
            // Clipping is done pixel by pixel: with dx = -2 the first two columns are skipped and
            // source column sx + 2 lands in column 0.
            if (!s || !d) continue;
            if (transparent >= 0 && *s == uint8_t(transparent)) continue;
            *d = *s;
        }
    }
}

void CDIBSequence::SetFrame(int frame) {
    currentFrame = uint8_t(frame);
    // Computed from the stored byte, not the argument, so that both fields agree: frame 3 of width
    // 20 starts at 60. The frame is not held below frameCount, because the flip button keeps its
    // pressed picture at that index.
    xOffset = int32_t(currentFrame) * frameWidth;
}

void CDIBSequence::DrawFrame(plat::DC& dc, int32_t x, int32_t y) const {
    dc.SetDibToDevice(x, y, frameWidth, frameHeight, xOffset, 0, View(bitCount_ != 8),
                      bitCount_ == 8 ? plat::DIB_PAL_COLORS : plat::DIB_RGB_COLORS);
}

} // namespace vesk
