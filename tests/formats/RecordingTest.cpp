/*
 * Fixes the recording format byte by byte and checks that its writers and readers agree on it.
 * WriteRecording and ParseRecording handle a whole run at once, while RecordingWriter and
 * RecordingReader go entry by entry over the same bytes. A file is a 9-byte header, then entries
 * of a 4-byte frame number and a 12-byte record, then frame number 0 as the end marker. Damaged
 * input does not throw here: reading ends with a stop reason and the offset of the piece that
 * could not be accepted.
 */
#include "formats/Recording.h"

#include "formats/ByteIo.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace formats {
namespace {

RecordBytes Rec(uint8_t buttons, int8_t ch0, uint8_t key = 0, uint8_t down = 0) {
    // Bytes not named here stay zero, so two records built from the same arguments compare equal
    // as a whole.
    RecordBytes r{};
    r[1] = buttons;
    r[2] = uint8_t(ch0);
    r[10] = key;
    r[11] = down;
    return r;
}

TEST(Recording, EmptyRunIsThirteenBytes) {
    const std::vector<uint8_t> bytes = WriteRecording({0x12345678, 2}, {});
    // Format word (4), seed (4, little-endian), input kind (1) and the zero frame number that ends
    // the run (4).
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 1, 0x78, 0x56, 0x34, 0x12, 2, 0, 0, 0, 0}));
}

TEST(Recording, EntriesAreByteExact) {
    const RecordingEntry e[] = {{1, Rec(0x01, -127, 0x26, 1)}, {0x01020304, Rec(0x10, 5)}};
    const std::vector<uint8_t> bytes = WriteRecording({7, 3}, e);
    ASSERT_EQ(bytes.size(), 9u + 2 * 16 + 4);
    EXPECT_EQ(LoadU32(bytes.data() + 9), 1u);
    EXPECT_EQ(bytes[9 + 4 + 1], 0x01);
    EXPECT_EQ(bytes[9 + 4 + 2], 0x81);  // -127
    EXPECT_EQ(bytes[9 + 4 + 10], 0x26);
    EXPECT_EQ(bytes[9 + 4 + 11], 1);
    // The second entry starts at 9 + 16 = 25. Its frame number 0x01020304 is stored low byte
    // first.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 25, bytes.begin() + 29), (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(LoadU32(bytes.data() + bytes.size() - 4), 0u);
}

TEST(Recording, RoundTrip) {
    std::vector<RecordingEntry> entries;
    // Frame numbers start at 1 because 0 would read as the end marker, and they rise strictly
    // because the parser refuses anything else. The casts keep the low 8 bits: frame 1 gives
    // channel value -99, frame 199 gives 99.
    for (uint32_t f = 1; f < 200; f += 3) entries.push_back({f, Rec(uint8_t(f), int8_t(f - 100), uint8_t(f * 7))});
    const auto bytes = WriteRecording({0xDEADBEEF, 1}, entries);
    const Recording r = ParseRecording(bytes);
    EXPECT_EQ(r.stop, RecordingStop::EndMarker);
    // The stop offset points at the start of the end marker, not behind it.
    EXPECT_EQ(r.stopOffset, bytes.size() - 4);
    EXPECT_EQ(r.header.seed, 0xDEADBEEFu);
    EXPECT_EQ(r.header.inputKind, 1);
    EXPECT_EQ(r.entries, entries);
}

