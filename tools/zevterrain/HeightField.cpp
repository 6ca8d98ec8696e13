/*
 * Turns terrain parameters into a square grid of heights and water flags, and answers questions
 * about faces and tiles. The constructor does the grid work in a fixed order: it loads the
 * optional PNG maps, takes a raw value at every sample, derives the sea level and top from them,
 * then shapes, fades and rounds the heights, and last straightens the tile edges. Classify and
 * Variant do not read that grid; they work from their arguments, the parameters, the surface map
 * and noise. Fractions are fixed point throughout, with 65536 standing for 1, and products are
 * formed in 64 bits.
 */
#include "HeightField.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zevterrain {

namespace {

uint32_t Mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Mixes the inputs one after another, so that swapping ix and iz gives another value. Negative
// lattice indices wrap to unsigned, which is well defined. Changing a constant or the order
// changes all generated land.
uint32_t Hash(uint32_t seed, uint32_t salt, int32_t ix, int32_t iz) {
    uint32_t h = Mix(seed ^ 0x9E3779B9u);
    h = Mix(h ^ salt * 0x85EBCA77u);
    h = Mix(h ^ uint32_t(ix) * 0xC2B2AE3Du);
    h = Mix(h ^ uint32_t(iz) * 0x27D4EB2Fu);
    return h;
}

// Rounds toward minus infinity where C++ division rounds toward zero. With b = 256, a = -1 gives
// -1 and not 0; otherwise the lattice cells on both sides of the origin would share index 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Finds the root bit by bit, rounded down, without floating point. For v = 10 the first bit is 4:
// v becomes 6 and r 4; then bit 1 leaves v = 1 and r = 3. Zero skips the loop and returns 0.
uint64_t ISqrt(uint64_t v) {
    uint64_t r = 0, bit = uint64_t(1) << 62;
    while (bit > v) bit >>= 2;
    while (bit) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return r;
}

// Salts of the independent noise fields.
constexpr uint32_t kSaltHeight = 0;      // octaves take 0..11
constexpr uint32_t kSaltPatch = 100;
constexpr uint32_t kSaltVariant = 101;

// t clamped to 0..65536 for a distance d over a width w.
int64_t Ramp(int64_t d, int64_t w) {
    // A width of 0 makes a hard step and avoids the division; the distance 0 itself already counts
    // as past the step.
    if (w <= 0) return d >= 0 ? 65536 : 0;
    return std::clamp<int64_t>(d * 65536 / w, 0, 65536);
}

// The version must be set before libpng accepts the structure. The destructor releases libpng's
// state also when a reader throws half way.
struct PngReader {
    png_image image{};
    PngReader() { image.version = PNG_IMAGE_VERSION; }
    ~PngReader() { png_image_free(&image); }
};

void BeginPng(PngReader& r, const std::filesystem::path& file) {
    if (!png_image_begin_read_from_file(&r.image, file.c_str()))
        throw std::runtime_error("cannot read PNG " + file.string() + ": " + r.image.message);
    // The limit also keeps width times height within 2^28, so the pixel counts and buffer sizes
    // below stay moderate.
    if (r.image.width == 0 || r.image.height == 0 || r.image.width > 16384 || r.image.height > 16384)
        throw std::runtime_error("PNG " + file.string() + ": unsupported size");
}

} // namespace

// The slope is zero at both ends, so blends join the land without a crease. For example 16384 (a
// quarter) gives 10240, and 32768 stays 32768.
int64_t SmoothStep(int64_t t) { return t * t * (3 * 65536 - 2 * t) / (int64_t(65536) * 65536); }

