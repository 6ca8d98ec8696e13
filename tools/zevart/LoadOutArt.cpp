/*
 * Draws the pictures and click sounds of the weapons load-out screen and hands each to a sink with
 * its type, name, file name and bytes. WriteLoadOutArt drives it all: the background, a picture
 * for each store, two name strips for each station list, the fuel bars and the buttons. A store
 * number is the common key: it picks the name, the description, the family and, for bombs, the
 * size and fittings. The background leaves wells whose places and sizes must agree with the
 * separately drawn pieces.
 */
#include "tools/zevart/ScreenArt.h"

#include "frontend/shell/StationLists.h"

#include <cmath>

namespace zevart {
namespace {

constexpr int kW = 640, kH = 480;
constexpr int kFrameW = 212, kFrameH = 15;
// StorePicture draws at this size and LoadOutBackground cuts its frame to it, so both follow a
// change here.
constexpr int kPictureW = 229, kPictureH = 277;

// The index is the store number, which FamilyOf, Describe and the station lists use too. A new or
// moved entry needs the switches below and the loop in WriteLoadOutArt changed with it.
const char* const kStoreNames[18] = {"Empty", "AIM9L", "ECMpod", "AGM65B", "AGM65D", "AGM65E",
                                     "AGM88", "helfir", "HVR",    "durndl", "Mk82",   "Mk82HD",
                                     "Mk82LG", "Mk83", "Mk83LG", "Mk84",   "Mk84LG", "rockeye"};


// The press lasts 1/28 s and the release 1/45 s, at a higher pitch. Tone and noise together reach
// at most 0.9 * 18000 = 16200, which fits a 16-bit sample.
constexpr ClickVoice kLoadOutClick = {28, 45, 1150.0, 1800.0, 80.0, 130.0, 0.6, 0.3, 18000.0};

// State 'D' is pressed and 'F' focused; other values give the plain raised look. Pressing swaps
// the light and dark edges, turns the gradient round and moves the label one pixel down and right,
// while focus adds an amber frame inside the edge and an amber label.
Canvas ButtonPicture(const std::string& label, int w, int h, char state) {
    Canvas c(w, h);
    const bool down = state == 'D', focus = state == 'F';
    c.Gradient(0, 0, w, h, kOlive, down ? 10 : 26, down ? 18 : 12);
    if (down) c.Bevel(0, 0, w, h, 2, Shade(kOlive, 2), Shade(kOlive, 34));
    else c.Bevel(0, 0, w, h, 2, Shade(kOlive, 44), Shade(kOlive, 2));
    if (focus) c.Bevel(3, 3, w - 6, h - 6, 1, Shade(kAmber, 52), Shade(kAmber, 40));
    const int off = down ? 1 : 0;
    c.Text(label, w / 2 + off, h / 2 + off, 14, focus ? Shade(kAmber, 56) : Shade(kOlive, 58));
    return c;
}

// Where a store's family is drawn from.
enum class Family { None, AirMissile, GuidedMissile, RadarMissile, AntiTank, Rockets, Runway, Bomb, Cluster, Pod };

// Numbers without a case count as bombs, which is how 10 to 16 get there; Bomb tells those
// variants apart by the store number again.
Family FamilyOf(int store) {
    switch (store) {
    case 1: return Family::AirMissile;
    case 2: return Family::Pod;
    case 3: case 4: case 5: return Family::GuidedMissile;
    case 6: return Family::RadarMissile;
    case 7: return Family::AntiTank;
    case 8: return Family::Rockets;
    case 9: return Family::Runway;
    case 17: return Family::Cluster;
    case 0: return Family::None;
    default: return Family::Bomb;
    }
}

const char* Describe(int store) {
    switch (store) {
    case 0: return "NO STORE";
    case 1: return "AIR-TO-AIR MISSILE";
    case 2: return "JAMMING POD";
    case 3: return "TV GUIDED MISSILE";
    case 4: return "INFRA-RED MISSILE";
    case 5: return "LASER MISSILE";
    case 6: return "ANTI-RADAR MISSILE";
    case 7: return "ANTI-TANK MISSILE";
    case 8: return "ROCKET POD";
    case 9: return "RUNWAY BOMB";
    case 11: case 13: case 15: case 10: return store == 11 ? "RETARDED BOMB" : "GENERAL PURPOSE BOMB";
    case 12: case 14: case 16: return "LASER GUIDED BOMB";
    case 17: return "CLUSTER BOMB";
    default: return "";
    }
}

// The missile points right. Its nose lies beyond length: radius 5 adds six steps two pixels wide,
// with heights from 11 down to 1, so 12 pixels more have to fit on the canvas.
void Missile(Canvas& c, int cx, int cy, int length, int radius, uint8_t body, uint8_t fins, bool canards) {
    const int x0 = cx - length / 2, x1 = cx + length / 2;
    c.Fill(x0, cy - radius, length, 2 * radius + 1, body);
    for (int i = 0; i <= radius; ++i) c.Fill(x1 + i * 2, cy - radius + i, 2, 2 * (radius - i) + 1, body);  // nose
    for (int i = 0; i < 10; ++i) {
        c.Fill(x0 + i, cy - radius - 10 + i, 12 - i, 1, fins);  // tail fins
        c.Fill(x0 + i, cy + radius + 10 - i, 12 - i, 1, fins);
        if (canards && i < 6) {
            c.Fill(x1 - 24 + i, cy - radius - 6 + i, 8 - i, 1, fins);
            c.Fill(x1 - 24 + i, cy + radius + 6 - i, 8 - i, 1, fins);
        }
    }
    c.Fill(x0, cy - 1, length, 1, Shade(kSteel, 50));  // the highlight
}

void Bomb(Canvas& c, int cx, int cy, int length, int radius, uint8_t body, uint8_t fins, int store) {
    const int x0 = cx - length / 2;
    for (int x = 0; x < length; ++x) {
        // An ogive body: full in the middle, tapering to both ends.
        const double t = double(x) / length;
        // The body is fullest at t = 0.55, behind which it thins to a point at the tail, while the
        // nose keeps about half the radius. At t = 0 the term is 1 - 1.21 * 0.9, below zero, so
        // the max keeps the square root valid.
        const int r = int(radius * std::sqrt(std::max(0.0, 1.0 - std::pow(2 * t - 1.1, 2) * 0.9)));
        c.Fill(x0 + x, cy - r, 1, 2 * r + 1, body);
    }
    const bool retarded = store == 11, laser = store == 12 || store == 14 || store == 16;
    const int fin = retarded ? 22 : 12;
    // The fins stand behind x0, outside length, and shrink towards the body. A retarded bomb's
    // begin 22 pixels back and 11 high, the others' 12 back and 6 high.
    for (int i = 0; i < fin; ++i) {
        c.Fill(x0 - fin + i, cy - radius + 2 - (fin - i) / 2, 2, (fin - i) / 2, fins);
        c.Fill(x0 - fin + i, cy + radius - 2, 2, (fin - i) / 2, fins);
    }
    if (laser) {
        c.Fill(x0 + length, cy - 4, 22, 9, Shade(kSteel, 40));  // the seeker head
        c.Disc(x0 + length + 22, cy, 4, Shade(kRed, 44));
    }
    c.Fill(x0 + length / 3, cy - radius / 2, length / 3, 2, Shade(kOlive, 50));
}

} // namespace

// Makes three pictures but only two sounds, as focus has none. A picture and a sound may share a
// name, such as base + "D", because their types differ. The sounds use up seed and seed + 1.
void WriteButton(ResourceSink sink, const std::string& base, const std::string& label, int width, int height,
                 uint32_t seed) {
    for (char state : {'U', 'D', 'F'}) {
        const std::string n = base + state;
        sink("DIB", n, n + ".bmp", ButtonPicture(label, width, height, state).Bmp());
    }
    for (bool down : {false, true}) {
        const std::string n = base + (down ? 'D' : 'U');
        // The rate given to Wave has to equal the one Click computes with, or pitch and length
        // would shift.
        sink("WAVE", n, n + ".wav", Wave(Click(kLoadOutClick, down, seed + (down ? 1u : 0u)), 22050));
    }
}

Canvas LoadOutBackground() {
    Canvas c(kW, kH);
    c.Gradient(0, 0, kW, kH, kSteel, 16, 4);
    c.Bevel(0, 0, kW, kH, 3, Shade(kSteel, 44), Shade(kSteel, 2));
    c.Text("WEAPONS LOAD-OUT", 200, 18, 18, Shade(kAmber, 52));
    c.Text("STORES", 503, 18, 14, Shade(kSteel, 48));
    // Eleven rows, 26 pixels apart, run from y = 41 to y = 301. Each bevel is larger than its well
    // by its own depth on every side, so it frames the black without covering it; dark before
    // light makes it look sunken.
    for (int n = 1; n <= 11; ++n) {
        const int y = 41 + 26 * (n - 1);
        c.Text("STA " + std::to_string(n), 52, y + 7, 12, Shade(kSteel, 52));
        // Wells behind the list and the count.
        c.Fill(98, y, 216, 15, 0);
        c.Bevel(96, y - 2, 220, 19, 2, Shade(kSteel, 2), Shade(kSteel, 34));
        c.Fill(322, y - 1, 34, 18, 0);
        c.Bevel(320, y - 3, 38, 22, 2, Shade(kSteel, 2), Shade(kSteel, 34));
    }
    // The picture frame.
    c.Fill(388, 43, kPictureW, kPictureH, 0);
    c.Bevel(384, 39, kPictureW + 8, kPictureH + 8, 4, Shade(kSteel, 2), Shade(kSteel, 40));
    // The note.
    c.Text("NOTE", 52, 358, 12, Shade(kSteel, 52));
    c.Fill(101, 330, 252, 57, 0);
    c.Bevel(98, 327, 258, 63, 3, Shade(kSteel, 2), Shade(kSteel, 34));
    // The fuel bar with its scale.
    c.Text("FUEL  (POUNDS)", 503, 358, 12, Shade(kSteel, 52));
    c.Bevel(382, 372, 243, 36, 3, Shade(kSteel, 2), Shade(kSteel, 34));
    // The scale starts 18 pixels into the bar, past its left cap, and spans 200 pixels for 10000
    // pounds, so a tick is 1000 pounds and every fifth is longer. It must match the cap widths in
    // WriteLoadOutArt.
    for (int i = 0; i <= 10; ++i) c.Fill(385 + 18 + i * 20, 410, 1, i % 5 ? 3 : 6, Shade(kSteel, 48));
    c.Text("0", 385 + 18, 424, 10, Shade(kSteel, 48), false);
    c.Text("5000", 385 + 118, 424, 10, Shade(kSteel, 48), false);
    c.Text("10000", 385 + 218, 424, 10, Shade(kSteel, 48), false);
    // The button bars.
    c.Gradient(30, 394, 310, 70, kSteel, 10, 18);
    c.Bevel(30, 394, 310, 70, 1, Shade(kSteel, 28), Shade(kSteel, 2));
    c.Gradient(394, 434, 216, 42, kSteel, 10, 18);
    c.Bevel(394, 434, 216, 42, 1, Shade(kSteel, 28), Shade(kSteel, 2));
    return c;
}

Canvas StorePicture(int store) {
    Canvas c(kPictureW, kPictureH);
    c.Gradient(0, 0, kPictureW, kPictureH, kSteel, 10, 2);
    for (int y = 60; y < kPictureH - 40; y += 24) c.Fill(6, y, kPictureW - 12, 1, Shade(kSteel, 14));  // a scale
    c.Text(store >= 0 && store < 18 ? kStoreNames[store] : "Empty", kPictureW / 2, 22, 22, Shade(kAmber, 54));
    c.Text(Describe(store), kPictureW / 2, 46, 11, Shade(kSteel, 50));
    // With cx at 104, left of the middle, the longest laser bomb still fits: its body ends at 179
    // and its seeker at 205, of 229 pixels.
    const int cx = kPictureW / 2 - 10, cy = 150;
    const uint8_t body = Shade(kSteel, 36), fins = Shade(kSteel, 24);
    switch (FamilyOf(store)) {
    case Family::None:
        c.Fill(cx - 50, cy - 6, 120, 12, Shade(kSteel, 20));  // the bare pylon
        c.Fill(cx - 40, cy - 30, 100, 24, Shade(kSteel, 14));
        break;
    case Family::AirMissile: Missile(c, cx, cy, 150, 5, body, fins, true); break;
    case Family::GuidedMissile: Missile(c, cx, cy, 110, 10, Shade(kOlive, 30), fins, false); break;
    case Family::RadarMissile: Missile(c, cx, cy, 150, 8, Shade(kSteel, 42), fins, true); break;
    case Family::AntiTank:
        for (int i = -1; i <= 1; i += 2) Missile(c, cx, cy + i * 18, 80, 6, Shade(kOlive, 34), fins, false);
        break;
    case Family::Rockets:
        c.Fill(cx - 60, cy - 22, 130, 45, Shade(kSteel, 30));
        for (int y = -2; y <= 2; ++y)
            for (int x = -1; x <= 1; ++x) c.Disc(cx + 75 + x * 3, cy + y * 8, 3, Shade(kSteel, 6));
        // The round face goes on before the nine tubes. The corner tubes lie about 17 pixels from
        // its centre, and with their radius of 4 they stay inside its 22.
        c.Disc(cx + 70, cy, 22, Shade(kSteel, 34));
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x) c.Disc(cx + 70 + x * 12, cy + y * 12, 4, Shade(kSteel, 4));
        break;
    case Family::Runway: Bomb(c, cx, cy, 120, 10, Shade(kOlive, 24), fins, store); break;
    case Family::Cluster: Bomb(c, cx, cy, 120, 14, Shade(kOlive, 40), fins, store); break;
    case Family::Pod:
        c.Fill(cx - 60, cy - 12, 130, 25, Shade(kSteel, 26));
        // Radius 12 spans 25 pixels, the height of the body, so the discs round off its ends
        // without a step.
        c.Disc(cx - 60, cy, 12, Shade(kSteel, 26));
        c.Disc(cx + 70, cy, 12, Shade(kSteel, 26));
        for (int x = -40; x <= 50; x += 15) c.Fill(cx + x, cy - 12, 3, 25, Shade(kSteel, 14));
        break;
    case Family::Bomb: {
        // Only 10 to 16 arrive here, so the upper limits are enough. Store 14 gets size 1: length
        // 125, radius 15, and a seeker head from Bomb.
        const int size = store <= 12 ? 0 : store <= 14 ? 1 : 2;  // Mk82, Mk83, Mk84
        Bomb(c, cx, cy, 100 + size * 25, 11 + size * 4, Shade(kOlive, 30), fins, store);
        break;
    }
    }
    c.Bevel(0, 0, kPictureW, kPictureH, 1, Shade(kSteel, 30), Shade(kSteel, 2));
    return c;
}

