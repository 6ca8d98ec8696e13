// The devices the application owns for the program's life: the full-screen
// display output, the audio device, the network object and the system
// cursors.  MakeAppDevices builds the program's own; tests and the run
// harness may build others (headless ones) and hand them to the application.
#pragma once

#include <memory>

namespace vesk {

class CAudio;
class CCursorControl;
class CNetwork;
class CScreen;

struct AppDevices {
    std::unique_ptr<CScreen> screen;
    std::unique_ptr<CAudio> audio;
    std::unique_ptr<CNetwork> network;
    std::unique_ptr<CCursorControl> cursor;
    AppDevices();
    AppDevices(AppDevices&&) noexcept;
    AppDevices& operator=(AppDevices&&) noexcept;
    ~AppDevices();
};

// Headless: the display output over plat::HeadlessDisplay and the audio
// device over plat::HeadlessAudioDevice.  Otherwise the SDL display (drawing
// into the window layer's SDL window while attached to the run window; full
// screen on the desktop or in a window) and SDL's audio.  The display output
// hands the control kit's shared palette to the screen at the end of a run.
AppDevices MakeAppDevices(bool headless, bool fullscreen);

} // namespace vesk
