// The land of one terrain data base as a square grid of height samples, one
// per level-0 vertex, with the water under the sea level and the surface
// class of any face.  Everything is integer arithmetic on a fixed integer
// hash, so the same parameters give the same land on every machine.
#pragma once

#include "TerrainParams.h"

#include <cstdint>
#include <vector>

namespace zevterrain {

// Value noise in 0..65535 on a square lattice of the given spacing.
uint32_t ValueNoise(uint32_t seed, uint32_t salt, int32_t x, int32_t z, int32_t spacing);
// 3t^2 - 2t^3 for t in 0..65536.
int64_t SmoothStep(int64_t t);

struct GreyImage {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;  // 0..65535, rows top to bottom
};
struct RgbImage {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
};
GreyImage ReadGreyPng(const std::filesystem::path& file);
RgbImage ReadRgbPng(const std::filesystem::path& file);

class HeightField {
public:
    // quantum: heights are multiples of it (the shape unit in world units).
    HeightField(const TerrainParams& params, int32_t quantum);

    int Samples() const { return samples_; }        // per side
    int32_t Spacing() const { return spacing_; }    // world units between samples
    int32_t Coord(int i) const { return int32_t(int64_t(i - samples_ / 2) * spacing_); }
    int32_t Height(int i, int j) const { return height_[Index(i, j)]; }
    bool Water(int i, int j) const { return water_[Index(i, j)] != 0; }

    // The surface class of a face: its centre (world x, z), mean height, the
    // y share of its unit normal per mille, and whether all or some of its
    // corners lie in the water.
    Ground Classify(int32_t x, int32_t z, int32_t height, int normalY, bool allWater, bool anyWater) const;
    // Which of count colours of a class a face at (x, z) takes: smooth
    // patches, so that the levels of detail agree.
    int Variant(int32_t x, int32_t z, int count) const;

    // Whether a tile centred at (x, z) is written: inside a land region (or
    // there are none).
    bool TileWanted(int32_t x, int32_t z) const;

private:
    size_t Index(int i, int j) const { return size_t(j) * size_t(samples_) + size_t(i); }
    uint32_t Raw(int32_t x, int32_t z) const;
    bool InFlat(int32_t x, int32_t z) const;
    // How far (x, z) lies inside the nearest border of the land: the world's
    // square, or the region it lies deepest in (negative outside them all).
    int64_t EdgeDistance(int32_t x, int32_t z) const;
    // The share (0..65536) that a pad takes of the height at (x, z), and
    // the pad's index (-1: none).
    int PadAt(int32_t x, int32_t z, int64_t& weight) const;

    const TerrainParams& p_;
    int samples_ = 0;
    int32_t spacing_ = 0;
    GreyImage heightMap_;
    RgbImage surfaceMap_;
    std::vector<int32_t> height_;
    std::vector<uint8_t> water_;
};

} // namespace zevterrain
