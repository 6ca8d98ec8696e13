/*
 * Checks the WAV reader and writer against RIFF images assembled in memory, so each test controls
 * every byte, including lengths that lie. Riff gathers chunks and Fmt fills the contents of a "fmt
 * " chunk; the finished image goes to ParseWave, which reports where format and data lie, and to
 * ReadPcmWave, which returns the format and samples. The two are tested side by side because they
 * differ in strictness: ParseWave accepts formats and trailing bytes that ReadPcmWave refuses or
 * drops. Refusals are expected as FormatError.
 */
#include "formats/Wave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace formats {
namespace {

// Builds RIFF images chunk by chunk, with the RIFF length computed or forced.
struct Riff {
    std::vector<uint8_t> body;  // everything after "WAVE"

    // The declared length is the true size of the contents, without the pad byte. Tests that need
    // a false length call rawChunk instead.
    Riff& chunk(const char* id, std::vector<uint8_t> contents, bool pad = true) {
        return rawChunk(id, uint32_t(contents.size()), contents, pad);
    }
    // The declared length and the stored contents are independent here. The pad byte follows the
    // real contents: length 1000 with three bytes stores three bytes and one zero. Exactly four
    // characters of id are copied, so "fmt " needs its trailing space.
    Riff& rawChunk(const char* id, uint32_t length, const std::vector<uint8_t>& contents, bool pad = true) {
        body.insert(body.end(), id, id + 4);
        uint8_t b[4];
        StoreU32(b, length);
        body.insert(body.end(), b, b + 4);
        body.insert(body.end(), contents.begin(), contents.end());
        if (pad && (contents.size() & 1)) body.push_back(0);
        return *this;
    }
    // A negative riffLength means compute it; other values are stored as given, even if they
    // disagree with the body. The builder is left unchanged.
    std::vector<uint8_t> image(int64_t riffLength = -1, const char* form = "WAVE") const {
        std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
        out.insert(out.end(), form, form + 4);
        out.insert(out.end(), body.begin(), body.end());
        // The RIFF length leaves out the tag and the length field itself, hence the 8, but counts
        // the four form bytes and pad bytes.
        StoreU32(out.data() + 4, riffLength < 0 ? uint32_t(out.size() - 8) : uint32_t(riffLength));
        return out;
    }
};

// Fields are written in file order at their full 16 bytes, then the result is cut or zero-filled
// to length. A length of 14 drops the bit depth, 12 drops the block align as well, and 20 appends
// four zeros. Nothing checks that align matches channels and bits, so tests can pass contradictory
// values.
std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits,
                         size_t length = 16) {
    ByteWriter w;
    w.u16(tag);
    w.u16(channels);
    w.u32(rate);
    w.u32(rate * align);
    w.u16(align);
    w.u16(bits);
    std::vector<uint8_t> v = w.take();
    v.resize(length, 0);
    return v;
}

TEST(Wave, WriteThenReadKeepsFormatAndSamples) {
    struct Case { uint32_t rate; uint16_t channels, bits; std::vector<uint8_t> samples; };
    const Case cases[] = {
        {11025, 1, 8, {0x80, 0x00, 0xFF, 0x7F, 0x81}},       // odd length: padded
        {22050, 2, 8, {1, 2, 3, 4}},
        {44100, 1, 16, {0x00, 0x80, 0xFF, 0x7F}},
        {48000, 2, 16, {1, 0, 2, 0, 3, 0, 4, 0}},
        {8000, 1, 8, {}},                                     // empty data chunk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz " + std::to_string(c.bits) + " bits");
        const WaveFormat f = PcmFormat(c.rate, c.channels, c.bits);
        const std::vector<uint8_t> image = WriteWave(f, c.samples);
        // The five-sample case is odd, so this holds only if the writer pads it. The next check
        // then shows that the RIFF length counts that pad byte, while the samples read back must
        // not contain it.
        EXPECT_EQ(image.size() % 2, 0u);
        EXPECT_EQ(LoadU32(image.data() + 4), image.size() - 8);
        const Wave w = ReadPcmWave(image);
        EXPECT_EQ(w.format, f);
        EXPECT_EQ(w.samples, c.samples);
        EXPECT_EQ(w.format.blockAlign, c.channels * c.bits / 8);
    }
}

