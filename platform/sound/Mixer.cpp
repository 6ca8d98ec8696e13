/*
 * Setters turn a channel's settings into ready-made numbers, two Q16 gains and a 32.32 step, so
 * that mixing needs only integer arithmetic. MixInto works block by block: MixChannel adds each
 * playing channel to a 32-bit accumulator, and Limit then brings every sum to 16 bits. The public
 * methods that touch the channel table take the mutex, while UpdateGains, UpdateStep and
 * MixChannel rely on their caller holding it. A change of volume or pan has to be followed by
 * UpdateGains, and one of sound, frequency or output rate by UpdateStep.
 */
#include "platform/sound/Mixer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace plat {

// Zero is replaced because UpdateStep divides by this rate.
Mixer::Mixer(uint32_t outputRate) : outputRate_(outputRate ? outputRate : 44100) {}

uint32_t Mixer::outputRate() const {
    std::lock_guard lock(mutex_);
    return outputRate_;
}

void Mixer::SetOutputRate(uint32_t rate) {
    if (rate == 0) return;
    std::lock_guard lock(mutex_);
    outputRate_ = rate;
    // Each step is relative to the output rate, so recomputing them keeps the pitch of sounds
    // already playing.
    for (Channel& c : channels_) UpdateStep(c);
}

int32_t Mixer::GainQ16(int32_t hundredthsDb) {
    if (hundredthsDb <= kVolumeMin) return 0;
    if (hundredthsDb >= 0) return 65536;
    // The divisor is 20 for amplitude decibels times 100 for hundredths: -600 gives 65536 *
    // 10^-0.3, rounded to 32846, about half.
    return int32_t(std::lround(65536.0 * std::pow(10.0, double(hundredthsDb) / 2000.0)));
}

void Mixer::UpdateGains(Channel& c) {
    // The pan takes its amount off the side it moves away from.
    const int32_t left = c.volume - std::max(c.pan, 0);
    const int32_t right = c.volume - std::max(-c.pan, 0);
    // Volume -500 with pan 1000 makes left -1500 and right -500. Volume and pan together can go
    // below -10000, which GainQ16 turns into 0.
    c.gainLeft = GainQ16(left);
    c.gainRight = GainQ16(right);
}

void Mixer::UpdateStep(Channel& c) {
    const uint32_t f = c.frequency ? c.frequency : (c.sound ? c.sound->rate() : 0);
    // A 22050 Hz sound on a 44100 Hz output advances half a frame at a time, 0x80000000. An empty
    // channel with no frequency gets step 0, which MixInto skips.
    c.step = (uint64_t(f) << 32) / outputRate_;
}

bool Mixer::Play(int channel, SoundRef sound, bool loop) {
    if (!Valid(channel)) return false;
    SoundRef old;  // released after the lock, on this thread
    {
        std::lock_guard lock(mutex_);
        Channel& c = channels_[size_t(channel)];
        old = std::exchange(c.sound, std::move(sound));
        c.volume = 0;
        c.pan = 0;
        c.frequency = 0;
        c.position = 0;
        c.loop = loop;
        // A sound without frames is held but not started: MixChannel computes length - 1 and a
        // remainder by the length, and neither works for 0.
        c.playing = c.sound != nullptr && c.sound->frames() > 0;
        UpdateGains(c);
        UpdateStep(c);
        return c.sound != nullptr;
    }
}

bool Mixer::Stop(int channel) {
    if (!Valid(channel)) return false;
    std::lock_guard lock(mutex_);
    // Only the flag changes, so Position still tells where the channel stopped.
    channels_[size_t(channel)].playing = false;
    return true;
}

void Mixer::Clear(int channel) {
    if (!Valid(channel)) return;
    // Declared before the lock and so destroyed after it: if this is the last reference, the
    // samples are freed without holding up Mix.
    SoundRef old;
    std::lock_guard lock(mutex_);
    old = std::exchange(channels_[size_t(channel)], Channel{}).sound;
}

void Mixer::Reset() {
    // As in Clear, the references outlive the lock. One lock covers the whole table, so Mix cannot
    // run with only some channels emptied.
    std::array<SoundRef, kChannels> old;
    std::lock_guard lock(mutex_);
    for (int i = 0; i < kChannels; ++i) old[size_t(i)] = std::exchange(channels_[size_t(i)], Channel{}).sound;
}

bool Mixer::IsPlaying(int channel) const {
    if (!Valid(channel)) return false;
    std::lock_guard lock(mutex_);
    return channels_[size_t(channel)].playing;
}

SoundRef Mixer::Sound(int channel) const {
    if (!Valid(channel)) return nullptr;
    std::lock_guard lock(mutex_);
    return channels_[size_t(channel)].sound;
}

bool Mixer::IsLooping(int channel) const {
    if (!Valid(channel)) return false;
    std::lock_guard lock(mutex_);
    return channels_[size_t(channel)].loop;
}

