// The cockpit panel's layout: one source for the pictures that tools/zevpanel
// draws, the rectangle tables it writes, and the panel's own tables and mask
// outlines in the engine, so that picture, tables and mask always agree.
// Display classes 0..3: 640 x 480, 832 x 624, 1024 x 768, 1152 x 870.
#pragma once

namespace sim::panel_layout {

inline constexpr int kClasses = 4;
inline constexpr int kScreenW[kClasses] = {640, 832, 1024, 1152};
inline constexpr int kScreenH[kClasses] = {480, 624, 768, 870};
// The panel picture: the screen's width, taller than the screen.
inline constexpr int kPictureH[kClasses] = {673, 866, 1066, 1206};
// The HUD window {top, left, bottom, right} in screen pixels.
inline constexpr int kHudRect[kClasses][4] = {
    {7, 220, 207, 420}, {0, 285, 260, 545}, {0, 350, 320, 670}, {0, 395, 360, 755}};
// First picture row of the instrument panel.
inline constexpr int kPanelTop[kClasses] = {309, 392, 530, 550};
// Picture offset of the lowered view, and the first screen row of the
// panel there.
inline constexpr int kLoweredOffset[kClasses] = {190, 242, 298, 336};
inline constexpr int kLoweredFirstRow[kClasses] = {119, 150, 232, 214};
// Rows cut from the top without the canopy frame: normal and lowered view.
inline constexpr int kFrameCut[kClasses][2] = {{215, 25}, {269, 27}, {332, 34}, {381, 45}};
// The status window {top, left, bottom, right} in the picture.
inline constexpr int kStatusWindow[kClasses][4] = {
    {350, 507, 471, 629}, {446, 659, 604, 817}, {544, 806, 749, 1011}, {622, 907, 851, 1136}};

// Lengths of the canopy frame, given for the 640-pixel class and scaled with
// the width: the bow's height, the side posts' width at the top and at the
// panel.
inline constexpr int kBowHeight = 5;
inline constexpr int kPostTop = 60;
inline constexpr int kPostBottom = 20;
constexpr int Scaled(int cls, int v) {
    return v * kScreenW[cls] / 640;
}
// The side post's inner edge at picture row y (0 <= y < panel top).
constexpr int PostEdge(int cls, int y) {
    return Scaled(cls, kPostTop) - y * (Scaled(cls, kPostTop) - Scaled(cls, kPostBottom)) / kPanelTop[cls];
}

// ---- the instruments ----------------------------------------------------
// Gauge rectangles are laid out in the 640-pixel picture and scaled for the
// other classes about the panel's first row, by the smaller of the width's
// and the panel height's ratio, so that every gauge of the normal view
// stays on the visible panel.
inline constexpr int kGaugeScaleNum[kClasses] = {1, 13, 238, 9};
inline constexpr int kGaugeScaleDen[kClasses] = {1, 10, 171, 5};
constexpr int GaugeScaled(int cls, int v) {
    return v * kGaugeScaleNum[cls] / kGaugeScaleDen[cls];
}
constexpr int GaugeX(int cls, int x) {
    return GaugeScaled(cls, x);
}
constexpr int GaugeY(int cls, int y) {
    return kPanelTop[cls] + GaugeScaled(cls, y - kPanelTop[0]);
}

enum class GaugeArt { Dial, Lamp, Knob, Readout, Slip, LampGroup, Drum, Station, Label };
struct GaugePlace {
    int id;
    GaugeArt art;
    int x, y;     // dial: centre; others: top-left (640-pixel picture)
    int w, h;     // dial: radius in w; lamps: unused (kLampSize)
};
inline constexpr int kLampSize = 12;
inline constexpr GaugePlace kGaugePlaces[] = {
    // Dials of the upper row and the g-meter.
    {2, GaugeArt::Dial, 36, 361, 31, 0},
    {3, GaugeArt::Dial, 112, 361, 41, 0},
    {4, GaugeArt::Dial, 192, 361, 34, 0},
    {1, GaugeArt::Dial, 264, 361, 33, 0},
    {18, GaugeArt::Dial, 30, 445, 19, 0},
    // Lamps, three rows of twelve right of the dials.
    {20, GaugeArt::Lamp, 302, 324, 0, 0}, {21, GaugeArt::Lamp, 318, 324, 0, 0},
    {22, GaugeArt::Lamp, 334, 324, 0, 0}, {23, GaugeArt::Lamp, 350, 324, 0, 0},
    {24, GaugeArt::Lamp, 366, 324, 0, 0}, {25, GaugeArt::Lamp, 382, 324, 0, 0},
    {26, GaugeArt::Lamp, 398, 324, 0, 0}, {27, GaugeArt::Lamp, 414, 324, 0, 0},
    {28, GaugeArt::Lamp, 430, 324, 0, 0}, {30, GaugeArt::Lamp, 446, 324, 0, 0},
    {31, GaugeArt::Lamp, 462, 324, 0, 0}, {32, GaugeArt::Lamp, 478, 324, 0, 0},
    {33, GaugeArt::Lamp, 302, 342, 0, 0}, {34, GaugeArt::Lamp, 318, 342, 0, 0},
    {37, GaugeArt::Lamp, 334, 342, 0, 0}, {45, GaugeArt::Lamp, 350, 342, 0, 0},
    {46, GaugeArt::Lamp, 366, 342, 0, 0}, {47, GaugeArt::Lamp, 382, 342, 0, 0},
    {48, GaugeArt::Lamp, 398, 342, 0, 0}, {49, GaugeArt::Lamp, 414, 342, 0, 0},
    {50, GaugeArt::Lamp, 430, 342, 0, 0}, {53, GaugeArt::Lamp, 446, 342, 0, 0},
    {61, GaugeArt::Lamp, 462, 342, 0, 0}, {62, GaugeArt::Lamp, 478, 342, 0, 0},
    {63, GaugeArt::Lamp, 302, 360, 0, 0}, {75, GaugeArt::Lamp, 318, 360, 0, 0},
    {91, GaugeArt::Lamp, 334, 360, 0, 0}, {35, GaugeArt::Knob, 350, 360, 0, 0},
    // Chaff and flares left, the decoy salvo.
    {77, GaugeArt::Readout, 302, 384, 30, 12},
    {78, GaugeArt::Readout, 340, 384, 30, 12},
    {79, GaugeArt::Readout, 378, 384, 28, 12},
    {60, GaugeArt::Slip, 82, 406, 60, 14},
    // The altimeter and the flap dial below the lamps.
    {5, GaugeArt::Dial, 345, 440, 39, 0},
    {0, GaugeArt::Dial, 440, 441, 36, 0},
    // The compass strip hangs from the canopy bow left of the HUD (its
    // place is fixed per class, see DrumRect).
    {19, GaugeArt::Drum, 0, 0, 0, 0},
    {55, GaugeArt::LampGroup, 160, 410, 62, 20},
    {58, GaugeArt::LampGroup, 230, 410, 62, 20},
    // The lower panel, seen in the lowered view: engine and auxiliary unit
    // dials, gun rounds, the release quantity and interval, the release
    // lamps and the release-mode knob.
    {8, GaugeArt::Dial, 40, 540, 19, 0},  {9, GaugeArt::Dial, 100, 540, 19, 0},
    {6, GaugeArt::Dial, 40, 590, 19, 0},  {7, GaugeArt::Dial, 100, 590, 19, 0},
    {10, GaugeArt::Dial, 160, 540, 19, 0}, {11, GaugeArt::Dial, 220, 540, 19, 0},
    {12, GaugeArt::Dial, 160, 590, 19, 0}, {13, GaugeArt::Dial, 220, 590, 19, 0},
    {15, GaugeArt::Readout, 260, 520, 40, 12},
    {16, GaugeArt::Readout, 260, 540, 28, 12},
    {17, GaugeArt::Readout, 300, 540, 28, 12},
    {41, GaugeArt::Lamp, 260, 565, 0, 0}, {42, GaugeArt::Lamp, 276, 565, 0, 0},
    {44, GaugeArt::Lamp, 292, 565, 0, 0}, {76, GaugeArt::Knob, 308, 565, 0, 0},
    // The fuel gauge, and the eleven store stations, each with its store
    // label under it.
    {14, GaugeArt::Dial, 400, 560, 36, 0},
    {64, GaugeArt::Station, 20, 620, 0, 0},  {65, GaugeArt::Station, 50, 620, 0, 0},
    {66, GaugeArt::Station, 80, 620, 0, 0},  {67, GaugeArt::Station, 110, 620, 0, 0},
    {68, GaugeArt::Station, 140, 620, 0, 0}, {69, GaugeArt::Station, 170, 620, 0, 0},
    {70, GaugeArt::Station, 200, 620, 0, 0}, {71, GaugeArt::Station, 230, 620, 0, 0},
    {72, GaugeArt::Station, 260, 620, 0, 0}, {73, GaugeArt::Station, 290, 620, 0, 0},
    {74, GaugeArt::Station, 320, 620, 0, 0},
    {80, GaugeArt::Label, 20, 650, 0, 0},  {81, GaugeArt::Label, 50, 650, 0, 0},
    {82, GaugeArt::Label, 80, 650, 0, 0},  {83, GaugeArt::Label, 110, 650, 0, 0},
    {84, GaugeArt::Label, 140, 650, 0, 0}, {85, GaugeArt::Label, 170, 650, 0, 0},
    {86, GaugeArt::Label, 200, 650, 0, 0}, {87, GaugeArt::Label, 230, 650, 0, 0},
    {88, GaugeArt::Label, 260, 650, 0, 0}, {89, GaugeArt::Label, 290, 650, 0, 0},
    {90, GaugeArt::Label, 320, 650, 0, 0},
};
// The forward panel's captions, printed into the picture in the panel's
// text font (8 x 13 in classes 0 and 1, 8 x 15 above: capitals 5 pixels
// wide, a glyph every 8, their ink `kCaptionInk` rows high), each under or
// above its gauge where the panel has room: centre column and top row of the
// ink in the 640-pixel picture, scaled as the gauges are.  The heading
// dial's caption sits under the slip tube below it, the altimeter's left of
// its lower half.
struct GaugeCaption {
    int id;  // the gauge's id
    const char* text;
    int x, y;
};
inline constexpr int kCaptionInk[kClasses] = {9, 9, 11, 11};
inline constexpr GaugeCaption kGaugeCaptions[] = {
    {2, "KTS", 36, 396},   {3, "HDG", 112, 423},  {4, "VSI", 192, 398}, {1, "CLOCK", 264, 397},
    {18, "G", 30, 467},    {55, "GEAR", 191, 433}, {58, "APPR", 261, 433}, {5, "ALT", 292, 460},
    {0, "FLAPS", 440, 393}, {77, "CHF", 317, 374}, {78, "FLR", 355, 374}, {79, "SAL", 392, 374},
};
// A caption's width in pixels (its ink).
constexpr int CaptionWidth(const char* text) {
    int n = 0;
    while (text[n])
        ++n;
    return n > 0 ? 8 * n - 3 : 0;
}

// The lamps of the gear indicator (NRCT 11000-11002: legs 1, 0, 2) and of
// the approach-speed indicator (NRCT 11007-11009), top-left corners.
struct LampPlace {
    int table;
    int x, y;
};
inline constexpr LampPlace kLampPlaces[] = {
    {11001, 164, 414}, {11000, 185, 414}, {11002, 206, 414},
    {11007, 234, 414}, {11008, 255, 414}, {11009, 276, 414},
};

// The rectangle {top, left, bottom, right} of a placement in class cls.
struct GaugeRect {
    int top, left, bottom, right;
};
// The compass strip's window: 8 x bytes wide, `kDrumRows` high, in the
// canopy frame's housing left of the HUD window (which reaches the screen's
// top from class 1 on).
inline constexpr int kDrumBytes[kClasses] = {5, 6, 8, 9};
inline constexpr int kDrumRows[kClasses] = {19, 25, 25, 29};
inline constexpr int kDrumHousing = 3;  // the housing's rim around the window
constexpr GaugeRect DrumRect(int cls) {
    const int right = kHudRect[cls][1] - Scaled(cls, 8);
    const int top = Scaled(cls, kBowHeight) + kDrumHousing;
    return {top, right - 8 * kDrumBytes[cls], top + kDrumRows[cls], right};
}
// The station indicator's four lamps by class: size, and the second
// column's and row's offsets.
inline constexpr int kStationLamp[kClasses] = {11, 16, 19, 22};
inline constexpr int kStationDx[kClasses] = {14, 17, 21, 24};
inline constexpr int kStationDy[kClasses] = {13, 17, 21, 24};
// The store labels: 24 x 7 pixels, 32 x 9 in class 3.
inline constexpr int kLabelW[kClasses] = {24, 24, 24, 32};
inline constexpr int kLabelH[kClasses] = {7, 7, 7, 9};
constexpr GaugeRect PlaceRect(int cls, const GaugePlace& g) {
    const int ls = GaugeScaled(cls, kLampSize);
    switch (g.art) {
    case GaugeArt::Dial: {
        const int cx = GaugeX(cls, g.x), cy = GaugeY(cls, g.y), r = GaugeScaled(cls, g.w);
        return {cy - r, cx - r, cy + r + 1, cx + r + 1};
    }
    case GaugeArt::Lamp:
    case GaugeArt::Knob:
        return {GaugeY(cls, g.y), GaugeX(cls, g.x), GaugeY(cls, g.y) + ls, GaugeX(cls, g.x) + ls};
    case GaugeArt::Drum:
        return DrumRect(cls);
    case GaugeArt::Station:
        return {GaugeY(cls, g.y), GaugeX(cls, g.x),
                GaugeY(cls, g.y) + kStationDy[cls] + kStationLamp[cls],
                GaugeX(cls, g.x) + kStationDx[cls] + kStationLamp[cls]};
    case GaugeArt::Label:
        return {GaugeY(cls, g.y), GaugeX(cls, g.x), GaugeY(cls, g.y) + kLabelH[cls],
                GaugeX(cls, g.x) + kLabelW[cls]};
    default: {
        const int top = GaugeY(cls, g.y), left = GaugeX(cls, g.x);
        return {top, left, top + GaugeScaled(cls, g.h), left + GaugeScaled(cls, g.w)};
    }
    }
}
constexpr GaugeRect LampRect(int cls, const LampPlace& l) {
    const int ls = GaugeScaled(cls, kLampSize);
    return {GaugeY(cls, l.y), GaugeX(cls, l.x), GaugeY(cls, l.y) + ls, GaugeX(cls, l.x) + ls};
}

constexpr GaugeRect CaptionRect(int cls, const GaugeCaption& c) {
    const int w = CaptionWidth(c.text), cx = GaugeX(cls, c.x), top = GaugeY(cls, c.y);
    return {top, cx - w / 2, top + kCaptionInk[cls], cx - w / 2 + w};
}

// ---- the round displays ------------------------------------------------
// The attitude display, the bank display and the threat sector display sit
// on the lower panel's right, seen in the lowered view: the sector display
// in the bottom-right corner of the rows that view shows, the bank display
// left of it, and the attitude display above the two, just below the upper
// panel's edge.  Their sizes go by resolution index 1..4: the bank display's
// face fills its rectangle (the index-2 face is 112 wide, one column in),
// the sector display's face is its rectangle, and the attitude display takes
// the rows left above the other two.
enum RoundDisplay { kAttitude = 0, kBank = 1, kSector = 2 };
inline constexpr int kRoundTable[3] = {11004, 11005, 11006};
inline constexpr int kAttitudeSize[kClasses] = {86, 108, 136, 154};
inline constexpr int kBankSize[kClasses] = {96, 114, 143, 161};
inline constexpr int kSectorSize[kClasses] = {97, 127, 155, 175};
// The bank display's face {top, left, bottom, right} in its rectangle and
// its ring's width, by index.
inline constexpr int kBankFace[kClasses][4] = {
    {0, 0, 96, 96}, {0, 1, 114, 113}, {0, 0, 143, 143}, {0, 0, 161, 161}};
inline constexpr int kBankRing[kClasses] = {8, 12, 15, 18};
// The bezel's width around each display.
inline constexpr int kRoundBezel = 2;
// Last picture row (exclusive) the lowered view shows.
constexpr int LoweredBottom(int cls) {
    return kLoweredOffset[cls] + kScreenH[cls] < kPictureH[cls] ? kLoweredOffset[cls] + kScreenH[cls]
                                                                 : kPictureH[cls];
}
// The rectangle {top, left, bottom, right} of a round display in the
// picture (the screen's rows in the normal view, where these lie below the
// screen).
constexpr GaugeRect RoundRect(int cls, int which) {
    const int m = kRoundBezel + 1;
    const int s = kSectorSize[cls], b = kBankSize[cls], a = kAttitudeSize[cls];
    const int bottom = LoweredBottom(cls) - 1;
    const GaugeRect sector{bottom - s, kScreenW[cls] - m - s, bottom, kScreenW[cls] - m};
    const GaugeRect bank{bottom - b, sector.left - m - b, bottom, sector.left - m};
    const int centre = (bank.left + sector.right) / 2, top = kScreenH[cls] + m;
    const GaugeRect attitude{top, centre - a / 2, top + a, centre - a / 2 + a};
    return which == kSector ? sector : which == kBank ? bank : attitude;
}

// Needle lengths by resolution index 1..4 (the longest needle of a dial).
struct NeedleLengths {
    int id;
    int length[4];
};
inline constexpr NeedleLengths kNeedleLengths[] = {
    {2, {27, 28, 34, 38}},  {3, {27, 44, 54, 61}},  {4, {22, 36, 44, 50}},
    {1, {20, 34, 42, 47}},  {18, {13, 18, 22, 25}},
    {6, {13, 18, 22, 25}},  {7, {13, 18, 22, 25}},  {8, {13, 18, 22, 25}},
    {9, {13, 18, 22, 25}},  {10, {13, 18, 22, 25}}, {11, {13, 18, 22, 25}},
    {12, {13, 18, 22, 25}}, {13, {13, 18, 22, 25}},
    {5, {25, 42, 52, 59}},  {14, {29, 38, 47, 53}}, {0, {26, 39, 48, 54}},
};
// The inner lengths of the fuel gauge's and the flap dial's needles.
inline constexpr int kFuelInner[4] = {3, 5, 6, 7};
inline constexpr int kFlapInner[4] = {20, 24, 32, 36};
// The altimeter's and the fuel gauge's digit windows {top, left, bottom,
// right} inside the gauge, by index 1..4.  At index 3 five cells 13 pixels
// apart need 60 columns and the glyphs 13 rows: the altimeter's window
// starts a column further left and the fuel gauge's a column further left
// and a row lower than the 59 x 13 and 59 x 12 that would cut the last
// cell short.
inline constexpr int kAltimeterDigits[4][4] = {
    {46, 7, 57, 61}, {66, 18, 77, 73}, {84, 30, 97, 90}, {95, 30, 110, 100}};
inline constexpr int kFuelDigits[4][4] = {
    {39, 4, 51, 57}, {55, 16, 66, 71}, {74, 25, 87, 85}, {84, 25, 99, 95}};
// The compass strip: pixels per turn and the strip column at the window's
// left edge for heading 0, by index 1..4.
inline constexpr int kDrumScale[4] = {180, 252, 252, 324};
inline constexpr int kDrumOffset[4] = {228, 320, 312, 349};
// The strips' bytes a row (S) by index.
inline constexpr int kDrumStride[4] = {35, 49, 49, 55};
// The strip's degrees (0..359) at strip column x of index 1..4: the heading
// that puts column x at the window's centre (4 W right of its left edge).
// The panel feeds the strip its heading h, the heading its dial and the
// HUD show: column x shows (offset + 4 W - x) x 360 / scale, so that, as on
// a standby compass, the card's figures fall to the right.
constexpr int DrumDegrees(int index, int x) {
    const int i = index - 1;
    const int cls = i;
    const int d = (kDrumOffset[i] + 4 * kDrumBytes[cls] - x) * 360;
    const int deg = d >= 0 ? d / kDrumScale[i] : -((-d + kDrumScale[i] - 1) / kDrumScale[i]);
    return ((deg % 360) + 360) % 360;
}
// The hour hand of the clock.
inline constexpr int kHourHand[4] = {15, 24, 30, 34};
// Slip ball size by index.
inline constexpr int kBallW[4] = {12, 14, 18, 18};
inline constexpr int kBallH[4] = {10, 14, 16, 16};

} // namespace sim::panel_layout
