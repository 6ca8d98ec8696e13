// What the views and their panes use of the cockpit panel, through the
// panel seam: the panel made for a pane, drawn into it, its status area,
// HUD colour, brightness and light, and the clicks on its rectangles.
#include "engine/cockpit/CockpitPanel.h"
#include "engine/cockpit/PanelGauges.h"
#include "engine/render/PanelSeams.h"
#include "engine/render/ViewPane.h"

namespace sim {

CPanePanel* CPanelSeams::PanelCreate(const PanelRequest& request) {
    return MakeCockpitPanel(request);
}

void CPanelSeams::PanelPrepare(DisplayRecord* display) {
    PrepareCockpitGauges(display);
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
