// The program's audio device: 64 channels of plat::Mixer played through a
// plat::AudioDevice (SDL's audio, or the headless device in tests).  Each
// channel plays one sound at a time; a sound put into a playing channel
// replaces the playing one only when its priority number is smaller.
// Without an open device (Init failed, or after Release) nothing plays, and
// the program goes on silently.
//
// Channel numbers of 64 and up name no channel: Play answers 1 and does
// nothing, the others do nothing and answer 0.
#pragma once

#include "frontend/host/Audio.h"
#include "platform/sound/AudioDevice.h"
#include "platform/sound/Mixer.h"

#include <array>
#include <memory>
#include <string>

namespace vesk {

class CDirectSound final : public CAudio {
public:
    static constexpr int kChannels = plat::Mixer::kChannels;

    // The device over the output (owned; null: Init always fails).
    explicit CDirectSound(std::unique_ptr<plat::AudioDevice> output, uint32_t outputRate = 44100);
    ~CDirectSound() override;

    // Opens the output (after letting go of an open one); 0 when it cannot.
    int Init(const void* window = nullptr) override;
    // Empties every channel and closes the output; 1.
    int Release() override;
    // Puts the sound into the channel when the channel has none, is silent or
    // plays a less important sound, and starts it from its beginning (looping
    // with kSoundLoop); the channel then records the sound's priority and
    // sample rate.  Always 1.
    int Play(uint8_t channel, const CSound& sound) override;
    int Stop(uint8_t channel) override;
    // The rate is the mixer's (100 to 100000, 0 the sound's own); the
    // recorded frequency stays the sound's own rate.
    void SetFrequency(uint8_t channel, uint32_t samplesPerSecond) override;
    uint32_t GetFrequency(uint8_t channel) override;
    void SetPan(uint8_t channel, int32_t pan) override;
    int32_t GetPan(uint8_t channel) override;
    void SetVolume(uint8_t channel, int32_t volume) override;
    int32_t GetVolume(uint8_t channel) override;
    uint8_t GetPriority(uint8_t channel) override;
    int IsPlaying(uint8_t channel) override;
    // LoadSoundImage with the Media folder.
    int LoadSound(CSound& sound) override;

    bool IsOpen() const { return output_ && output_->IsOpen(); }
    // Why the last Init failed.
    std::string Error() const { return output_ ? output_->error() : "no audio output"; }
    plat::Mixer& Mixer() { return mixer_; }
    plat::AudioDevice* Output() const { return output_.get(); }

    // The folder relative sound files are read from: the program's Media
    // folder unless set.
    void SetMediaFolder(std::string folder) { mediaFolder_ = std::move(folder); }
    const std::string& MediaFolder() const { return mediaFolder_; }

private:
    bool PutSound(int channel, const CSound& sound);
    static bool Valid(uint8_t channel) { return channel < kChannels; }
    bool HasBuffer(uint8_t channel) const { return Valid(channel) && mixer_.Sound(channel) != nullptr; }

    std::unique_ptr<plat::AudioDevice> output_;
    uint32_t outputRate_;
    plat::Mixer mixer_;
    std::array<uint8_t, kChannels> priorities_{};
    std::array<uint32_t, kChannels> frequencies_{};
    std::string mediaFolder_;
};

} // namespace vesk
