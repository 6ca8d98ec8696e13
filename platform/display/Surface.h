// 8-bit palettised surfaces in memory: the back buffer the engine draws
// into, the band that protects it from the chat text, and anything else the
// display output needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

class Surface8 {
public:
    Surface8() = default;
    // A surface of the given size, cleared to 0.  The pitch is the width
    // rounded up to a multiple of 4, or the given pitch when it is larger.
    Surface8(int32_t width, int32_t height, int32_t pitch = 0);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t pitch() const { return pitch_; }
    Rect bounds() const { return {0, 0, width_, height_}; }

    // The first pixel for drawing until Unlock; null while the surface is
    // lost or already locked.
    uint8_t* Lock();
    void Unlock() { locked_ = false; }
    bool locked() const { return locked_; }

    // A lost surface cannot be locked until it is restored (its pixels stay
    // as they were).  The SDL display never loses memory surfaces; the
    // display output marks them lost while the output cannot show, and tests
    // do so to stand for a user who switched away.
    void MarkLost() { lost_ = true; }
    bool IsLost() const { return lost_; }
    void Restore() { lost_ = false; }

    // Direct pixel access, for copies and the present path.
    uint8_t* row(int32_t y) { return pixels_.data() + size_t(y) * size_t(pitch_); }
    const uint8_t* row(int32_t y) const { return pixels_.data() + size_t(y) * size_t(pitch_); }
    uint8_t* pixels() { return pixels_.data(); }
    const uint8_t* pixels() const { return pixels_.data(); }
    uint8_t At(int32_t x, int32_t y) const { return row(y)[x]; }

    void Fill(uint8_t index);
    void FillRect(Rect r, uint8_t index);
    // Copies the source rectangle to (x, y), clipped to both surfaces.
    void Blit(const Surface8& src, Rect srcRect, int32_t x, int32_t y);

    // Same size and the same pixels (padding bytes of the rows ignored).
    bool SamePixels(const Surface8& other) const;

private:
    int32_t width_ = 0, height_ = 0, pitch_ = 0;
    std::vector<uint8_t> pixels_;
    bool locked_ = false;
    bool lost_ = false;
};

// The top rows of the frame that the chat lines are drawn into.  Saved after
// each engine step and put back before the next, so that the engine, which
// writes only the pixels it changed, finds exactly its own pixels again.
inline constexpr int32_t kBandRows = 40;

class FrameBand {
public:
    // Copies the top 40 rows (the whole width; fewer when the frame is
    // shorter) of the frame.
    void Save(const Surface8& frame);
    // Puts the saved rows back at the top of the frame; false when nothing
    // was saved yet.
    bool Restore(Surface8& frame) const;
    bool saved() const { return saved_; }
    const Surface8& surface() const { return band_; }
    // The band rectangle of a frame of the given width.
    static Rect BandRect(int32_t width) { return {0, 0, width, kBandRows}; }

private:
    Surface8 band_;
    bool saved_ = false;
};

} // namespace plat
