/*
 * Plays and stops the scheme sound on one fixed channel, and keeps that sound alive in scheme_
 * until the next one replaces it or a stop drops it.
 */
#include "frontend/host/InterfaceSounds.h"

#include "frontend/host/Audio.h"
#include "frontend/host/ButtonSounds.h"
#include "frontend/host/HostDevices.h"
#include "frontend/host/HostRoutines.h"
#include "frontend/host/SoundScheme.h"

namespace vesk {

// Looked up at each use, so a device set in Devices() after construction is still found.
CAudio* CInterfaceSounds::Audio() const { return audio_ ? audio_ : Devices().audio; }

std::unique_ptr<CDIBButtonSound> CInterfaceSounds::MakeButtonSounds() {
    return std::make_unique<CButtonSounds>(audio_);
}

void CInterfaceSounds::PlaySchemeSound(const std::string& registryKey) {
    scheme_ = std::make_unique<CSound>(GetRegistryString(registryKey, nullptr, kSchemePathMax), SoundKind::File, 0,
                                       1);
    CAudio* audio = Audio();
    if (audio && scheme_->Load(*audio)) audio->Play(kChannel, *scheme_);
}

void CInterfaceSounds::StopInterfaceSound() {
    // The channel stops before the sound it was given is destroyed.
    if (CAudio* audio = Audio()) audio->Stop(kChannel);
    scheme_.reset();
}

} // namespace vesk
