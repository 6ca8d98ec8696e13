// The per-tick forms of the engine's per-second figures and the tick counts
// of its durations, computed once at world build from the ticks per second
// f of "siminfo".  Every object class reads them instead of dividing by f
// itself, so that every rate is the same truncated 16-bit value everywhere.
#pragma once

#include <cstdint>

namespace sim {

// The figures K of the K / f family, in the order they are computed: 270
// times 500, 300, ... 1, then 89280 times 2, 4 and 5, then 1000.
inline constexpr int kRateCount = 25;
inline constexpr int32_t kRateNumerators[kRateCount] = {
    135000, 81000, 64800, 54000, 40500, 37800, 32400, 27000, 24300, 22950, 16200, 13500, 10800,
    8100,   6750,  4050,  3240,  2700,  1620,  1350,  270,   178560, 357120, 446400, 1000,
};

// The durations, in the order they are computed.
enum Duration : int {
    kHalfSecond,          // f / 2
    kThreeQuarterSecond,  // 3f / 4
    kOneSecond,           // f
    kOneAndHalfSecond,    // 3f / 2
    kTwoSeconds,
    kThreeSeconds,
    kFourSeconds,
    kFiveSeconds,
    kSixSeconds,
    kEightSeconds,
    kTenSeconds,
    kTwelveSeconds,
    kFifteenSeconds,
    kTwentySeconds,
    kThirtySeconds,
    kSixtySeconds,
    kTwoMinutes,          // twice the 16-bit 60f
    kDurationCount,
};

struct RateConstants {
    int16_t ticksPerSecond;         // f itself
    int16_t perTick[kRateCount];    // K / f, truncated toward zero
    int16_t ticks[kDurationCount];
};

// Computes every constant for f ticks per second (f of 0 or less counts as
// 1, so that nothing divides by zero).
void ComputeRateConstants(int16_t ticksPerSecond);
const RateConstants& Rates();

// K / f for one of kRateNumerators; any other K is divided as it stands.
int16_t PerTick(int32_t k);
int16_t DurationTicks(Duration d);
int16_t TicksPerSecond();

} // namespace sim