// Hashes the four corners of the lattice cell round (x, z) and blends them, first along x, then
// along z. Neighbouring cells hash the same shared corners, so the noise is continuous. The
// spacing must be positive. With spacing 256, x = -1 lies in cell -1 at offset 255, which is 65280
// before smoothing.
uint32_t ValueNoise(uint32_t seed, uint32_t salt, int32_t x, int32_t z, int32_t spacing) {
    const int64_t ix = FloorDiv(x, spacing), iz = FloorDiv(z, spacing);
    const int64_t sx = SmoothStep((int64_t(x) - ix * spacing) * 65536 / spacing);
    const int64_t sz = SmoothStep((int64_t(z) - iz * spacing) * 65536 / spacing);
    auto v = [&](int64_t dx, int64_t dz) { return int64_t(Hash(seed, salt, int32_t(ix + dx), int32_t(iz + dz)) & 0xFFFF); };
    const int64_t a = v(0, 0) + (v(1, 0) - v(0, 0)) * sx / 65536;
    const int64_t b = v(0, 1) + (v(1, 1) - v(0, 1)) * sx / 65536;
    return uint32_t(std::clamp<int64_t>(a + (b - a) * sz / 65536, 0, 65535));
}

GreyImage ReadGreyPng(const std::filesystem::path& file) {
    PngReader r;
    BeginPng(r, file);
    // libpng marks 16-bit files as linear; those keep their full depth, others are read as 8-bit
    // grey.
    const bool wide = (r.image.format & PNG_FORMAT_FLAG_LINEAR) != 0;
    r.image.format = wide ? PNG_FORMAT_LINEAR_Y : PNG_FORMAT_GRAY;
    GreyImage out;
    out.width = int(r.image.width);
    out.height = int(r.image.height);
    const size_t n = size_t(out.width) * size_t(out.height);
    out.pixels.resize(n);
    if (wide) {
        if (!png_image_finish_read(&r.image, nullptr, out.pixels.data(), 0, nullptr))
            throw std::runtime_error("PNG " + file.string() + ": " + r.image.message);
    } else {
        std::vector<uint8_t> grey(n);
        if (!png_image_finish_read(&r.image, nullptr, grey.data(), 0, nullptr))
            throw std::runtime_error("PNG " + file.string() + ": " + r.image.message);
        // 257 maps 0..255 exactly onto 0..65535, since 255 * 257 = 65535.
        for (size_t i = 0; i < n; ++i) out.pixels[i] = uint16_t(grey[i] * 257);
    }
    return out;
}

