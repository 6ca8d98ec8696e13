#include "engine/render/PanelSeams.h"

#include "engine/core/EngineState.h"
#include "engine/render/ViewPane.h"

namespace sim {

namespace {

CPanelSeams gDefaultPanelSeams;
CPanelSeams* gPanelSeams = &gDefaultPanelSeams;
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

CPanelSeams& PanelSeams() {
    return *gPanelSeams;
}

CPanelSeamsScope::CPanelSeamsScope(CPanelSeams* seams) : previous_(gPanelSeams) {
    gPanelSeams = seams ? seams : &gDefaultPanelSeams;
}

CPanelSeamsScope::~CPanelSeamsScope() {
    gPanelSeams = previous_;
}

// The operations themselves are the cockpit panel's
// (engine/cockpit/PanelServices.cpp).

} // namespace sim
