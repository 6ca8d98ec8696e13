// One palette entry: red, green, blue and a flags byte, in that byte order.
// Shared by the display's 8-bit palette and the window layer's palettes.
#pragma once

#include <cstdint>

namespace plat {

struct PaletteEntry {
    uint8_t red = 0, green = 0, blue = 0, flags = 0;
    bool operator==(const PaletteEntry&) const = default;
};
static_assert(sizeof(PaletteEntry) == 4);

} // namespace plat
