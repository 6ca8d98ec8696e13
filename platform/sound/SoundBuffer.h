// The samples of one sound, as the mixer plays them: 16-bit signed PCM,
// one or two interleaved channels, at the rate the sound was recorded.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace formats {
struct Wave;
}

namespace plat {

class SoundBuffer {
public:
    // Converts PCM bytes (8-bit unsigned or 16-bit signed little-endian, mono
    // or stereo) into a buffer; null for any other shape or a zero rate.  A
    // trailing partial frame is dropped.
    static std::shared_ptr<const SoundBuffer> FromPcm(uint32_t rate, uint16_t channels, uint16_t bits,
                                                      std::span<const uint8_t> bytes);
    static std::shared_ptr<const SoundBuffer> FromWave(const formats::Wave& wave);
    // Already 16-bit samples (interleaved when stereo).
    static std::shared_ptr<const SoundBuffer> FromSamples(uint32_t rate, uint16_t channels,
                                                          std::vector<int16_t> samples);

    uint32_t rate() const { return rate_; }
    uint16_t channels() const { return channels_; }
    uint32_t frames() const { return frames_; }
    const std::vector<int16_t>& samples() const { return samples_; }

private:
    SoundBuffer(uint32_t rate, uint16_t channels, std::vector<int16_t> samples);

    uint32_t rate_;
    uint16_t channels_;
    uint32_t frames_;
    std::vector<int16_t> samples_;
};

using SoundRef = std::shared_ptr<const SoundBuffer>;

} // namespace plat
