#include "tools/zevart/ShellArt.h"

namespace zevart {
namespace {
constexpr uint8_t kWhite = 255;  // the last static colour
} // namespace

Canvas SplashPicture() {
    constexpr int w = 640, h = 480, horizon = 318;
    Canvas c(w, h);
    // Sky darkening upwards, the ground below a hazy horizon.
    c.Gradient(0, 0, w, horizon, kSteel, 14, 44);
    c.Gradient(0, horizon, w, h - horizon, kOlive, 26, 8);
    c.Fill(0, horizon - 2, w, 3, Shade(kSteel, 50));
    // A low sun with its glow.
    for (int r = 0; r < 6; ++r) c.Ring(470, horizon - 60, 44 + r * 5, 5, Shade(kAmber, 46 - r * 6));
    c.Disc(470, horizon - 60, 40, Shade(kAmber, 56));
    // A jet seen from behind and a little above: wings, tail fins, body.
    const int jx = 250, jy = 240;
    for (int i = 0; i < 130; ++i) c.Fill(jx - i, jy + i / 6, 2 * i + 1, 2, Shade(kSteel, 6));  // wings swept back
    c.Fill(jx - 130, jy + 21, 261, 3, Shade(kSteel, 4));
    for (int i = 0; i < 44; ++i) {
        c.Fill(jx - 22 - i / 3, jy - 4 - i, 4, 1, Shade(kSteel, 8));  // twin fins, leaning out
        c.Fill(jx + 18 + i / 3, jy - 4 - i, 4, 1, Shade(kSteel, 8));
    }
    c.Disc(jx, jy + 6, 16, Shade(kSteel, 10));
    c.Disc(jx - 8, jy + 12, 5, Shade(kAmber, 50));  // the engines' glow
    c.Disc(jx + 8, jy + 12, 5, Shade(kAmber, 50));
    // The title.
    c.Text("ZEV VESK", w / 2 + 2, 92, 64, Shade(kSteel, 2));
    c.Text("ZEV VESK", w / 2, 90, 64, Shade(kAmber, 54));
    c.Text("COMBAT FLIGHT SIMULATOR", w / 2, 140, 20, Shade(kSteel, 56));
    c.Bevel(0, 0, w, h, 3, Shade(kSteel, 54), Shade(kSteel, 6));
    return c;
}

Canvas TipBulb() {
    constexpr int s = 48;
    Canvas c(s, s, kWhite);
    // A glass bulb with a glow, its screw base below.
    c.Disc(24, 19, 15, Shade(kAmber, 30));
    c.Disc(24, 19, 13, Shade(kAmber, 50));
    c.Disc(20, 15, 4, Shade(kAmber, 58));  // the highlight
    c.Fill(18, 32, 13, 3, Shade(kAmber, 36));
    for (int i = 0; i < 3; ++i) {
        c.Fill(18, 35 + i * 3, 13, 2, Shade(kSteel, 36));
        c.Fill(18, 37 + i * 3, 13, 1, Shade(kSteel, 16));
    }
    c.Fill(21, 44, 7, 2, Shade(kSteel, 10));
    // The filament.
    for (int x = 19; x <= 29; ++x) c.Set(x, 20 + ((x & 1) ? 1 : -1), Shade(kRed, 40));
    return c;
}

} // namespace zevart
