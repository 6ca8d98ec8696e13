// What a test can say of a program it started, for its failure reports.
#pragma once

#include "support/TempDir.h"

#include <string>
#include <sys/types.h>

namespace testsupport {

// Whether the child still runs, read from /proc without collecting its exit
// (the test still waits for it later).
inline std::string ChildState(pid_t child) {
    if (child <= 0) return "was not started";
    const std::string stat = ReadText("/proc/" + std::to_string(child) + "/stat");
    const size_t close = stat.rfind(')');
    const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
    return state == 'Z' || state == '?' ? "has ended" : std::string("runs (state ") + state + ")";
}

} // namespace testsupport
