#include "frontend/shell/RunScreens.h"

#include "frontend/host/LoadOut.h"
#include "platform/windows/Messages.h"

namespace vesk {

// Neither the load-out screen nor the mission map is part of this build yet:
// the load-out stays as it is and a run has no pause window.
int RunLoadOutScreen(CLoadOut&) { return plat::IDCANCEL; }

std::unique_ptr<CSimPauseDialog> MakeMissionMap(int, plat::Window*) { return nullptr; }

// The network-game screens are not built: the button shows nothing.
int RunNetworkGameScreen(plat::Window*) { return -1; }

} // namespace vesk
