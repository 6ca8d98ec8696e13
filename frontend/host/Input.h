// The input object of a run: it hands the engine one 12-byte control record
// per frame (the sent record) and names the record's channels.  The mission
// window feeds it key and mouse events; the engine session calls Update with
// the frame number before each engine step.  The keyboard input is this
// class itself; the mouse (MouseInput.h) and joystick (JoystickInput.h)
// inputs derive from it.
//
// The same object writes the run's recording or plays one back through the
// archive it is given (not owned): during playback only the recording moves
// the record, and NextRecordedFrame() reads 0 once the recording is over.
#pragma once

#include "abi/InputRecord.h"
#include "formats/Recording.h"

#include <cstdint>

namespace vesk {

class CRecordingArchive;

// Key flags of OnKey, as the mission window makes them from the keyboard state.
enum KeyFlags : uint16_t {
    kKeyWentDown = 0x01,  // clear: the key went up
    kKeyShift = 0x02,
    kKeyCtrl = 0x04,
    kKeyAlt = 0x08,
    kKeyCapsLock = 0x10,
    kKeyNumLock = 0x20,
    kKeyScrollLock = 0x40,
};

// The button word of OnMouse.
enum MouseFlags : uint16_t {
    kMouseShift = 0x02,
    kMouseCtrl = 0x04,
    kMouseLeftButton = 0x100,
    kMouseMiddleButton = 0x200,
    kMouseRightButton = 0x400,
};

// Mouse offsets lie in -127..127 on each axis; others are ignored whole.
inline constexpr int32_t kMouseOffsetMax = 127;

class CInput {
public:
    // With a loading archive the first recorded frame number is read here.
    explicit CInput(CRecordingArchive* archive = nullptr);
    virtual ~CInput() = default;
    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;

    // Once per frame before the engine step (frames count from 1): playback
    // takes the recorded record of this frame; the key of the last frame is
    // cleared; a changed record is handed over (and recorded).
    virtual void Update(uint32_t frame);
    // A key went down or up (KeyFlags); the repeat count is not used.  The
    // record carries one key event a frame: an event that comes while the
    // record still holds one not yet handed over waits for the next frames,
    // in order (up to kPendingKeys of them), so that a key pressed and
    // released within one frame still reaches the engine as both.
    virtual void OnKey(uint32_t key, uint32_t repeat, uint16_t flags);
    static constexpr uint32_t kPendingKeys = 32;
    // Key events waiting for a later frame.
    uint32_t PendingKeys() const { return pendingCount_; }
    // Mouse buttons (MouseFlags) and the cursor's offset from the window's
    // centre, -127..127.  The keyboard input uses the mouse in look mode only.
    virtual void OnMouse(uint16_t buttons, int32_t x, int32_t y);
    // Whether the device answers: always for the keyboard and the mouse.
    virtual int IsReady();

    // The record the engine reads each frame ("siminfo" input record 0).
    zabi::InputRecord& SentRecord() { return sent_; }
    const zabi::InputRecord& SentRecord() const { return sent_; }
    // The record being assembled from events since the last frame.
    const zabi::InputRecord& BuildingRecord() const { return building_; }
    // Eight channel names, null where a channel has none.
    const char* const* ChannelNames() const { return channelNames_; }

    CRecordingArchive* Archive() const { return archive_; }
    bool IsPlayingBack() const;
    bool IsRecording() const;
    // During playback the frame number of the next recorded entry; 0 once
    // the recording ended (its end marker, or a fault: PlaybackStop says).
    uint32_t NextRecordedFrame() const { return nextFrame_; }
    formats::RecordingStop PlaybackStop() const;
    // Recording: the run ends after `lastFrame`.  The format has no field for
    // the end, so a frame that has no entry of its own gets one holding the
    // record it ran with (what the frames before it kept): a playback then
    // runs to the same last frame instead of ending at the last change.
    void EndRecording(uint32_t lastFrame);
    // The record of this frame carries `key` going down: the key is taken out
    // (the engine does not see it) and the answer is true.  For keys that act
    // on the run rather than on the aircraft, recorded like any other key so
    // that a playback repeats them at the same frame.
    bool TakeKeyDown(uint8_t key);

protected:
    void SetChannelName(int channel, const char* name) { channelNames_[channel] = name; }
    void SetChannel(int channel, int32_t value) { building_.channels[channel] = int8_t(value); }
    void SetButtons(uint8_t bits) { building_.buttons = uint8_t(building_.buttons | bits); }
    void ClearButtons(uint8_t bits) { building_.buttons = uint8_t(building_.buttons & ~bits); }
    bool HasButtons(uint8_t bits) const { return (building_.buttons & bits) != 0; }
    static bool OffsetInRange(int32_t x, int32_t y);

    // The key event into the record being built (OnKey's work).
    void ApplyKey(uint32_t key, uint16_t flags);
    struct PendingKey {
        uint32_t key;
        uint16_t flags;
    };
    PendingKey pending_[kPendingKeys] = {};
    uint32_t pendingCount_ = 0;

    zabi::InputRecord sent_{};
    zabi::InputRecord building_{};
    const char* channelNames_[zabi::kInputChannels] = {};
    int32_t leftDown_ = 0;
    int32_t rightDown_ = 0;
    int32_t changed_ = 0;
    CRecordingArchive* archive_ = nullptr;
    uint32_t nextFrame_ = 0;
    uint32_t lastRecordedFrame_ = 0;
};

} // namespace vesk
