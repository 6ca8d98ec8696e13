// The front end's interface sounds, all on channel 3 of the audio device:
// the click sounds of a screen's buttons, and the sound-scheme sound the
// message box plays with its icon.  The message box asks for exactly these
// three operations.
#pragma once

#include "frontend/dibkit/DIBButton.h"
#include "frontend/shell/DIBMessageDlg.h"
#include "frontend/host/Sound.h"

#include <memory>
#include <string>

namespace vesk {

class CAudio;

// The message box's sounds are the program's interface sounds.
class CInterfaceSounds : public MessageBoxSounds {
public:
    static constexpr uint8_t kChannel = 3;

    // Plays through `audio`, or through Devices().audio when null.
    explicit CInterfaceSounds(CAudio* audio = nullptr) : audio_(audio) {}

    // A click-sound object for the buttons of one screen (CButtonSounds).
    std::unique_ptr<CDIBButtonSound> MakeButtonSounds() override;
    // Reads the file named by the default value of the registry key (under
    // the current user, at most 256 characters), and plays it with priority
    // 1.  A key without a file, or a file that cannot be read, plays nothing.
    void PlaySchemeSound(const std::string& registryKey) override;
    // Stops the channel and lets go of the scheme sound.
    void StopInterfaceSound() override;

    const CSound* SchemeSound() const { return scheme_.get(); }

private:
    CAudio* Audio() const;

    CAudio* audio_;
    std::unique_ptr<CSound> scheme_;
};

} // namespace vesk
