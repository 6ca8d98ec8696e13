// The control kit's click-sound interface: a bitmap button that has a sound
// object calls Play with the flag set when the left mouse button goes down on
// it, and with the flag clear when the button comes up after having been
// down.  One object may serve every button of a screen.  The host program
// implements it (CButtonSounds).
#pragma once

#include <string_view>

namespace vesk {

// Click sounds; the host program implements it.
class CDIBButtonSound {
public:
    virtual ~CDIBButtonSound() = default;
    virtual void Load(std::string_view baseName) = 0;
    virtual void Play(bool down) = 0;
};

} // namespace vesk