uint32_t Mixer::Position(int channel) const {
    if (!Valid(channel)) return 0;
    std::lock_guard lock(mutex_);
    // The upper half holds whole frames: 2.5 frames is 0x2_80000000 and reads as 2. Once a sound
    // that does not loop has run out, this can be at or past its length.
    return uint32_t(channels_[size_t(channel)].position >> 32);
}

bool Mixer::SetVolume(int channel, int32_t volume) {
    if (!Valid(channel) || volume < kVolumeMin || volume > kVolumeMax) return false;
    std::lock_guard lock(mutex_);
    Channel& c = channels_[size_t(channel)];
    if (!c.sound) return false;
    c.volume = volume;
    UpdateGains(c);
    return true;
}

int32_t Mixer::GetVolume(int channel) const {
    if (!Valid(channel)) return 0;
    std::lock_guard lock(mutex_);
    const Channel& c = channels_[size_t(channel)];
    return c.sound ? c.volume : 0;
}

bool Mixer::SetPan(int channel, int32_t pan) {
    if (!Valid(channel) || pan < kPanLeft || pan > kPanRight) return false;
    std::lock_guard lock(mutex_);
    Channel& c = channels_[size_t(channel)];
    if (!c.sound) return false;
    c.pan = pan;
    UpdateGains(c);
    return true;
}

int32_t Mixer::GetPan(int channel) const {
    if (!Valid(channel)) return 0;
    std::lock_guard lock(mutex_);
    const Channel& c = channels_[size_t(channel)];
    return c.sound ? c.pan : 0;
}

bool Mixer::SetFrequency(int channel, uint32_t f) {
    if (!Valid(channel)) return false;
    if (f != 0 && (f < kFrequencyMin || f > kFrequencyMax)) return false;
    std::lock_guard lock(mutex_);
    Channel& c = channels_[size_t(channel)];
    if (!c.sound) return false;
    c.frequency = f;
    UpdateStep(c);
    return true;
}

uint32_t Mixer::GetFrequency(int channel) const {
    if (!Valid(channel)) return 0;
    std::lock_guard lock(mutex_);
    const Channel& c = channels_[size_t(channel)];
    if (!c.sound) return 0;
    return c.frequency ? c.frequency : c.sound->rate();
}

namespace {

// Interpolated sample of one side between frames a and b (stride apart).
inline int32_t Lerp(const int16_t* data, uint64_t a, uint64_t b, int32_t frac) {
    // The difference reaches 65535 and so does frac, hence the 64-bit product. Samples 100 and 200
    // at frac 32768 give 150.
    const int32_t s0 = data[a], s1 = data[b];
    return s0 + int32_t((int64_t(s1 - s0) * frac) >> 16);
}

} // namespace

// Adds to acc without clearing it. The caller makes sure that the channel has a sound with at
// least one frame and a step other than 0. Each turn of the loop wraps the position if needed,
// then either runs through many frames at once or handles a single output frame within the sound's
// last frame.
void Mixer::MixChannel(Channel& c, int32_t* acc, size_t frames) {
    const SoundBuffer& s = *c.sound;
    const int16_t* data = s.samples().data();
    const uint64_t length = s.frames();
    const uint64_t end = length << 32;
    // Below this position the next frame is inside the sound: no wrap test.
    const uint64_t safe = (length - 1) << 32;
    const bool stereo = s.channels() == 2;
    const int32_t gl = c.gainLeft, gr = c.gainRight;
    const uint64_t step = c.step;
    uint64_t pos = c.position;
    size_t i = 0;
    while (i < frames) {
        if (pos >= end) {
            if (!c.loop) break;
            // A remainder rather than one subtraction, because a step can be longer than the whole
            // sound: in a sound of 3 frames, position 7.5 becomes 1.5.
            pos %= end;
        }
        // The run length is a division rounded up. With safe at frame 9, the position at 0 and a
        // step of 2 it is 5, for positions 0, 2, 4, 6 and 8; a sixth would start at 10 and read
        // past the end.
        if (pos < safe) {
            // As many frames as stay below `safe`, in one tight loop.
            const size_t n = size_t(std::min<uint64_t>(frames - i, (safe - pos + step - 1) / step));
            if (stereo) {
                for (size_t k = i; k < i + n; ++k) {
                    const uint64_t f = pos >> 32;
                    const int32_t frac = int32_t((pos >> 16) & 0xFFFF);
                    // The product just fits 32 bits because no gain exceeds 65536: -32768 * 65536
                    // is exactly the smallest int32_t.
                    acc[2 * k] += (Lerp(data, 2 * f, 2 * f + 2, frac) * gl) >> 16;
                    acc[2 * k + 1] += (Lerp(data, 2 * f + 1, 2 * f + 3, frac) * gr) >> 16;
                    pos += step;
                }
            } else {
                for (size_t k = i; k < i + n; ++k) {
                    const uint64_t f = pos >> 32;
                    const int32_t v = Lerp(data, f, f + 1, int32_t((pos >> 16) & 0xFFFF));
                    acc[2 * k] += (v * gl) >> 16;
                    acc[2 * k + 1] += (v * gr) >> 16;
                    pos += step;
                }
            }
            i += n;
            continue;
        }
        // Within the last frame: interpolate towards the first frame when
        // looping, else hold the last one.
        const uint64_t f = pos >> 32;
        // With next equal to f, Lerp returns the frame itself whatever the fraction. A sound of
        // one frame has safe at 0 and is played entirely by this branch.
        const uint64_t next = c.loop ? 0 : f;
        const int32_t frac = int32_t((pos >> 16) & 0xFFFF);
        if (stereo) {
            acc[2 * i] += (Lerp(data, 2 * f, 2 * next, frac) * gl) >> 16;
            acc[2 * i + 1] += (Lerp(data, 2 * f + 1, 2 * next + 1, frac) * gr) >> 16;
        } else {
            const int32_t v = Lerp(data, f, next, frac);
            acc[2 * i] += (v * gl) >> 16;
            acc[2 * i + 1] += (v * gr) >> 16;
        }
        pos += step;
        ++i;
    }
    // Wrapped here as well, so that Position reports a frame inside the sound between two calls.
    if (c.loop && pos >= end) pos %= end;
    c.position = pos;
    // The channel counts as finished as soon as its position passes the end, not at the next call
    // that finds nothing left.
    if (!c.loop && pos >= end) c.playing = false;
}

