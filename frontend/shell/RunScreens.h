// The screens the main menu and the mission list open that live elsewhere:
// the load-out screen, the mission map (a run's pause window) and the
// network-game screen.  The menus reach them only through these calls.
#pragma once

#include "frontend/host/SimPauseDialog.h"

#include <memory>

namespace vesk {

class CLoadOut;

// Runs the load-out screen modally on a copy of `loadOut` and copies the
// result back only when it ends with OK; the screen's result (IDOK, IDCANCEL).
int RunLoadOutScreen(CLoadOut& loadOut);

// The mission map of a list entry as a run's pause window, with `parent` as
// its parent; null when there is none (the run then asks whether to quit
// when the player pauses).
std::unique_ptr<CSimPauseDialog> MakeMissionMap(int entry, plat::Window* parent);

// Runs the network-game screen modally; its result (IDCANCEL when closed).
int RunNetworkGameScreen(plat::Window* parent);

} // namespace vesk
