/*
 * Thin entry points that check or narrow the host's raw arguments and pass them on to the
 * renderer's display, palette and clipping code.
 */
#include "engine/render/DisplayFunctions.h"

#include "engine/render/DisplayRecord.h"
#include "engine/render/PolygonClip.h"
#include "engine/render/SpanView.h"

#include <algorithm>

#include <cstring>

namespace sim {

int32_t SimResolutionClass(int16_t* rect, int32_t bitsPerPixel) {
    if (!rect)
        return -1;
    return ClassifyResolution(rect, static_cast<uint16_t>(bitsPerPixel));
}

void SimConfigureDisplay(zabi::DisplayDesc* descs) {
    ConfigureDisplays(descs);
    // What the first drawn frame of the display would make.
    DisplayRecord* first = DisplayRecordAt(0);
    // Looked up only after the configuration, so the height is the current one. A negative height
    // counts as 0, since cast directly -1 would become 4294967295.
    if (first && first->surface)
        PrepareSpanBuild(uint32_t(std::max<int16_t>(first->height, 0)));
}

uint32_t SimPaletteIndex(int32_t display, const uint8_t* colour, uint32_t bankBits) {
    DisplayRecord* record = DisplayRecordAt(static_cast<int16_t>(display));
    if (!record || !colour)
        return 0;
    // The host's bytes need not be aligned for a ColourEntry, hence the copy; colour must have
    // sizeof(ColourEntry) readable bytes.
    ColourEntry c;
    std::memcpy(&c, colour, sizeof c);
    return PlaceHostColour(record, c, static_cast<uint16_t>(bankBits));
}

int32_t SimClipPolygon(const int16_t* points, int32_t count, int16_t* out, const int16_t* rect) {
    const auto n = static_cast<uint16_t>(count);
    // Nothing is written to out on this path.
    if (!points || !out || !rect || n == 0)
        return 0;
    return ClipPolygonToRect(points, n, out, rect);
}

} // namespace sim
