/*
 * Draws the mission map screen's pictures in memory and hands them to a sink as bitmaps: a
 * background, sixteen maps, four result panels and three buttons. WriteMapArt is the way in. A map
 * is painted in layers, ground first, then grid, roads, towns, runways and labels, so a later
 * layer covers an earlier one. Ground and towns come from Hash, seeded by the entry number, so an
 * entry gets the same map on each run.
 */
#include "tools/zevart/ScreenArt.h"

#include <cmath>

namespace zevart {
namespace {

constexpr int kW = 640, kH = 480;
constexpr int kMapW = 608, kMapH = 408;

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u ^ x * 0x85EBCA77u ^ y * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Smooth value noise in 0 to 1 over cells of `cell` pixels.
double Noise(int x, int y, int cell, uint32_t seed) {
    // x and y must not be negative: / and % round towards zero, which would give negative
    // fractions and repeat cell 0.
    const int cx = x / cell, cy = y / cell;
    const double fx = double(x % cell) / cell, fy = double(y % cell) / cell;
    auto v = [&](int i, int j) { return double(Hash(uint32_t(cx + i), uint32_t(cy + j), seed) & 0xFFFF) / 65535.0; };
    // Eases the fraction so that slopes flatten at the cell edges: 0.25 becomes 0.0625 * 2.5 =
    // 0.15625, while 0, 0.5 and 1 stay as they are.
    auto s = [](double t) { return t * t * (3 - 2 * t); };
    const double a = v(0, 0) + (v(1, 0) - v(0, 0)) * s(fx);
    const double b = v(0, 1) + (v(1, 1) - v(0, 1)) * s(fx);
    return a + (b - a) * s(fy);
}

// A runway of `length` pixels through a point, at an angle in degrees.
void Runway(Canvas& c, int x, int y, int length, int width, double degrees, uint8_t colour) {
    const double a = degrees * 3.14159265358979 / 180.0;
    // t runs along the runway and w across it; 0 degrees points up the picture and angles turn
    // clockwise. Both ends count, so a width of 4 covers w from -2 to 2, five pixels.
    for (int t = -length / 2; t <= length / 2; ++t)
        for (int w = -width / 2; w <= width / 2; ++w)
            c.Set(x + int(std::lround(t * std::sin(a) + w * std::cos(a))),
                  y + int(std::lround(-t * std::cos(a) + w * std::sin(a))), colour);
}

} // namespace

Canvas MapBackground() {
    Canvas c(kW, kH);
    c.Gradient(0, 0, kW, kH, kSteel, 14, 4);
    c.Bevel(0, 0, kW, kH, 3, Shade(kSteel, 44), Shade(kSteel, 2));
    c.Fill(16, 17, 607, 407, 0);
    c.Bevel(12, 13, 615, 415, 4, Shade(kSteel, 2), Shade(kSteel, 40));
    c.Text("MISSION MAP", 320, 8, 10, Shade(kAmber, 50));
    // The result text's well (its template place) and the button bar.
    c.Gradient(8, 430, 624, 44, kSteel, 8, 16);
    c.Fill(171, 441, 192, 25, 0);
    c.Bevel(169, 439, 196, 29, 2, Shade(kSteel, 2), Shade(kSteel, 30));
    return c;
}

Canvas MissionMap(int entry) {
    const bool training = entry <= 3;
    // Noise is called with seed and seed + 1, so neighbouring entries need seeds further apart
    // than that to share no layer.
    const uint32_t seed = 7919u * uint32_t(entry + 1);
    Canvas c(kMapW, kMapH);
    // The player starts at the world's origin: that spot is the home field.
    const int homeX = training ? 253 : 281, homeY = training ? 204 : 224;
    for (int y = 0; y < kMapH; ++y)
        for (int x = 0; x < kMapW; ++x) {
            // Broad shapes plus fine detail; the weights add up to 1, which keeps h in 0 to 1 for
            // the thresholds below.
            double h = Noise(x, y, training ? 160 : 96, seed) * 0.65 + Noise(x, y, 24, seed + 1) * 0.35;
            // The home field lies on dry, flat ground.
            const double d = std::hypot(x - homeX, y - homeY) / (training ? 140.0 : 90.0);
            // Pulls the height towards 0.5, fully at the centre and not at all at d = 1. Inside d
            // = 0.2 even a raw height of 0 ends above 0.40, so the runways cannot land in water.
            if (d < 1) h = h * d + 0.5 * (1 - d);
            uint8_t v;
            if (h < 0.36) v = Shade(kSteel, 8 + int(h * 30));               // water
            else if (h < 0.40) v = Shade(kAmber, 24);                        // shore
            else if (h < 0.70) v = Shade(kOlive, 10 + int((h - 0.4) * 60));  // lowland
            else v = Shade(kAmber, 10 + int((h - 0.7) * 90));                // hills
            c.at(x, y) = v;
        }
    // A grid: one nautical mile on the training maps, ten on the others.
    const double step = training ? 60760.0 / 2210.0 : 607600.0 / 9780.0;
    // Starting at the remainder puts a grid line through the home field: on a training map the
    // step is about 27.49 pixels, so the first line is near 5.56 and the tenth near 253.
    for (double gx = std::fmod(homeX, step); gx < kMapW; gx += step)
        for (int y = 0; y < kMapH; y += 2) c.Set(int(gx), y, Shade(kSteel, 30));
    for (double gy = std::fmod(homeY, step); gy < kMapH; gy += step)
        for (int x = 0; x < kMapW; x += 2) c.Set(x, int(gy), Shade(kSteel, 30));
    // Roads and towns, and the home field's runways.
    for (int i = 0; i < 5; ++i) {
        // The second argument, 1 or 2, draws separate values for x and y. The modulo is unsigned
        // so that it cannot go negative, and x falls in 40 to 567, clear of the edges.
        const int tx = 40 + int(Hash(uint32_t(i), 1, seed) % uint32_t(kMapW - 80));
        const int ty = 40 + int(Hash(uint32_t(i), 2, seed) % uint32_t(kMapH - 80));
        const int n = int(std::hypot(tx - homeX, ty - homeY));
        // std::max guards the division when a town falls on the home field and n is 0.
        for (int t = 0; t <= n; ++t) c.Set(homeX + (tx - homeX) * t / std::max(n, 1), homeY + (ty - homeY) * t / std::max(n, 1),
                                           Shade(kAmber, 40));
        c.Fill(tx - 3, ty - 3, 7, 7, Shade(kRed, 30));
        c.Fill(tx - 2, ty - 2, 5, 5, Shade(kRed, 46));
    }
    const int length = training ? 44 : 12;
    Runway(c, homeX, homeY, length, training ? 4 : 2, 40, Shade(kSteel, 52));
    Runway(c, homeX, homeY, length * 3 / 4, training ? 4 : 2, 130, Shade(kSteel, 52));
    // The map's name in the top-left corner.
    const std::string name = training ? "TRAINING AREA " + std::to_string(entry + 1) : "MISSION " + std::to_string(entry - 3);
    c.Fill(6, 6, 150, 20, Shade(kSteel, 4));
    c.Text(name, 81, 16, 12, Shade(kAmber, 54));
    c.Text("N", kMapW - 20, 18, 14, Shade(kSteel, 56));
    // An arrowhead pointing up at the N: row i is i + 1 pixels wide, from 1 at the tip to 8 at the
    // base.
    for (int i = 0; i < 8; ++i) c.Fill(kMapW - 21 - i / 2, 28 + i, 1 + i, 1, Shade(kSteel, 56));
    return c;
}

Canvas ResultPicture(bool success, bool training) {
    Canvas c(kMapW, kMapH, 0);  // index 0: the map shows through
    const Ramp ramp = success ? kOlive : kRed;
    const int w = 420, h = 96, x = (kMapW - w) / 2, y = (kMapH - h) / 2;
    c.Gradient(x, y, w, h, ramp, 30, 12);
    c.Bevel(x, y, w, h, 3, Shade(ramp, 54), Shade(ramp, 4));
    const char* text = training ? (success ? "TRAINING COMPLETE" : "TRAINING FAILED")
                                : (success ? "MISSION ACCOMPLISHED" : "MISSION FAILED");
    // The dark copy goes first, two pixels down and right, so that the bright text leaves it
    // showing as a shadow.
    c.Text(text, kMapW / 2 + 2, kMapH / 2 + 2, 32, Shade(ramp, 2));
    c.Text(text, kMapW / 2, kMapH / 2, 32, Shade(kAmber, 56));
    return c;
}

void WriteMapArt(ResourceSink sink) {
    sink("DIB", "144", "bg144.bmp", MapBackground().Bmp());
    for (int e = 0; e < 16; ++e) {
        const std::string n = "MISMAP" + std::to_string(e);
        sink("DIB", n, n + ".bmp", MissionMap(e).Bmp());
    }
    sink("DIB", "MAPWIN", "MAPWIN.bmp", ResultPicture(true, false).Bmp());
    sink("DIB", "MAPLOSE", "MAPLOSE.bmp", ResultPicture(false, false).Bmp());
    sink("DIB", "MAPTWIN", "MAPTWIN.bmp", ResultPicture(true, true).Bmp());
    sink("DIB", "MAPTLOSE", "MAPTLOSE.bmp", ResultPicture(false, true).Bmp());
    WriteButton(sink, "MAPRELOAD", "Re-arm", 120, 32, 5000);
    WriteButton(sink, "ENDMISSION", "End Mission", 100, 32, 5002);
    WriteButton(sink, "MAPOK", "Resume", 100, 32, 5004);
}

} // namespace zevart
