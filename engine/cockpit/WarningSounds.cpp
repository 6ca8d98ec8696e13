#include "engine/cockpit/WarningSounds.h"

#include "engine/core/EngineState.h"
#include "engine/core/Player.h"
#include "engine/render/Eyepoint.h"

namespace sim {
namespace {

constinit CWarningSounds gWarningSounds{};

void ResetWarningSounds() {
    gWarningSounds = CWarningSounds{};
    ListenedVehicle = nullptr;
}
CRunReset gWarningSoundsReset(&ResetWarningSounds);

} // namespace

constinit CWorldObject* ListenedVehicle = nullptr;

CWarningSounds& WarningSounds() {
    return gWarningSounds;
}

void RefreshListenedVehicle() {
    const CPlayer* first = FirstPlayer();
    CWorldObject* now = first && first->eyepoint ? first->eyepoint->GetObject() : nullptr;
    if (now == ListenedVehicle)
        return;
    ListenedVehicle = now;
    // The request words: every field after the four channel fields, the
    // counters and levels among them.
    CWarningSounds& w = gWarningSounds;
    const CWarningSounds channels = w;
    w = CWarningSounds{};
    w.channel0Sound = channels.channel0Sound;
    w.channel1Sound = channels.channel1Sound;
    w.channel2Sound = channels.channel2Sound;
    w.heldSound = channels.heldSound;
}

} // namespace sim
