// The program's sound mixer: 64 channels, each playing at most one sound at
// a time, mixed into interleaved 16-bit stereo at the output rate.
//
// Channel settings use the units of the sound devices the program was written
// for, so the audio classes pass them through unchanged:
//   volume     hundredths of a decibel, -10000 (silent) to 0 (as recorded)
//   pan        hundredths of a decibel taken off the far side, -10000 (left
//              only) to 10000 (right only), 0 centred
//   frequency  samples per second the sound is played at, 100 to 100000;
//              0 plays it at its recorded rate.  Resampled by linear
//              interpolation.
// Values outside these ranges are refused and leave the setting as it was.
//
// Headroom: the channels are summed exactly, and the sum passes unchanged up
// to the knee, 24 576 (75 % of full scale, -2.5 dB).  Above it a soft limiter
// bends it towards full scale without reaching it: an excess e over the knee
// becomes R e / (e + R), R = 32 767 - knee, which keeps the slope at the
// knee and never gives more than 32 766.  Where several loud sounds meet,
// their peaks are rounded off instead of cut flat (no crackle), and a
// sound alone at its level in the program's mix (at most half of full
// scale) plays sample for sample.
//
// The program thread calls the setters while the audio thread calls Mix; one
// mutex guards the channel table.  Sounds are shared immutable buffers, and
// the audio thread never drops the last reference to one, so no memory is
// freed on it.
#pragma once

#include "platform/sound/SoundBuffer.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace plat {

class Mixer {
public:
    static constexpr int kChannels = 64;
    static constexpr int32_t kVolumeMin = -10000, kVolumeMax = 0;
    static constexpr int32_t kPanLeft = -10000, kPanRight = 10000;
    static constexpr uint32_t kFrequencyMin = 100, kFrequencyMax = 100000;

    explicit Mixer(uint32_t outputRate = 44100);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    uint32_t outputRate() const;
    void SetOutputRate(uint32_t rate);

    // Puts the sound into the channel and starts it from its beginning.  The
    // channel's volume, pan and frequency go back to 0, 0 and the sound's own
    // rate, as for a freshly made buffer.  A null sound empties the channel.
    // False for a channel outside 0..63 or a null sound.
    bool Play(int channel, SoundRef sound, bool loop);
    // Stops the channel; its sound and settings stay.
    bool Stop(int channel);
    // Empties the channel (no sound, settings back to their defaults).
    void Clear(int channel);
    // Empties every channel.
    void Reset();

    bool IsPlaying(int channel) const;
    // The sound the channel holds (playing or not), or null.
    SoundRef Sound(int channel) const;
    bool IsLooping(int channel) const;
    // Position of the channel in frames of its sound.
    uint32_t Position(int channel) const;

    // The setters answer false for a channel without sound or a value out of
    // range; the getters answer 0 for a channel without sound.
    bool SetVolume(int channel, int32_t volume);
    int32_t GetVolume(int channel) const;
    bool SetPan(int channel, int32_t pan);
    int32_t GetPan(int channel) const;
    bool SetFrequency(int channel, uint32_t samplesPerSecond);
    // The frequency the channel plays at (the sound's rate when set to 0).
    uint32_t GetFrequency(int channel) const;

    // Mixes `frames` stereo frames into out (2 * frames samples), replacing
    // its contents.  Called by the audio thread, or by tests.
    void Mix(int16_t* out, size_t frames);
    // The same, and each channel's largest contribution (absolute, either
    // side) in these frames into levels (kChannels entries), 0 for a
    // channel that was not mixed: what each channel put into the output.
    void Mix(int16_t* out, size_t frames, int32_t* levels);
    // Output samples the limiter bent (above the knee) since construction.
    uint64_t samplesLimited() const { return samplesLimited_.load(std::memory_order_relaxed); }

    static constexpr int32_t kKnee = 24576;
    // The output sample for a sum of the channels.
    static int16_t Limit(int32_t sum);
    // Frames mixed since construction.
    uint64_t framesMixed() const { return framesMixed_.load(std::memory_order_relaxed); }

    // Gain for an attenuation in hundredths of a decibel, 65536 = unity;
    // 0 at -10000 and below.
    static int32_t GainQ16(int32_t hundredthsDb);

private:
    struct Channel {
        SoundRef sound;
        bool playing = false;
        bool loop = false;
        int32_t volume = 0;
        int32_t pan = 0;
        uint32_t frequency = 0;   // 0: the sound's own rate
        uint64_t position = 0;    // 32.32 frames
        uint64_t step = 0;        // 32.32 frames per output frame
        int32_t gainLeft = 65536; // Q16
        int32_t gainRight = 65536;
    };

    static bool Valid(int channel) { return channel >= 0 && channel < kChannels; }
    void UpdateGains(Channel& c);
    void UpdateStep(Channel& c);
    void MixChannel(Channel& c, int32_t* acc, size_t frames);
    void MixInto(int16_t* out, size_t frames, int32_t* levels);

    mutable std::mutex mutex_;
    uint32_t outputRate_;
    std::array<Channel, kChannels> channels_;
    std::atomic<uint64_t> framesMixed_{0};
    std::atomic<uint64_t> samplesLimited_{0};
};

} // namespace plat
