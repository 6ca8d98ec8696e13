/*
 * Holds the one shared view state and its run reset.
 */
#include "engine/render/RenderState.h"

#include "engine/core/EngineState.h"

namespace sim {
namespace {

constinit RenderState gRender{};

void ResetRenderState() {
    // Interpolation returns to 256, not 0.
    gRender = RenderState{};
}

const CRunReset gRenderReset(&ResetRenderState);

} // namespace

RenderState& Render() {
    return gRender;
}

} // namespace sim
