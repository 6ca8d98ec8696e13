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

} // namespace sim::panel_layout
