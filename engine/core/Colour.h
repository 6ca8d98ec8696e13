// Colour records and the colour arithmetic of the lighting and effects code.
// A colour triple is three unsigned bytes red, green, blue: the first three
// bytes of a ColourEntry.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// One entry of the world's colour table, and the record of the world image's
// colour table: red, green, blue, a flag byte copied to the palette entry,
// and the colour's name atom (or light word).
struct ColourEntry {
    uint8_t rgb[3];
    uint8_t flag;
    uint16_t name;
};
static_assert(sizeof(ColourEntry) == 6);
static_assert(offsetof(ColourEntry, name) == 4);

// Moves each channel of `colour` toward `target`: for weight < 256,
// c = target + (((c - target) * weight) >> 8).  It is a shift, not a division
// by 256: a negative difference rounds down, not toward zero.  A weight of
// 256 or more leaves the colour as it is.
// Inline: a relight blends each face's colour once or three times.
inline void BlendColour(uint8_t* colour, const uint8_t* target, int16_t weight) {
    if (weight >= 256)
        return;
    for (int i = 0; i < 3; ++i) {
        const int32_t t = target[i];
        colour[i] = static_cast<uint8_t>(t + (((colour[i] - t) * weight) >> 8));
    }
}

// Set the named fields only: MakeColour leaves the flag byte as it was,
// MakeRgb also the name word.
void MakeColour(ColourEntry* out, uint8_t r, uint8_t g, uint8_t b, uint16_t word);
void MakeRgb(ColourEntry* out, uint8_t r, uint8_t g, uint8_t b);

// The fire ramp for i = 0..255: black, to full red at 84, to yellow at 170,
// toward white (blue 252 at 255).
void HueRamp(uint8_t* out, int16_t i);

// (77 r + 151 g + 28 b) >> 8.
int16_t Luminance(const uint8_t* rgb);

// Scales the colour to the given luminance, each channel limited to 255.  A
// colour of luminance 0 (black or nearly) becomes the grey of that level.
void ScaleToLuminance(uint8_t* rgb, int16_t level);

} // namespace sim
