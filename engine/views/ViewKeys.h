// The key codes the views read from a player's input record (the host's
// virtual-key numbering).
#pragma once

#include <cstdint>

namespace sim::viewkey {

inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kEnter = 0x0D;
inline constexpr uint8_t kPageUp = 0x21;
inline constexpr uint8_t kPageDown = 0x22;
inline constexpr uint8_t kLeft = 0x25;
inline constexpr uint8_t kUp = 0x26;
inline constexpr uint8_t kRight = 0x27;
inline constexpr uint8_t kDown = 0x28;
inline constexpr uint8_t kInsert = 0x2D;
inline constexpr uint8_t kDelete = 0x2E;
inline constexpr uint8_t kNumpad1 = 0x61;
inline constexpr uint8_t kNumpad2 = 0x62;
inline constexpr uint8_t kNumpad4 = 0x64;
inline constexpr uint8_t kNumpad5 = 0x65;
inline constexpr uint8_t kNumpad6 = 0x66;
inline constexpr uint8_t kNumpad7 = 0x67;
inline constexpr uint8_t kNumpad8 = 0x68;

} // namespace sim::viewkey
