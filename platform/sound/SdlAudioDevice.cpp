#include "platform/sound/AudioDevice.h"

#include <SDL.h>

namespace plat {

SdlAudioDevice::~SdlAudioDevice() { Close(); }

void SdlAudioDevice::Callback(void* self, uint8_t* stream, int len) {
    auto* dev = static_cast<SdlAudioDevice*>(self);
    const size_t frames = size_t(len) / (2 * sizeof(int16_t));
    dev->mixer_->Mix(reinterpret_cast<int16_t*>(stream), frames);
}

bool SdlAudioDevice::Open(Mixer& mixer, uint32_t rate) {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error_ = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = int(rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Rate may differ; the mixer follows it.  Format and channels are fixed
    // (SDL converts when the hardware wants another).
    mixer_ = &mixer;
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id == 0) {
        error_ = SDL_GetError();
        mixer_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    mixer.SetOutputRate(uint32_t(have.freq));
    device_ = id;
    error_.clear();
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void SdlAudioDevice::Close() {
    if (!device_) return;
    // Closing waits for a running callback to return.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    mixer_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace plat
