// Default feeds: no round displays are made (see PanelFeed.h).
#include "engine/cockpit/PanelFeed.h"

namespace sim {

PanelRoundDisplays* MakePanelRoundDisplays(DisplayRecord*) { return nullptr; }
void DeletePanelRoundDisplays(PanelRoundDisplays*) {}
void LayoutPanelRoundDisplays(PanelRoundDisplays*, DisplayRecord*, int16_t, int16_t) {}
void FeedHorizon(PanelRoundDisplays*, int16_t, int16_t) {}
void FeedSpriteHorizon(PanelRoundDisplays*, int16_t) {}
void FeedSectorDisplay(PanelRoundDisplays*, CAircraft*, uint16_t, uint32_t) {}
bool SectorMarkerShown(const PanelRoundDisplays*) { return false; }

// The HUD feeds are in HudFeed.cpp.

} // namespace sim
