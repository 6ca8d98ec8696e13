/*
 * Describes a mouse cursor as a system shape or an ARGB image and turns it into an SDL cursor on
 * first use. FromMasks converts its two bit masks to ARGB and passes them to FromArgb, so both
 * kinds of image share one path. The SDL object is cached and released by the destructor.
 */
#include "platform/input/Cursor.h"

#include <SDL.h>

#include <algorithm>

namespace plat {

const Cursor& Cursor::Arrow() {
    static Cursor* c = new Cursor(Kind::Arrow);  // never freed: SDL may be gone at exit
    return *c;
}

const Cursor& Cursor::Wait() {
    static Cursor* c = new Cursor(Kind::Wait);
    return *c;
}

std::unique_ptr<Cursor> Cursor::FromArgb(int32_t w, int32_t h, int32_t hotX, int32_t hotY,
                                         std::vector<uint32_t> argb) {
    // The count must match exactly, because sdlCursor later has SDL read h rows of w pixels
    // straight from this array.
    if (w <= 0 || h <= 0 || argb.size() != size_t(w) * size_t(h)) return nullptr;
    std::unique_ptr<Cursor> c(new Cursor(Kind::Image));
    c->width_ = w;
    c->height_ = h;
    // A hot spot outside the image moves to its nearest edge: 40 in a 32-pixel width becomes 31.
    c->hotX_ = std::clamp(hotX, 0, w - 1);
    c->hotY_ = std::clamp(hotY, 0, h - 1);
    c->argb_ = std::move(argb);
    return c;
}

std::unique_ptr<Cursor> Cursor::FromMasks(int32_t w, int32_t h, int32_t hotX, int32_t hotY,
                                          std::span<const uint8_t> andMask, std::span<const uint8_t> xorMask,
                                          int32_t rowBytes) {
    if (w <= 0 || h <= 0) return nullptr;
    // Without a given row size, rows are padded to 32 bits: width 32 takes 4 bytes, width 33 takes
    // 8.
    if (rowBytes <= 0) rowBytes = (w + 31) / 32 * 4;
    if (rowBytes * 8 < w) return nullptr;
    const size_t need = size_t(rowBytes) * size_t(h);
    if (andMask.size() < need || xorMask.size() < need) return nullptr;
    std::vector<uint32_t> argb(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t byte = size_t(y) * size_t(rowBytes) + size_t(x / 8);
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 of the row with mask
            // 0x20.
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            const bool a = andMask[byte] & bit, o = xorMask[byte] & bit;
            uint32_t p;
            if (a && !o)
                p = 0x00000000;  // transparent
            else if (!a && o)
                p = 0xFFFFFFFF;  // white
            else
                p = 0xFF000000;  // black, and inverted shown black
            argb[size_t(y) * size_t(w) + size_t(x)] = p;
        }
    return FromArgb(w, h, hotX, hotY, std::move(argb));
}

Cursor::~Cursor() {
    if (sdl_) SDL_FreeCursor(sdl_);
}

SDL_Cursor* Cursor::sdlCursor() const {
    if (sdlTried_) return sdl_;
    // Set before the attempt, so a failure is remembered too: later calls return null without
    // trying again.
    sdlTried_ = true;
    switch (kind_) {
    case Kind::Arrow: sdl_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW); break;
    case Kind::Wait: sdl_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT); break;
    case Kind::Image: {
        // The surface borrows argb_ instead of copying it. SDL makes its own copy for the colour
        // cursor, so the surface can be freed right after.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb_.data()), width_, height_,
                                                            32, width_ * 4, SDL_PIXELFORMAT_ARGB8888);
        if (s) {
            sdl_ = SDL_CreateColorCursor(s, hotX_, hotY_);
            SDL_FreeSurface(s);
        }
        break;
    }
    }
    return sdl_;
}

} // namespace plat
