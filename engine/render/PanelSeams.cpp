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

CPanePanel* CPanelSeams::PanelCreate(const PanelRequest& request) {
    (void)request;
    return nullptr;
}

void CPanelSeams::PanelDelete(CPanePanel* panel) {
    delete panel;
}

void CPanelSeams::PanelRender(CPanePanel* panel, ViewPane* pane) {
    (void)panel;
    (void)pane;
}

void CPanelSeams::PanelRefreshStatusArea(CPanePanel* panel) {
    (void)panel;
}

void CPanelSeams::PanelUpdateHudColour(CPanePanel* panel) {
    (void)panel;
}

void CPanelSeams::PanelSetBrightness(CPanePanel* panel, int16_t brightness) {
    (void)panel;
    (void)brightness;
}

void CPanelSeams::PanelRelight(CPanePanel* panel) {
    if (panel)
        panel->Relight();
}

void CPanelSeams::PanelClick(CPanePanel* panel, int16_t x, int16_t y, int16_t entry) {
    (void)panel;
    (void)x;
    (void)y;
    (void)entry;
}

} // namespace sim
