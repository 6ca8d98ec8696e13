// The panel's instruments per frame at 640 x 480 and 1024 x 768, in the
// normal and the lowered view: steady flight (a few values creep, most
// gauges stay as drawn) against a hard turn (every needle, the slip ball,
// the counters, the clock, the altimeter, the compass strip, the flaps, the
// fuel and the stations move every frame), each beside a memset of the
// whole frame.
#include "engine/cockpit/CockpitPanel.h"
#include "engine/cockpit/PanelFeed.h"
#include "engine/cockpit/PanelGauges.h"
#include "engine/cockpit/PanelLayout.h"
#include "engine/render/DisplayRecord.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace sim;

struct Screen {
    std::vector<uint8_t> pixels;
    DisplayRecord display;
    explicit Screen(int cls) {
        const int w = panel_layout::kScreenW[cls], h = panel_layout::kScreenH[cls];
        pixels.assign(size_t(w) * h, 0);
        display.surface = pixels.data();
        display.pitch = uint16_t(w);
        display.width = int16_t(w);
        display.height = int16_t(h);
        display.resolutionClass = int16_t(cls);
        BlitRleSprite(FindPanelResource("SPDX", uint32_t(901 + cls)), Rect16{0, 0, int16_t(h - 1), int16_t(w)},
                      pixels.data(), w, SpritePos{0, 0}, h);
    }
};

void BM_PanelGauges(benchmark::State& state) {
    const int cls = int(state.range(0));
    const bool hard = state.range(1) != 0;
    const int lowered = int(state.range(2));
    ResetGaugeShared();
    Screen s(cls);
    CPanelGauges g(&s.display);
    g.Layout(GaugeWindow(cls, lowered), int16_t(lowered));
    g.LoadResources(FindPanelResource("SPDX", uint32_t(901 + cls)));
    GaugeFeed f;
    f.change = 0xFFFFFFFF;
    f.lowered = uint16_t(lowered);
    f.altitude = 50000;
    g.Update(f);
    uint32_t i = 0;
    for (auto _ : state) {
        ++i;
        f.change = hard ? 0x0015001Cu : 0u;
        if (hard) {
            f.heading = uint16_t(f.heading + 700);
            f.airspeedNeedle = uint16_t(20000 + (i * 97) % 8000);
            f.gNeedle = uint16_t(10000 + (i * 331) % 20000);
            f.climb = int32_t((i * 1237) % 100000) - 50000;
            f.slip = int32_t(i % 2 ? 200 : -200);
            f.clock += 3600;
            f.chaff = int32_t(i % 1000);
            f.flares = int32_t((i * 7) % 1000);
            f.salvo = int32_t(i % 99);
            f.buffet = uint8_t(i & 1);
            f.gearWord = (i & 1) ? 0x92u : 0x49u;
            f.selectorFrame = uint8_t(i & 3);
            // The altimeter's needles and digits, the flaps, the fuel and
            // the stations move too.
            f.altitude = int32_t(50000 + (i * 173) % 100000);
            f.flapAngle = int32_t((i * 911) % 16384);
            f.fuelLeft = int32_t((i * 37) % 60000);
            f.fuelRight = int32_t((i * 41) % 60000);
            f.fuelTotal = f.fuelLeft + f.fuelRight;
            for (int k = 0; k < 11; ++k) {
                f.stationLamps[k] = uint8_t((i + k) & 15);
                f.storeTypes[k] = int8_t((i + k) % 2 ? 12 : 2);
            }
        } else {
            // Steady flight: the heading creeps, the clock runs in sixtieths.
            if (i % 8 == 0)
                f.heading = uint16_t(f.heading + 1);
            f.clock += 1;
            // The altitude creeps by a foot now and then.
            if (i % 16 == 0)
                f.altitude += 10;
        }
        g.Update(f);
        benchmark::ClobberMemory();
    }
    state.counters["frame_bytes"] = double(s.pixels.size());
}

// The attitude and bank displays of the lowered view per frame, by class
// (their discs grow from 86 and 96 to 154 and 161 pixels): level flight
// (the bank display still builds its span list every frame) against a
// rolling pull, pitch and roll changing every frame.
void BM_RoundDisplays(benchmark::State& state) {
    const int cls = int(state.range(0));
    const bool rolling = state.range(1) != 0;
    ResetGaugeShared();
    Screen s(cls);
    // The picture as the lowered view shows it.
    const int w = panel_layout::kScreenW[cls], h = panel_layout::kScreenH[cls];
    const int16_t top = int16_t(panel_layout::kLoweredOffset[cls]);
    BlitRleSprite(FindPanelResource("SPDX", uint32_t(901 + cls)), Rect16{top, 0, int16_t(top + h - 1), int16_t(w)},
                  s.pixels.data(), w, SpritePos{0, 0}, h);
    CPanelGauges g(&s.display);
    g.Layout(GaugeWindow(cls, 1), 1);
    int16_t pitch = 0, roll = 0;
    FeedSpriteHorizon(g.round, roll);
    FeedHorizon(g.round, pitch, roll);
    uint32_t i = 0;
    for (auto _ : state) {
        ++i;
        if (rolling) {
            roll = int16_t(roll + 700);
            pitch = int16_t(int32_t((i * 211) % 8192) - 4096);
        }
        FeedSpriteHorizon(g.round, roll);
        FeedHorizon(g.round, pitch, roll);
        benchmark::ClobberMemory();
    }
}

// The whole panel picture drawn over the frame, by class: what a frame that
// shows the panel afresh (a view change, the panel's first frame) pays
// before its instruments draw again; `runs` counts the picture's fills and
// copies.
void BM_PanelPicture(benchmark::State& state) {
    const int cls = int(state.range(0));
    const int w = panel_layout::kScreenW[cls], h = panel_layout::kScreenH[cls];
    std::vector<uint8_t> frame(size_t(w) * h);
    const uint8_t* picture = FindPanelResource("SPDX", uint32_t(901 + cls));
    if (!picture) {
        state.SkipWithError("no panel picture");
        return;
    }
    for (auto _ : state) {
        BlitRleSprite(picture, Rect16{0, 0, int16_t(h - 1), int16_t(w)}, frame.data(), w, SpritePos{0, 0}, h);
        benchmark::ClobberMemory();
    }
    // The picture's rows: their byte count, then the segments' count, each
    // segment its skip, its size in bytes and its runs' count before them.
    const auto u16 = [](const uint8_t* p) { return int(p[0] | p[1] << 8); };
    int64_t runs = 0;
    const uint8_t* row = picture + 4;
    for (int r = 0; r < SpriteHeight(picture); ++r) {
        const uint8_t* p = row + 4;
        for (int s = 0; s < u16(row + 2); ++s) {
            runs += u16(p + 4);
            p += u16(p + 2);
        }
        row += u16(row);
    }
    state.counters["runs"] = double(runs);
}

void BM_FrameMemset(benchmark::State& state) {
    const int cls = int(state.range(0));
    std::vector<uint8_t> frame(size_t(panel_layout::kScreenW[cls]) * panel_layout::kScreenH[cls]);
    uint8_t v = 0;
    for (auto _ : state) {
        std::memset(frame.data(), v++, frame.size());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_PanelGauges)
    ->ArgsProduct({{0, 2}, {0, 1}, {0, 1}})
    ->ArgNames({"cls", "hard", "lowered"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundDisplays)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"cls", "rolling"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanelPicture)->Arg(0)->Arg(2)->ArgName("cls")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameMemset)->Arg(0)->Arg(2)->ArgName("cls")->Unit(benchmark::kMicrosecond);

} // namespace
