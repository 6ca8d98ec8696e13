// What the cockpit panel hands every frame to the parts of the cockpit that
// draw round displays (the two horizon displays and the threat-sector
// display of the instrument panel) and to the head-up display's scales and
// cues.  The panel computes every value; these operations only pass them on.
// The defaults (PanelFeed.cpp) draw nothing: the panel runs without round
// displays and with the HUD's scales and cues left blank.
#pragma once

#include <cstdint>

namespace sim {

class CAircraft;
class CHud;
struct DisplayRecord;

// ---- Round displays of the instrument panel -------------------------------

// The round displays of one panel (horizon display, horizon display with a
// sprite face, sector display), owned by the panel's gauge set.  Null when
// none are made (the default).
struct PanelRoundDisplays;
PanelRoundDisplays* MakePanelRoundDisplays(DisplayRecord* display);
void DeletePanelRoundDisplays(PanelRoundDisplays* displays);
// Their rectangles from their tables (row `index` 1..4, plus 5 in the
// lowered view `variant` 1), on the display's surface.
void LayoutPanelRoundDisplays(PanelRoundDisplays* displays, DisplayRecord* display, int16_t index,
                              int16_t variant);
// The panel picture was drawn over them: the next feeds draw them whole.
void InvalidatePanelRoundDisplays(PanelRoundDisplays* displays);
// The horizon display: pitch and roll (16-bit angles, pitch signed).
void FeedHorizon(PanelRoundDisplays* displays, int16_t pitch, int16_t roll);
// The horizon display with a sprite face: roll.
void FeedSpriteHorizon(PanelRoundDisplays* displays, int16_t roll);
// The sector display: the aircraft (its threat list), its heading (the
// aircraft's own, not the panel's negated one) and the frame's change flags.
void FeedSectorDisplay(PanelRoundDisplays* displays, CAircraft* aircraft, uint16_t heading,
                       uint32_t change);
// Whether the sector display shows its marker (a panel lamp follows it).
bool SectorMarkerShown(const PanelRoundDisplays* displays);

// ---- HUD scales, ladder and cues ------------------------------------------
// (The speed, altitude and heading scales sit in the HUD's mode slots 0, 1
// and 2 and take their values through the slots' own setters.)

// Pitch ladder: pitch and roll (16-bit angles, pitch signed).
void FeedPitchLadder(CHud* hud, int16_t pitch, int16_t roll);
// Climb scale: the averaged vertical speed, tenths of a foot per minute.
void FeedClimbScale(CHud* hud, int32_t climb);
// Flight-path marker at (x, y) in HUD-window pixels.
void FeedPathMarker(CHud* hud, int16_t x, int16_t y);
// Bomb cue: designation point and predicted impact point, each relative to
// the aircraft (world units); shown = false hides it.
void FeedBombCue(CHud* hud, bool shown, const int32_t designation[3], const int32_t impact[3]);
// Air-target diamonds of the aircraft's targets.
void FeedAirTargets(CHud* hud, CAircraft* aircraft);
// Steering cue towards `point` (null: the aircraft's current waypoint): the
// marker's averaged y and the panel's heading.
struct WorldPoint;
void FeedSteeringCue(CHud* hud, CAircraft* aircraft, int16_t pathY, uint16_t heading,
                     const WorldPoint* point = nullptr);
// Shoot cue: 1 shown, 0 hidden.
void FeedShootCue(CHud* hud, int32_t shoot);

} // namespace sim
