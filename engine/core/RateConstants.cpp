/*
 * Divides the engine's per-second figures and durations by the ticks per second and hands out the
 * stored 16-bit results. ComputeRateConstants must run first: until then DurationTicks answers 0
 * and PerTick answers its argument undivided, cut to 16 bits.
 */
#include "engine/core/RateConstants.h"

#include "engine/core/EngineState.h"

namespace sim {
namespace {

constinit RateConstants gRates{};

void ResetRates() {
    gRates = RateConstants{};
}

CRunReset gRatesReset(&ResetRates);

int16_t Ticks() {
    return gRates.ticksPerSecond > 0 ? gRates.ticksPerSecond : int16_t{1};
}

} // namespace

void ComputeRateConstants(int16_t ticksPerSecond) {
    const int16_t f = ticksPerSecond > 0 ? ticksPerSecond : int16_t{1};
    gRates.ticksPerSecond = f;
    for (int i = 0; i < kRateCount; ++i)
        gRates.perTick[i] = static_cast<int16_t>(kRateNumerators[i] / f);
    int16_t* t = gRates.ticks;
    t[kHalfSecond] = static_cast<int16_t>(f / 2);
    t[kThreeQuarterSecond] = static_cast<int16_t>(3 * f / 4);
    t[kOneSecond] = f;
    t[kOneAndHalfSecond] = static_cast<int16_t>(3 * f / 2);
    const int multiples[] = {2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 30, 60};
    // Relies on the enum naming two to sixty seconds in the order of the multiples; at 50 ticks a
    // second the first entry is 100 and the last 3000.
    for (int i = 0; i < 12; ++i)
        t[kTwoSeconds + i] = static_cast<int16_t>(multiples[i] * f);
    t[kTwoMinutes] = static_cast<int16_t>(2 * t[kSixtySeconds]);
}

const RateConstants& Rates() {
    return gRates;
}

int16_t PerTick(int32_t k) {
    for (int i = 0; i < kRateCount; ++i) {
        if (kRateNumerators[i] == k)
            return gRates.ticksPerSecond > 0 ? gRates.perTick[i] : static_cast<int16_t>(k);
    }
    return static_cast<int16_t>(k / Ticks());
}

int16_t DurationTicks(Duration d) {
    return gRates.ticks[d];
}

int16_t TicksPerSecond() {
    return Ticks();
}

} // namespace sim
