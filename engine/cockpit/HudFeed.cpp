// The panel's feeds of the HUD's scales, ladder and cues (see PanelFeed.h):
// each reaches its element and turns world offsets with the camera of the
// view being drawn.
#include "engine/cockpit/PanelFeed.h"

#include "engine/aircraft/Aircraft.h"
#include "engine/cockpit/Hud.h"
#include "engine/render/Eyepoint.h"

namespace sim {
namespace {

// The camera of the view being drawn (the active eyepoint); a run without
// one keeps what the HUD context holds.
void TakeCamera() {
    if (CEyepoint* e = ActiveEyepoints[0]) {
        const Placement& p = e->RenderPlacement();
        Hud().camera = p.matrix;
        Hud().eye = p.position;
    }
}

bool Ready(CHud* hud) {
    return hud && hud->Complete();
}

} // namespace

void FeedPitchLadder(CHud* hud, int16_t pitch, int16_t roll) {
    if (Ready(hud))
        hud->pitchLadder->SetAttitude(pitch, roll);
}

void FeedClimbScale(CHud* hud, int32_t climb) {
    if (Ready(hud))
        hud->climbScale->SetValue(climb);
}

void FeedPathMarker(CHud* hud, int16_t x, int16_t y) {
    if (Ready(hud))
        hud->flightPathMarker->SetPosition(x, y);
}

void FeedBombCue(CHud* hud, bool shown, const int32_t designation[3], const int32_t impact[3]) {
    if (!Ready(hud))
        return;
    if (!shown) {
        hud->bombCue->Clear();
        return;
    }
    TakeCamera();
    hud->bombCue->SetPoints(designation, impact);
}

void FeedAirTargets(CHud* hud, CAircraft* aircraft) {
    if (!Ready(hud))
        return;
    TakeCamera();
    hud->targetDiamonds->Update(aircraft);
}

void FeedSteeringCue(CHud* hud, CAircraft* aircraft, int16_t pathY, uint16_t heading,
                     const WorldPoint* point) {
    if (!Ready(hud))
        return;
    TakeCamera();
    // The panel's heading is the negated heading of the aircraft.
    hud->steeringCue->Steer(aircraft, pathY, point, BinaryAngle(uint16_t(-heading)));
}

void FeedShootCue(CHud* hud, int32_t shoot) {
    if (Ready(hud))
        hud->shootCue->SetValue(shoot);
}

} // namespace sim