RgbImage ReadRgbPng(const std::filesystem::path& file) {
    PngReader r;
    BeginPng(r, file);
    r.image.format = PNG_FORMAT_RGB;
    RgbImage out;
    out.width = int(r.image.width);
    out.height = int(r.image.height);
    std::vector<uint8_t> rgb(size_t(out.width) * size_t(out.height) * 3);
    if (!png_image_finish_read(&r.image, nullptr, rgb.data(), 0, nullptr))
        throw std::runtime_error("PNG " + file.string() + ": " + r.image.message);
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    for (size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    return out;
}

// Keeps a reference to params, not a copy, so params must outlive this object.
HeightField::HeightField(const TerrainParams& params, int32_t quantum) : p_(params) {
    // Neighbouring tiles share their border samples, hence one more than the number of cells: 4
    // tiles of 8 cells give 33 samples, and index 16 lies at coordinate 0.
    samples_ = p_.tiles * p_.cells + 1;
    spacing_ = p_.tileSize / p_.cells;
    if (!p_.heightMap.empty()) heightMap_ = ReadGreyPng(p_.heightMap);
    if (!p_.surfaceMap.empty()) surfaceMap_ = ReadRgbPng(p_.surfaceMap);

    const size_t n = size_t(samples_) * size_t(samples_);
    std::vector<uint32_t> raw(n);
    for (int j = 0; j < samples_; ++j)
        for (int i = 0; i < samples_; ++i) raw[Index(i, j)] = Raw(Coord(i), Coord(j));

    // Sea level and top: a share of the samples lies under water (noise),
    // or a share of the grey range (height map).
    uint32_t sea, top;
    if (heightMap_.width) {
        sea = uint32_t(p_.seaLevel) * 65535u / 1000u;
        top = 65535;
    } else {
        std::vector<uint32_t> sorted(raw);
        std::sort(sorted.begin(), sorted.end());
        // Takes the sea level as a quantile of the sorted samples: with 1001 samples and a
        // sea_level of 300 it is the value at index 300.
        sea = sorted[size_t(uint64_t(sorted.size() - 1) * uint64_t(p_.seaLevel) / 1000)];
        top = sorted.back();
    }

    height_.assign(n, 0);
    water_.assign(n, 0);
    for (int j = 0; j < samples_; ++j) {
        for (int i = 0; i < samples_; ++i) {
            const int32_t x = Coord(i), z = Coord(j);
            const size_t k = Index(i, j);
            int64_t padWeight = 0;
            const int pad = PadAt(x, z, padWeight);
            const bool flat = InFlat(x, z) || pad >= 0;
            // Flat ground and pads stay dry however low the raw value is. With a sea level of 0,
            // sea is the lowest possible or lowest found value, so the last condition keeps
            // samples equal to it from becoming water.
            if (raw[k] <= sea && !flat && (p_.seaLevel > 0 || raw[k] < sea)) {
                water_[k] = 1;
                continue;
            }
            // t: 0 at the sea level, 65536 at the top, shaped by the curve.
            int64_t t = top > sea ? int64_t(raw[k] - std::min(raw[k], sea)) * 65536 / int64_t(top - sea) : 0;
            int64_t shaped = 65536;
            // Each round multiplies by t again, which flattens the low land: for t = 32768 a curve
            // of 2 gives 16384, a quarter of the greatest height.
            for (int c = 0; c < p_.heightCurve; ++c) shaped = shaped * t / 65536;
            int64_t h = shaped * p_.heightMax / 65536;
            // Down to 0 toward the border and around the air base.
            const int64_t edge = EdgeDistance(x, z);
            h = edge < 0 ? 0 : h * SmoothStep(Ramp(edge, p_.edgeBlend)) / 65536;
            const int64_t r = int64_t(ISqrt(uint64_t(int64_t(x) * x + int64_t(z) * z)));
            // The fade is 0 up to flatRadius and full beyond flatRadius + flatBlend. Pads must
            // come after it and the edge fade, so that they reach their own height inside those
            // zones too.
            h = h * SmoothStep(Ramp(r - p_.flatRadius, p_.flatBlend)) / 65536;
            // A pad's height, blended into the land round it.
            if (pad >= 0) h += (int64_t(p_.pads[size_t(pad)].height) - h) * padWeight / 65536;
            // Rounds to the nearest multiple of quantum: with 4, a height of 9 becomes 8 and 10
            // becomes 12.
            height_[k] = int32_t((h + quantum / 2) / quantum * quantum);
        }
    }

    // Tile borders: along every tile edge the level-0 heights follow the
    // straight lines between the vertices of the coarsest level, so that
    // neighbouring tiles meet without gaps whatever level each shows.
    const int coarse = p_.cells >> (p_.levels - 1);
    const int step = p_.cells / coarse;
    // Sets one sample on the line between two coarse vertices, t steps of `step` along. It is
    // water only if both ends are.
    auto fix = [&](int i, int j, int a0i, int a0j, int a1i, int a1j, int t) {
        const int64_t h0 = height_[Index(a0i, a0j)], h1 = height_[Index(a1i, a1j)];
        const int64_t h = h0 + (h1 - h0) * t / step;
        height_[Index(i, j)] = int32_t(FloorDiv(h + quantum / 2, quantum) * quantum);
        water_[Index(i, j)] = uint8_t(water_[Index(a0i, a0j)] && water_[Index(a1i, a1j)]);
    };
    for (int a = 0; a < samples_; a += p_.cells)
        for (int b = 0; b < samples_ - 1; ++b) {
            const int t = b % step;
            // Coarse vertices are skipped and so keep their heights. As fix reads only such
            // vertices, the order in which edges are visited does not matter.
            if (t == 0) continue;
            const int b0 = b - t, b1 = b0 + step;
            fix(a, b, a, b0, a, b1, t);  // a line of constant x
            fix(b, a, b0, a, b1, a, t);  // a line of constant z
        }
}

uint32_t HeightField::Raw(int32_t x, int32_t z) const {
    if (heightMap_.width) {
        // Bilinear over the image spread across the whole world, north (+z) at the top.
        const int64_t half = int64_t(p_.tiles) * p_.tileSize / 2;
        const int64_t w = heightMap_.width, h = heightMap_.height;
        const int64_t span = 2 * half;
        // Positions are in 1/256 pixel. With 5 pixels over a span of 1024, x = 128 gives 640:
        // pixel 2, and half way to pixel 3. At the far border u1 is clamped to the last pixel.
        const int64_t fu = (int64_t(x) + half) * (w - 1) * 256 / span;
        const int64_t fv = (half - int64_t(z)) * (h - 1) * 256 / span;
        const int64_t u0 = std::clamp<int64_t>(fu >> 8, 0, w - 1), v0 = std::clamp<int64_t>(fv >> 8, 0, h - 1);
        const int64_t u1 = std::min(u0 + 1, w - 1), v1 = std::min(v0 + 1, h - 1);
        const int64_t su = std::clamp<int64_t>(fu - u0 * 256, 0, 256), sv = std::clamp<int64_t>(fv - v0 * 256, 0, 256);
        auto px = [&](int64_t u, int64_t v) { return int64_t(heightMap_.pixels[size_t(v * w + u)]); };
        const int64_t a = px(u0, v0) * (256 - su) + px(u1, v0) * su;
        const int64_t b = px(u0, v1) * (256 - su) + px(u1, v1) * su;
        return uint32_t((a * (256 - sv) + b * sv) / 65536);
    }
    int64_t sum = 0, weight = 0;
    for (int k = 0; k < p_.octaves; ++k) {
        // A small scale shifted by many octaves would reach 0, which ValueNoise cannot divide by.
        const int32_t spacing = std::max(1, p_.noiseScale >> k);
        const int64_t amp = 65536 >> k;
        sum += amp * ValueNoise(p_.seed, kSaltHeight + uint32_t(k), x, z, spacing);
        weight += amp;
    }
    // Dividing by the summed weights keeps the result in 0..65535 for any octave count: two
    // octaves of 60000 and 30000, weighted 2 to 1, give 50000.
    return uint32_t(sum / weight);
}

// Regions are squares, so the larger of the two axis distances counts: half width 1000 and an
// offset of (900, 200) give 100. The minimum with the world's distance also fades a region that
// reaches past the world's border.
int64_t HeightField::EdgeDistance(int32_t x, int32_t z) const {
    const int64_t half = int64_t(p_.tiles) * p_.tileSize / 2;
    const int64_t world = std::min({half + x, half - x, half + z, half - z});
    if (p_.regions.empty()) return world;
    int64_t best = INT64_MIN;
    for (const LandRegion& g : p_.regions) {
        const int64_t dx = std::abs(int64_t(x) - g.x), dz = std::abs(int64_t(z) - g.z);
        best = std::max(best, int64_t(g.halfWidth) - std::max(dx, dz));
    }
    return std::min(world, best);
}

// Only the given centre is tested, and strictly: a tile centred exactly on a region's border is
// not wanted.
bool HeightField::TileWanted(int32_t x, int32_t z) const {
    if (p_.regions.empty()) return true;
    for (const LandRegion& g : p_.regions)
        if (std::abs(int64_t(x) - g.x) < g.halfWidth && std::abs(int64_t(z) - g.z) < g.halfWidth) return true;
    return false;
}

// Where pads overlap, the greatest weight wins, and the earlier pad on a tie; weights are not
// added. Comparing squares first spares the root for distant pads. A point at the outer rim has
// weight 0 and gets -1.
int HeightField::PadAt(int32_t x, int32_t z, int64_t& weight) const {
    weight = 0;
    int which = -1;
    for (size_t i = 0; i < p_.pads.size(); ++i) {
        const GroundPad& g = p_.pads[i];
        const int64_t dx = int64_t(x) - g.x, dz = int64_t(z) - g.z;
        const int64_t lim = int64_t(g.radius) + g.blend;
        if (dx * dx + dz * dz > lim * lim) continue;
        const int64_t r = int64_t(ISqrt(uint64_t(dx * dx + dz * dz)));
        const int64_t w = 65536 - SmoothStep(Ramp(r - g.radius, g.blend));
        if (w > weight) weight = w, which = int(i);
    }
    return which;
}

bool HeightField::InFlat(int32_t x, int32_t z) const {
    // Without this test the origin would count as flat even when no flat area is set, since 0 <=
    // 0.
    if (p_.flatRadius <= 0 && p_.flatBlend <= 0) return false;
    const int64_t r2 = int64_t(x) * x + int64_t(z) * z;
    const int64_t lim = int64_t(p_.flatRadius) + p_.flatBlend;
    return r2 <= lim * lim;
}

// A surface map decides alone, by the nearest configured colour, and the water flags are then
// ignored. Otherwise the first matching rule wins, so the order matters: water and shore come
// before flat ground and pads, and snow is tested before rock so that high peaks are not taken by
// the lower rock limit.
Ground HeightField::Classify(int32_t x, int32_t z, int32_t height, int normalY, bool allWater, bool anyWater) const {
    if (surfaceMap_.width) {
        const int64_t half = int64_t(p_.tiles) * p_.tileSize / 2;
        const int64_t w = surfaceMap_.width, h = surfaceMap_.height;
        const int64_t u = std::clamp<int64_t>((int64_t(x) + half) * w / (2 * half), 0, w - 1);
        const int64_t v = std::clamp<int64_t>((half - int64_t(z)) * h / (2 * half), 0, h - 1);
        const Rgb c = surfaceMap_.pixels[size_t(v * w + u)];
        int best = 0;
        int64_t bestD = INT64_MAX;
        for (int g = 0; g < kGroundCount; ++g)
            for (const Rgb& t : p_.colours[size_t(g)]) {
                const int64_t dr = c.r - t.r, dg = c.g - t.g, db = c.b - t.b;
                const int64_t d = dr * dr + dg * dg + db * db;
                // The strict comparison lets the earlier class win when two colours are equally
                // near.
                if (d < bestD) bestD = d, best = g;
            }
        return Ground(best);
    }
    if (allWater) return Ground::Water;
    if (anyWater) return Ground::Sand;
    const int64_t r2 = int64_t(x) * x + int64_t(z) * z;
    if (r2 <= int64_t(p_.flatRadius) * p_.flatRadius) return Ground::Grass;
    for (const GroundPad& g : p_.pads) {
        const int64_t dx = int64_t(x) - g.x, dz = int64_t(z) - g.z;
        if (dx * dx + dz * dz <= int64_t(g.radius) * g.radius) return Ground::DryGrass;
    }
    if (normalY < p_.steepSlope) return Ground::Rock;
    if (height > p_.snowHeight) return Ground::Snow;
    if (height > p_.rockHeight) return Ground::Rock;
    const int64_t patch = ValueNoise(p_.seed, kSaltPatch, x, z, p_.patchScale);
    // Both shares cut the same noise value: with dirt 200 and dry 300, up to 13107 is dirt, up to
    // 32767 dry grass, and the rest falls through to grass.
    if (patch * 1000 < int64_t(p_.dirtShare) * 65536) return Ground::Dirt;
    if (patch * 1000 < int64_t(p_.dirtShare + p_.dryShare) * 65536) return Ground::DryGrass;
    return Ground::Grass;
}

int HeightField::Variant(int32_t x, int32_t z, int count) const {
    if (count <= 1) return 0;
    // A salt of its own keeps these patches independent of the dirt and dry grass patches. With 4
    // colours, a noise value of 40000 picks number 2, and 65535 picks 3.
    const int64_t v = ValueNoise(p_.seed, kSaltVariant, x, z, std::max(256, p_.patchScale / 2));
    return int(std::min<int64_t>(v * count / 65536, count - 1));
}

} // namespace zevterrain
