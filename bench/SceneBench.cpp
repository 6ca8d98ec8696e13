// The sample world of training mission 18 drawn by the engine at noon, at
// 640 x 480 and 1024 x 768, in three modes: a still camera, the scripted
// camera path of the scene tests (a take-off run and climb over the air
// base), and the same path redrawn in full every frame.  Counters:
//   render_ms  median time of the render pass and the frame's end
//   frame_ms   median time of the whole frame (the scenario tick as well)
//   polygons, spans  per frame (median)
//   memset_ms  median time of one memset of the whole frame, in the same run
//   x_memset   render_ms over memset_ms
#include "BenchWorld.h"

#include "engine/render/Terrain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

using testsupport::SceneFrameStats;
using testsupport::WorldScene;

enum Mode { kStill, kMoving, kFullRedraw };

constexpr int kPathFrames = 240;

// The calling thread's processor time in seconds: unlike the wall clock it
// leaves out the time other programs take the core on a busy machine.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

using bench::Median;

// Seconds one memset of the whole frame takes (the median of many).
double MemsetSeconds(size_t bytes) {
    std::vector<uint8_t> frame(bytes);
    std::vector<double> times;
    for (int i = 0; i < 400; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::memset(frame.data(), i & 0xFF, frame.size());
        benchmark::ClobberMemory();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return Median(times);
}

void BM_SceneFrames(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const auto mode = static_cast<Mode>(state.range(2));
    bench::BenchWorld w(state, bench::BenchWorld::Size(width, height));
    if (!w.Started())
        return;
    WorldScene& scene = w.scene;
    scene.SetClock(testsupport::kNoonClock);
    const double memsetSeconds = MemsetSeconds(size_t(width) * size_t(height));
    auto cameraAt = [&](int i) {
        return testsupport::ScriptedCamera(mode == kStill ? kPathFrames / 2 : i % kPathFrames, kPathFrames);
    };
    // Once along the path first: every object on it has its drawing set up.
    for (int i = 0; i < kPathFrames; ++i) {
        scene.SetCamera(cameraAt(i));
        scene.Frame();
    }
    std::vector<double> render, frame, polygons, spans;
    int i = 0;
    for (auto _ : state) {
        scene.SetCamera(cameraAt(i++));
        if (mode == kFullRedraw)
            scene.ResetView();
        const SceneFrameStats s = scene.Frame();
        render.push_back(s.renderSeconds);
        frame.push_back(s.tickSeconds + s.renderSeconds);
        polygons.push_back(s.polygons);
        spans.push_back(s.spans);
        benchmark::ClobberMemory();
    }
    const double renderMedian = Median(render);
    state.counters["render_ms"] = 1000 * renderMedian;
    state.counters["frame_ms"] = 1000 * Median(frame);
    state.counters["polygons"] = Median(polygons);
    state.counters["spans"] = Median(spans);
    state.counters["memset_ms"] = 1000 * memsetSeconds;
    state.counters["x_memset"] = memsetSeconds > 0 ? renderMedian / memsetSeconds : 0;
}

void SceneArgs(benchmark::internal::Benchmark* b) {
    for (int mode : {kStill, kMoving, kFullRedraw})
        for (auto [w, h] : {std::pair{640, 480}, std::pair{1024, 768}})
            b->Args({w, h, mode});
    b->ArgNames({"w", "h", "mode"});
}
BENCHMARK(BM_SceneFrames)->Apply(SceneArgs)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// The main world's land at 1024 x 768: a camera circling over the hills
// north-east of the air base at 300 ft, 2 000 ft and 20 000 ft above the
// ground plane, with the ground clutter off (1) and at its highest (3).  Counters
// as above, and worst_ms (the slowest frame, tick and render), cpu_ms and
// worst_cpu_ms (the median and slowest frame in processor time), tiles (the
// most tiles held at once), allocs and alloc_frames (system-heap
// allocations per frame, and the share of frames with any).
void BM_MainWorldFrames(benchmark::State& state) {
    const int32_t altitude = static_cast<int32_t>(state.range(0));
    const auto clutter = static_cast<uint8_t>(state.range(1));
    WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = 0;
    options.width = 1024;
    options.height = 768;
    options.groundClutter = clutter;
    if (!scene.Start(options)) {
        state.SkipWithError(scene.Error().c_str());
        return;
    }
    scene.SetClock(testsupport::kNoonClock);
    // A circle of 5 miles round the hills, a frame each 1/240 of it (about
    // 700 ft a frame, some 400 knots at 20 frames a second).
    const auto cameraAt = [&](int i) {
        const double a = 2 * 3.14159265358979323846 * double(i % kPathFrames) / kPathFrames;
        const int32_t x = 250000 + int32_t(264000 * std::sin(a)), z = 250000 + int32_t(264000 * std::cos(a));
        const auto heading = static_cast<int16_t>(int32_t(std::lround(a / (2 * 3.14159265358979323846) * 65536)) + 0x4000);
        return testsupport::SceneCamera{{x, altitude, z}, heading, altitude > 100000 ? int16_t(-0x800) : int16_t(-0x200)};
    };
    for (int i = 0; i < kPathFrames; ++i) {
        scene.SetCamera(cameraAt(i));
        scene.Frame();
    }
    std::vector<double> render, frame, polygons;
    double worst = 0, worstCpu = 0;
    std::vector<double> cpus;
    long allocating = 0, allocations = 0, frames = 0;
    int i = 0;
    for (auto _ : state) {
        scene.SetCamera(cameraAt(i++));
        benchalloc::gAllocations = 0;
        benchalloc::gCounting = true;
        const double cpuStart = ThreadSeconds();
        const SceneFrameStats s = scene.Frame();
        const double cpu = ThreadSeconds() - cpuStart;
        benchalloc::gCounting = false;
        cpus.push_back(cpu);
        worstCpu = std::max(worstCpu, cpu);
        allocations += benchalloc::gAllocations;
        allocating += benchalloc::gAllocations > 0;
        ++frames;
        render.push_back(s.renderSeconds);
        frame.push_back(s.tickSeconds + s.renderSeconds);
        worst = std::max(worst, s.tickSeconds + s.renderSeconds);
        polygons.push_back(s.polygons);
        benchmark::ClobberMemory();
    }
    state.counters["render_ms"] = 1000 * Median(render);
    state.counters["frame_ms"] = 1000 * Median(frame);
    state.counters["worst_ms"] = 1000 * worst;
    state.counters["cpu_ms"] = 1000 * Median(cpus);
    state.counters["worst_cpu_ms"] = 1000 * worstCpu;
    state.counters["polygons"] = Median(polygons);
    state.counters["tiles"] = sim::Terrain().peakSlotsInUse;
    // System-heap allocations per frame (mean) and the share of frames that
    // allocated at all (the frames in which tiles come and go).
    state.counters["allocs"] = frames ? double(allocations) / double(frames) : 0;
    state.counters["alloc_frames"] = frames ? double(allocating) / double(frames) : 0;
}

void MainWorldArgs(benchmark::internal::Benchmark* b) {
    for (int clutter : {1, 3})
        for (int altitude : {3000, 20000, 200000})
            b->Args({altitude, clutter});
    b->ArgNames({"y", "clutter"});
}
BENCHMARK(BM_MainWorldFrames)->Apply(MainWorldArgs)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

} // namespace
