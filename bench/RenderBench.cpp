// The span renderer at 640 x 480 and 1024 x 768: a moving scene of
// polygons drawn frame after frame (span build and differential write), and
// the same scene redrawn in full every frame, each beside a plain memset and
// memcpy of the frame measured in the same run.  The counter "x_memset" is
// the frame's time over one memset of the whole frame.
#include "engine/core/EngineState.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/PolygonClip.h"
#include "engine/render/RenderLinks.h"
#include "engine/render/SpanView.h"
#include "support/ScreenDesc.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace sim;

class BenchColours : public CColourSource {
public:
    BenchColours() : entries_(2048) {
        std::mt19937 random(7);
        for (ColourEntry& e : entries_) {
            for (uint8_t& c : e.rgb)
                c = static_cast<uint8_t>(random());
            e.flag = 0;
            e.name = 1;
        }
    }
    const ColourEntry& ColourAt(uint16_t i) const override { return entries_[i % entries_.size()]; }
    uint32_t StoredCount() const override { return 1024; }
    uint32_t IndexSpaceSize() const override { return static_cast<uint32_t>(entries_.size()); }
    bool IsAnonymous(const ColourEntry&) const override { return false; }

private:
    std::vector<ColourEntry> entries_;
};

struct Mover {
    std::vector<int16_t> pairs;
    int16_t dx, dy;
    uint16_t colour;
};

// Display 0 over an in-memory surface, with a scene of moving polygons
// about the size and count of a busy frame (terrain, objects, a panel).
struct Scene {
    BenchColours colours;
    std::vector<uint8_t> surface;
    std::vector<Mover> movers;
    int width, height;
    int frame = 0;

    Scene(int w, int h) : width(w), height(h) {
        ResetEngineRun();
        SetColourSource(&colours);
        CreateDisplayRecords();
        CreateSpanViews();
        surface.assign(static_cast<size_t>(w) * h, 0);
        zabi::DisplayDesc descs[zabi::kDisplayCount]{};
        descs[0] = testsupport::ScreenDesc(surface.data(), w, h, w);
        ConfigureDisplays(descs);
        CurrentClipRect() = {0, 0, static_cast<int16_t>(4 * h), static_cast<int16_t>(4 * w - 1)};
        std::mt19937 random(99);
        const int count = 400;
        for (int i = 0; i < count; ++i) {
            Mover m;
            const int n = 3 + static_cast<int>(random() % 3);
            const int size = 40 + static_cast<int>(random() % (i < 40 ? 1200 : 240));
            const int cx = static_cast<int>(random() % (4 * w)),
                      cy = static_cast<int>(random() % (4 * h));
            for (int k = 0; k < n; ++k) {
                m.pairs.push_back(
                    static_cast<int16_t>(cx + static_cast<int>(random() % size) - size / 2));
                m.pairs.push_back(
                    static_cast<int16_t>(cy + static_cast<int>(random() % size) - size / 2));
            }
            // A third of the scene stands still, as the far terrain does.
            m.dx = i % 3 == 0 ? 0 : static_cast<int16_t>(static_cast<int>(random() % 9) - 4);
            m.dy = i % 3 == 0 ? 0 : static_cast<int16_t>(static_cast<int>(random() % 9) - 4);
            m.colour = static_cast<uint16_t>(1 + random() % 150);
            movers.push_back(m);
        }
    }
    ~Scene() {
        SetColourSource(nullptr);
        ResetEngineRun();
    }

    void Draw() {
        CSpanView* view = SpanViewAt(0);
        const auto w4 = static_cast<int16_t>(4 * width - 1), h4 = static_cast<int16_t>(4 * height);
        const int16_t ground[] = {0, 0, w4, 0, w4, h4, 0, h4};
        view->AddPolygon2D(view->TakePolygon(), 151, 4, ground);
        std::vector<int16_t> pairs;
        for (const Mover& m : movers) {
            pairs = m.pairs;
            for (size_t k = 0; k < pairs.size(); k += 2) {
                pairs[k] = static_cast<int16_t>(pairs[k] + frame * m.dx);
                pairs[k + 1] = static_cast<int16_t>(pairs[k + 1] + frame * m.dy);
            }
            view->AddPolygon2D(view->TakePolygon(), m.colour,
                               static_cast<uint16_t>(pairs.size() / 2), pairs.data());
        }
        ++frame;
    }
};

// Seconds one memset of the whole frame takes, measured here and now.
double MemsetSeconds(std::vector<uint8_t>& frame) {
    const int rounds = 400;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        std::memset(frame.data(), i & 0xFF, frame.size());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
    return t.count() / rounds;
}

void ReportRatio(benchmark::State& state, double frameSeconds, double memsetSeconds) {
    state.counters["x_memset"] = frameSeconds / memsetSeconds;
}

void BM_SpanFrames(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<uint8_t> scratch(scene.surface.size());
    const double memsetSeconds = MemsetSeconds(scratch);
    scene.Draw();
    EndFrame();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        scene.Draw();
        EndFrame();
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
    ReportRatio(state, t.count() / static_cast<double>(state.iterations()), memsetSeconds);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpanFrames)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

