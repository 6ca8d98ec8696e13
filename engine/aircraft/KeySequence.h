// The base of vehicle controllers: the per-tick input step that a player
// slot's input handler runs for the player who plays the slot, eight input
// channels copied from the player's input record, and a recogniser of typed
// words (a letter code followed by digits).  The aircraft code derives the
// aircraft controller and the keyboard controller of the player's type from
// it.
#pragma once

#include "engine/core/HeapObject.h"
#include "engine/core/PlayerSlot.h"

#include <cstdint>

namespace sim {

class CPlayer;

inline constexpr int kControllerChannels = 8;

struct ControllerChannel {
    uint8_t bound = 0;  // 1 when a player's channel name selected it
    int8_t value = 0;   // -127..127
};

class CKeySequence : public CHeapObject, public CInputHandler {
public:
    CKeySequence() = default;
    virtual ~CKeySequence() = default;
    CKeySequence(const CKeySequence&) = delete;
    CKeySequence& operator=(const CKeySequence&) = delete;

    // The per-tick entry: binds the channels anew when the player or its
    // channel names changed, offers the pending key to HandleKey and copies
    // the bound channels of the player's input record (unless the player's
    // slot waits).  Nonzero when the key was taken.
    int16_t Poll(CPlayer* player) override;

    // Matches the key of the player's input record against a word list (C
    // texts ended by a null pointer; 'N' in a word stands for one decimal
    // digit).  0 while nothing is complete, else the 1-based number of the
    // completed word with the digits collected in *number.
    int16_t Match(const char* const* words, uint16_t* number);
    // 0 when idle; 1 while a word is typed or has just been completed (a
    // completed word is forgotten by this call).
    int16_t IsTyping();
    // The channel's value plus delta, held to -127..127.
    void NudgeChannel(int channel, int delta);

    const ControllerChannel& Channel(int k) const { return channels_[k]; }
    ControllerChannel& Channel(int k) { return channels_[k]; }
    CPlayer* PolledPlayer() const { return player_; }

protected:
    // Binds the player's named channels; the base binds nothing.
    virtual void Bind() {}
    // Handles the key of the polled player's input record; 1 when taken.
    virtual uint16_t HandleKey() { return 0; }

    ControllerChannel channels_[kControllerChannels];
    CPlayer* player_ = nullptr;

private:
    int16_t wordIndex_ = 0;
    uint16_t position_ = 0;  // 0 idle, 1.. characters matched, 255 completed
    uint16_t number_ = 0;
    uint32_t playerChange_ = 0;
};

} // namespace sim
