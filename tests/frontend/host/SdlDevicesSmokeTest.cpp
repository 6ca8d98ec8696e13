/*
 * Drives the display and sound outputs through SDL's dummy drivers, so no screen or sound card is
 * needed. The display test draws frames in both modes around a hide and show, then attaches to a
 * window lent by its owner and back to one of the device's own. The audio test opens and releases
 * the device twice, each time waiting for the mixer to advance.
 */
#include "frontend/host/DirectDrawScreen.h"
#include "frontend/host/DirectSound.h"
#include "frontend/host/Sound.h"
#include "platform/display/Display.h"

#include "formats/ByteIo.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace vesk {
namespace {

// Lends its window and renderer to the device; with both null the device makes its own.
class SdlOwner : public CScreenOwner {
public:
    SdlOwner(SDL_Window* w = nullptr, SDL_Renderer* r = nullptr) : window(w), renderer(r) {}
    void ShowAndActivate() override {}
    void HideWindow() override {}
    CDrawContext* GetDC() override { return nullptr; }
    int ReleaseDC(CDrawContext*) override { return 0; }
    SDL_Window* DisplayWindow() override { return window; }
    SDL_Renderer* DisplayRenderer() override { return renderer; }
    SDL_Window* window;
    SDL_Renderer* renderer;
};

// The text context is taken only after EndDraw and given back before Present. A failed ASSERT
// leaves this function alone; the calling test goes on.
void RunFrame(CDirectDrawScreen& screen) {
    screen.Lock();
    ASSERT_NE(screen.Surface(), nullptr);
    // Rows cycle through the values 40 to 139, so row 250 gets 90; stepping by Pitch finds each
    // row's start even if rows are padded.
    for (int32_t y = 0; y < screen.CurrentMode()->height; ++y)
        std::fill_n(screen.Surface() + y * screen.Pitch(), screen.CurrentMode()->width, uint8_t(40 + y % 100));
    screen.EndDraw();
    CDrawContext* dc = screen.GetDC();
    ASSERT_NE(dc, nullptr);
    dc->SetTextColor(MakeColorRef(255, 0, 0));
    EXPECT_EQ(dc->TextOut(4, 1, "chat"), 1);
    EXPECT_EQ(screen.ReleaseDC(dc), 1);
    screen.Present();
}

// SDL's dummy video driver: windows, renderers and textures that draw nowhere.
TEST(SdlDevicesSmoke, TheDisplayOutputOnTheDummyDriver) {
    // Set before SDL's video starts, since the driver is chosen then.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The screen takes ownership on the next line; this pointer is good only while the screen
    // lives.
    auto* device = new plat::SdlDisplay(plat::SdlDisplayOptions{false, "Zev Vesk", nullptr, nullptr});
    CDirectDrawScreen screen{std::unique_ptr<plat::DisplayDevice>(device)};
    ASSERT_EQ(screen.Init(), 1);
    ASSERT_EQ(screen.Modes().size(), 2u);
    for (int mode : {0, 1}) {
        ASSERT_EQ(screen.SetMode(mode), 1);
        SdlOwner owner;
        ASSERT_EQ(screen.Attach(&owner), 1) << device->error();
        EXPECT_NE(device->window(), nullptr);
        RunFrame(screen);
        screen.Hide();
        screen.Show();
        RunFrame(screen);
        screen.Detach();
    }

    // The window layer's own window and renderer.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("desktop", 0, 0, 640, 480, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    SdlOwner shared(window, renderer);
    ASSERT_EQ(screen.SetMode(0), 1);
    ASSERT_EQ(screen.Attach(&shared), 1) << device->error();
    EXPECT_EQ(device->window(), window);
    EXPECT_EQ(device->renderer(), renderer);
    RunFrame(screen);
    screen.Detach();
    SdlOwner ownWindow;  // back to a window of the device's own
    ASSERT_EQ(screen.Attach(&ownWindow), 1) << device->error();
    EXPECT_NE(device->window(), window);
    screen.Detach();
    // The lent pair is still the test's to destroy, once the device has let go of it, renderer
    // before window.
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// SDL's dummy audio driver runs the mixer on its own thread in real time.
TEST(SdlDevicesSmoke, TheAudioDeviceOnTheDummyDriver) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    CDirectSound audio(std::make_unique<plat::SdlAudioDevice>(), 22050);
    CSound tone("tone.wav", SoundKind::File, kSoundLoop, 1);
    formats::ByteWriter w;
    // A tenth of a second of square wave: 2205 samples at 22050 a second, 50 to a period, so 441
    // Hz.
    for (int i = 0; i < 2205; ++i) w.i16(int16_t(i % 50 < 25 ? 4000 : -4000));
    ASSERT_EQ(tone.SetImage(formats::WriteWave(formats::PcmFormat(22050, 1, 16), w.data())), 1);
    for (int round = 0; round < 2; ++round) {  // released and opened again, as around the pause window
        ASSERT_EQ(audio.Init(), 1) << audio.Error();
        audio.Play(1, tone);
        EXPECT_EQ(audio.IsPlaying(1), 1);
        const uint64_t start = audio.Mixer().framesMixed();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The count advances on the mixer's thread; the five-second limit turns a stalled driver
        // into a failed check instead of a hang.
        while (audio.Mixer().framesMixed() == start && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GT(audio.Mixer().framesMixed(), start);
        EXPECT_EQ(audio.IsPlaying(1), 1);  // looping
        EXPECT_EQ(audio.Release(), 1);
        EXPECT_EQ(audio.IsPlaying(1), 0);
    }
}

} // namespace
} // namespace vesk
