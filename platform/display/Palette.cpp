/*
 * Fills and searches a 256-entry colour table and builds its starting contents. SystemPalette
 * begins with an all-zero table and writes both ends through Set, so the entries between stay
 * black. Nearest scans linearly on each call and keeps no cache, so an edited entry counts from
 * the next search on.
 */
#include "platform/display/Palette.h"

#include <algorithm>

namespace plat {

int Palette::Set(int first, int count, const PaletteEntry* from) {
    if (first < 0 || first >= kSize || count <= 0 || !from) return 0;
    // Starting at 250 with a count of 10 leaves n = 6, filling entries 250 to 255.
    const int n = std::min(count, kSize - first);
    std::copy(from, from + n, entries_.begin() + first);
    return n;
}

uint8_t Palette::Nearest(Rgb colour) const {
    const int r = RedOf(colour), g = GreenOf(colour), b = BlueOf(colour);
    int best = 0;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so entry 0 is always taken
    // first.
    int bestDistance = 1 << 30;
    for (int i = 0; i < kSize; ++i) {
        const PaletteEntry& e = entries_[size_t(i)];
        const int dr = e.red - r, dg = e.green - g, db = e.blue - b;
        const int d = dr * dr + dg * dg + db * db;
        // Strictly less, so a later entry at equal distance never replaces an earlier one.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return uint8_t(best);
}

Palette SystemPalette() {
    // The reserved colours: the dark and light primaries, greys, and four
    // tints, ten at each end of the table.
    static const PaletteEntry low[10] = {
        {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
        {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    };
    static const PaletteEntry high[10] = {
        {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
        {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
    };
    Palette p;
    p.Set(0, 10, low);
    p.Set(246, 10, high);
    return p;
}

} // namespace plat
