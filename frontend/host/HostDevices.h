// The application's devices and settings as the run's blocks reach them:
// the shared blocks' functions take no context, so they find the display
// output, the network, the cursor functions and the preferences here.  The
// application fills this at start-up; tests fill it with fakes.
#pragma once


namespace vesk {

class CScreen;
class CNetwork;
class CCursorControl;
class CGamePrefs;

struct HostDevices {
    CScreen* screen = nullptr;           // the display output
    CNetwork* network = nullptr;         // the network transport
    CCursorControl* cursor = nullptr;    // the system's cursor functions
    const CGamePrefs* prefs = nullptr;   // the preference record; null reads as defaults
};

HostDevices& Devices();

} // namespace vesk
