#include "engine/game/FrameHooks.h"

#include "engine/core/Scenario.h"
#include "engine/game/WorldTick.h"
#include "engine/render/SpanView.h"

namespace sim {
namespace {

constinit CFrameProbe* gProbe = nullptr;

} // namespace

void SetFrameProbe(CFrameProbe* probe) {
    gProbe = probe;
}

void SetFrameSurface(uint8_t* surface, uint16_t pitch) {
    if (gProbe)
        gProbe->OnSurface(surface, pitch);
    // Display record 0 and the span views drawing into it (span view 0 and
    // an open inset) take the frame's surface.
    SetDisplaySurface(0, surface, pitch);
}

void ScenarioTick(uint16_t render) {
    if (gProbe)
        gProbe->OnTick(render);
    RunScenarioTick(render);
}

void ScenarioRenderAll() {
    if (gProbe)
        gProbe->OnRenderAll();
    if (CScenario* s = CurrentScenario())
        s->RenderAll();
}

void ScenarioReportTrackedObjects() {
    if (gProbe)
        gProbe->OnReport();
    if (CScenario* s = CurrentScenario())
        s->ReportTrackedObjects();
}

} // namespace sim