TEST(Wave, SkipsOtherChunksAndPadBytes) {
    // A "LIST" chunk of odd length before "fmt ": the walk steps over its pad byte.
    const std::vector<uint8_t> samples = {10, 20, 30};
    const auto image = Riff()
                           .chunk("LIST", {'I', 'N', 'F', 'O', 'x'})
                           .chunk("fmt ", Fmt(1, 1, 22050, 1, 8))
                           .chunk("fact", {0, 0, 0, 0})
                           .chunk("data", samples)
                           .image();
    const WaveLayout layout = ParseWave(image);
    // Offsets point at a chunk's contents, not its header: 12 bytes of RIFF header, 8 of LIST
    // header, 5 contents bytes plus 1 pad, and 8 of "fmt " header give 34.
    EXPECT_EQ(layout.formatOffset, 12u + 8 + 6 + 8);
    EXPECT_EQ(layout.dataBytes, 3u);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + long(layout.dataOffset),
                                   image.begin() + long(layout.dataOffset + 3)),
              samples);
    EXPECT_EQ(ReadPcmWave(image).samples, samples);
}

// The later pair describes 16-bit stereo with four data bytes. Taking either of its chunks would
// change the rate or the samples checked here.
TEST(Wave, FirstChunksOfEachKindWin) {
    const auto image = Riff()
                           .chunk("fmt ", Fmt(1, 1, 11025, 1, 8))
                           .chunk("data", {1, 2})
                           .chunk("fmt ", Fmt(1, 2, 44100, 4, 16))
                           .chunk("data", {9, 9, 9, 9})
                           .image();
    const Wave w = ReadPcmWave(image);
    EXPECT_EQ(w.format.samplesPerSec, 11025u);
    EXPECT_EQ(w.samples, (std::vector<uint8_t>{1, 2}));
}

// Without a stored bit depth it follows from the block: 4 bytes per frame over 2 channels is 2
// bytes, or 16 bits, per sample.
TEST(Wave, FourteenByteFormatChunkDerivesBits) {
    const auto image = Riff().chunk("fmt ", Fmt(1, 2, 22050, 4, 0, 14)).chunk("data", {0, 0, 0, 0}).image();
    const Wave w = ReadPcmWave(image);
    EXPECT_EQ(w.format.bitsPerSample, 16);
    EXPECT_EQ(w.frames(), 1u);
}

// With 4-byte frames, 6 data bytes hold one whole frame. ReadPcmWave cuts to 4 bytes, while
// ParseWave still reports the chunk's own 6.
TEST(Wave, PartialTrailingFrameIsDropped) {
    const auto image = Riff().chunk("fmt ", Fmt(1, 2, 22050, 4, 16)).chunk("data", {1, 2, 3, 4, 5, 6}).image();
    const Wave w = ReadPcmWave(image);
    EXPECT_EQ(w.samples.size(), 4u);
    EXPECT_EQ(ParseWave(image).dataBytes, 6u);
}

TEST(Wave, DataPastTheRiffLengthButInsideTheImageIsRead) {
    // The RIFF length only bounds where chunk headers may start.
    auto image = Riff().chunk("fmt ", Fmt(1, 1, 22050, 1, 8)).chunk("data", {1, 2, 3, 4}).image();
    // 4 for the form, 24 for the whole "fmt " chunk and 8 for the data header make 36, where the
    // true length would be 40.
    StoreU32(image.data() + 4, uint32_t(4 + 24 + 8));  // ends right after the data header
    EXPECT_EQ(ReadPcmWave(image).samples.size(), 4u);
}

