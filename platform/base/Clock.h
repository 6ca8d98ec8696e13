// The millisecond clock that paces frames and timers.
//
// Real use reads the monotonic clock; tests install a FakeClock so that time
// only moves when they say so.
#pragma once

#include <cstdint>

namespace plat {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, wrapping at 2^32 like the
    // multimedia clock it stands in for.
    virtual uint32_t Milliseconds() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

class SystemClock final : public Clock {
public:
    uint32_t Milliseconds() override;
    void SleepMs(uint32_t ms) override;
};

class FakeClock final : public Clock {
public:
    explicit FakeClock(uint32_t start = 0) : now_(start) {}
    uint32_t Milliseconds() override { return now_; }
    void SleepMs(uint32_t ms) override { now_ += ms; }
    void Advance(uint32_t ms) { now_ += ms; }
    void Set(uint32_t ms) { now_ = ms; }

private:
    uint32_t now_;
};

// The process-wide clock: the system clock unless a test installed another.
Clock& CurrentClock();
// Installs a clock (not owned); null restores the system clock.
void SetCurrentClock(Clock* clock);

} // namespace plat
