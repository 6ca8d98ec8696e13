/*
 * Supplies the process-wide millisecond clock, falling back to the monotonic system clock while
 * none is installed.
 */
#include "platform/base/Clock.h"

#include <chrono>
#include <thread>

namespace plat {

uint32_t SystemClock::Milliseconds() {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace {
SystemClock g_systemClock;
Clock* g_clock = nullptr;
} // namespace

Clock& CurrentClock() { return g_clock ? *g_clock : g_systemClock; }
void SetCurrentClock(Clock* clock) { g_clock = clock; }

} // namespace plat