// Both readers must throw for each image. The huge lengths probe offset arithmetic: data contents
// start at 44, and 44 + 0xFFFFFFF0 would wrap in 32 bits to 28, back inside the 46-byte image. The
// skipped LIST length of 0xFFFFFFFF would likewise wrap to 0 once its pad byte is added. A RIFF
// length of 4 + 24 ends exactly where the data header starts, so that chunk does not count as
// present.
TEST(Wave, HostileImagesAreRefused) {
    const auto fmt = Fmt(1, 1, 22050, 1, 8);
    struct Case { const char* what; std::vector<uint8_t> image; };
    std::vector<Case> cases = {
        {"empty", {}},
        {"short header", {'R', 'I', 'F', 'F', 4, 0, 0, 0}},
        {"not WAVE", Riff().chunk("fmt ", fmt).chunk("data", {1}).image(-1, "AVI ")},
        {"no chunks", Riff().image()},
        {"missing fmt", Riff().chunk("data", {1, 2}).image()},
        {"missing data", Riff().chunk("fmt ", fmt).image()},
        {"data before riff end is cut off", Riff().chunk("fmt ", fmt).chunk("data", {1, 2}).image(4 + 24)},
        {"data size beyond file", Riff().chunk("fmt ", fmt).rawChunk("data", 1000, {1, 2, 3}).image()},
        {"data size near 4 GiB", Riff().chunk("fmt ", fmt).rawChunk("data", 0xFFFFFFF0u, {1, 2}).image()},
        {"fmt size beyond file", Riff().rawChunk("fmt ", 0x7FFFFFFF, fmt).image()},
        {"skipped chunk beyond file", Riff().rawChunk("LIST", 0xFFFFFFFFu, {1, 2}).image()},
        {"short fmt", Riff().chunk("fmt ", Fmt(1, 1, 22050, 1, 8, 12)).chunk("data", {1}).image()},
        {"zero channels", Riff().chunk("fmt ", Fmt(1, 0, 22050, 1, 8)).chunk("data", {1}).image()},
        {"zero block align", Riff().chunk("fmt ", Fmt(1, 1, 22050, 0, 8)).chunk("data", {1}).image()},
        {"zero channels in 14-byte fmt", Riff().chunk("fmt ", Fmt(1, 0, 22050, 2, 0, 14)).chunk("data", {1}).image()},
    };
    auto rifx = Riff().chunk("fmt ", fmt).chunk("data", {1}).image();
    rifx[3] = 'X';
    cases.push_back({"not RIFF", rifx});
    // Four bytes after "fmt ": a chunk header that cannot fit.
    Riff half;
    half.chunk("fmt ", fmt).body.insert(half.body.end(), {'d', 'a', 't', 'a'});
    cases.push_back({"chunk header cut off", half.image()});
    // A header cut in the middle of the last chunk's length field.
    auto cut = Riff().chunk("fmt ", fmt).chunk("data", {1, 2}).image();
    // The data header starts at 36, so 42 bytes keep its id and two of its four length bytes. The
    // RIFF length still describes the uncut image.
    cut.resize(12 + 24 + 6);
    cases.push_back({"truncated data header", cut});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(ParseWave(c.image), FormatError);
        EXPECT_THROW(ReadPcmWave(c.image), FormatError);
    }
}

// The chunk structure is sound in each case, so ParseWave succeeds and the refusal has to come
// from ReadPcmWave's look at the format. In the block align case, 2 channels of 16 bits need 4
// bytes, not 3.
TEST(Wave, UnplayableFormatsParseButAreNotPcm) {
    struct Case { const char* what; std::vector<uint8_t> fmt; };
    const Case cases[] = {
        {"ADPCM", Fmt(2, 1, 22050, 256, 4, 20)},
        {"24 bits", Fmt(1, 1, 22050, 3, 24)},
        {"six channels", Fmt(1, 6, 22050, 12, 16)},
        {"block align does not fit", Fmt(1, 2, 22050, 3, 16)},
        {"zero rate", Fmt(1, 1, 0, 1, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = Riff().chunk("fmt ", c.fmt).chunk("data", {0, 0, 0, 0, 0, 0}).image();
        EXPECT_NO_THROW(ParseWave(image));
        EXPECT_THROW(ReadPcmWave(image), FormatError);
    }
}

} // namespace
} // namespace formats
