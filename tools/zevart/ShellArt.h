// The shell's other pictures: the splash picture over the main menu and
// the light bulb of the tip of the day.
#pragma once

#include "tools/zevart/Art.h"

namespace zevart {

constexpr int kSplashPicture = 210;  // 640 by 480
constexpr int kTipBulb = 103;        // 48 by 48, on white

Canvas SplashPicture();
Canvas TipBulb();

} // namespace zevart
