#include "engine/core/FrameHooks.h"

namespace sim {
namespace {

constinit CFrameProbe* gProbe = nullptr;

} // namespace

void SetFrameProbe(CFrameProbe* probe) {
    gProbe = probe;
}

// No display records, span views or scenario exist yet: each hook only tells
// the probe.

void SetFrameSurface(uint8_t* surface, uint16_t pitch) {
    if (gProbe)
        gProbe->OnSurface(surface, pitch);
}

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
