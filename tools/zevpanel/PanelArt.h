// zevpanel: the cockpit's resources, drawn from one layout (PanelLayout.cpp):
// the panel pictures of the four display classes (SPDX 901-904), the HUD's
// rectangle tables (NRCT 12000-12027) and the status window's (NRCT 11003),
// the panel colour table (CLUT 901) and the three built-in fonts with the
// readouts' captions (FONT 1-4).  Byte layouts are those the engine's
// engine/cockpit/PanelResources.h reads.
#pragma once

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
inline constexpr int kClasses = 4;
// Screen sizes and picture heights of the display classes.
inline constexpr int kScreenW[kClasses] = {640, 832, 1024, 1152};
inline constexpr int kScreenH[kClasses] = {480, 624, 768, 870};
inline constexpr int kPictureH[kClasses] = {673, 866, 1066, 1206};
// The HUD window of each class, in screen pixels.
inline constexpr Rect kHudRect[kClasses] = {
    {7, 220, 207, 420}, {0, 285, 260, 545}, {0, 350, 320, 670}, {0, 395, 360, 755}};
// First picture row of the instrument panel (the normal view), the rows cut
// from the top without the canopy frame, the status window in the picture.
inline constexpr int kPanelTop[kClasses] = {309, 392, 530, 550};
inline constexpr int kFrameCut[kClasses] = {215, 269, 332, 381};
inline constexpr Rect kStatusWindow[kClasses] = {
    {350, 507, 471, 629}, {446, 659, 604, 817}, {544, 806, 749, 1011}, {622, 907, 851, 1136}};
// Picture offset of the lowered view.
inline constexpr int kLoweredOffset[kClasses] = {190, 242, 298, 336};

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
// The decoder the tests check the encoder with: every opaque pixel into a
// picture (others 0, mask cleared).
Picture DecodeSprite(const std::vector<uint8_t>& sprite);

// ---- colour table and fonts -------------------------------------------
std::vector<uint8_t> PanelColourTable();
// FONT 1: 8x15 (96 glyphs), 2: 8x13 (96), 3: the 6x9 digits (10), 4: the
// captions kts, MSL, AGL (16 x 7, two bytes a row) and the degree ring
// (8 x 4, padded to 14 bytes).
std::vector<uint8_t> Font8x15();
std::vector<uint8_t> Font8x13();
std::vector<uint8_t> Digits6x9();
std::vector<uint8_t> Captions();

// A rectangle table: row 0 zero, then the rows given.
std::vector<uint8_t> RectTable(const std::vector<Rect>& rows);

} // namespace zevpanel
