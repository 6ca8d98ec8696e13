/*
 * Drives the frame step with a recording probe in place of the world and checks which calls
 * arrive, in what order and with what data. The probe adds a short mark to a string for each call
 * and copies the input record and tick counter as each tick sees them. The tests vary the run
 * word, the render and report flags and the presence of the blocks. SIM_Init must succeed before
 * the probe is set, since the run word and input come from the host's table.
 */
#include "engine/core/EngineFixture.h"

#include "support/HostBlocks.h"

#include "engine/game/EngineExports.h"
#include "engine/core/EngineState.h"
#include "engine/game/FrameHooks.h"
#include "engine/game/FrameStep.h"

#include <cstring>
#include <string>
#include <vector>

using namespace sim;
using testsupport::HostBlocks;

namespace {

// Writes down each call of the frame step into the world, with what the
// tick saw of "siminfo".
class Recorder final : public CFrameProbe {
public:
    // simInfo may be null, in which case the ticks are still written down but no input or counter
    // is stored.
    explicit Recorder(zabi::SimInfo* simInfo) : simInfo_(simInfo) {}

    void OnSurface(uint8_t* surface, uint16_t pitch) override {
        calls += "S ";
        surfaces.push_back(surface);
        pitches.push_back(pitch);
    }
    void OnTick(uint16_t render) override {
        calls += render ? "T1 " : "T0 ";
        // Copied by value, because the frame step changes the record between ticks and restores it
        // at the end.
        if (simInfo_ && simInfo_->inputRecords[0])
            inputs.push_back(*simInfo_->inputRecords[0]);
        if (simInfo_)
            counters.push_back(simInfo_->extraTicks);
    }
    void OnRenderAll() override { calls += "R "; }
    void OnReport() override { calls += "M "; }

    std::string calls;
    std::vector<uint8_t*> surfaces;
    std::vector<uint16_t> pitches;
    std::vector<zabi::InputRecord> inputs;
    std::vector<int16_t> counters;

private:
    zabi::SimInfo* simInfo_;
};

class FrameStep : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(SIM_Init(&host.table), 1u);
        SetFrameProbe(&recorder);
    }

    HostBlocks host;
    // Declared after `host`, whose sim block it points to, so it is built later and destroyed
    // earlier.
    Recorder recorder{&host.sim};
    uint8_t surface[64] = {};
};

TEST_F(FrameStep, CallsInOrder) {
    struct Case { uint32_t report, render; int16_t runWord; const char* want; };
    const Case cases[] = {
        {0, 1, zabi::kRunRunning, "S T1 R "},
        {1, 1, zabi::kRunRunning, "S T1 R M "},
        {1, 0, zabi::kRunRunning, "T0 M "},
        {0, 0, zabi::kRunFrozen, "T0 "},
        {0, 1, zabi::kRunFast, "S T1 R T0 T0 "},
        {1, 1, zabi::kRunFast, "S T1 R M T0 M T0 M "},  // reported three times
        {1, 0, zabi::kRunFast, "T0 M T0 M T0 M "},
        {0, 0, 3, "T0 "},
    };
    // Fast time runs three ticks. Only the first can render, so the surface and render calls
    // appear once, while a requested report follows each tick.
    for (const Case& c : cases) {
        recorder.calls.clear();
        host.sim.runWord = c.runWord;
        // Cleared for each case, so the 1 checked below was set by this call.
        gEngine.frameDone = 0;
        SIM_ProcessEvent(c.report, c.render, surface, 640);
        EXPECT_EQ(recorder.calls, c.want) << "report " << c.report << " render " << c.render
                                          << " run word " << c.runWord;
        EXPECT_EQ(gEngine.frameDone, 1);
    }
}

TEST_F(FrameStep, FastTimeGivesTheKeyToTheFirstTickOnlyAndRestoresTheRecord) {
    host.sim.runWord = zabi::kRunFast;
    host.sim.extraTicks = 0;
    // The key code 0x41 and the key-down byte 1 are the last two bytes. The extra ticks must see
    // those two as 0 and the first ten unchanged.
    const uint8_t bytes[12] = {0, 0x15, 0x81, 0x7F, 0, 0xFF, 3, 0x40, 0x90, 0x01, 0x41, 1};
    std::memcpy(&host.input, bytes, sizeof bytes);

    ProcessFrame(0, 1, surface, 640);

    ASSERT_EQ(recorder.inputs.size(), 3u);
    EXPECT_EQ(recorder.inputs[0].keyCode, 0x41);
    EXPECT_EQ(recorder.inputs[0].keyDown, 1);
    for (size_t t = 1; t < 3; ++t) {
        EXPECT_EQ(recorder.inputs[t].keyCode, 0) << t;
        EXPECT_EQ(recorder.inputs[t].keyDown, 0) << t;
        // Buttons and channels still act in the extra ticks.
        EXPECT_EQ(std::memcmp(&recorder.inputs[t], bytes, 10), 0) << t;
    }
    // The first tick sees the counter at 0 and the two extra ones see 2 and 1. Afterwards it is 0
    // again.
    EXPECT_EQ(recorder.counters, (std::vector<int16_t>{0, 2, 1}));
    EXPECT_EQ(std::memcmp(&host.input, bytes, sizeof bytes), 0);
    EXPECT_EQ(host.sim.extraTicks, 0);

    // Without input record 0 fast time still runs its ticks.
    host.sim.inputRecords[0] = nullptr;
    recorder.calls.clear();
    ProcessFrame(0, 0, nullptr, 0);
    EXPECT_EQ(recorder.calls, "T0 T0 T0 ");
}

TEST_F(FrameStep, OnlyRenderedFramesHandOverTheSurface) {
    uint8_t other[64] = {};
    // 0x00120280 keeps 0x0280 as its pitch, which is 640.
    SIM_ProcessEvent(0, 1, surface, 0x00120280);  // only the low 16 bits of the pitch
    SIM_ProcessEvent(1, 0, other, 1024);
    SIM_ProcessEvent(0, 0, nullptr, 0);
    ASSERT_EQ(recorder.surfaces.size(), 1u);
    EXPECT_EQ(recorder.surfaces[0], surface);
    EXPECT_EQ(recorder.pitches[0], 0x0280);
}

// The host still asks for fast time, but with the table forgotten that must have no effect: one
// tick runs and extraTicks stays 9. The report and the frameDone mark do not depend on the blocks.
TEST_F(FrameStep, WithoutBlocksOneTickRuns) {
    ResetEngineState();  // forget the table
    SetFrameProbe(&recorder);
    host.sim.runWord = zabi::kRunFast;
    host.sim.extraTicks = 9;
    recorder.calls.clear();
    SIM_ProcessEvent(1, 0, nullptr, 0);
    EXPECT_EQ(recorder.calls, "T0 M ");
    EXPECT_EQ(host.sim.extraTicks, 9);
    EXPECT_EQ(gEngine.frameDone, 1);
}

} // namespace
