// The mixer with all 64 channels playing, against a baseline measured in the
// same run: the plain sum of 64 streams of 16-bit samples at the output rate
// (no resampling, no gains), the least work a mix of 64 channels can be.
#include "platform/sound/Mixer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t kFrames = 1024;  // one audio callback

std::vector<int16_t> Noise(size_t n, uint32_t seed) {
    std::vector<int16_t> v(n);
    for (auto& s : v) {
        seed = seed * 1664525u + 1013904223u;
        s = int16_t(seed >> 16);
    }
    return v;
}

double BaselineSecondsPerCallback(const std::vector<std::vector<int16_t>>& streams) {
    std::vector<int32_t> acc(2 * kFrames);
    std::vector<int16_t> out(2 * kFrames);
    const int reps = 2000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r) {
        std::fill(acc.begin(), acc.end(), 0);
        for (const auto& s : streams)
            for (size_t i = 0; i < kFrames; ++i) {
                acc[2 * i] += s[i];
                acc[2 * i + 1] += s[i];
            }
        for (size_t i = 0; i < acc.size(); ++i) out[i] = int16_t(std::clamp(acc[i], -32768, 32767));
        benchmark::DoNotOptimize(out.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

// Mixer of 64 channels: mono and stereo sounds, 8 of them looping short
// sounds, at rates from 0.5 to 2 times the recorded one, with volume and pan.
void BM_Mix64Channels(benchmark::State& state) {
    plat::Mixer mixer(44100);
    std::vector<std::vector<int16_t>> streams;
    for (int ch = 0; ch < plat::Mixer::kChannels; ++ch) {
        const bool stereo = ch % 4 == 0;
        const size_t frames = ch % 8 == 0 ? 300 : 200000;
        auto samples = Noise(frames * (stereo ? 2 : 1), uint32_t(ch + 1));
        streams.push_back(Noise(kFrames, uint32_t(ch + 1)));
        mixer.Play(ch, plat::SoundBuffer::FromSamples(22050, stereo ? 2 : 1, std::move(samples)), true);
        mixer.SetFrequency(ch, 11025 + uint32_t(ch) * 520);
        mixer.SetVolume(ch, -(ch % 10) * 100);
        mixer.SetPan(ch, (ch % 9 - 4) * 1000);
    }
    const double baseline = BaselineSecondsPerCallback(streams);
    std::vector<int16_t> out(2 * kFrames);
    const auto t0 = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        mixer.Mix(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
        ++n;
    }
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / double(n);
    state.SetItemsProcessed(n * int64_t(kFrames));
    state.counters["vs_baseline"] = each / baseline;
    // Share of real time one callback of 1024 frames at 44.1 kHz takes.
    state.counters["realtime_share"] = each / (double(kFrames) / 44100.0);
}
BENCHMARK(BM_Mix64Channels)->Unit(benchmark::kMicrosecond);

} // namespace
