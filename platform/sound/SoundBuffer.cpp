/*
 * Builds immutable buffers through a chain of factories: FromWave checks the format, FromPcm
 * widens bytes to 16-bit samples, and FromSamples checks rate and channel count before
 * constructing.
 */
#include "platform/sound/SoundBuffer.h"

#include "formats/Wave.h"

namespace plat {

// Dividing by channels relies on FromSamples having ruled out 0. The size is read before the move
// because frames_ is declared ahead of samples_.
SoundBuffer::SoundBuffer(uint32_t rate, uint16_t channels, std::vector<int16_t> samples)
    : rate_(rate), channels_(channels), frames_(uint32_t(samples.size() / channels)), samples_(std::move(samples)) {
    // Five stereo samples make 2 frames, so the fifth is cut off.
    samples_.resize(size_t(frames_) * channels_);
}

std::shared_ptr<const SoundBuffer> SoundBuffer::FromSamples(uint32_t rate, uint16_t channels,
                                                            std::vector<int16_t> samples) {
    if (rate == 0 || (channels != 1 && channels != 2)) return nullptr;
    return std::shared_ptr<const SoundBuffer>(new SoundBuffer(rate, channels, std::move(samples)));
}

std::shared_ptr<const SoundBuffer> SoundBuffer::FromPcm(uint32_t rate, uint16_t channels, uint16_t bits,
                                                        std::span<const uint8_t> bytes) {
    if (bits != 8 && bits != 16) return nullptr;
    std::vector<int16_t> s;
    if (bits == 8) {
        // Byte 0 becomes -32768 and 255 becomes 32512.
        s.resize(bytes.size());
        // 8-bit PCM is unsigned with its centre at 128.
        for (size_t i = 0; i < bytes.size(); ++i) s[i] = int16_t((int(bytes[i]) - 128) * 256);
    } else {
        // An odd last byte is dropped by the division.
        s.resize(bytes.size() / 2);
        for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return FromSamples(rate, channels, std::move(s));
}

std::shared_ptr<const SoundBuffer> SoundBuffer::FromWave(const formats::Wave& wave) {
    if (!formats::IsPlayablePcm(wave.format)) return nullptr;
    return FromPcm(wave.format.samplesPerSec, wave.format.channels, wave.format.bitsPerSample, wave.samples);
}

} // namespace plat
