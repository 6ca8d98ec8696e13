// The string-table numbers of the texts the run and the start-up show or
// build names from.
#pragma once

#include <cstdint>
#include <string>

namespace vesk {

enum HostString : uint32_t {
    kStrNetworkSessionEnded = 4007,
    kStrEngineStartFailed = 4009,
    kStrEngineInitFailed = 4010,
    kStrDisplayActivateFailed = 4011,
    kStrRunWindowFailed = 4012,
    kStrEngineLibraryFailed = 4013,
    kStrPauseWindowFailed = 4014,
    kStrMainWindowFailed = 4000,
    kStrMissionsFolder = 5000,
    kStrLoadOutsFolder = 5001,
    kStrMediaFolder = 5002,
    kStrAppTitle = 57344,
};

// The text of a string-table entry; empty when the table lacks it.
std::string LoadHostString(uint32_t id);
// The application's name (its title text), as windows are named.
std::string AppTitle();

} // namespace vesk
