/*
 * Runs a body on its own thread until it returns, with a stop flag that cuts its sleeps short; the
 * clock found by Start decides whether they pass in virtual or real time until the next Start.
 */
#include "platform/windows/Worker.h"

#include "platform/base/Clock.h"
#include "platform/windows/VirtualClock.h"

#include <chrono>

namespace plat {

Worker::~Worker() {
    RequestStop();
    Join();
}

void Worker::Start(std::function<void(Worker&)> body) {
    RequestStop();
    Join();
    stop_.store(false);
    virtualClock_ = dynamic_cast<VirtualClock*>(&CurrentClock());
    if (virtualClock_) virtualClock_->RegisterWorker();
    running_.store(true);
    VirtualClock* vc = virtualClock_;
    thread_ = std::thread([this, vc, body = std::move(body)] {
        body(*this);
        running_.store(false);
        if (vc) vc->UnregisterWorker();
    });
}

void Worker::RequestStop() {
    stop_.store(true);
    {
        // Taking the mutex closes the gap between a sleeper's check of stop_ and its wait, so
        // notify_all cannot be missed.
        std::lock_guard lock(mutex_);
    }
    cv_.notify_all();
    if (virtualClock_) virtualClock_->Poke();
}

bool Worker::Sleep(uint32_t ms) {
    if (virtualClock_) return virtualClock_->WorkerSleep(ms, stop_);
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
    return !stop_.load();
}

void Worker::Join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

} // namespace plat
