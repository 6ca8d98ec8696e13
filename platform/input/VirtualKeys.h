// Windows virtual-key codes: the key numbers the program's input object, the
// engine's key handlers and the recordings use.
#pragma once

#include <cstdint>

namespace plat::vk {

inline constexpr uint8_t kBack = 0x08, kTab = 0x09, kReturn = 0x0D;
inline constexpr uint8_t kShift = 0x10, kControl = 0x11, kMenu = 0x12, kPause = 0x13, kCapital = 0x14;
inline constexpr uint8_t kEscape = 0x1B, kSpace = 0x20;
inline constexpr uint8_t kPrior = 0x21, kNext = 0x22, kEnd = 0x23, kHome = 0x24;
inline constexpr uint8_t kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
inline constexpr uint8_t kSnapshot = 0x2C, kInsert = 0x2D, kDelete = 0x2E;
inline constexpr uint8_t k0 = 0x30;  // '0' to '9': 0x30 to 0x39
inline constexpr uint8_t kA = 0x41;  // 'A' to 'Z': 0x41 to 0x5A
inline constexpr uint8_t kLWin = 0x5B, kRWin = 0x5C, kApps = 0x5D;
inline constexpr uint8_t kNumpad0 = 0x60;  // to 0x69
inline constexpr uint8_t kMultiply = 0x6A, kAdd = 0x6B, kSeparator = 0x6C, kSubtract = 0x6D, kDecimal = 0x6E,
                         kDivide = 0x6F;
inline constexpr uint8_t kF1 = 0x70;  // F1 to F24: 0x70 to 0x87
inline constexpr uint8_t kNumLock = 0x90, kScroll = 0x91;
inline constexpr uint8_t kLShift = 0xA0, kRShift = 0xA1, kLControl = 0xA2, kRControl = 0xA3, kLMenu = 0xA4,
                         kRMenu = 0xA5;
inline constexpr uint8_t kOem1 = 0xBA;       // ;:
inline constexpr uint8_t kOemPlus = 0xBB;    // =+
inline constexpr uint8_t kOemComma = 0xBC;   // ,<
inline constexpr uint8_t kOemMinus = 0xBD;   // -_
inline constexpr uint8_t kOemPeriod = 0xBE;  // .>
inline constexpr uint8_t kOem2 = 0xBF;       // /?
inline constexpr uint8_t kOem3 = 0xC0;       // `~
inline constexpr uint8_t kOem4 = 0xDB;       // [{
inline constexpr uint8_t kOem5 = 0xDC;       // \|
inline constexpr uint8_t kOem6 = 0xDD;       // ]}
inline constexpr uint8_t kOem7 = 0xDE;       // '"
inline constexpr uint8_t kOem102 = 0xE2;     // the extra key of 102-key keyboards

} // namespace plat::vk
