// Default feeds: no round displays are made and the HUD's scales and cues
// draw nothing (see PanelFeed.h).
#include "engine/cockpit/PanelFeed.h"

namespace sim {

PanelRoundDisplays* MakePanelRoundDisplays(DisplayRecord*) { return nullptr; }
void DeletePanelRoundDisplays(PanelRoundDisplays*) {}
void LayoutPanelRoundDisplays(PanelRoundDisplays*, DisplayRecord*, int16_t, int16_t) {}
void FeedHorizon(PanelRoundDisplays*, int16_t, int16_t) {}
void FeedSpriteHorizon(PanelRoundDisplays*, int16_t) {}
void FeedSectorDisplay(PanelRoundDisplays*, CAircraft*, uint16_t, uint32_t) {}
bool SectorMarkerShown(const PanelRoundDisplays*) { return false; }

void FeedPitchLadder(CHud*, int16_t, int16_t) {}
void FeedClimbScale(CHud*, int32_t) {}
void FeedPathMarker(CHud*, int16_t, int16_t) {}
void FeedBombCue(CHud*, bool, const int32_t[3], const int32_t[3]) {}
void FeedAirTargets(CHud*, CAircraft*) {}
void FeedSteeringCue(CHud*, CAircraft*, int16_t, uint16_t) {}
void FeedShootCue(CHud*, int32_t) {}

} // namespace sim
