// The hot routines of the fixed-point mathematics, each beside a
// double-precision baseline doing the same work in the same run.
#include "engine/core/FixedMath.h"
#include "engine/core/Matrix.h"
#include "engine/core/Transform.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace sim;

// Gives 4096 pseudo-random values, not squares. The seed is fixed, so a routine and its baseline
// work on identical input.
std::vector<int32_t> Squares() {
    std::vector<int32_t> v(4096);
    uint32_t x = 12345;
    for (int32_t& n : v) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on; a signed x would
        // overflow.
        x = x * 1664525u + 1013904223u;
        // Dropping the low bit keeps the result within 0 to 2147483647, so neither square root is
        // handed a negative number. The first x is 87628868, which stores 43814434.
        n = static_cast<int32_t>(x >> 1);
    }
    return v;
}

void BM_ISqrt(benchmark::State& state) {
    const std::vector<int32_t> v = Squares();
    for (auto _ : state)
        for (int32_t n : v)
            benchmark::DoNotOptimize(ISqrt(n));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK(BM_ISqrt);

// The conversions to double and back are timed too, since the caller of ISqrt has and wants
// integers. The cast truncates: 10 gives 3.16 and then 3.
void BM_ISqrtBaselineDouble(benchmark::State& state) {
    const std::vector<int32_t> v = Squares();
    for (auto _ : state)
        for (int32_t n : v)
            benchmark::DoNotOptimize(static_cast<int32_t>(std::sqrt(static_cast<double>(n))));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK(BM_ISqrtBaselineDouble);

// Takes the values two at a time. The cast to int16_t keeps the low 16 bits, so both signs occur
// although the source is never negative: 43814434 becomes -29150.
void BM_Atan2B(benchmark::State& state) {
    const std::vector<int32_t> v = Squares();
    for (auto _ : state)
        for (size_t i = 0; i + 1 < v.size(); i += 2)
            benchmark::DoNotOptimize(
                Atan2B(static_cast<int16_t>(v[i]), static_cast<int16_t>(v[i + 1])));
    // One item is one pair, hence half the values: 2048 per pass.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size() / 2));
}
BENCHMARK(BM_Atan2B);

void BM_Atan2BaselineDouble(benchmark::State& state) {
    const std::vector<int32_t> v = Squares();
    for (auto _ : state)
        for (size_t i = 0; i + 1 < v.size(); i += 2)
            benchmark::DoNotOptimize(
                std::atan2(static_cast<double>(static_cast<int16_t>(v[i])),
                           static_cast<double>(static_cast<int16_t>(v[i + 1]))));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size() / 2));
}
BENCHMARK(BM_Atan2BaselineDouble);

void BM_MulMatrix(benchmark::State& state) {
    RotationMatrix a, b, out;
    MatrixFromAngles(1000, 2000, 3000, &a);
    MatrixFromAngles(4000, 5000, 6000, &b);
    for (auto _ : state) {
        MulMatrix(&a, &b, &out);
        // Marks the product as used, so that the multiplication on unchanging inputs cannot be
        // dropped as dead work.
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MulMatrix);

void BM_MulMatrixBaselineDouble(benchmark::State& state) {
    double a[3][3], b[3][3], out[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Arbitrary fill, not rotations: only the 27 multiplications and 18 additions matter
            // here.
            a[i][j] = 0.1 * (i + 1) - 0.05 * j;
            b[i][j] = 0.2 * j - 0.03 * i;
        }
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MulMatrixBaselineDouble);

// A shape's worth of points through the renderer's transform.
void BM_TransformProjectPoints(benchmark::State& state) {
    const std::vector<int32_t> v = Squares();
    std::vector<ShortVector> in(1024), camera(1024);
    std::vector<ScreenPoint> screen(1024);
    // Point i reads values 3i to 3i + 2, so 4096 values serve at most 1365 points; 1024 end at
    // index 3071. The shift by 20 leaves 0 to 2047, which fits int16_t: 43814434 becomes 41.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = {static_cast<int16_t>(v[3 * i] >> 20), static_cast<int16_t>(v[3 * i + 1] >> 20),
                 static_cast<int16_t>(v[3 * i + 2] >> 20)};
    Placement cam{};
    MatrixFromAngles(300, 7000, -200, &cam.matrix);
    cam.position = {0, 0, 3000};
    SetProjection(320, -240, 0);
    for (auto _ : state) {
        // The count is passed as 16 bits, so more than 65535 points would wrap.
        TransformProjectPoints(static_cast<uint16_t>(in.size()), in.data(), camera.data(),
                               screen.data(), &cam, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_TransformProjectPoints);

} // namespace
