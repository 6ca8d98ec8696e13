// Counts of the work the renderer's fixed-size buffers refused.  Every buffer
// on the road from a face to the frame (outline points, clip stage buffers,
// span lists, active edge lists, record pools) has a limit; what does not
// fit is clipped or dropped, never written past the buffer, and counted
// here.  Tests and diagnostics read the record; each run starts from zero.
#pragma once

#include <cstdint>

namespace sim {

struct RenderStats {
    uint32_t outlineOverflows;    // a face or polygon with more points than a point buffer holds
    uint32_t lightPointsDropped;  // light points beyond the point buffer
    uint32_t badVertexIndices;    // faces dropped for a vertex index outside the shape's points
    uint32_t poolFailures;        // polygons dropped because a record block could not be had
    uint32_t badColours;          // polygons dropped for a colour index beyond the colour maps
    uint32_t framesDropped;       // span builds abandoned (list or edge capacity); redrawn in full
    uint32_t mapGrowthFailures;   // colour maps that could not grow with the colour table
    uint32_t facesDropped;        // visible faces beyond the visible-face list
    uint32_t shapesDropped;       // shapes not drawn: more vertices than the point buffers or their points hold
    uint32_t groundOutlinesReduced;  // ground outlines built around the eye that had to drop vertices to fit
    uint32_t objectsDropped;      // objects taken for drawing but left out, the farthest first: no batch for them
};

RenderStats& RenderStatistics();
void ResetRenderStatistics();

} // namespace sim