// k counts from 1 and must name an existing list. Frame i starts at x = i * 212 and shows the
// list's entry i, so the order of the list is the order of the frames.
Canvas StationStrip(int k, bool selected) {
    const std::vector<uint8_t>& stores = vesk::stations::kLists[size_t(k - 1)];
    Canvas strip(kFrameW * int(stores.size()), kFrameH);
    for (size_t i = 0; i < stores.size(); ++i) {
        // A canvas of its own clips a long name at the frame's edge, keeping it out of the
        // neighbouring frame.
        Canvas f(kFrameW, kFrameH);
        if (selected) f.Gradient(0, 0, kFrameW, kFrameH, kAmber, 40, 30);
        else f.Gradient(0, 0, kFrameW, kFrameH, kOlive, 12, 6);
        f.Text(kStoreNames[stores[i]], kFrameW / 2, kFrameH / 2, 12, selected ? Shade(kAmber, 2) : Shade(kOlive, 54));
        strip.Blit(f, int(i) * kFrameW, 0);
    }
    return strip;
}

void WriteLoadOutArt(ResourceSink sink) {
    sink("DIB", "140", "bg140.bmp", LoadOutBackground().Bmp());
    for (int t = 0; t < 18; ++t) {
        const std::string n = "WEP" + std::to_string(t);
        sink("DIB", n, n + ".bmp", StorePicture(t).Bmp());
    }
    for (int k = 1; k <= 6; ++k) {
        const std::string n = "WEPSTA" + std::to_string(k);
        sink("DIB", n + "DS", n + "DS.bmp", StationStrip(k, false).Bmp());
        sink("DIB", n + "SELDS", n + "SELDS.bmp", StationStrip(k, true).Bmp());
    }
    Canvas full(236, 30), empty(236, 30);
    full.Gradient(0, 0, 236, 30, kAmber, 50, 24);
    empty.Gradient(0, 0, 236, 30, kOlive, 6, 2);
    // Both bars get the same caps and edge, painted over the gradients, so their fills differ only
    // in the 200 pixels between x = 18 and x = 217.
    for (Canvas* bar : {&full, &empty}) {
        bar->Gradient(0, 0, 18, 30, kSteel, 30, 14);
        bar->Gradient(218, 0, 18, 30, kSteel, 30, 14);
        bar->Bevel(0, 0, 236, 30, 1, Shade(kSteel, 40), Shade(kSteel, 4));
    }
    sink("DIB", "WEPFUELBARFULL", "WEPFUELBARFULL.bmp", full.Bmp());
    sink("DIB", "WEPFUELBAREMPTY", "WEPFUELBAREMPTY.bmp", empty.Bmp());
    struct B {
        const char* base;
        const char* label;
        int w, h;
    } const buttons[] = {{"WEPUNLOAD", "Clear All", 140, 28}, {"WEPDEFLOAD", "Default", 140, 28},
                         {"WEPLOAD", "Load...", 140, 28},     {"WEPSAVE", "Save...", 140, 28},
                         {"WEPCANCEL", "Cancel", 96, 32},     {"WEPOK", "OK", 96, 32}};
    uint32_t seed = 4000;
    for (const B& b : buttons) {
        WriteButton(sink, b.base, b.label, b.w, b.h, seed);
        // WriteButton takes two seeds, so steps of two give each sound its own noise: 4000 and
        // 4001 for the first button, 4010 and 4011 for the last.
        seed += 2;
    }
}

} // namespace zevart
