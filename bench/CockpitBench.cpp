// A cockpit frame at 1024 x 768 (and 640 x 480): the sample world along the
// scene tests' camera path behind the cockpit panel, the panel without its
// HUD against the same panel with the HUD, whose readouts change every
// frame (speed, altitude, heading, throttle).  Counters:
//   render_ms  median time of the render pass and the frame's end (the
//              panel's update and the HUD's drawing are part of it)
//   hud_us     median time the panel's update took in the frame
#include "BenchWorld.h"

#include "engine/cockpit/CockpitPanel.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/EngineView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using testsupport::WorldScene;

constexpr int kPathFrames = 240;

using bench::Median;

// The cockpit panel, timing its per-frame update.
class TimedPanel : public sim::CCockpitPanel {
public:
    using CCockpitPanel::CCockpitPanel;
    void Update() override {
        const auto start = std::chrono::steady_clock::now();
        CCockpitPanel::Update();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double seconds = 0;
};

void BM_CockpitFrames(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const bool withHud = state.range(2) != 0;
    bench::BenchWorld w(state, bench::BenchWorld::Size(width, height));
    if (!w.Started())
        return;
    WorldScene& scene = w.scene;
    scene.SetClock(testsupport::kNoonClock);
    scene.SetCamera(testsupport::ScriptedCamera(0, kPathFrames));
    sim::CEngineView* view = scene.View();
    sim::DisplayRecord* display = sim::DisplayRecordAt(0);
    if (!view || !display || view->paneCount < 1) {
        state.SkipWithError("no view");
        return;
    }
    const int cls = display->resolutionClass;
    auto* panel = new TimedPanel(display, nullptr, sim::PanelOutlineFor(cls, 0, true), 1, 1,
                                 withHud ? 1 : 0, 0);
    view->panes[0].panel = panel;
    sim::CockpitFeed feed;
    feed.hudMode = sim::CHud::kMsl | sim::CHud::kNavigation;
    auto frame = [&](int i) {
        feed.airspeed = 150 + i % 200;
        feed.altitude = 10 * (500 + 13 * (i % 700));
        feed.heading = static_cast<uint16_t>(0x0123 * i);
        feed.throttle = 60 + i % 40;
        panel->SetFeed(feed);
        scene.SetCamera(testsupport::ScriptedCamera(i % kPathFrames, kPathFrames));
        panel->seconds = 0;
        return scene.Frame();
    };
    for (int i = 0; i < kPathFrames; ++i)
        frame(i);
    std::vector<double> render, hud;
    int i = 0;
    for (auto _ : state) {
        const testsupport::SceneFrameStats s = frame(i++);
        render.push_back(s.renderSeconds);
        hud.push_back(panel->seconds);
        benchmark::ClobberMemory();
    }
    state.counters["render_ms"] = 1000 * Median(render);
    state.counters["hud_us"] = 1e6 * Median(hud);
    view->panes[0].DeletePanel();
}

void CockpitArgs(benchmark::internal::Benchmark* b) {
    for (auto [w, h] : {std::pair{640, 480}, std::pair{1024, 768}})
        for (int hud : {0, 1})
            b->Args({w, h, hud});
    b->ArgNames({"w", "h", "hud"});
}
BENCHMARK(BM_CockpitFrames)->Apply(CockpitArgs)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

} // namespace
