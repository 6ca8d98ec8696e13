// Virtual-key codes of keyboard messages (the Win32-shaped names of the
// input part's codes) and the key-state query.
#pragma once

#include "platform/input/VirtualKeys.h"

#include <cstdint>

namespace plat {

constexpr uint32_t VK_LBUTTON = 0x01;
constexpr uint32_t VK_RBUTTON = 0x02;
constexpr uint32_t VK_BACK = vk::kBack;
constexpr uint32_t VK_TAB = vk::kTab;
constexpr uint32_t VK_RETURN = vk::kReturn;
constexpr uint32_t VK_SHIFT = vk::kShift;
constexpr uint32_t VK_CONTROL = vk::kControl;
constexpr uint32_t VK_MENU = vk::kMenu;  // Alt
constexpr uint32_t VK_PAUSE = vk::kPause;
constexpr uint32_t VK_CAPITAL = vk::kCapital;
constexpr uint32_t VK_ESCAPE = vk::kEscape;
constexpr uint32_t VK_SPACE = vk::kSpace;
constexpr uint32_t VK_PRIOR = vk::kPrior;  // Page Up
constexpr uint32_t VK_NEXT = vk::kNext;   // Page Down
constexpr uint32_t VK_END = vk::kEnd;
constexpr uint32_t VK_HOME = vk::kHome;
constexpr uint32_t VK_LEFT = vk::kLeft;
constexpr uint32_t VK_UP = vk::kUp;
constexpr uint32_t VK_RIGHT = vk::kRight;
constexpr uint32_t VK_DOWN = vk::kDown;
constexpr uint32_t VK_INSERT = vk::kInsert;
constexpr uint32_t VK_DELETE = vk::kDelete;
// '0'..'9' and 'A'..'Z' are their ASCII codes.
constexpr uint32_t VK_NUMPAD0 = vk::kNumpad0;
constexpr uint32_t VK_MULTIPLY = vk::kMultiply;
constexpr uint32_t VK_ADD = vk::kAdd;
constexpr uint32_t VK_SUBTRACT = vk::kSubtract;
constexpr uint32_t VK_DECIMAL = vk::kDecimal;
constexpr uint32_t VK_DIVIDE = vk::kDivide;
constexpr uint32_t VK_F1 = vk::kF1;  // VK_F1 + n - 1 for Fn, n up to 12
constexpr uint32_t VK_NUMLOCK = vk::kNumLock;
constexpr uint32_t VK_SCROLL = vk::kScroll;
constexpr uint32_t VK_OEM_1 = vk::kOem1;      // ;:
constexpr uint32_t VK_OEM_PLUS = vk::kOemPlus;
constexpr uint32_t VK_OEM_COMMA = vk::kOemComma;
constexpr uint32_t VK_OEM_MINUS = vk::kOemMinus;
constexpr uint32_t VK_OEM_PERIOD = vk::kOemPeriod;
constexpr uint32_t VK_OEM_2 = vk::kOem2;      // /?
constexpr uint32_t VK_OEM_3 = vk::kOem3;      // `~
constexpr uint32_t VK_OEM_4 = vk::kOem4;      // [{
constexpr uint32_t VK_OEM_5 = vk::kOem5;      // \|
constexpr uint32_t VK_OEM_6 = vk::kOem6;      // ]}
constexpr uint32_t VK_OEM_7 = vk::kOem7;      // '"

// The state of a key as the message stream has delivered it: bit 15 set
// while the key is down.  Mouse buttons are VK_LBUTTON and VK_RBUTTON.
int16_t GetKeyState(uint32_t vk);

} // namespace plat
