// RIFF WAVE images: the sounds of the program's resources, of the sound
// scheme and of the generated content.
//
// A WAVE image is untrusted input.  The reader walks its chunks against the
// real length of the bytes it was given and refuses, with FormatError, any
// chunk that would reach past them; the sample bytes it hands back always lie
// inside the image.
#pragma once

#include "formats/ByteIo.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace formats {

inline constexpr uint16_t kWaveFormatPcm = 1;

// The "fmt " chunk's fields (the first 16 bytes of a WAVEFORMATEX).
struct WaveFormat {
    uint16_t formatTag = kWaveFormatPcm;
    uint16_t channels = 1;
    uint32_t samplesPerSec = 22050;
    uint32_t avgBytesPerSec = 22050;
    uint16_t blockAlign = 1;
    uint16_t bitsPerSample = 8;

    bool operator==(const WaveFormat&) const = default;
};

// PCM format of the given shape, with the derived fields filled in.
WaveFormat PcmFormat(uint32_t samplesPerSec, uint16_t channels, uint16_t bitsPerSample);

// Where the two chunks that matter lie inside an image.
struct WaveLayout {
    WaveFormat format;
    size_t formatOffset = 0;  // first byte of the "fmt " contents
    uint32_t formatBytes = 0; // length of the "fmt " contents (14 or more)
    size_t dataOffset = 0;    // first byte of the "data" contents
    uint32_t dataBytes = 0;   // length of the "data" contents
};

// Walks the chunks of a RIFF WAVE image: "RIFF", length, "WAVE", then chunks
// of id, length and contents padded to an even length.  The first "fmt " and
// the first "data" chunk are taken, others are skipped.  Refused: a wrong
// signature, a chunk whose contents reach past the image, a "fmt " chunk
// shorter than 14 bytes, a missing "fmt " or "data" chunk, zero channels, a
// zero block align.  The walk stops at the RIFF length or at the end of the
// image, whichever comes first.
WaveLayout ParseWave(std::span<const uint8_t> image);

// A parsed image whose samples can be played: PCM, 8 or 16 bits, one or two
// channels, block align = channels * bytes per sample.  Other formats are
// refused with FormatError.  The sample bytes are copied; a trailing partial
// frame is dropped.
struct Wave {
    WaveFormat format;
    std::vector<uint8_t> samples;

    uint32_t frames() const { return format.blockAlign ? uint32_t(samples.size() / format.blockAlign) : 0; }
};
Wave ReadPcmWave(std::span<const uint8_t> image);

// True when the format can be played by the program's mixer.
bool IsPlayablePcm(const WaveFormat& format);

// A RIFF WAVE image of "fmt " (16 bytes) and "data" (padded to even length).
std::vector<uint8_t> WriteWave(const WaveFormat& format, std::span<const uint8_t> samples);

} // namespace formats
