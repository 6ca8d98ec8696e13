#include "platform/display/Display.h"

#include "platform/display/Png.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Writes the frame's pixels through the palette, eight at a time from one
// read of the source; `Stream` stores them past the caches (for an output
// this process does not read again: the window's image, which the display
// server reads, or a texture SDL uploads), and `keep`, when given, takes a
// copy of the frame's own pixels from the same read.
template <bool Stream>
void ConvertRows(const Surface8& frame, const Palette& palette, uint32_t* out, int32_t outPitch, Surface8* keep) {
    uint32_t lut[Palette::kSize];
    for (int i = 0; i < Palette::kSize; ++i) lut[i] = palette.Argb(i);
    const int32_t w = frame.width();
    for (int32_t y = 0; y < frame.height(); ++y) {
        const uint8_t* src = frame.row(y);
        uint32_t* dst = out + size_t(y) * size_t(outPitch);
        if (keep) std::memcpy(keep->row(y), src, size_t(w));
        int32_t x = 0;
#if defined(__SSE2__)
        // Streamed stores must be aligned to 16 bytes: the row's first
        // pixels up to there are stored one by one.
        if constexpr (Stream)
            for (; x < w && (reinterpret_cast<uintptr_t>(dst + x) & 15) != 0; ++x) dst[x] = lut[src[x]];
        for (; x + 8 <= w; x += 8) {
            uint64_t s;
            std::memcpy(&s, src + x, 8);
            const __m128i lo = _mm_setr_epi32(int(lut[s & 255]), int(lut[(s >> 8) & 255]),
                                              int(lut[(s >> 16) & 255]), int(lut[(s >> 24) & 255]));
            const __m128i hi = _mm_setr_epi32(int(lut[(s >> 32) & 255]), int(lut[(s >> 40) & 255]),
                                              int(lut[(s >> 48) & 255]), int(lut[s >> 56]));
            if constexpr (Stream) {
                _mm_stream_si128(reinterpret_cast<__m128i*>(dst + x), lo);
                _mm_stream_si128(reinterpret_cast<__m128i*>(dst + x + 4), hi);
            } else {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), lo);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 4), hi);
            }
        }
#endif
        for (; x < w; ++x) dst[x] = lut[src[x]];
    }
#if defined(__SSE2__)
    // The streamed stores are ordered before whatever shows the output.
    if constexpr (Stream) _mm_sfence();
#endif
}

} // namespace

void ConvertFrame(const Surface8& frame, const Palette& palette, uint32_t* out, int32_t outPitch) {
    ConvertRows<false>(frame, palette, out, outPitch, nullptr);
}

void StreamFrame(const Surface8& frame, const Palette& palette, uint32_t* out, int32_t outPitch, Surface8* keep) {
    if (keep && (keep->width() != frame.width() || keep->height() != frame.height()))
        *keep = Surface8(frame.width(), frame.height());
    ConvertRows<true>(frame, palette, out, outPitch, keep == &frame ? nullptr : keep);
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
    framePalette_ = palette_;
    converted_ = false;
    ++presents_;
    if (byReference_) {
        presented_ = &frame;
        return true;
    }
    if (frame_.width() != frame.width() || frame_.height() != frame.height())
        frame_ = Surface8(frame.width(), frame.height());
    // Rows of the same pitch go in one copy (the padding with them).
    if (frame_.pitch() == frame.pitch()) {
        std::memcpy(frame_.pixels(), frame.pixels(), size_t(frame.pitch()) * size_t(frame.height()));
    } else {
        for (int32_t y = 0; y < frame.height(); ++y)
            std::memcpy(frame_.row(y), frame.row(y), size_t(frame.width()));
    }
    return true;
}

void HeadlessDisplay::PictureFromPresentedSurface(bool on) {
    if (on == byReference_) return;
    // Switching keeps the last presented picture: on, the copy of the last
    // present stands for the surface until the next present; off copies the
    // surface given last (while it still holds that frame).
    if (on) {
        presented_ = presents_ > 0 ? &frame_ : nullptr;
    } else {
        if (presented_ && presented_ != &frame_ && presented_->width() == pictureWidth_ &&
            presented_->height() == pictureHeight_)
            frame_ = *presented_;
        presented_ = nullptr;
    }
    byReference_ = on;
}

const std::vector<uint32_t>& HeadlessDisplay::picture() const {
    if (!converted_) {
        const Surface8* source = &frame_;
        if (byReference_) source = presented_;
        if (!source || source->width() != pictureWidth_ || source->height() != pictureHeight_) {
            picture_.clear();
        } else {
            // Every pixel is written by the conversion: no clearing first.
            picture_.resize(size_t(pictureWidth_) * size_t(pictureHeight_));
            if (!picture_.empty()) ConvertFrame(*source, framePalette_, picture_.data(), pictureWidth_);
        }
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
