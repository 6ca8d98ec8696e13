// A clock that moves only when told, safe to read from any thread, which
// also paces worker threads: a worker's sleep ends when the clock reaches
// its deadline, and moving the clock waits until every worker has run up to
// the new time and sleeps again (or has ended).  With it a test sees a
// worker's frames exactly where the time says.
#pragma once

#include "platform/base/Clock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace plat {

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(uint32_t start = 0) : now_(start) {}

    uint32_t Milliseconds() override { return now_.load(); }
    // A sleep on the user-interface thread moves the time (nothing else would).
    void SleepMs(uint32_t ms) override { Advance(ms); }

    // Moves the time on, then waits until the workers have settled.
    void Advance(uint32_t ms);
    // Waits until every registered worker sleeps with a deadline still ahead
    // or has ended.
    void Settle();

    // Worker side.
    void RegisterWorker();
    void UnregisterWorker();
    // Sleeps until the time reaches now + ms or stop is set; false when stopped.
    bool WorkerSleep(uint32_t ms, const std::atomic<bool>& stop);
    // Wakes sleepers to look at their stop flags.
    void Poke();

private:
    struct Sleeper {
        uint32_t deadline;
        const std::atomic<bool>* stop;
    };
    bool SettledLocked() const;

    std::atomic<uint32_t> now_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int registered_ = 0;
    std::vector<Sleeper*> sleepers_;
};

} // namespace plat
