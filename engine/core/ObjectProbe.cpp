/*
 * Passes each reported call record on to the one installed probe, or drops it when none is set.
 */
#include "engine/core/ObjectProbe.h"

namespace sim {
namespace {

constinit IObjectProbe* gProbe = nullptr;

} // namespace

IObjectProbe* SetObjectProbe(IObjectProbe* probe) {
    IObjectProbe* previous = gProbe;
    gProbe = probe;
    return previous;
}

bool ObjectProbeSet() {
    return gProbe != nullptr;
}

void ReportObjectCall(const ObjectCallRecord& call) {
    if (gProbe)
        gProbe->Called(call);
}

} // namespace sim
