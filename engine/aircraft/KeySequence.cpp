#include "engine/aircraft/KeySequence.h"

#include "abi/InputRecord.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Scenario.h"

#include <algorithm>

namespace sim {
namespace {

constexpr uint16_t kCompleted = 255;

// Whether the first n characters of the two words are the same.
bool SamePrefix(const char* a, const char* b, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        if (a[i] != b[i] || a[i] == 0)
            return false;
    }
    return true;
}

} // namespace

int16_t CKeySequence::Poll(CPlayer* player) {
    if (player != player_ || (player && player->namesGeneration != playerChange_)) {
        player_ = player;
        Bind();
        playerChange_ = player ? player->namesGeneration : 0;
    }
    const int16_t taken = static_cast<int16_t>(HandleKey());
    if (!player || !player->input)
        return taken;
    const bool waiting = player->slot && player->slot->Waiting(CurrentTick());
    if (!waiting) {
        for (int k = 0; k < kControllerChannels; ++k) {
            if (channels_[k].bound)
                channels_[k].value = player->input->channels[k];
        }
    }
    return taken;
}

int16_t CKeySequence::Match(const char* const* words, uint16_t* number) {
    if (!player_ || !player_->input || !words || !words[0])
        return 0;
    const zabi::InputRecord& in = *player_->input;
    if (!in.keyDown || in.keyCode == 0 || (in.buttons & (zabi::kInputShift | zabi::kInputAlt)))
        return 0;
    const char key = static_cast<char>(in.keyCode);

    // Idle, or a word was just completed: a new word starts with the key.
    if (position_ == 0 || position_ == kCompleted) {
        position_ = 0;
        for (int16_t i = 0; words[i]; ++i) {
            if (words[i][0] == key) {
                wordIndex_ = i;
                position_ = 1;
                number_ = 0;
                break;
            }
        }
        return 0;
    }

    const char* word = words[wordIndex_];
    const char c = word[position_];
    if (c == 'N') {
        if (key < '0' || key > '9') {
            position_ = 0;
            return 0;
        }
        ++position_;
        number_ = static_cast<uint16_t>(number_ * 10 + (key - '0'));
        if (word[position_] != 0)
            return 0;
        position_ = kCompleted;
        if (number)
            *number = number_;
        return static_cast<int16_t>(wordIndex_ + 1);
    }

    if (key != c) {
        // Another word with the same beginning may go on with this key.  A
        // word that ends here was offered when its last character came and
        // waited for this key, which fits neither: it is not taken now.
        int16_t next = -1;
        for (int16_t i = 0; words[i]; ++i) {
            if (SamePrefix(words[i], word, position_) && words[i][position_] == key) {
                next = i;
                break;
            }
        }
        if (next < 0) {
            position_ = 0;
            return 0;
        }
        wordIndex_ = next;
        word = words[next];
    }

    ++position_;
    if (word[position_] != 0)
        return 0;

    // Completed; a longer word with this beginning waits for more keys.
    for (int16_t i = 0; words[i]; ++i) {
        if (i != wordIndex_ && SamePrefix(words[i], word, position_)) {
            wordIndex_ = i;
            return 0;
        }
    }
    position_ = kCompleted;
    if (number)
        *number = number_;
    return static_cast<int16_t>(wordIndex_ + 1);
}

int16_t CKeySequence::IsTyping() {
    if (position_ == 0)
        return 0;
    if (position_ == kCompleted)
        position_ = 0;
    return 1;
}

void CKeySequence::NudgeChannel(int channel, int delta) {
    if (channel < 0 || channel >= kControllerChannels)
        return;
    channels_[channel].value = static_cast<int8_t>(std::clamp(channels_[channel].value + delta, -127, 127));
}

// A player slot's controller, polled by the players' input dispatch.
} // namespace sim
