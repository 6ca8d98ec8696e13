// The pause window of a run: the mission map of a single-player run or the
// score window of a network run.  The run opens it when the player pauses
// (Esc), gives it every frame period while it is up, and lets it see each
// message first.  The window calls CSimulation::Pause(1) when it closes to
// go on flying and ends the run with CSimulation::SetRunState(0).
#pragma once

#include "platform/windows/Window.h"

namespace vesk {

class CSimulation;

class CSimPauseDialog {
public:
    virtual ~CSimPauseDialog() = default;
    // Keeps the run and creates the modeless window with that parent;
    // nonzero when the window exists.
    virtual int Create(CSimulation* run, plat::Window* parent) = 0;
    // Once per frame period while the run is paused.
    virtual void Update() = 0;
    // Offers a message to the window's dialog handling while the window
    // exists; nonzero when the window took it.
    virtual int PreTranslate(plat::Msg& msg) = 0;
};

} // namespace vesk
