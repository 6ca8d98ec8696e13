/*
 * Wraps a caller's SDL window and renderer in a display and forwards mode changes, hiding and
 * showing to it, always asking for a depth of 8 bits.
 */
#include "SharedWindowOutput.h"

#include "platform/display/Display.h"

namespace testsupport {

SharedWindowOutput::SharedWindowOutput(SDL_Window* window, SDL_Renderer* renderer) {
    plat::SdlDisplayOptions options;
    options.window = window;
    options.renderer = renderer;
    display_ = std::make_unique<plat::SdlDisplay>(options);
}

// Defaulted here because the header only forward-declares SdlDisplay, and unique_ptr needs the
// complete type to delete it.
SharedWindowOutput::~SharedWindowOutput() = default;

bool SharedWindowOutput::SetMode(int width, int height) { return display_->SetMode({width, height, 8}); }
void SharedWindowOutput::Hide() { display_->Hide(); }
void SharedWindowOutput::Show() { display_->Show(); }

} // namespace testsupport
