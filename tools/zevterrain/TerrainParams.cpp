/*
 * Reads the text form of the terrain parameters into a TerrainParams. ReadParams loads the file
 * and hands its text to ParseParams, which takes one key per line, checks the word count and range
 * of its values, and then tests the rules that span several keys. Errors are thrown as
 * std::runtime_error with the file name, and with the line number where a single line is at fault.
 * The ground table supplies class names to the parser and surface kinds to callers.
 */
#include "TerrainParams.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zevterrain {

namespace {

// Entries of the table below are found by the number of a Ground value, so their order must follow
// that enumeration.
struct GroundInfo {
    const char* name;
    uint8_t kind;
};
// Surface kinds: 1 water, 5 sand, 3 grass, 10 field (the dry grass patches,
// grass to wheels, wooded to the ambient scenery), 4 soft ground, 7 rough
// hard ground.
constexpr GroundInfo kGround[kGroundCount] = {
    {"water", 1}, {"sand", 5}, {"grass", 3}, {"drygrass", 10}, {"dirt", 4}, {"rock", 7}, {"snow", 4},
};

// The whole word must be a number: "12x" stops at the x and is refused, as are a leading plus sign
// and a value beyond 64 bits.
int64_t ToInt(const std::string& s, const std::string& where) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) throw std::runtime_error(where + ": not a number: " + s);
    return v;
}

} // namespace

const char* GroundName(Ground g) { return kGround[int(g)].name; }
uint8_t GroundSurfaceKind(Ground g) { return kGround[int(g)].kind; }

// When a key with a single value is repeated, the last line wins, whereas region, pad and colour
// lines add up. Keys that are absent keep the defaults of TerrainParams.
TerrainParams ParseParams(const std::string& text, const std::filesystem::path& folder, const std::string& name) {
    TerrainParams p;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines are skipped, so that errors name the true line.
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        const std::string where = name + ":" + std::to_string(number);
        const std::string& key = w[0];
        // Returns 64 bits so that the range is tested before the caller narrows the value; a seed
        // may use the full unsigned 32-bit range.
        auto arg = [&](size_t i, int64_t lo, int64_t hi) {
            if (w.size() <= i) throw std::runtime_error(where + ": " + key + " needs a value");
            const int64_t v = ToInt(w[i], where);
            if (v < lo || v > hi)
                throw std::runtime_error(where + ": " + key + " must lie in " + std::to_string(lo) + ".." +
                                         std::to_string(hi));
            return v;
        };
        // Also refuses surplus words, which arg alone would let pass.
        auto one = [&](int64_t lo, int64_t hi) {
            if (w.size() != 2) throw std::runtime_error(where + ": " + key + " takes one value");
            return arg(1, lo, hi);
        };
        if (key == "tiles") p.tiles = int(one(1, 181));
        else if (key == "tile_size") p.tileSize = int32_t(one(64, 262136));
        else if (key == "cells") p.cells = int(one(4, 64));
        else if (key == "levels") p.levels = int(one(1, 3));
        else if (key == "seed") p.seed = uint32_t(one(0, UINT32_MAX));
        else if (key == "noise_scale") p.noiseScale = int32_t(one(256, 1 << 28));
        else if (key == "octaves") p.octaves = int(one(1, 12));
        else if (key == "sea_level") p.seaLevel = int(one(0, 999));
        else if (key == "height_max") p.heightMax = int32_t(one(0, 131068));
        else if (key == "height_curve") p.heightCurve = int(one(1, 3));
        else if (key == "edge_blend") p.edgeBlend = int32_t(one(0, 1 << 28));
        else if (key == "flat_radius") p.flatRadius = int32_t(one(0, 1 << 28));
        else if (key == "flat_blend") p.flatBlend = int32_t(one(0, 1 << 28));
        else if (key == "rock_height") p.rockHeight = int32_t(one(0, 1 << 28));
        else if (key == "snow_height") p.snowHeight = int32_t(one(0, 1 << 28));
        else if (key == "steep_slope") p.steepSlope = int(one(0, 1000));
        else if (key == "patch_scale") p.patchScale = int32_t(one(256, 1 << 28));
        else if (key == "dry_share") p.dryShare = int(one(0, 1000));
        else if (key == "dirt_share") p.dirtShare = int(one(0, 1000));
        else if (key == "region") {
            if (w.size() != 4) throw std::runtime_error(where + ": region takes a centre x, z and a half width");
            p.regions.push_back({int32_t(arg(1, -(1 << 29), 1 << 29)), int32_t(arg(2, -(1 << 29), 1 << 29)),
                                 int32_t(arg(3, 1, 1 << 29))});
        } else if (key == "pad") {
            if (w.size() != 6) throw std::runtime_error(where + ": pad takes x, z, height, radius and blend");
            p.pads.push_back({int32_t(arg(1, -(1 << 29), 1 << 29)), int32_t(arg(2, -(1 << 29), 1 << 29)),
                              int32_t(arg(3, 0, 131068)), int32_t(arg(4, 0, 1 << 28)), int32_t(arg(5, 0, 1 << 28))});
        } else if (key == "heightmap" || key == "surfacemap") {
            // Names are split at blanks, so a map's file name can't contain any. The path is taken
            // relative to the folder, unless it is absolute, and the image is not opened here.
            if (w.size() != 2) throw std::runtime_error(where + ": " + key + " takes one file name");
            (key == "heightmap" ? p.heightMap : p.surfaceMap) = folder / w[1];
        } else if (key == "colour") {
            if (w.size() != 5) throw std::runtime_error(where + ": colour takes a class and three numbers");
            // The index found doubles as the class number into colours.
            int g = 0;
            while (g < kGroundCount && w[1] != kGround[g].name) ++g;
            if (g == kGroundCount) throw std::runtime_error(where + ": unknown surface class " + w[1]);
            p.colours[size_t(g)].push_back(Rgb{uint8_t(arg(2, 0, 255)), uint8_t(arg(3, 0, 255)), uint8_t(arg(4, 0, 255))});
        } else {
            throw std::runtime_error(where + ": unknown key " + key);
        }
    }
    // With at most 3 levels the cell count is halved twice, and 4 divides it evenly: 12 gives 6
    // and 3.
    if (p.cells % 4 != 0) throw std::runtime_error(name + ": cells must be divisible by 4");
    // Leaves both the sample spacing and half the tile side divisible by 4, so shape units of 1, 2
    // and 4 keep the grid exact. A side of 1000 with 16 cells fails, as 64 does not divide it.
    if (p.tileSize % (4 * p.cells) != 0 || p.tileSize % 8 != 0)
        throw std::runtime_error(name + ": tile_size must be divisible by 8 and by 4 x cells");
    // Can only be tested after the last line, since colour lines may come in any order.
    for (int g = 0; g < kGroundCount; ++g)
        if (p.colours[size_t(g)].empty())
            throw std::runtime_error(name + ": no colour for surface class " + kGround[g].name);
    return p;
}

// The file's own folder becomes the base for map names. Reading in binary is harmless for CR LF
// line ends, because the word splitting treats CR as a blank.
TerrainParams ReadParams(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return ParseParams(text.str(), file.parent_path(), file.filename().string());
}

} // namespace zevterrain
