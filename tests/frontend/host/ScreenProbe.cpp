/*
 * Casts the general screen down to the DirectDraw one and copies rows of its back surface into one
 * flat vector.
 */
#include "ScreenProbe.h"

#include "frontend/host/DirectDrawScreen.h"
#include "platform/display/Surface.h"

namespace vesk::test {

std::vector<uint8_t> FrameRows(CScreen* screen, int32_t first, int32_t count) {
    auto* output = dynamic_cast<CDirectDrawScreen*>(screen);
    if (!output || !output->IsActive()) return {};
    const plat::Surface8& frame = output->BackSurface();
    std::vector<uint8_t> rows;
    // Rows past the bottom are left out, shortening the result.
    for (int32_t y = first; y < first + count && y < frame.height(); ++y)
        rows.insert(rows.end(), frame.row(y), frame.row(y) + frame.width());
    return rows;
}

} // namespace vesk::test
