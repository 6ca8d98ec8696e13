// The audio output the mixer plays through.  The SDL device runs the mixer
// in SDL's audio callback; the headless device mixes only when a test asks,
// so tests need no sound card.
#pragma once

#include "platform/sound/Mixer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Opens the output at about the given rate; the mixer's output rate is
    // set to the rate actually obtained.  False when no output can be had.
    virtual bool Open(Mixer& mixer, uint32_t rate = 44100) = 0;
    // Stops the output; the mixer and its channels are left as they are.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Why the last Open failed.
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

class HeadlessAudioDevice final : public AudioDevice {
public:
    bool Open(Mixer& mixer, uint32_t rate = 44100) override;
    void Close() override { mixer_ = nullptr; }
    bool IsOpen() const override { return mixer_ != nullptr; }
    // Makes the next Open fail, as a missing device would.
    void FailNextOpen() { failNext_ = true; }
    // Mixes `frames` stereo frames now (2 * frames samples); silence when
    // the device is closed.
    std::vector<int16_t> Render(size_t frames);

private:
    Mixer* mixer_ = nullptr;
    bool failNext_ = false;
};

// SDL back end.  Opening initialises SDL's audio subsystem and closing
// quits it again.  The SDL_AUDIODRIVER environment variable picks the driver
// ("dummy" in tests).
class SdlAudioDevice final : public AudioDevice {
public:
    SdlAudioDevice() = default;
    ~SdlAudioDevice() override;
    bool Open(Mixer& mixer, uint32_t rate = 44100) override;
    void Close() override;
    bool IsOpen() const override { return device_ != 0; }

private:
    static void Callback(void* self, uint8_t* stream, int len);

    uint32_t device_ = 0;
    Mixer* mixer_ = nullptr;
};

} // namespace plat
