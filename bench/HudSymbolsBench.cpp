// The HUD's moving symbols and the panel's horizon displays per frame.
//   BM_HudSymbols/<class>: the speed, altitude and heading scales and the
//     pitch ladder all moving every frame, against the frame's memset of
//     the same display class (BM_FrameMemset/<class>).
//   BM_HorizonDisplays/<side>: the attitude and bank displays of a disc
//     `side` pixels across, attitude changing every frame (96 is class 0's
//     size, 175 class 3's; 300 and 960 show how the cost grows with the
//     disc: by its rows and the pixels that change).
#include "engine/cockpit/Hud.h"
#include "engine/cockpit/RoundDisplays.h"
#include "engine/core/EngineState.h"
#include "engine/render/DisplayRecord.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWidths[4] = {640, 832, 1024, 1152}, kHeights[4] = {480, 624, 768, 870};

void BM_HudSymbols(benchmark::State& state) {
    sim::ResetEngineRun();
    const int cls = int(state.range(0));
    const size_t pixels = size_t(kWidths[cls]) * size_t(kHeights[cls]);
    std::vector<uint8_t> frame(pixels, 0x40);
    auto hud = std::make_unique<sim::CHud>(int16_t(cls), frame.data(), kWidths[cls]);
    hud->SetMode(sim::CHud::kScales | sim::CHud::kLadder | sim::CHud::kMsl);
    hud->SetWeaponMode(0);
    int32_t i = 0;
    for (auto _ : state) {
        ++i;
        hud->SlotElement(0)->SetValue(300 + (i & 255));
        hud->SlotElement(1)->SetValue(5000 + 7 * (i & 1023));
        hud->SlotElement(2)->SetAngle(uint16_t(97 * i));
        hud->pitchLadder->SetAttitude(int16_t(37 * i), int16_t(211 * i));
        hud->flightPathMarker->SetPosition(100 + (i & 15), 100 - (i & 7));
        benchmark::DoNotOptimize(frame.data());
    }
    hud.reset();
    sim::ResetEngineRun();
}
BENCHMARK(BM_HudSymbols)->Arg(0)->Arg(2);

void BM_FrameMemset(benchmark::State& state) {
    const int cls = int(state.range(0));
    const size_t pixels = size_t(kWidths[cls]) * size_t(kHeights[cls]);
    std::vector<uint8_t> frame(pixels, 0);
    for (auto _ : state) {
        std::memset(frame.data(), int(state.iterations() & 0xFF), frame.size());
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_FrameMemset)->Arg(0)->Arg(2);

void BM_HorizonDisplays(benchmark::State& state) {
    sim::ResetEngineRun();
    const int side = int(state.range(0));
    const int w = 2 * side + 8, h = side + 4;
    std::vector<uint8_t> frame(size_t(w) * h, 0xDF);
    sim::DisplayRecord record{};
    record.surface = frame.data();
    record.pitch = uint16_t(w);
    record.width = int16_t(w);
    record.height = int16_t(h);
    auto horizon = std::make_unique<sim::CHorizonScope>();
    auto bank = std::make_unique<sim::CHorizonSpriteScope>();
    horizon->SetDisplay(&record);
    bank->SetDisplay(&record);
    horizon->SetRect(sim::Rect16{2, 2, int16_t(2 + side), int16_t(2 + side)});
    bank->SetRect(sim::Rect16{2, int16_t(side + 6), int16_t(2 + side), int16_t(2 * side + 6)});
    int32_t i = 0;
    for (auto _ : state) {
        ++i;
        horizon->Update(int16_t(23 * (i & 511) - 6000), int16_t(131 * i));
        bank->Update(int16_t(131 * i));
        benchmark::DoNotOptimize(frame.data());
    }
    horizon.reset();
    bank.reset();
    sim::ResetEngineRun();
}
BENCHMARK(BM_HorizonDisplays)->Arg(96)->Arg(175)->Arg(300)->Arg(960);

} // namespace
