#include "engine/core/FrameHooks.h"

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

// No scenario exists yet: the other hooks only tell the probe.

void ScenarioTick(uint16_t render) {
    if (gProbe)
        gProbe->OnTick(render);
}

void ScenarioRenderAll() {
    if (gProbe)
        gProbe->OnRenderAll();
}

void ScenarioReportTrackedObjects() {
    if (gProbe)
        gProbe->OnReport();
}

} // namespace sim
