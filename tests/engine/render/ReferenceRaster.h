// An independent painter of polygons with the span renderer's sampling rule,
// in exact rational arithmetic: row r is sampled at y = 4r (quarter pixels),
// an edge from y0 to y1 covers the rows with ceil(y0 / 4) <= r < ceil(y1 / 4),
// and a run starts at the pixel floor(x / 4) of the edge's x in that row; a
// polygon covers the pixels with an odd number of its boundaries at or left
// of them.  A vertical edge on the pane's right clip limit (x = 4 w - 1)
// reaches the last column.  Later polygons cover earlier ones.  Only exact
// for edges whose slopes the renderer's 16.16 steps represent exactly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace rendertest {

struct RefPolygon {
    uint8_t index;
    std::vector<int32_t> pairs;  // pane quarter pixels
};

inline int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

inline int32_t CeilQuarter(int32_t y) {
    return static_cast<int32_t>(FloorDiv(int64_t{y} + 3, 4));
}

// Paints the polygons into width x height pixels (pitch = width), over `fill`.
inline std::vector<uint8_t> PaintReference(const std::vector<RefPolygon>& polygons, int width,
                                           int height, uint8_t fill) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * height, fill);
    std::vector<int64_t> bounds;
    for (const RefPolygon& p : polygons) {
        const size_t n = p.pairs.size() / 2;
        for (int r = 0; r < height; ++r) {
            bounds.clear();
            const int32_t y = 4 * r;
            for (size_t i = 0; i < n; ++i) {
                const size_t j = (i + n - 1) % n;
                int32_t xa = p.pairs[2 * i], ya = p.pairs[2 * i + 1];
                int32_t xb = p.pairs[2 * j], yb = p.pairs[2 * j + 1];
                if (ya > yb) {
                    std::swap(xa, xb);
                    std::swap(ya, yb);
                }
                if (!(CeilQuarter(ya) <= r && r < CeilQuarter(yb)))
                    continue;
                if (xa == xb && xa == 4 * width - 1) {
                    bounds.push_back(width);
                    continue;
                }
                const int64_t num = int64_t{xa} * (yb - ya) + int64_t{xb - xa} * (y - ya);
                bounds.push_back(FloorDiv(num, int64_t{4} * (yb - ya)));
            }
            std::sort(bounds.begin(), bounds.end());
            size_t k = 0;
            for (int c = 0; c < width; ++c) {
                while (k < bounds.size() && bounds[k] <= c)
                    ++k;
                if (k % 2 == 1)
                    out[static_cast<size_t>(r) * width + c] = p.index;
            }
        }
    }
    return out;
}

} // namespace rendertest
