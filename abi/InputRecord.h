// The 12-byte control record the program's input object fills each frame and
// the engine reads through "siminfo".
#pragma once

#include <cstdint>

namespace zabi {

enum InputButtons : uint8_t {
    kInputFire = 0x01,
    kInputLook = 0x02,
    kInputShift = 0x04,
    kInputAlt = 0x08,
    kInputButtonHeld = 0x10,
};

inline constexpr int kInputChannels = 8;

#pragma pack(push, 1)
struct InputRecord {
    uint8_t zero;                     // always 0
    uint8_t buttons;                  // InputButtons
    int8_t channels[kInputChannels];  // -127..127; channel k named by the channel-name table
    uint8_t keyCode;                  // virtual-key code of the frame's key event
    uint8_t keyDown;                  // 1 when that key went down
};
#pragma pack(pop)
static_assert(sizeof(InputRecord) == 12);

// Channel names: eight NUL-terminated texts, null where a channel has none.
using ChannelNameTable = const char* const[kInputChannels];

} // namespace zabi
