// The present path: an 8-bit frame turned into 32-bit pixels through the
// palette, at 640x480 and 1024x768, against a baseline measured in the same
// run: copying the same number of 32-bit pixels with memcpy; and the whole
// present of the SDL display (the frame converted and shown: into the
// window's surface with SDL's software renderer, else into the streaming
// texture, drawn and shown) in a window of SDL's off-screen video driver, or
// of the driver SDL_VIDEODRIVER names.
#include "platform/display/Display.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

void BM_PresentConvert(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    plat::Surface8 frame(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) frame.row(y)[x] = uint8_t(x ^ y);
    plat::Palette palette = plat::SystemPalette();
    std::vector<uint32_t> out(size_t(w) * size_t(h)), src(out.size(), 0x12345678);

    const int reps = 200;
    const auto b0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r) {
        std::memcpy(out.data(), src.data(), out.size() * 4);
        benchmark::DoNotOptimize(out.data());
    }
    const double baseline = std::chrono::duration<double>(std::chrono::steady_clock::now() - b0).count() / reps;

    const auto t0 = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        plat::ConvertFrame(frame, palette, out.data(), w);
        benchmark::DoNotOptimize(out.data());
        ++n;
    }
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / double(n);
    state.counters["vs_baseline"] = each / baseline;
    state.SetItemsProcessed(n * w * h);
}
BENCHMARK(BM_PresentConvert)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

// The headless display's present (what every headless run and test frame
// pays: the frame kept, converted only when its picture is asked for),
// against the conversion alone into a buffer of the same size measured in
// the same run.
void BM_PresentHeadless(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    plat::Surface8 frame(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) frame.row(y)[x] = uint8_t(x ^ y);
    plat::HeadlessDisplay display({{w, h, 8}});
    display.SetMode({w, h, 8});
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    const int reps = 200;
    const auto b0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r) {
        plat::ConvertFrame(frame, display.palette(), out.data(), w);
        benchmark::DoNotOptimize(out.data());
    }
    const double convert = std::chrono::duration<double>(std::chrono::steady_clock::now() - b0).count() / reps;
    const auto t0 = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        display.Present(frame);
        benchmark::ClobberMemory();
        ++n;
    }
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / double(n);
    state.counters["vs_convert"] = each / convert;
    state.SetItemsProcessed(n * w * h);
}
BENCHMARK(BM_PresentHeadless)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

void BM_PresentSdl(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    plat::Surface8 frame(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) frame.row(y)[x] = uint8_t(x ^ y);
    plat::SdlDisplayOptions options;
    options.fullscreen = false;
    options.title = "PresentBench";
    plat::SdlDisplay display(options);
    if (!display.SetMode({w, h, 8})) {
        state.SkipWithError(("no SDL display: " + display.error()).c_str());
        return;
    }
    int64_t n = 0;
    for (auto _ : state) {
        if (!display.Present(frame)) {
            state.SkipWithError(("the present failed: " + display.error()).c_str());
            break;
        }
        ++n;
    }
    state.SetItemsProcessed(n * w * h);
    state.SetLabel(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "");
}
BENCHMARK(BM_PresentSdl)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

} // namespace
