/*
 * Draws the bitmaps of the network-game screens and the score window and hands them, as BMP bytes,
 * to the caller's sink. Backgrounds are laid out with fixed coordinates; lists and badges are
 * strips, one row of equal frames in which frame n starts at n times the frame width. WriteNetArt
 * runs the drawing functions and gives each result its resource key. The functions share no
 * canvas, but within one canvas later drawing covers earlier, so the order of calls matters there.
 */
#include "tools/zevart/ScreenArt.h"

#include <cmath>
#include <string>

namespace zevart {
namespace {

constexpr int kW = 640, kH = 480;
constexpr int kArenas = 4, kArenaFrameW = 271, kRowH = 17;
constexpr int kBadges = 8, kBadgeComboW = 225, kBadgeListW = 143, kBadgeListH = 54, kBadgeW = 141, kBadgeH = 42;
constexpr int kPictureW = 272, kPictureH = 167;

const char* const kArenaNames[kArenas] = {"DESERT ARENA", "COASTAL ARENA", "MOUNTAIN ARENA", "CANYON ARENA"};

// Takes the inner area; the three-pixel bevel lies outside it, so a well at 20, 91 of 272 by 56
// reaches from 17, 88 to 295, 150. The dark shade comes first, the reverse of the plate's bevel,
// which makes the box look sunken.
void Well(Canvas& c, int x, int y, int w, int h) {
    c.Fill(x, y, w, h, 0);
    c.Bevel(x - 3, y - 3, w + 6, h + 6, 3, Shade(kSteel, 2), Shade(kSteel, 40));
}

// cx and cy are the text's centre. The dark copy has to be drawn first, or it would cover the
// amber one.
void Label(Canvas& c, const std::string& text, int cx, int cy) {
    c.Text(text, cx + 1, cy + 1, 13, Shade(kSteel, 2));
    c.Text(text, cx, cy, 13, Shade(kAmber, 50));
}

Canvas Plate() {
    Canvas c(kW, kH);
    c.Gradient(0, 0, kW, kH, kSteel, 22, 6);
    c.Bevel(0, 0, kW, kH, 3, Shade(kSteel, 46), Shade(kSteel, 2));
    return c;
}

// Badge b's emblem in a box of w by h: a roundel in one of four ramps, with
// a white ring for the second four, and the badge's number.
void Emblem(Canvas& c, int x, int y, int h, int b) {
    static const Ramp ramps[4] = {kRed, kOlive, kAmber, kSteel};
    // The ramps repeat after four: badges 1 and 5 are both olive, told apart by the ring and the
    // number.
    const Ramp ramp = ramps[b % 4];
    // With h 17, r is 6 and the centre lies 9 right of x and 8 below y.
    const int r = h / 2 - 2, cx = x + r + 3, cy = y + h / 2;
    c.Disc(cx, cy, r, Shade(ramp, 50));
    c.Disc(cx, cy, r - 2, Shade(ramp, 28));
    if (b >= 4) c.Ring(cx, cy, r - 1, 2, Shade(kSteel, 58));
    c.Text(std::to_string(b), cx, cy, h * 3 / 5, Shade(kSteel, 58));
}

} // namespace

Canvas NetworkBackground() {
    Canvas c = Plate();
    c.Text("NETWORK GAME", 321, 35, 30, Shade(kSteel, 2));
    c.Text("NETWORK GAME", 320, 34, 30, Shade(kAmber, 54));
    Label(c, "ARENA", 156, 80);
    Well(c, 20, 91, 272, 56);
    Label(c, "GAMES", 156, 165);
    Well(c, 19, 176, 274, 58);
    Label(c, "ARENA MAP", 156, 276);
    // These sizes repeat kPictureW and kPictureH, and the badge well's 225 below repeats
    // kBadgeComboW; changing a constant does not move the wells.
    Well(c, 20, 287, 272, 167);
    Label(c, "CALL SIGN", 356, 100);
    Well(c, 397, 92, 215, 16);
    Label(c, "BADGE", 360, 124);
    Well(c, 392, 114, 225, 21);
    Label(c, "ADDRESS", 352, 154);
    Well(c, 397, 146, 215, 16);
    Label(c, "PLAYERS IN THE GAME", 470, 182);
    Well(c, 327, 195, 287, 216);
    c.Gradient(334, 428, 280, 46, kSteel, 10, 18);
    c.Bevel(334, 428, 280, 46, 1, Shade(kSteel, 28), Shade(kSteel, 2));
    return c;
}

Canvas NewGameBackground() {
    Canvas c(320, 96);
    c.Gradient(0, 0, 320, 96, kSteel, 20, 6);
    c.Bevel(0, 0, 320, 96, 3, Shade(kSteel, 46), Shade(kSteel, 2));
    Well(c, 15, 32, 283, 16);
    return c;
}

// The headings are centred over the columns that the dividers at 155 and 559 cut from the well:
// the first column runs from 15 to 155, so its heading sits at 85. Move a divider and its headings
// together.
Canvas ScoreBackground() {
    Canvas c = Plate();
    c.Text("NETWORK SCORES", 321, 27, 28, Shade(kSteel, 2));
    c.Text("NETWORK SCORES", 320, 26, 28, Shade(kAmber, 54));
    Label(c, "PILOT", 85, 66);
    Label(c, "KILLS  /  DEATHS", 358, 66);
    Label(c, "SCORE", 592, 66);
    Well(c, 15, 81, 609, 343);
    // The columns' dividers.
    c.Fill(155, 81, 1, 343, Shade(kSteel, 10));
    c.Fill(559, 81, 1, 343, Shade(kSteel, 10));
    c.Gradient(8, 427, 624, 48, kSteel, 8, 16);
    return c;
}

// Both states share one frame layout and differ only in ground and text colour, so the same
// offsets serve either strip. Arena 2's frame starts at 542 and its name is centred at 677.
Canvas ArenaStrip(bool selected) {
    Canvas c(kArenas * kArenaFrameW, kRowH);
    for (int a = 0; a < kArenas; ++a) {
        const int x = a * kArenaFrameW;
        if (selected) c.Gradient(x, 0, kArenaFrameW, kRowH, kAmber, 36, 24);
        else c.Fill(x, 0, kArenaFrameW, kRowH, 0);
        c.Text(kArenaNames[a], x + kArenaFrameW / 2, kRowH / 2, 12, selected ? Shade(kSteel, 2) : Shade(kOlive, 52));
    }
    return c;
}

Canvas BadgeComboStrip(bool selected) {
    Canvas c(kBadges * kBadgeComboW, kRowH);
    for (int b = 0; b < kBadges; ++b) {
        const int x = b * kBadgeComboW;
        if (selected) c.Gradient(x, 0, kBadgeComboW, kRowH, kAmber, 36, 24);
        else c.Fill(x, 0, kBadgeComboW, kRowH, 0);
        Emblem(c, x + 2, 0, kRowH, b);
        c.Text("BADGE " + std::to_string(b), x + kBadgeComboW / 2, kRowH / 2, 12,
               selected ? Shade(kSteel, 2) : Shade(kOlive, 52));
    }
    return c;
}

// Badge frames of `frameW` by `h`: the emblem at the left, room for the call
// sign beside it.
Canvas BadgeStrip(int frameW, int h) {
    Canvas c(kBadges * frameW, h);
    for (int b = 0; b < kBadges; ++b) {
        const int x = b * frameW;
        c.Fill(x, 0, frameW, h, 0);
        c.Fill(x + 1, h - 2, frameW - 2, 1, Shade(kSteel, 14));
        // In a frame 54 high the emblem's box is 48 high from row 2, so it ends above the rule at
        // row 52.
        Emblem(c, x + 2, 2, h - 6, b);
    }
    return c;
}

// The arena number indexes two tables unchecked, so it must be 0 to 3.
Canvas ArenaPicture(int arena) {
    Canvas c(kPictureW, kPictureH);
    static const Ramp ground[kArenas] = {kAmber, kOlive, kSteel, kRed};
    for (int y = 0; y < kPictureH; ++y)
        for (int x = 0; x < kPictureW; ++x) {
            // The waves add up to between -2 and 2, so the shade below runs from 14 to 46, with 30
            // where h is 0. The arena number stretches the wavelengths, which gives each picture
            // its own relief.
            const double h = std::sin(x / (17.0 + arena * 3)) * std::cos(y / (13.0 + arena * 2)) +
                             std::sin((x + y) / (29.0 + arena * 5));
            c.at(x, y) = Shade(ground[arena], 14 + int((h + 2) * 8));
        }
    // The shoreline wavers with the row, 49 to 71 columns wide, and so stays clear of the runway
    // at 120.
    if (arena == 1)
        for (int y = 0; y < kPictureH; ++y)
            for (int x = 0; x < 60 + int(12 * std::sin(y / 11.0)); ++x) c.at(x, y) = Shade(kSteel, 20);  // the sea
    c.Fill(120, 80, 40, 3, Shade(kSteel, 54));  // the runway
    c.Fill(4, 4, 150, 18, Shade(kSteel, 4));
    c.Text(kArenaNames[arena], 79, 13, 11, Shade(kAmber, 54));
    c.Bevel(0, 0, kPictureW, kPictureH, 1, Shade(kSteel, 40), Shade(kSteel, 40));
    return c;
}

void WriteNetArt(ResourceSink sink) {
    sink("DIB", "141", "bg141.bmp", NetworkBackground().Bmp());
    sink("DIB", "229", "bg229.bmp", NewGameBackground().Bmp());
    sink("DIB", "143", "bg143.bmp", ScoreBackground().Bmp());
    sink("DIB", "NETWARENALISTDS", "NETWARENALISTDS.bmp", ArenaStrip(false).Bmp());
    sink("DIB", "NETWARENALISTSELDS", "NETWARENALISTSELDS.bmp", ArenaStrip(true).Bmp());
    sink("DIB", "NETWBADGECMBDS", "NETWBADGECMBDS.bmp", BadgeComboStrip(false).Bmp());
    sink("DIB", "NETWBADGECMBSELDS", "NETWBADGECMBSELDS.bmp", BadgeComboStrip(true).Bmp());
    sink("DIB", "NETWBADGEDS", "NETWBADGEDS.bmp", BadgeStrip(kBadgeListW, kBadgeListH).Bmp());
    sink("DIB", "BADGES", "BADGES.bmp", BadgeStrip(kBadgeW, kBadgeH).Bmp());
    for (int a = 0; a < kArenas; ++a) {
        const std::string n = "NETWMIS" + std::to_string(a);
        sink("DIB", n, n + ".bmp", ArenaPicture(a).Bmp());
    }
    // The bars: a cap, a middle repeated once per count, an end; light, so
    // the black counts read on them.
    struct Bar {
        const char* base;
        Ramp ramp;
    } const bars[] = {{"AIRBAR", kOlive}, {"PILOTBAR", kRed}};
    for (const Bar& b : bars) {
        // A bar for a count of 3 is 24 + 3 * 12 + 4 = 64 pixels wide; the parts share one height
        // so that they join.
        Canvas begin(24, 17), middle(12, 17), end(4, 17);
        begin.Gradient(0, 0, 24, 17, b.ramp, 54, 40);
        begin.Bevel(0, 0, 24, 17, 1, Shade(b.ramp, 58), Shade(b.ramp, 20));
        middle.Gradient(0, 0, 12, 17, b.ramp, 50, 36);
        // The darker line near the right edge separates one repeat from the next.
        middle.Fill(11, 2, 1, 13, Shade(b.ramp, 30));
        end.Gradient(0, 0, 4, 17, b.ramp, 40, 20);
        sink("DIB", std::string(b.base) + "BEGIN", std::string(b.base) + "BEGIN.bmp", begin.Bmp());
        sink("DIB", std::string(b.base) + "MID", std::string(b.base) + "MID.bmp", middle.Bmp());
        sink("DIB", std::string(b.base) + "END", std::string(b.base) + "END.bmp", end.Bmp());
    }
    Canvas square(64, 43);
    square.Fill(0, 0, 64, 43, 0);
    // Sky blue (static colour 9) between white and navy edges (255 and 4).
    square.Fill(6, 4, 52, 35, 9);
    square.Bevel(6, 4, 52, 35, 2, 255, 4);
    sink("DIB", "BLUESQUARE", "BLUESQUARE.bmp", square.Bmp());
    WriteButton(sink, "NETWJOIN", "Join", 85, 32, 6000);
    WriteButton(sink, "NETWNEW", "New", 85, 32, 6002);
    WriteButton(sink, "NETWCANCEL", "Cancel", 85, 32, 6004);
    WriteButton(sink, "NEWGAMEOK", "OK", 70, 26, 6006);
    WriteButton(sink, "NEWGAMECANCEL", "Cancel", 70, 26, 6008);
    WriteButton(sink, "NETSCOREOK", "Resume", 100, 34, 6010);
    WriteButton(sink, "NETSCORECANCEL", "End", 100, 34, 6012);
    WriteButton(sink, "NETSCORERELOAD", "Re-arm", 100, 34, 6014);
}

} // namespace zevart
