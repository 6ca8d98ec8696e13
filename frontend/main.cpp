// zevvesk: the front-end program.
//
// For now it finds its program folder, loads the preferences and writes them
// back (which makes every key and value on a first run), writes the default
// sound scheme where the user has none, and ends.
#include "frontend/host/GamePrefs.h"
#include "frontend/host/SoundScheme.h"
#include "platform/base/ProgramPath.h"

#include <cstdio>

int main() {
    const std::string programDir = plat::ProgramDirectory();
    if (programDir.empty()) {
        std::fprintf(stderr, "zevvesk: cannot find the program folder\n");
        return 1;
    }
    vesk::CGamePrefs prefs;
    prefs.Load();
    prefs.Save();
    vesk::InstallDefaultSoundScheme();
    return 0;
}
