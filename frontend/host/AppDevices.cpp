// The display and sound layers' types live here, apart from the window
// layer's headers.
#include "frontend/host/AppDevices.h"

#include "frontend/host/CursorControl.h"
#include "frontend/host/DirectDrawScreen.h"
#include "frontend/host/DirectSound.h"
#include "frontend/host/UdpNetwork.h"
#include "frontend/host/WindowCursors.h"
#include "platform/display/Display.h"
#include "platform/sound/AudioDevice.h"

namespace vesk {

// Defaulted here and not in the header: building, moving or destroying a unique_ptr member can
// delete its object, which needs the complete class, and the header just forward-declares them.
AppDevices::AppDevices() = default;
AppDevices::AppDevices(AppDevices&&) noexcept = default;
AppDevices& AppDevices::operator=(AppDevices&&) noexcept = default;
AppDevices::~AppDevices() = default;

// Only the display and sound devices depend on the arguments; fullscreen has no effect when
// headless. The screen and audio objects come back unopened, so the caller still has to call their
// Init.
AppDevices MakeAppDevices(bool headless, bool fullscreen) {
    AppDevices devices;
    std::unique_ptr<plat::DisplayDevice> display;
    std::unique_ptr<plat::AudioDevice> sound;
    if (headless) {
        display = std::make_unique<plat::HeadlessDisplay>();
        sound = std::make_unique<plat::HeadlessAudioDevice>();
    } else {
        plat::SdlDisplayOptions options;
        options.fullscreen = fullscreen;
        display = std::make_unique<plat::SdlDisplay>(options);
        sound = std::make_unique<plat::SdlAudioDevice>();
    }
    // The device moves into its wrapper, which owns it from then on.
    devices.screen = std::make_unique<CDirectDrawScreen>(std::move(display));
    devices.audio = std::make_unique<CDirectSound>(std::move(sound));
    devices.network = std::make_unique<CUdpNetwork>();
    devices.cursor = std::make_unique<CWindowCursors>();
    return devices;
}

} // namespace vesk
