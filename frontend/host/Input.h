// The input object of a run: it hands the engine one 12-byte control record
// per frame (the sent record) and names the record's channels.  The keyboard
// input is this class itself; the mouse and joystick inputs derive from it.
#pragma once

#include "abi/InputRecord.h"

namespace vesk {

class CInput {
public:
    CInput() = default;
    virtual ~CInput() = default;
    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;

    // The record the engine reads each frame ("siminfo" input record 0).
    zabi::InputRecord& SentRecord() { return sent_; }
    const zabi::InputRecord& SentRecord() const { return sent_; }
    // Eight channel names, null where a channel has none.
    const char* const* ChannelNames() const { return channelNames_; }

protected:
    void SetChannelName(int channel, const char* name) { channelNames_[channel] = name; }

    zabi::InputRecord sent_{};
    const char* channelNames_[zabi::kInputChannels] = {};
};

} // namespace vesk
