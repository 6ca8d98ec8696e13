// The "siminfo" functions through which the host describes its displays,
// asks for palette entries of its own and clips its 2-D polygons.
#pragma once

#include "abi/SimInfo.h"

#include <cstdint>

namespace sim {

// ClassifyResolution of the host's rectangle (rewritten to the class's screen).
int32_t SimResolutionClass(int16_t* rect, int32_t bitsPerPixel);
// ConfigureDisplays of the five descriptions.
void SimConfigureDisplay(zabi::DisplayDesc* descs);
// PlaceHostColour on display 0 to 4 (the low 16 bits of the number); 0 for
// any other display.
uint32_t SimPaletteIndex(int32_t display, const uint8_t* colour, uint32_t bankBits);
// Clips the polygon (pairs of i16) to the rectangle (top, left, bottom,
// right); the output has room for count + 4 points.
int32_t SimClipPolygon(const int16_t* points, int32_t count, int16_t* out, const int16_t* rect);

} // namespace sim