TEST(Recording, StreamingWriterHandsOverFullBuffersAndTheRestAtFinish) {
    std::ostringstream out;
    RecordingWriter w(&out);
    w.WriteHeader(99, 4);
    for (uint32_t f = 1; f <= 300; ++f) w.WriteEntry(f, Rec(0, int8_t(f)));
    // 9 + 300 * 16 = 4809 bytes: one 4096-byte hand-over happened.
    EXPECT_GE(out.str().size(), 4096u);
    // Part of the output is still held in the writer at this point, so a stream is complete only
    // once Finish has run.
    EXPECT_LT(out.str().size(), 4809u);
    w.Finish();
    w.WriteEntry(301, Rec(0, 1));  // ignored after the end marker
    EXPECT_TRUE(w.good());
    const std::string s = out.str();
    ASSERT_EQ(s.size(), 4809u + 4);
    const Recording r = ParseRecording(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    EXPECT_EQ(r.stop, RecordingStop::EndMarker);
    EXPECT_EQ(r.entries.size(), 300u);
}

TEST(Recording, ReaderFollowsThePlaybackProtocol) {
    const RecordingEntry e[] = {{2, Rec(1, 10)}, {5, Rec(2, 20)}};
    RecordingReader r(WriteRecording({42, 2}, e));
    ASSERT_TRUE(r.ReadHeader());
    EXPECT_EQ(r.header().seed, 42u);
    EXPECT_EQ(r.ReadFrameNumber(), 2u);
    EXPECT_EQ(r.ReadRecord(), Rec(1, 10));
    EXPECT_EQ(r.ReadFrameNumber(), 5u);
    // nextFrame repeats the number last read without moving on, so a caller can wait for that
    // frame before taking its record.
    EXPECT_EQ(r.nextFrame(), 5u);
    EXPECT_EQ(r.ReadRecord(), Rec(2, 20));
    EXPECT_EQ(r.ReadFrameNumber(), 0u);
    EXPECT_EQ(r.stop(), RecordingStop::EndMarker);
    // Past the end nothing more is read, and it stays over.
    EXPECT_EQ(r.ReadRecord(), RecordBytes{});
    EXPECT_EQ(r.ReadFrameNumber(), 0u);
    EXPECT_EQ(r.stop(), RecordingStop::EndMarker);
}

TEST(Recording, HostileFilesEndPlaybackCleanly) {
    // The offsets used below come from this file of 45 bytes: header 0 to 8, first entry at 9 with
    // its record at 13, second entry at 25, end marker at 41.
    const auto good = WriteRecording({1, 2}, std::vector<RecordingEntry>{{3, Rec(1, 1)}, {4, Rec(2, 2)}});
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
    auto patched = [&](size_t at, uint32_t v) {
        auto b = good;
        StoreU32(b.data() + at, v);
        return b;
    };
    auto kind = [&](uint8_t k) {
        auto b = good;
        b[8] = k;
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        RecordingStop stop;
        size_t offset;
        size_t entries;
    };
    // The expected offset is the start of the field that failed, not the place where the bytes ran
    // out: cut to 20 bytes, the file breaks inside the record that starts at 13. Entries read
    // before the fault are kept, as in the repeated frame at 25, which still leaves one.
    const Case cases[] = {
        {"empty file", {}, RecordingStop::Truncated, 0, 0},
        {"three bytes", cut(3), RecordingStop::Truncated, 0, 0},
        {"wrong format word", patched(0, 0x00000001), RecordingStop::BadFormat, 0, 0},
        {"format word only", cut(4), RecordingStop::Truncated, 4, 0},
        {"no input kind", cut(8), RecordingStop::Truncated, 8, 0},
        {"input kind 0", kind(0), RecordingStop::UnknownKind, 8, 0},
        {"input kind 5", kind(5), RecordingStop::UnknownKind, 8, 0},
        {"input kind 255", kind(255), RecordingStop::UnknownKind, 8, 0},
        {"header only", cut(9), RecordingStop::Truncated, 9, 0},
        {"frame number cut", cut(11), RecordingStop::Truncated, 9, 0},
        {"record cut", cut(20), RecordingStop::Truncated, 13, 0},
        {"no end marker", cut(41), RecordingStop::Truncated, 41, 2},
        {"end marker cut", cut(43), RecordingStop::Truncated, 41, 2},
        {"frame repeated", patched(25, 3), RecordingStop::FrameOrder, 25, 1},
        {"frame going back", patched(25, 2), RecordingStop::FrameOrder, 25, 1},
        {"end marker first", patched(9, 0), RecordingStop::EndMarker, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Recording r = ParseRecording(c.bytes);
        EXPECT_EQ(r.stop, c.stop) << RecordingStopText(r.stop);
        EXPECT_EQ(r.stopOffset, c.offset);
        EXPECT_EQ(r.entries.size(), c.entries);
        RecordingReader reader(c.bytes);
        // The result may be ignored: after a bad header ReadFrameNumber has to return 0, which
        // ends the loop, and the header's stop reason must survive that call.
        reader.ReadHeader();
        while (reader.ReadFrameNumber()) reader.ReadRecord();
        EXPECT_EQ(reader.stop(), c.stop);
        EXPECT_NE(reader.Describe().find(std::to_string(c.offset)), std::string::npos) << reader.Describe();
    }
}

TEST(Recording, TrailingBytesAfterTheEndMarkerAreIgnored) {
    auto bytes = WriteRecording({1, 2}, std::vector<RecordingEntry>{{1, Rec(1, 1)}});
    bytes.insert(bytes.end(), {9, 9, 9});
    const Recording r = ParseRecording(bytes);
    EXPECT_EQ(r.stop, RecordingStop::EndMarker);
    EXPECT_EQ(r.entries.size(), 1u);
}

} // namespace
} // namespace formats
