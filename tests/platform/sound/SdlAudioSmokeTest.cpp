#include "platform/sound/AudioDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace plat {
namespace {

// SDL's dummy audio driver runs the callback on its own thread in real time.
TEST(SdlAudioSmoke, DummyDriverRunsTheMixer) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Mixer mixer;
    SdlAudioDevice device;
    ASSERT_TRUE(device.Open(mixer, 22050)) << device.error();
    EXPECT_TRUE(device.IsOpen());
    EXPECT_GT(mixer.outputRate(), 0u);
    mixer.Play(0, SoundBuffer::FromSamples(22050, 1, std::vector<int16_t>(2048, 1000)), true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mixer.framesMixed() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(mixer.framesMixed(), 0u);
    device.Close();
    EXPECT_FALSE(device.IsOpen());
    // Open again after a close, as the program does around the pause window.
    ASSERT_TRUE(device.Open(mixer, 22050)) << device.error();
    device.Close();
}

} // namespace
} // namespace plat
