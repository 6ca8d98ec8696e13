// The SDL display drawing into a window it does not own, behind a header
// that names no display types (they cannot be used beside the window
// layer's headers).
#pragma once

#include <memory>

struct SDL_Window;
struct SDL_Renderer;

namespace plat {
class SdlDisplay;
}

namespace testsupport {

class SharedWindowOutput {
public:
    SharedWindowOutput(SDL_Window* window, SDL_Renderer* renderer);
    ~SharedWindowOutput();
    bool SetMode(int width, int height);
    void Hide();
    void Show();

private:
    std::unique_ptr<plat::SdlDisplay> display_;
};

} // namespace testsupport
