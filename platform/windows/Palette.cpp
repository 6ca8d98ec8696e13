/*
 * Matches colours against a logical palette and keeps a 256-entry system palette, whose two ends
 * hold static colours while logical colours are realised into the middle. The use mode decides
 * which static colours are written at the ends.
 */
#include "platform/windows/Palette.h"

#include "platform/windows/Messages.h"

#include <climits>

namespace plat {

// Smallest squared RGB distance wins; on a tie the lower index stays. An empty palette gives 0.
uint32_t LogPalette::GetNearestPaletteIndex(uint8_t r, uint8_t g, uint8_t b) const {
    uint32_t best = 0;
    int32_t bestDist = INT32_MAX;
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        int32_t dr = int32_t(entries_[i].red) - r, dg = int32_t(entries_[i].green) - g, db = int32_t(entries_[i].blue) - b;
        int32_t d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

const std::array<PaletteEntry, 20>& StaticColors() {
    static const std::array<PaletteEntry, 20> colours = {{
        {0, 0, 0, 0}, {128, 0, 0, 0}, {0, 128, 0, 0}, {128, 128, 0, 0}, {0, 0, 128, 0},
        {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
        {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0}, {0, 255, 0, 0},
        {255, 255, 0, 0}, {0, 0, 255, 0}, {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0},
    }};
    return colours;
}

SystemPalette::SystemPalette() { SetUse(SYSPAL_STATIC); }

// Returns the previous mode; any value but SYSPAL_NOSTATIC counts as static. Switching to
// SYSPAL_NOSTATIC rewrites just entries 0 and 255, and the rest keep their colours until something
// is realised over them.
int SystemPalette::SetUse(int use) {
    int old = use_;
    use_ = use == SYSPAL_NOSTATIC ? SYSPAL_NOSTATIC : SYSPAL_STATIC;
    const auto& st = StaticColors();
    if (use_ == SYSPAL_STATIC) {
        for (int i = 0; i < 10; ++i) entries_[size_t(i)] = st[size_t(i)];
        for (int i = 0; i < 10; ++i) entries_[size_t(246 + i)] = st[size_t(10 + i)];
    } else {
        entries_[0] = st[0];
        entries_[255] = st[19];
    }
    return old;
}

// Returns how many entries changed, 0 without a palette device. With half = 10, a 256-entry
// palette keeps its indices (entry 10 lands in slot 10), while a shorter one is shifted: its entry
// 0 lands in slot 10, and entries that would pass slot 245 are dropped.
uint32_t SystemPalette::Realize(const LogPalette& palette) {
    if (!paletteDevice_) return 0;
    int half = reservedCount() / 2;
    uint32_t changed = 0;
    size_t next = size_t(half);
    const auto& e = palette.entries();
    for (size_t i = 0; i < e.size() && next < size_t(256 - half); ++i) {
        // With 256 logical entries, entries in the reserved ranges stand for
        // the static colours and are not placed again.
        if (e.size() == 256 && (i < size_t(half) || i >= size_t(256 - half))) continue;
        PaletteEntry want{e[i].red, e[i].green, e[i].blue, 0};
        if (!(entries_[next] == want)) {
            entries_[next] = want;
            ++changed;
        }
        ++next;
    }
    return changed;
}

} // namespace plat
