// A worker thread with a stop flag and sleeps on the platform clock that the
// stop flag cuts short.  Under a VirtualClock the worker's time is virtual
// (see VirtualClock); otherwise it sleeps in real time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace plat {

class VirtualClock;

class Worker {
public:
    Worker() = default;
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts the body on a new thread (a running worker is stopped and
    // joined first).
    void Start(std::function<void(Worker&)> body);
    void RequestStop();
    bool StopRequested() const { return stop_.load(); }
    // Worker side: waits ms or until a stop is asked; false when stopping.
    bool Sleep(uint32_t ms);
    // Waits for the thread's end (not from the worker itself).
    void Join();
    bool Running() const { return running_.load(); }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    VirtualClock* virtualClock_ = nullptr;
};

} // namespace plat
