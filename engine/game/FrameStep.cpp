#include "engine/game/FrameStep.h"

#include "engine/core/EngineState.h"
#include "engine/game/FrameHooks.h"

namespace sim {
namespace {

void RunFastTicks(zabi::SimInfo& simInfo, uint32_t report) {
    // The frame's key event belongs to the first tick only: the extra ticks
    // see the record without it, and the program gets its record back as it
    // was.
    zabi::InputRecord* input = simInfo.inputRecords[0];
    zabi::InputRecord saved{};
    if (input) {
        saved = *input;
        input->keyDown = 0;
        input->keyCode = 0;
    }
    simInfo.extraTicks = 2;
    while (simInfo.extraTicks > 0) {
        ScenarioTick(0);
        if (report)
            ScenarioReportTrackedObjects();
        simInfo.extraTicks = static_cast<int16_t>(simInfo.extraTicks - 1);
    }
    if (input)
        *input = saved;
}

} // namespace

void ProcessFrame(uint32_t report, uint32_t render, uint8_t* surface, uint32_t pitch) {
    if (render)
        SetFrameSurface(surface, static_cast<uint16_t>(pitch));
    ScenarioTick(render ? 1 : 0);
    if (render)
        ScenarioRenderAll();
    if (report)
        ScenarioReportTrackedObjects();
    zabi::SimInfo* simInfo = gEngine.blocks.simInfo;
    if (simInfo && simInfo->runWord == zabi::kRunFast)
        RunFastTicks(*simInfo, report);
    gEngine.frameDone = 1;
}

} // namespace sim
