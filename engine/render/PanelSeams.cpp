#include "engine/render/PanelSeams.h"

#include "engine/cockpit/CockpitPanel.h"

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
    return MakeCockpitPanel(request);
}

void CPanelSeams::PanelDelete(CPanePanel* panel) {
    delete panel;
}

void CPanelSeams::PanelRender(CPanePanel* panel, ViewPane* pane) {
    if (CCockpitPanel* p = AsCockpitPanel(panel); p && pane)
        p->Render(*pane);
}

void CPanelSeams::PanelRefreshStatusArea(CPanePanel* panel) {
    if (CCockpitPanel* p = AsCockpitPanel(panel))
        p->RefreshStatusArea();
}

void CPanelSeams::PanelUpdateHudColour(CPanePanel* panel) {
    if (CCockpitPanel* p = AsCockpitPanel(panel))
        p->UpdateHudColour();
}

void CPanelSeams::PanelSetBrightness(CPanePanel* panel, int16_t brightness) {
    if (CCockpitPanel* p = AsCockpitPanel(panel))
        p->SetBrightness(static_cast<uint16_t>(brightness < 0 ? 0 : brightness > 256 ? 256 : brightness));
}

void CPanelSeams::PanelRelight(CPanePanel* panel) {
    if (panel)
        panel->Relight();
}

void CPanelSeams::PanelClick(CPanePanel* panel, int16_t x, int16_t y, int16_t entry) {
    (void)x;
    (void)y;
    if (CCockpitPanel* p = AsCockpitPanel(panel))
        p->Click(entry);
}

} // namespace sim
