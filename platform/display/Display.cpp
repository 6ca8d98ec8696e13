#include "platform/display/Display.h"

#include "platform/display/Png.h"

#include <cstring>

#include <algorithm>

namespace plat {

bool IsProgramMode(const DisplayMode& m) {
    return m.bitsPerPixel == 8 && ((m.width == 640 && m.height == 480) || (m.width == 1024 && m.height == 768));
}

std::vector<DisplayMode> ProgramModes(const std::vector<DisplayMode>& offered) {
    std::vector<DisplayMode> out;
    for (const DisplayMode& m : offered)
        if (IsProgramMode(m)) out.push_back(m);
    return out;
}

void ConvertFrame(const Surface8& frame, const Palette& palette, uint32_t* out, int32_t outPitch) {
    uint32_t lut[Palette::kSize];
    for (int i = 0; i < Palette::kSize; ++i) lut[i] = palette.Argb(i);
    const int32_t w = frame.width();
    for (int32_t y = 0; y < frame.height(); ++y) {
        const uint8_t* src = frame.row(y);
        uint32_t* dst = out + size_t(y) * size_t(outPitch);
        for (int32_t x = 0; x < w; ++x) dst[x] = lut[src[x]];
    }
}

void DisplayDevice::SetPaletteEntries(int first, int count, const PaletteEntry* entries) {
    palette_.Set(first, count, entries);
    ++paletteUploads_;
}

HeadlessDisplay::HeadlessDisplay()
    : offered_({{320, 200, 8}, {640, 480, 8}, {640, 480, 16}, {800, 600, 8}, {1024, 768, 8}}) {}

bool HeadlessDisplay::SetMode(const DisplayMode& mode) {
    if (refuse_ || std::find(offered_.begin(), offered_.end(), mode) == offered_.end()) return false;
    mode_ = mode;
    hasMode_ = true;
    shown_ = true;
    return true;
}

void HeadlessDisplay::RestoreMode() {
    hasMode_ = false;
    shown_ = false;
}

bool HeadlessDisplay::Present(const Surface8& frame) {
    if (!hasMode_) return false;
    pictureWidth_ = frame.width();
    pictureHeight_ = frame.height();
    if (frame_.width() != frame.width() || frame_.height() != frame.height())
        frame_ = Surface8(frame.width(), frame.height());
    for (int32_t y = 0; y < frame.height(); ++y)
        std::memcpy(frame_.row(y), frame.row(y), size_t(frame.width()));
    framePalette_ = palette_;
    converted_ = false;
    ++presents_;
    return true;
}

const std::vector<uint32_t>& HeadlessDisplay::picture() const {
    if (!converted_) {
        // Every pixel is written by the conversion: no clearing first.
        picture_.resize(size_t(pictureWidth_) * size_t(pictureHeight_));
        if (!picture_.empty()) ConvertFrame(frame_, framePalette_, picture_.data(), pictureWidth_);
        converted_ = true;
    }
    return picture_;
}

bool HeadlessDisplay::ReadPicture(std::vector<uint32_t>& argb, int32_t& width, int32_t& height) {
    if (picture().empty()) return false;
    argb = picture_;
    width = pictureWidth_;
    height = pictureHeight_;
    return true;
}

bool HeadlessDisplay::SavePicture(const std::string& path) const {
    if (picture().empty()) return false;
    return WritePngArgb(path, pictureWidth_, pictureHeight_, picture_.data(), pictureWidth_);
}

} // namespace plat
