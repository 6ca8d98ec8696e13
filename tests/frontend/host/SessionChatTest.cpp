// The chat lines of a network run on the real (headless) display output:
// drawn over the band at the top of the frame only, and never seen by the
// engine, which gets its own pixels back at the next frame.
#include "ScreenProbe.h"
#include "SessionFixture.h"

#include "frontend/host/AppDevices.h"
#include "frontend/host/Input.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

constexpr int32_t kBand = 40, kHeight = 480, kWidth = 640;

struct FramePicture {
    std::vector<uint8_t> band;
    std::vector<uint8_t> rest;
};

class SessionChatTest : public SessionTest {
protected:
    SessionChatTest() : devices(MakeAppDevices(true, false)) {
        devices.screen->Init();
        Devices().screen = devices.screen.get();
        Devices().audio = devices.audio.get();
        network.AddLocal(0x4301);
    }

    // A network run of mission 3; `record` or `play` a recording.  `act`
    // after each presented frame (before its picture is kept).
    std::vector<FramePicture> Run(bool playback, const std::string& file, uint32_t frames,
                                  std::function<void(WatchedRun&)> act) {
        CMission mission(3, TerrainPath(), ModelsPath());
        WatchedRun run(&mission, nullptr, true, false, RunEnginePath());
        EXPECT_EQ(run.Start(nullptr, playback, file), 1);
        std::vector<FramePicture> pictures;
        run.frameLimit = frames;
        run.onFrame = [&](WatchedRun& r) {
            pictures.push_back({FrameRows(Devices().screen, 0, kBand), FrameRows(Devices().screen, kBand, kHeight - kBand)});
            if (act) act(r);
        };
        run.RunLoop();
        return pictures;
    }

    AppDevices devices;
};

TEST_F(SessionChatTest, ChatLinesAreDrawnInTheBandOnlyAndTheEngineGetsItsPixelsBack) {
    const std::string file = dir / "chat.rec";
    // Run A: a received line at frame 3, the typing prompt from frame 251 on;
    // the mouse moves every frame, so the recording has an entry for each.
    std::vector<FramePicture> withChat;
    {
        EngineSettings engine("chat=3");
        withChat = Run(false, file, 300, [&](WatchedRun& r) {
            desk.MouseMove({int32_t(r.presented * 7 % kWidth), int32_t(r.presented * 3 % kHeight)});
            if (r.presented == 250) r.SetTyping(true);
            if (r.presented == 3) {
                EXPECT_EQ(r.ReceivedLine(), "hello 3");
            }
        });
    }
    // Run B plays A back without any chat: the engine draws the same pictures.
    const std::vector<FramePicture> without = Run(true, file, 300, nullptr);
    ASSERT_EQ(withChat.size(), 300u);
    ASSERT_EQ(without.size(), withChat.size());

    for (size_t i = 0; i < withChat.size(); ++i) {
        const uint32_t frame = uint32_t(i + 1);
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_EQ(withChat[i].rest.size(), size_t(kWidth) * (kHeight - kBand));
        EXPECT_TRUE(withChat[i].rest == without[i].rest);
        const std::vector<uint8_t>& a = withChat[i].band;
        const std::vector<uint8_t>& b = without[i].band;
        // Rows of the band that differ.
        int32_t top = kBand, bottom = -1;
        for (int32_t y = 0; y < kBand; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (a[size_t(y * kWidth + x)] != b[size_t(y * kWidth + x)]) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        // The received line shows for ten seconds (200 frames of 50 ms) from
        // the frame it came in; the prompt from the frame after it was begun.
        const bool line = frame >= 3 && frame < 203, prompt = frame > 250;
        if (!line && !prompt) {
            EXPECT_EQ(bottom, -1);
        } else {
            EXPECT_EQ(top, line ? 1 : 15);
            EXPECT_LT(bottom, prompt ? 25 : 11);
            EXPECT_GE(bottom, prompt ? 15 : 1);
        }
    }
}

} // namespace
} // namespace vesk::test
