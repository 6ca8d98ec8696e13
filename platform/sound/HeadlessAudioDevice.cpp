/*
 * Audio device without hardware: Open hands the requested rate to the mixer, and Render pulls
 * mixed stereo on the caller's thread, zeros while no mixer is attached.
 */
#include "platform/sound/AudioDevice.h"

namespace plat {

bool HeadlessAudioDevice::Open(Mixer& mixer, uint32_t rate) {
    if (failNext_) {
        failNext_ = false;
        error_ = "no audio device";
        return false;
    }
    mixer.SetOutputRate(rate);
    mixer_ = &mixer;
    error_.clear();
    return true;
}

std::vector<int16_t> HeadlessAudioDevice::Render(size_t frames) {
    std::vector<int16_t> out(2 * frames, 0);
    if (mixer_) mixer_->Mix(out.data(), frames);
    return out;
}

} // namespace plat
