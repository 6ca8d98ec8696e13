/*
 * Holds the one shared set of drop counters.
 */
#include "engine/render/RenderStats.h"

#include "engine/core/EngineState.h"

namespace sim {
namespace {

constinit RenderStats gStats{};

const CRunReset gStatsReset(&ResetRenderStatistics);

} // namespace

RenderStats& RenderStatistics() {
    return gStats;
}

void ResetRenderStatistics() {
    // Assigned in place, so references already handed out stay valid.
    gStats = RenderStats{};
}

} // namespace sim