int16_t Mixer::Limit(int32_t sum) {
    constexpr int64_t kRange = 32767 - kKnee;
    // Widened before negating, since the smallest int32_t has no positive counterpart in 32 bits.
    const int64_t magnitude = sum < 0 ? -int64_t(sum) : sum;
    if (magnitude <= kKnee) return int16_t(sum);
    // For a sum of 32767 the excess is 8191, equal to kRange, so half of it remains: 4096 after
    // rounding, and the output is 28672.
    const int64_t excess = magnitude - kKnee;
    // Rounded, and one below full scale for the largest sums.
    const int32_t bent =
        std::min<int32_t>(32766, int32_t(kKnee + (kRange * excess + (excess + kRange) / 2) / (excess + kRange)));
    return int16_t(sum < 0 ? -bent : bent);
}

void Mixer::Mix(int16_t* out, size_t frames) { MixInto(out, frames, nullptr); }

void Mixer::Mix(int16_t* out, size_t frames, int32_t* levels) {
    // Cleared here because MixInto only ever raises a level and does not touch those of skipped
    // channels.
    std::fill(levels, levels + kChannels, 0);
    MixInto(out, frames, levels);
}

void Mixer::MixInto(int16_t* out, size_t frames, int32_t* levels) {
    // Bounds the stack use to two arrays of 4 KiB whatever the request: 1100 frames are mixed as
    // 512, 512 and 76.
    constexpr size_t kBlock = 512;
    int32_t acc[2 * kBlock];
    int32_t alone[2 * kBlock];
    uint64_t limited = 0;
    // Held for the whole request, so a setter takes effect between two calls and not in the middle
    // of one.
    std::lock_guard lock(mutex_);
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(kBlock, frames - done);
        std::fill(acc, acc + 2 * n, 0);
        for (int ch = 0; ch < kChannels; ++ch) {
            Channel& c = channels_[size_t(ch)];
            // Tested again for each block, as a sound can end in the one before. Step 0 would make
            // MixChannel divide by zero.
            if (!c.playing || !c.sound || !c.step) continue;
            if (!levels) {
                MixChannel(c, acc, n);
                continue;
            }
            // Metered: the channel alone first, then into the sum.
            std::fill(alone, alone + 2 * n, 0);
            MixChannel(c, alone, n);
            int32_t& level = levels[ch];
            for (size_t i = 0; i < 2 * n; ++i) {
                acc[i] += alone[i];
                // Measured after the channel's gains but before the limiter, so a level can be
                // higher than what the limited output shows.
                level = std::max(level, alone[i] < 0 ? -alone[i] : alone[i]);
            }
        }
        for (size_t i = 0; i < 2 * n; ++i) {
            out[2 * done + i] = Limit(acc[i]);
            // Counts samples, so one stereo frame can add two. A sum exactly at the knee is not
            // counted, matching Limit, which passes it unchanged.
            limited += acc[i] > kKnee || acc[i] < -kKnee;
        }
        done += n;
    }
    // Relaxed order is enough because the counters do not announce any other data to their
    // readers.
    framesMixed_.fetch_add(frames, std::memory_order_relaxed);
    if (limited) samplesLimited_.fetch_add(limited, std::memory_order_relaxed);
}

} // namespace plat
