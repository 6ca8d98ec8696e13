// The display layer's types are read here, apart from the window layer's.
#include "FrameChecksum.h"

#include "frontend/host/DirectDrawScreen.h"
#include "platform/display/Surface.h"

namespace zevrun {

namespace {

// The byte goes in before the multiplication, as FNV-1a requires; the product wraps modulo 2^32.
uint32_t Fnv(uint32_t h, uint8_t byte) { return (h ^ byte) * 16777619u; }

} // namespace

uint32_t FrameChecksum(vesk::CScreen* screen) {
    auto* output = dynamic_cast<vesk::CDirectDrawScreen*>(screen);
    if (!output || !output->IsActive() || output->ScreenWidth() <= 0) return 0;
    const plat::Surface8& frame = output->BackSurface();
    uint32_t h = 2166136261u;
    // Pixels are read through row(y), so just the width() bytes of each row enter the sum.
    for (int32_t y = 0; y < frame.height(); ++y) {
        const uint8_t* row = frame.row(y);
        for (int32_t x = 0; x < frame.width(); ++x) h = Fnv(h, row[x]);
    }
    // The colours are summed too, so a change of palette alone, with the same pixels, still shows.
    const vesk::PaletteEntry* palette = output->GetPaletteEntries();
    for (int i = 0; i < vesk::kPaletteSize; ++i) {
        h = Fnv(h, palette[i].red);
        h = Fnv(h, palette[i].green);
        h = Fnv(h, palette[i].blue);
    }
    return h;
}

} // namespace zevrun
