/*
 * Makes a released and a pressed sound from a button's base name and plays one of them on request.
 * Load has to come before Play, which stays silent while there is no sound or no audio device.
 */
#include "frontend/host/ButtonSounds.h"

#include "frontend/host/Audio.h"
#include "frontend/host/HostDevices.h"

namespace vesk {

CAudio* CButtonSounds::Audio() const { return audio_ ? audio_ : Devices().audio; }

void CButtonSounds::Load(std::string_view baseName) {
    baseName_ = baseName;
    // A later name replaces baseName_ but leaves the first pair of sounds in place.
    if (loaded_) return;
    up_ = std::make_unique<CSound>(baseName_ + "U", SoundKind::Resource, 0, 0);
    down_ = std::make_unique<CSound>(baseName_ + "D", SoundKind::Resource, 0, 0);
    if (CAudio* audio = Audio()) {
        up_->Load(*audio);
        down_->Load(*audio);
    }
    loaded_ = 1;
}

void CButtonSounds::Play(bool down) {
    CAudio* audio = Audio();
    const CSound* sound = down ? down_.get() : up_.get();
    if (audio && sound) audio->Play(kChannel, *sound);
}

} // namespace vesk
