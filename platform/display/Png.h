// PNG files of frames, for tests and golden images.
#pragma once

#include "platform/display/Palette.h"
#include "platform/display/Surface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Writes 0xAARRGGBB pixels (pitch in pixels) as an RGB PNG.
bool WritePngArgb(const std::string& path, int32_t width, int32_t height, const uint32_t* argb, int32_t pitch);
// Writes an 8-bit frame with its palette as a palettised PNG.
bool WritePngIndexed(const std::string& path, const Surface8& frame, const Palette& palette);
// Reads any PNG as 0xAARRGGBB pixels; false when it cannot.
bool ReadPngArgb(const std::string& path, int32_t& width, int32_t& height, std::vector<uint32_t>& argb);

} // namespace plat
