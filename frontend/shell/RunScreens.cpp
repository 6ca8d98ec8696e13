#include "frontend/shell/RunScreens.h"

#include "frontend/host/LoadOut.h"
#include "frontend/shell/LoadOutDlg.h"
#include "frontend/shell/MapDlg.h"
#include "frontend/shell/NetworkDlg.h"
#include "platform/windows/Messages.h"

namespace vesk {

// The load-out screen has no parent; it edits a copy, which is kept only on OK.
int RunLoadOutScreen(CLoadOut& loadOut) {
    CLoadOutDlg dlg(nullptr);
    dlg.m_loadOut = loadOut;
    const int result = dlg.DoModal();
    if (result == plat::IDOK) loadOut = dlg.m_loadOut;
    return result;
}

std::unique_ptr<CSimPauseDialog> MakeMissionMap(int entry, plat::Window* parent) {
    return std::make_unique<CMapDlg>(uint8_t(entry), parent);
}

int RunNetworkGameScreen(plat::Window* parent) {
    CNetworkDlg dlg(parent);
    return dlg.DoModal();
}

} // namespace vesk
