// The control kit's button-sound interface: a bitmap button that has a sound
// object calls Play with the flag set when the left mouse button goes down on
// it, and with the flag clear when the button comes up after having been
// down.  One object may serve every button of a screen.
#pragma once

#include <string>

namespace vesk {

class CDIBButtonSound {
public:
    virtual ~CDIBButtonSound() = default;
    // Called with the button's base name when the button is set up.
    virtual void Load(const std::string& baseName) = 0;
    virtual void Play(bool down) = 0;
};

} // namespace vesk
