/*
 * Holds 8-bit pixels in rows of a padded pitch, and copies or fills clipped rectangles of them.
 * Clipping is done up front, so the row loops need no bounds checks. FrameBand relies on this: its
 * Save and Restore are plain Blits between the frame and a smaller surface. The lost and locked
 * flags only decide what Lock returns; fills and blits ignore them.
 */
#include "platform/display/Surface.h"

#include <algorithm>
#include <cstring>

namespace plat {

Surface8::Surface8(int32_t width, int32_t height, int32_t pitch)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
    // Width 5 rounds up to 8, so a requested pitch of 6 gives 8 and one of 12 gives 12.
    pitch_ = std::max((width_ + 3) & ~3, pitch);
    pixels_.assign(size_t(pitch_) * size_t(height_), 0);
}

uint8_t* Surface8::Lock() {
    if (lost_ || locked_ || pixels_.empty()) return nullptr;
    locked_ = true;
    return pixels_.data();
}

void Surface8::Fill(uint8_t index) { std::fill(pixels_.begin(), pixels_.end(), index); }

void Surface8::FillRect(Rect r, uint8_t index) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, width_);
    r.bottom = std::min(r.bottom, height_);
    if (r.empty()) return;
    for (int32_t y = r.top; y < r.bottom; ++y) std::memset(row(y) + r.left, index, size_t(r.width()));
}

void Surface8::Blit(const Surface8& src, Rect s, int32_t x, int32_t y) {
    // Clip against the source.
    if (s.left < 0) { x -= s.left; s.left = 0; }
    if (s.top < 0) { y -= s.top; s.top = 0; }
    s.right = std::min(s.right, src.width_);
    s.bottom = std::min(s.bottom, src.height_);
    // Clip against the destination.
    if (x < 0) { s.left -= x; x = 0; }
    if (y < 0) { s.top -= y; y = 0; }
    // x is no longer negative here, so width_ - x is the room left: with width 100, x = 90 and
    // s.left = 5, the right edge is at most 15.
    s.right = std::min(s.right, s.left + (width_ - x));
    s.bottom = std::min(s.bottom, s.top + (height_ - y));
    if (s.empty()) return;
    for (int32_t r = 0; r < s.height(); ++r)
        std::memmove(row(y + r) + x, src.row(s.top + r) + s.left, size_t(s.width()));
}

bool Surface8::SamePixels(const Surface8& o) const {
    if (width_ != o.width_ || height_ != o.height_) return false;
    for (int32_t y = 0; y < height_; ++y)
        if (std::memcmp(row(y), o.row(y), size_t(width_)) != 0) return false;
    return true;
}

void FrameBand::Save(const Surface8& frame) {
    const int32_t rows = std::min(kBandRows, frame.height());
    // Reallocates only when the size changes; otherwise the Blit overwrites the old band in place.
    if (band_.width() != frame.width() || band_.height() != rows) band_ = Surface8(frame.width(), rows);
    // BandRect always asks for 40 rows; Blit cuts that down for a shorter frame.
    band_.Blit(frame, BandRect(frame.width()), 0, 0);
    saved_ = true;
}

bool FrameBand::Restore(Surface8& frame) const {
    if (!saved_) return false;
    frame.Blit(band_, band_.bounds(), 0, 0);
    return true;
}

} // namespace plat
