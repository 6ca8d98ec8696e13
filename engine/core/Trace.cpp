// The engine's diagnostic channel: off unless asked for, so that a player's
// terminal stays quiet.
#include "engine/core/Trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

// -1: not decided yet (read from the environment at the first message).
std::atomic<int> gTracing{-1};

} // namespace

bool Tracing() {
    int on = gTracing.load(std::memory_order_relaxed);
    if (on < 0) {
        const char* v = std::getenv("ZEV_TRACE");
        on = v && *v && std::strcmp(v, "0") != 0 ? 1 : 0;
        gTracing.store(on, std::memory_order_relaxed);
    }
    return on == 1;
}

void SetTracing(bool on) { gTracing.store(on ? 1 : 0, std::memory_order_relaxed); }

void Trace(const char* format, ...) {
    if (!Tracing()) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", line);
}

} // namespace sim
