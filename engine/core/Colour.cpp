// Colour arithmetic.
#include "engine/core/Colour.h"

namespace sim {

void MakeColour(ColourEntry* out, uint8_t r, uint8_t g, uint8_t b, uint16_t word) {
    out->rgb[0] = r;
    out->rgb[1] = g;
    out->rgb[2] = b;
    out->name = word;
}

void MakeRgb(ColourEntry* out, uint8_t r, uint8_t g, uint8_t b) {
    out->rgb[0] = r;
    out->rgb[1] = g;
    out->rgb[2] = b;
}

void HueRamp(uint8_t* out, int16_t i) {
    if (i < 85) {
        // The divisor is 84 so that this leg ends on a full 255: i = 42 gives 127 and i = 84 gives
        // 255. The other legs divide by 85.
        out[0] = static_cast<uint8_t>(i * 255 / 84);
        out[1] = 0;
        out[2] = 0;
    } else if (i <= 170) {
        out[0] = 255;
        out[1] = static_cast<uint8_t>((i - 85) * 255 / 85);
        out[2] = 0;
    } else {
        out[0] = 255;
        out[1] = 255;
        out[2] = static_cast<uint8_t>((i - 171) * 255 / 85);
    }
}

int16_t Luminance(const uint8_t* rgb) {
    return static_cast<int16_t>((77 * rgb[0] + 151 * rgb[1] + 28 * rgb[2]) >> 8);
}

void ScaleToLuminance(uint8_t* rgb, int16_t level) {
    const int32_t lum = Luminance(rgb);
    // The division below needs a luminance above 0; (3, 0, 0) is a colour without one, as 231 >> 8
    // is 0.
    if (lum == 0) {
        // The weights add up to 256, so a grey's luminance is its level.
        const uint8_t grey = static_cast<uint8_t>(level < 0 ? 0 : level > 255 ? 255 : level);
        rgb[0] = rgb[1] = rgb[2] = grey;
        return;
    }
    // The ratio with 256 as one: from luminance 100 to level 150 it is 384, which takes a channel
    // of 80 to 120 and one of 200 to the limit.
    const uint32_t k = static_cast<uint16_t>(level * 256 / lum);
    for (int i = 0; i < 3; ++i) {
        const uint32_t c = (rgb[i] * k) >> 8;
        rgb[i] = static_cast<uint8_t>(c > 255 ? 255 : c);
    }
}

} // namespace sim
