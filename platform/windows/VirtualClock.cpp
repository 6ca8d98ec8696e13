/*
 * Steps a shared millisecond counter and holds the caller until the registered workers have caught
 * up. One mutex and condition variable serve both sides: Advance wakes the sleepers, and they wake
 * Settle as they go to sleep or leave.
 */
#include "platform/windows/VirtualClock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace plat {

bool VirtualClock::SettledLocked() const {
    uint32_t now = now_.load();
    int waiting = 0;
    // The signed difference survives counter wrap-around: deadline 5 with now 0xFFFFFFFE gives 7,
    // still ahead. A sleeper that is due or stopped is about to run, so it does not count as
    // waiting.
    for (const Sleeper* s : sleepers_)
        if (int32_t(s->deadline - now) > 0 && !s->stop->load()) ++waiting;
    return waiting >= registered_;
}

void VirtualClock::Advance(uint32_t ms) {
    {
        std::lock_guard lock(mutex_);
        now_.store(now_.load() + ms);
    }
    cv_.notify_all();
    Settle();
}

void VirtualClock::Settle() {
    std::unique_lock lock(mutex_);
    // A worker that never sleeps again would hang the test: give up loudly.
    if (!cv_.wait_for(lock, std::chrono::seconds(20), [this] { return SettledLocked(); })) {
        std::fprintf(stderr, "VirtualClock: workers did not settle\n");
        std::abort();
    }
}

void VirtualClock::RegisterWorker() {
    std::lock_guard lock(mutex_);
    ++registered_;
}

void VirtualClock::UnregisterWorker() {
    {
        std::lock_guard lock(mutex_);
        --registered_;
    }
    cv_.notify_all();
}

bool VirtualClock::WorkerSleep(uint32_t ms, const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex_);
    Sleeper me{now_.load() + ms, &stop};
    // sleepers_ points at this stack object, so it must be erased under the lock before returning.
    sleepers_.push_back(&me);
    cv_.notify_all();
    cv_.wait(lock, [&] { return stop.load() || int32_t(me.deadline - now_.load()) <= 0; });
    sleepers_.erase(std::remove(sleepers_.begin(), sleepers_.end(), &me), sleepers_.end());
    cv_.notify_all();
    return !stop.load();
}

// Passing through the mutex keeps a stop flag set beforehand from slipping between a sleeper's
// test and its wait.
void VirtualClock::Poke() {
    { std::lock_guard lock(mutex_); }
    cv_.notify_all();
}

} // namespace plat
