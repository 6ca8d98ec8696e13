// The click sounds of the kit's bitmap buttons: the "WAVE" resources named
// after the button's base name with "D" (pressed) and "U" (released),
// played on channel 3 of the application's audio device.  An object shared
// by several buttons keeps the sounds of the first base name it was given; a
// missing resource leaves that sound silent.
#pragma once

#include "frontend/dibkit/DIBButton.h"
#include "frontend/host/Sound.h"

#include <memory>
#include <string>

namespace vesk {

class CAudio;

class CButtonSounds final : public CDIBButtonSound {
public:
    static constexpr uint8_t kChannel = 3;

    // Plays through `audio`, or through Devices().audio when null.
    explicit CButtonSounds(CAudio* audio = nullptr) : audio_(audio) {}

    // Keeps the base name; the first time only, makes and loads the two sounds.
    void Load(std::string_view baseName) override;
    // The down sound when `down`, else the up sound.
    void Play(bool down) override;

    const std::string& BaseName() const { return baseName_; }
    bool Loaded() const { return loaded_ != 0; }
    const CSound* UpSound() const { return up_.get(); }
    const CSound* DownSound() const { return down_.get(); }

private:
    CAudio* Audio() const;

    CAudio* audio_;
    std::string baseName_;
    std::unique_ptr<CSound> up_;
    std::unique_ptr<CSound> down_;
    int32_t loaded_ = 0;
};

} // namespace vesk
