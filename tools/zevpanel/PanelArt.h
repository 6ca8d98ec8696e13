// zevpanel: the cockpit's resources, drawn from one layout (PanelLayout.cpp):
// the panel pictures of the four display classes (SPDX 901-904), the HUD's
// rectangle tables (NRCT 12000-12027) and the status window's (NRCT 11003),
// the round displays' rectangle tables (NRCT 11004-11006) and faces (SPDX
// 911-914, 921-924), the panel colour table (CLUT 901) and the three
// built-in fonts with the readouts' captions (FONT 1-4).  Byte layouts are those the engine's
// engine/cockpit/PanelResources.h reads.
#pragma once

#include "engine/cockpit/PanelLayout.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zevpanel {

struct Resource {
    std::string type;  // four letters
    uint32_t id;
    std::vector<uint8_t> data;
};

// Every resource, sorted by type and id.
std::vector<Resource> BuildAll();

// ---- the layout --------------------------------------------------------
struct Rect {
    int16_t top, left, bottom, right;
};
inline constexpr int kClasses = sim::panel_layout::kClasses;
using sim::panel_layout::kScreenW;
using sim::panel_layout::kScreenH;
using sim::panel_layout::kPictureH;
using sim::panel_layout::kPanelTop;
using sim::panel_layout::kLoweredOffset;
using sim::panel_layout::GaugeArt;
using sim::panel_layout::GaugePlace;
using sim::panel_layout::GaugeRect;
using sim::panel_layout::LampPlace;
using sim::panel_layout::kGaugePlaces;
using sim::panel_layout::kLampPlaces;
using sim::panel_layout::PlaceRect;
using sim::panel_layout::LampRect;
inline Rect HudRect(int cls) {
    const int* r = sim::panel_layout::kHudRect[cls];
    return Rect{int16_t(r[0]), int16_t(r[1]), int16_t(r[2]), int16_t(r[3])};
}
inline Rect StatusWindow(int cls) {
    const int* r = sim::panel_layout::kStatusWindow[cls];
    return Rect{int16_t(r[0]), int16_t(r[1]), int16_t(r[2]), int16_t(r[3])};
}

// The round displays' rectangles in the picture (k: 0 attitude, 1 bank,
// 2 sector; NRCT 11004-11006).
inline Rect RoundDisplayRect(int cls, int k) {
    const GaugeRect q = sim::panel_layout::RoundRect(cls, k);
    return Rect{int16_t(q.top), int16_t(q.left), int16_t(q.bottom), int16_t(q.right)};
}
using sim::panel_layout::kRoundBezel;
// The radius of the bank display's face: inside its ring's inner circle by
// a pixel, so that the ring's span difference never reaches it.
inline int BankFaceRadius(int cls) {
    return sim::panel_layout::kBankSize[cls] / 2 - sim::panel_layout::kBankRing[cls] - 2;
}

// The HUD element rectangles of set n (1..27) in class c, relative to the
// HUD window's top-left corner; set 0 is the HUD window itself.
Rect HudElementRect(int set, int cls);
inline constexpr int kHudSets = 28;

// ---- pictures ----------------------------------------------------------
// An 8-bit picture with a transparency mask (1 = opaque).
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels, opaque;
};
Picture DrawPanelPicture(int cls);
std::vector<uint8_t> EncodeSprite(const Picture& p);
// The sprite frames of the gauges (SPDX (class + 2) * 1000 + base + frame).
struct GaugeFrames {
    int base, count;
};
inline constexpr GaugeFrames kGaugeFrames[] = {
    {0, 4},   {20, 2},  {50, 2},  {60, 2},  {70, 2},  {80, 2},  {90, 2},  {100, 2},
    {130, 2}, {150, 3}, {230, 6}, {250, 2}, {260, 2}, {270, 2}, {420, 1}, {430, 2},
    {450, 2}, {460, 2}, {470, 2}, {40, 2}, {170, 2}, {440, 5},
    {280, 2}, {290, 2}, {300, 2}, {310, 2}, {320, 2}, {330, 2}, {340, 2}, {350, 2},
    {360, 2}, {370, 2}, {380, 2}, {390, 2}, {400, 2}};
// The compass strip of resolution index 1, 2 (also 3) or 4: DATA 128, 129,
// 130 (eight pre-shifted planes of rows x stride bytes).
std::vector<uint8_t> CompassStrip(int index);
Picture DrawGaugeFrame(int cls, int base, int frame);
// The bank display's face (SPDX 911-914): opaque only inside the ring's
// inner circle; the sector display's face (SPDX 921-924): opaque
// everywhere.
Picture DrawBankFace(int cls);
Picture DrawSectorFace(int cls);
// The decoder the tests check the encoder with: every opaque pixel into a
// picture (others 0, mask cleared).
Picture DecodeSprite(const std::vector<uint8_t>& sprite);

// ---- colour table and fonts -------------------------------------------
std::vector<uint8_t> PanelColourTable();
// FONT 1: 8x15 (96 glyphs, the small letters with their own pictures:
// ascenders to the capitals' top, descenders below the base line), 2: 8x13
// (96), 3: the 6x9 digits (10), 4: the
// captions kts, MSL, AGL (16 x 7, two bytes a row) and the degree ring
// (8 x 4, padded to 14 bytes).
std::vector<uint8_t> Font8x15();
std::vector<uint8_t> Font8x13();
std::vector<uint8_t> Digits6x9();
std::vector<uint8_t> Captions();

// A rectangle table: row 0 zero, then the rows given.
std::vector<uint8_t> RectTable(const std::vector<Rect>& rows);

} // namespace zevpanel
