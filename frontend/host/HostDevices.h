// The application's devices and settings as the run's blocks reach them:
// the shared blocks' functions take no context, so they find the display
// output, the network, the cursor functions and the preferences here.  The
// front end's own sounds (music, button clicks) find the audio device here;
// the blocks get theirs from the run.  The application fills this at
// start-up; tests fill it with fakes.
#pragma once

namespace vesk {

class CScreen;
class CNetwork;
class CCursorControl;
class CGamePrefs;
class CAudio;

struct HostDevices {
    CScreen* screen = nullptr;           // the display output
    CNetwork* network = nullptr;         // the network transport
    CCursorControl* cursor = nullptr;    // the system's cursor functions
    const CGamePrefs* prefs = nullptr;   // the preference record; null reads as defaults
    CAudio* audio = nullptr;             // the audio device
};

HostDevices& Devices();

} // namespace vesk