void BM_SpanFullRedraws(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<uint8_t> scratch(scene.surface.size());
    const double memsetSeconds = MemsetSeconds(scratch);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        SpanViewAt(0)->Reset();
        scene.Draw();
        EndFrame();
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
    ReportRatio(state, t.count() / static_cast<double>(state.iterations()), memsetSeconds);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpanFullRedraws)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

// Crowded frames at 1024 x 768: `count` polygons over a background, laid
// out as a scene kind draws them: spread over the whole screen, crowded
// along a 10-row horizon band (far terrain and objects at the horizon), or
// all starting on one row.  The same polygons every frame; the counter
// "us_per_polygon" is the frame's time over the polygon count, which stays
// about flat from 2 000 to 16 000 polygons when the cost grows with the work.
enum class Crowd { Spread, HorizonBand, OneRow };

struct CrowdScene {
    BenchColours colours;
    std::vector<uint8_t> surface;
    std::vector<int16_t> pairs;  // four points a polygon
    std::vector<uint16_t> colourOf;
    static constexpr int kWidth = 1024, kHeight = 768;

    CrowdScene(Crowd kind, int count) {
        ResetEngineRun();
        SetColourSource(&colours);
        CreateDisplayRecords();
        CreateSpanViews();
        surface.assign(static_cast<size_t>(kWidth) * kHeight, 0);
        zabi::DisplayDesc descs[zabi::kDisplayCount]{};
        descs[0] = testsupport::ScreenDesc(surface.data(), kWidth, kHeight, kWidth);
        ConfigureDisplays(descs);
        CurrentClipRect() = {0, 0, 4 * kHeight, 4 * kWidth - 1};
        std::mt19937 random(static_cast<uint32_t>(count) * 3 + static_cast<uint32_t>(kind));
        auto between = [&](int lo, int hi) { return lo + static_cast<int>(random() % static_cast<uint32_t>(hi - lo + 1)); };
        for (int i = 0; i < count; ++i) {
            int top, bottom, cx, half;
            switch (kind) {
            case Crowd::Spread:
                cx = between(0, 4 * kWidth - 1);
                top = between(-40, 4 * kHeight);
                bottom = top + between(8, 160);
                half = between(8, 120);
                break;
            case Crowd::HorizonBand:
                cx = between(0, 4 * kWidth - 1);
                top = between(4 * 380, 4 * 388);
                bottom = between(top + 2, 4 * 390);
                half = between(40, 800);
                break;
            case Crowd::OneRow:
            default:
                cx = between(0, 4 * kWidth - 1);
                top = 4 * 300;
                bottom = top + between(16, 400);
                half = between(8, 200);
                break;
            }
            // A quadrilateral leaning left or right.
            const int lean = between(-half, half);
            const int16_t q[8] = {static_cast<int16_t>(cx - half / 2), static_cast<int16_t>(top),
                                  static_cast<int16_t>(cx + half / 2), static_cast<int16_t>(top),
                                  static_cast<int16_t>(cx + half + lean), static_cast<int16_t>(bottom),
                                  static_cast<int16_t>(cx - half + lean), static_cast<int16_t>(bottom)};
            pairs.insert(pairs.end(), q, q + 8);
            colourOf.push_back(static_cast<uint16_t>(1 + random() % 150));
        }
    }
    ~CrowdScene() {
        SetColourSource(nullptr);
        ResetEngineRun();
    }

    void Draw() {
        CSpanView* view = SpanViewAt(0);
        const int16_t ground[] = {0, 0, 4 * kWidth - 1, 0, 4 * kWidth - 1, 4 * kHeight, 0, 4 * kHeight};
        view->AddPolygon2D(view->TakePolygon(), 151, 4, ground);
        for (size_t i = 0; i < colourOf.size(); ++i)
            view->AddPolygon2D(view->TakePolygon(), colourOf[i], 4, &pairs[8 * i]);
    }
};

void BM_CrowdedFrames(benchmark::State& state) {
    const auto kind = static_cast<Crowd>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    CrowdScene scene(kind, count);
    scene.Draw();
    EndFrame();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        scene.Draw();
        EndFrame();
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
    state.counters["us_per_polygon"] =
        t.count() * 1e6 / (static_cast<double>(state.iterations()) * count);
    state.SetLabel(kind == Crowd::Spread ? "spread" : kind == Crowd::HorizonBand ? "horizon band" : "one row");
}
BENCHMARK(BM_CrowdedFrames)
    ->ArgsProduct({{0, 1, 2}, {2000, 8000, 16000}})
    ->Unit(benchmark::kMillisecond);

void BM_FrameMemsetBaseline(benchmark::State& state) {
    std::vector<uint8_t> frame(static_cast<size_t>(state.range(0) * state.range(1)));
    int i = 0;
    for (auto _ : state) {
        std::memset(frame.data(), ++i & 0xFF, frame.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_FrameMemsetBaseline)
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Unit(benchmark::kMicrosecond);

void BM_FrameMemcpyBaseline(benchmark::State& state) {
    std::vector<uint8_t> a(static_cast<size_t>(state.range(0) * state.range(1)), 1);
    // The copy lands 64 bytes off the page offset of its source, so that the
    // two frames do not alias in the caches.
    std::vector<uint8_t> b(a.size() + 64);
    for (auto _ : state) {
        std::memcpy(b.data() + 64, a.data(), a.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_FrameMemcpyBaseline)
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Unit(benchmark::kMicrosecond);

} // namespace
