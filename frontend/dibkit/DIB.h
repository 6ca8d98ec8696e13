// 8-bit device-independent pictures: loaded from "DIB" resources (used in
// place in the resource cache, so that pictures of one resource share their
// pixels) or from .BMP files, drawn through palette indices, remapped to a
// palette, copied block by block, written back to files.
#pragma once

#include "platform/windows/DeviceContext.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

class CDIBPalette;

class CDIB {
public:
    CDIB();
    virtual ~CDIB();
    CDIB(const CDIB&) = delete;
    CDIB& operator=(const CDIB&) = delete;

    bool Create(int32_t width, int32_t height, const CDIBPalette* palette);
    // Copies the header (40 bytes and its colour table, which the caller
    // guarantees to be there) and borrows the pixels.
    bool Attach(const uint8_t* header, uint8_t* bits);

    virtual bool LoadResource(uint16_t id);
    // Reads a whole .BMP file; 0 (image unchanged) when it is not one.
    virtual bool Read(std::span<const uint8_t> file);
    // Reads the named file.  An empty name would ask with the open-file
    // dialog, which this build has not: 0.
    virtual bool Open(const std::string& path);
    virtual bool LoadNamedResource(std::string_view name);
    // The .BMP bytes of the picture.
    virtual bool Write(std::vector<uint8_t>& out) const;
    virtual bool Save(const std::string& path) const;
    virtual void Draw(plat::DC& dc, int32_t x, int32_t y, int32_t width = -1, int32_t height = -1, bool unused = false) const;
    virtual int32_t GetWidth() const { return width_; }
    virtual int32_t GetHeight() const { return height_; }
    virtual bool MapToPalette(const CDIBPalette* palette);
    virtual plat::Rect GetRect() const { return {0, 0, width_, height_}; }
    virtual void CopyRect(CDIB* dest, int32_t dx, int32_t dy, int32_t width, int32_t height, int32_t sx, int32_t sy,
                          int transparent = -1) const;

    // Pixel address, y counted from the top; null outside the picture.
    uint8_t* GetPixelAddress(int32_t x, int32_t y) const;
    uint32_t GetColorCount() const;
    uint16_t GetBitCount() const { return bitCount_; }
    int32_t RowSize() const { return ((int32_t(bitCount_) * width_ + 31) / 32) * 4; }
    bool IsPlaceholder() const { return placeholder_; }
    bool OwnsBits() const { return ownsBits_; }
    const uint8_t* HeaderBlock() const { return header_.data(); }
    // Colour entry i: blue, green, red, 0.
    const uint8_t* ColorTable() const { return header_.data() + 40; }
    uint8_t* Bits() const { return bits_; }
    // Rows for pixel lookups, top row first (set by an owner; the kit never does).
    void SetRowTable(std::vector<uint8_t*> rows) { rowTable_ = std::move(rows); }
    // The picture as the drawing calls read it.
    plat::DibView View(bool ownColours) const;

    // The program-wide resource caches.
    static bool PreloadResource(uint16_t id);
    static bool PreloadNamedResource(std::string_view name);
    // Empties the caches (tests, between resource archives).  No picture may
    // still use them.
    static void ClearResourceCaches();

protected:
    void MakePlaceholder();
    bool AttachResource(std::vector<uint8_t>& data);

    std::vector<uint8_t> header_;  // 40-byte header and 256 colour entries
    uint8_t* bits_ = nullptr;
    std::vector<uint8_t> ownedBits_;
    bool ownsBits_ = false;
    bool placeholder_ = true;
    std::vector<uint8_t*> rowTable_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint16_t bitCount_ = 8;
};

// A row of equal frames in one picture, side by side from the left.
class CDIBSequence : public CDIB {
public:
    void DrawFrame(plat::DC& dc, int32_t x, int32_t y) const;
    // Makes a frame current (keeping the x offset in step).
    void SetFrame(int frame);
    // Frames that fit in the picture: its width divided by the frame width.
    int FramesInPicture() const { return frameWidth > 0 ? width_ / frameWidth : 0; }

    uint8_t frameCount = 0;
    uint8_t currentFrame = 0;
    uint8_t savedFrame = 0;
    int32_t xOffset = 0;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    int32_t frameDelay = 0;
    int32_t splitRow = 0;
};

} // namespace vesk
