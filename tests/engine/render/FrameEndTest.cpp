/*
 * Checks what happens at the edges of a frame: the host's surface reaching the display record and
 * its views, the cursor being hidden around writes, and the release or reset of the display state.
 * A recording function stands in for the host's cursor call, and a small scene decides whether the
 * display counts as active. Cursor state, display records and span views are global, so the
 * fixture resets the cursor for each test and the tests compare whole call logs. Drawing follows
 * one path: Configure, Background, then EndFrame, which writes the pixels.
 */
#include "RenderFixture.h"

#include "engine/game/FrameStep.h"

#include <gmock/gmock.h>

#include <utility>
#include <vector>

using namespace sim;

namespace {

// Supplies the display state the cursor code asks for; tests flip active to switch the display off
// without removing the scene.
struct Scene : CDisplayScene {
    void BlendHaze(const ColourEntry& s, ColourEntry& out) override { out = s; }
    void MarkPaletteDirty() override {}
    bool DisplayActive() const override { return active; }
    bool active = true;
};

// The host takes a plain function pointer, which cannot carry a fixture, so the log is a static
// that SetUp must clear.
std::vector<std::pair<void*, int32_t>>& CursorCalls() {
    static std::vector<std::pair<void*, int32_t>> calls;
    return calls;
}

void RecordSetCursor(void* cursor, int32_t visible) {
    CursorCalls().emplace_back(cursor, visible);
}

class FrameEnd : public rendertest::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        CursorCalls().clear();
        host.sim.SetCursor = &RecordSetCursor;
        SetDisplayScene(&scene);
        ResetCursorState();
    }
    void TearDown() override {
        // The scene is a fixture member, so it is unregistered before the fixture goes away.
        SetDisplayScene(nullptr);
        RenderTest::TearDown();
    }
    Scene scene;
};

using Calls = std::vector<std::pair<void*, int32_t>>;

TEST_F(FrameEnd, TheFramesSurfaceReachesDisplayZeroAndTheViewsDrawingIntoIt) {
    Configure(64, 48);
    CSpanView area;
    area.BindArea(Record(), 4, 8, 16, 16);
    EXPECT_EQ(area.Surface(), display.pixels.data() + 4 * 64 + 8);
    std::vector<uint8_t> other(80 * 48);
    // Only the 80 of the last argument arrives as the pitch; the 0x10000 above it does not.
    ProcessFrame(0, 1, other.data(), 0x10000 + 80);
    EXPECT_EQ(Record()->surface, other.data());
    EXPECT_EQ(Record()->pitch, 80);
    EXPECT_EQ(View()->Surface(), other.data());
    // The bound area keeps its row 4 and column 8 and is placed again with the new pitch: offset 4
    // * 80 + 8 = 328, where it was 4 * 64 + 8 = 264.
    EXPECT_EQ(area.Surface(), other.data() + 4 * 80 + 8);
    // Without rendering the surface stays.
    ProcessFrame(0, 0, nullptr, 0);
    EXPECT_EQ(Record()->surface, other.data());
}

TEST_F(FrameEnd, TheCursorIsHiddenWhileTheViewsWrite) {
    Configure(64, 48);
    const uint16_t sky = colours.Add(1, 2, 3);
    ShowCursor();
    EXPECT_EQ(CursorCalls(), (Calls{{nullptr, 1}}));
    Background(sky);
    EndFrame();
    // The first entry is from ShowCursor; EndFrame adds the hide before writing and the show after
    // it.
    EXPECT_EQ(CursorCalls(), (Calls{{nullptr, 1}, {nullptr, 0}, {nullptr, 1}}));
    EXPECT_TRUE(CursorShown());
    HideCursor();
    HideCursor();
    // The second hide finds the cursor already hidden and sends nothing, so the count goes from 3
    // to 4 only.
    EXPECT_EQ(CursorCalls().size(), 4u);
    EndFrame();
    EXPECT_EQ(CursorCalls().size(), 4u);  // not shown: left alone
}

TEST_F(FrameEnd, CursorShapesGoToTheHostOnlyWhileTheDisplayIsActive) {
    int handles[8];
    for (int16_t i = 0; i < 8; ++i)
        SetEngineCursor(i, &handles[i]);
    SetCursorShape(3);
    SetCursorShape(3);
    EXPECT_EQ(CursorCalls(), (Calls{{&handles[3], 1}}));
    EXPECT_EQ(CursorShape(), 3);
    scene.active = false;
    SetCursorShape(5);
    ShowCursor();
    EXPECT_EQ(CursorCalls().size(), 1u);
    // A request made while inactive is dropped, not stored for later: the shape stays 3.
    EXPECT_EQ(CursorShape(), 3);
    SetDisplayScene(nullptr);  // no scenario: no display either
    SetCursorShape(5);
    EXPECT_EQ(CursorCalls().size(), 1u);
    // The host may have no cursor function at all.
    SetDisplayScene(&scene);
    scene.active = true;
    host.sim.SetCursor = nullptr;
    SetCursorShape(6);
    // Without a host function the shape is still remembered.
    EXPECT_EQ(CursorShape(), 6);
}

TEST_F(FrameEnd, AfterLeavingTheDisplayTheFirstFrameRewritesEveryPixel) {
    Configure(64, 48);
    const uint16_t sky = colours.Add(1, 2, 3);
    ShowCursor();
    SetCursorShape(2);
    Background(sky);
    EndFrame();
    CursorCalls().clear();
    ReleaseSpanViews();
    EXPECT_EQ(CursorCalls(), (Calls{{nullptr, 0}, {nullptr, 1}}));  // hidden, then shape 0
    EXPECT_EQ(CursorShape(), 0);
    for (int16_t i = 0; i < SpanViewCount(); ++i)
        EXPECT_FALSE(SpanViewAt(i)->BuffersAllocated());
    EndFrame();  // nothing to flush, nothing breaks

    // The same sky is drawn again over a marker value. Had the views still compared with the
    // earlier frame, unchanged pixels would be skipped and some 0x99 would remain.
    std::fill(display.pixels.begin(), display.pixels.end(), 0x99);
    ConfigureDisplays(display.descs);
    CurrentClipRect() = {0, 0, 4 * 48, 4 * 64 - 1};
    Background(sky);
    EndFrame();
    EXPECT_EQ(std::count(display.pixels.begin(), display.pixels.end(), 0x99), 0);
    // Palette assignments started afresh: the colour was sent again.
    EXPECT_EQ(rendertest::PaletteCalls().back().indices, std::vector<uint8_t>{10});
}

TEST_F(FrameEnd, ARunResetGivesBackEveryRecordAndView) {
    Configure(64, 48);
    EXPECT_EQ(SpanViewCount(), 5);
    // The reset drops the records as well as the views, so the calls below must cope with having
    // no display 0.
    ResetEngineState();
    EXPECT_EQ(SpanViewCount(), 0);
    EXPECT_EQ(DisplayRecordAt(0), nullptr);
    EXPECT_EQ(sim::Palettes().matchTolerance, 75);
    // Before the records exist the host's calls find nothing to do.
    display.Describe(64, 48);
    ConfigureDisplays(display.descs);
    const uint8_t colour[6] = {1, 2, 3, 0, 0, 0};
    EXPECT_EQ(host.sim.SimPaletteIndex(0, colour, 3), 0u);
    EndFrame();
}

} // namespace
