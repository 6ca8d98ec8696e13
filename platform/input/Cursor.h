// Mouse cursors: the system's arrow and hourglass, and cursors made from
// images (the engine's own cursor shapes).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct SDL_Cursor;

namespace plat {

class Cursor {
public:
    enum class Kind { Arrow, Wait, Image };

    // The system cursors; they live as long as the program.
    static const Cursor& Arrow();
    static const Cursor& Wait();
    // A cursor of width x height 0xAARRGGBB pixels (top row first) with its
    // hot spot; null when the sizes do not fit the pixels.
    static std::unique_ptr<Cursor> FromArgb(int32_t width, int32_t height, int32_t hotX, int32_t hotY,
                                            std::vector<uint32_t> argb);
    // A cursor from the two one-bit masks of a cursor resource, top row
    // first, the leftmost pixel in the high bit, `rowBytes` bytes a row
    // (0: rows padded to 32 bits).  AND 1, XOR 0: transparent; AND 0, XOR 0:
    // black; AND 0, XOR 1: white; AND 1, XOR 1 (inverted screen) is shown
    // black.  Null when the masks are too short.
    static std::unique_ptr<Cursor> FromMasks(int32_t width, int32_t height, int32_t hotX, int32_t hotY,
                                             std::span<const uint8_t> andMask, std::span<const uint8_t> xorMask,
                                             int32_t rowBytes = 0);

    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    Kind kind() const { return kind_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t hotX() const { return hotX_; }
    int32_t hotY() const { return hotY_; }
    const std::vector<uint32_t>& argb() const { return argb_; }

    // The SDL cursor, made on first use; null when SDL cannot make one (the
    // dummy video driver, for instance).
    SDL_Cursor* sdlCursor() const;

private:
    explicit Cursor(Kind kind) : kind_(kind) {}

    Kind kind_;
    int32_t width_ = 0, height_ = 0, hotX_ = 0, hotY_ = 0;
    std::vector<uint32_t> argb_;
    mutable SDL_Cursor* sdl_ = nullptr;
    mutable bool sdlTried_ = false;
};

} // namespace plat
