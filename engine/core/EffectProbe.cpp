/*
 * Keeps one replaceable watcher and passes it each reported effect request, doing nothing when
 * none is set.
 */
#include "engine/core/EffectProbe.h"

namespace sim {
namespace {

constinit IEffectProbe* gProbe = nullptr;

} // namespace

IEffectProbe* SetEffectProbe(IEffectProbe* probe) {
    IEffectProbe* previous = gProbe;
    gProbe = probe;
    return previous;
}

void ReportEffect(const EffectRequest& request) {
    if (gProbe)
        gProbe->Spawned(request);
}

} // namespace sim
