/*
 * Turns WAVE images into a format description plus sample bytes, and back. Parsing first walks the
 * RIFF chunks and records only where the format and the data lie; reading then admits plain 8 or
 * 16 bit PCM and copies the samples out. Writing lays out one fixed form, a 16-byte format chunk
 * followed by the data, which the parser accepts for formats with nonzero channels and block
 * align.
 */
#include "formats/Wave.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace formats {

namespace {

// The array reference takes exactly four characters plus the terminator, so an id of another
// length doesn't compile.
bool IdIs(const uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

std::string IdText(const uint8_t* p) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        char c = char(p[i]);
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

} // namespace

WaveFormat PcmFormat(uint32_t samplesPerSec, uint16_t channels, uint16_t bitsPerSample) {
    WaveFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = channels;
    f.samplesPerSec = samplesPerSec;
    f.bitsPerSample = bitsPerSample;
    // Bits round up to whole bytes per channel: 12 bits in stereo give 2 * ((12 + 7) / 8) = 4
    // bytes.
    f.blockAlign = uint16_t(channels * ((bitsPerSample + 7) / 8));
    f.avgBytesPerSec = samplesPerSec * f.blockAlign;
    return f;
}

WaveLayout ParseWave(std::span<const uint8_t> image) {
    ByteReader r(image, "WAVE image");
    if (image.size() < 12) r.fail("too short for a RIFF header", 0);
    if (!IdIs(image.data(), "RIFF")) r.fail("not a RIFF file", 0);
    if (!IdIs(image.data() + 8, "WAVE")) r.fail("RIFF form is not WAVE", 8);

    // Chunks end at the RIFF length or at the end of the bytes we really have.
    const size_t riffEnd = size_t(r.u32At(4)) + 8;
    const size_t end = std::min(riffEnd, image.size());

    WaveLayout out;
    bool haveFormat = false, haveData = false;
    size_t pos = 12;
    while (!(haveFormat && haveData)) {
        // Must precede the subtraction below: an odd last chunk without its pad byte leaves pos
        // one past end, and end - pos would wrap.
        if (pos >= end) {
            r.fail(haveFormat ? "no \"data\" chunk" : "no \"fmt \" chunk", pos);
        }
        if (end - pos < 8) r.fail("chunk header runs past the end", pos);
        const uint8_t* header = image.data() + pos;
        const uint32_t length = LoadU32(header + 4);
        const size_t contents = pos + 8;
        // Compared with the bytes present, not with the RIFF end, so a chunk may outrun a RIFF
        // length that is too small. Subtracting, rather than adding length to contents, cannot
        // overflow.
        if (length > image.size() - contents)
            r.fail("chunk \"" + IdText(header) + "\" of " + std::to_string(length) + " bytes runs past the end",
                   pos);
        // The two chunks may come in either order; a repeat met before the walk ends is skipped
        // like an unknown chunk.
        if (!haveFormat && IdIs(header, "fmt ")) {
            if (length < 14) r.fail("\"fmt \" chunk shorter than 14 bytes", pos);
            WaveFormat& f = out.format;
            f.formatTag = LoadU16(image.data() + contents);
            f.channels = LoadU16(image.data() + contents + 2);
            f.samplesPerSec = LoadU32(image.data() + contents + 4);
            f.avgBytesPerSec = LoadU32(image.data() + contents + 8);
            // In the 14-byte case below, block align 4 with 2 channels gives 4 / 2 * 8 = 16 bits.
            f.blockAlign = LoadU16(image.data() + contents + 12);
            // A 14-byte chunk (the old WAVEFORMAT) has no bit count: derive it.
            if (length >= 16)
                f.bitsPerSample = LoadU16(image.data() + contents + 14);
            else
                f.bitsPerSample = f.channels ? uint16_t(f.blockAlign / f.channels * 8) : 0;
            if (f.channels == 0) r.fail("zero channels", contents + 2);
            // ReadPcmWave divides by this value, so zero has to be refused here.
            if (f.blockAlign == 0) r.fail("zero block align", contents + 12);
            out.formatOffset = contents;
            out.formatBytes = length;
            haveFormat = true;
        } else if (!haveData && IdIs(header, "data")) {
            out.dataOffset = contents;
            out.dataBytes = length;
            haveData = true;
        }
        // Contents are padded to an even length.
        pos = contents + size_t(length) + (length & 1u);
    }
    return out;
}

bool IsPlayablePcm(const WaveFormat& f) {
    if (f.formatTag != kWaveFormatPcm) return false;
    if (f.channels != 1 && f.channels != 2) return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
    if (f.samplesPerSec == 0) return false;
    // 16 bit stereo must have block align 2 * (16 / 8) = 4. The average byte rate is not compared.
    return f.blockAlign == f.channels * (f.bitsPerSample / 8);
}

Wave ReadPcmWave(std::span<const uint8_t> image) {
    const WaveLayout layout = ParseWave(image);
    if (!IsPlayablePcm(layout.format)) {
        const WaveFormat& f = layout.format;
        throw FormatError("WAVE image: unsupported format (tag " + std::to_string(f.formatTag) + ", " +
                          std::to_string(f.channels) + " channels, " + std::to_string(f.bitsPerSample) +
                          " bits, block align " + std::to_string(f.blockAlign) + ", " +
                          std::to_string(f.samplesPerSec) + " Hz)");
    }
    Wave w;
    w.format = layout.format;
    // Drops a partial last frame: 10 data bytes with block align 4 keep 8.
    const size_t usable = layout.dataBytes - layout.dataBytes % layout.format.blockAlign;
    w.samples.assign(image.begin() + std::ptrdiff_t(layout.dataOffset),
                     image.begin() + std::ptrdiff_t(layout.dataOffset + usable));
    return w;
}

std::vector<uint8_t> WriteWave(const WaveFormat& f, std::span<const uint8_t> samples) {
    ByteWriter w;
    const uint32_t pad = uint32_t(samples.size() & 1u);
    w.string("RIFF");
    // Counts everything after the first 8 bytes, pad included: 3 sample bytes give 4 + 8 + 16 + 8
    // + 3 + 1 = 40 in a 48-byte file.
    w.u32(uint32_t(4 + 8 + 16 + 8 + samples.size() + pad));
    w.string("WAVE");
    w.string("fmt ");
    w.u32(16);
    w.u16(f.formatTag);
    w.u16(f.channels);
    w.u32(f.samplesPerSec);
    w.u32(f.avgBytesPerSec);
    w.u16(f.blockAlign);
    w.u16(f.bitsPerSample);
    w.string("data");
    // Unlike the RIFF length, this leaves the pad out, so a reader gets back the exact sample
    // count.
    w.u32(uint32_t(samples.size()));
    w.bytes(samples);
    if (pad) w.u8(0);
    return w.take();
}

} // namespace formats
