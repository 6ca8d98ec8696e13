#include "engine/render/PanelRequest.h"

#include "engine/core/EngineState.h"

namespace sim {

namespace {

PanelSlideState gPanelSlide{0, 0};

// The slide belongs to the run: a second run starts with the panel up.
void ResetPanelSlide() {
    gPanelSlide = PanelSlideState{0, 0};
}
const CRunReset gPanelSlideReset(&ResetPanelSlide);

} // namespace

PanelSlideState& PanelSlide() {
    return gPanelSlide;
}

} // namespace sim
