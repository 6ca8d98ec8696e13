// Recordings (".rec") and demonstrations (".dmo"): the seed of a run and the
// control record of every frame in which it changed, so that the run replays
// frame for frame.
//
//   0   u32  format word 0x01000000 (bytes 00 00 00 01)
//   4   u32  seed handed to the engine's start function
//   8   u8   input kind: 1 mouse, 2 keyboard, 3 or 4 joystick
//   9   entries of 16 bytes: u32 frame number (1 or more, rising), then the
//       12-byte input record that became current at that frame
//   end u32  0, the end marker
//
// A recording read from a file is untrusted.  The reader never reads outside
// its bytes; frame numbers that do not rise, a missing end marker or an
// unknown input kind end the playback, and the reader says where and why.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace formats {

inline constexpr uint32_t kRecordingFormat = 0x01000000;
inline constexpr size_t kRecordingHeaderBytes = 9;
inline constexpr size_t kRecordingEntryBytes = 16;
inline constexpr size_t kRecordBytes = 12;

enum class RecordingInputKind : uint8_t { Mouse = 1, Keyboard = 2, Joystick = 3, Joystick2 = 4 };
bool IsKnownInputKind(uint8_t kind);

using RecordBytes = std::array<uint8_t, kRecordBytes>;

struct RecordingHeader {
    uint32_t seed = 0;
    uint8_t inputKind = 0;
};

struct RecordingEntry {
    uint32_t frame = 0;
    RecordBytes record{};
    bool operator==(const RecordingEntry&) const = default;
};

// Writes a recording as the run goes.  The bytes collect in memory; with a
// stream they are handed to it whenever 4096 have gathered, and at Finish.
class RecordingWriter {
public:
    explicit RecordingWriter(std::ostream* out = nullptr) : out_(out) {}

    void WriteHeader(uint32_t seed, uint8_t inputKind);
    void WriteEntry(uint32_t frame, const RecordBytes& record);
    // The end marker; the writer takes nothing after it.
    void Finish();

    bool finished() const { return finished_; }
    // Everything written so far that was not yet handed to the stream.
    const std::vector<uint8_t>& pending() const { return buf_; }
    // Hands over what is pending and forgets it (for a writer without a
    // stream whose owner puts the bytes somewhere itself).
    std::vector<uint8_t> TakePending() { return std::exchange(buf_, {}); }
    // False once the stream reported a failure.
    bool good() const { return good_; }

private:
    void Put(const uint8_t* p, size_t n);
    void Drain();

    std::ostream* out_;
    std::vector<uint8_t> buf_;
    bool headerWritten_ = false;
    bool finished_ = false;
    bool good_ = true;
};

// Why playback stopped.
enum class RecordingStop {
    None,          // still playing
    EndMarker,     // the end marker: a normal end
    BadFormat,     // the format word is not 0x01000000
    UnknownKind,   // the input kind is none of 1 to 4
    Truncated,     // the bytes end inside the header, an entry or before the end marker
    FrameOrder,    // a frame number that does not rise above the one before
};
const char* RecordingStopText(RecordingStop stop);

// Reads a recording the way the input object consumes it: the header, then
// the first frame number once, then at each matching frame the record and
// the next frame number.  A frame number of 0 from NextFrame means playback
// is over; stop() and stopOffset() tell why and at which byte.
class RecordingReader {
public:
    explicit RecordingReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // Reads the 9-byte header.  False (with stop() set) when the format word
    // is wrong, the kind unknown or the bytes too short.
    bool ReadHeader();
    const RecordingHeader& header() const { return header_; }

    // Reads the frame number of the next entry (0 at the end or on a fault).
    uint32_t ReadFrameNumber();
    // The frame number last read; 0 once playback is over.
    uint32_t nextFrame() const { return next_; }
    // The record of the entry whose frame number was just read; playback
    // stops (and a zero record is returned) when the bytes end inside it.
    RecordBytes ReadRecord();

    RecordingStop stop() const { return stop_; }
    size_t stopOffset() const { return stopAt_; }
    size_t offset() const { return pos_; }
    // "stopped at byte N: reason"
    std::string Describe() const;

private:
    void Stop(RecordingStop why, size_t at);

    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    RecordingHeader header_;
    uint32_t next_ = 0;
    uint32_t last_ = 0;
    bool headerRead_ = false;
    RecordingStop stop_ = RecordingStop::None;
    size_t stopAt_ = 0;
};

// A whole recording, for tools and tests.
struct Recording {
    RecordingHeader header;
    std::vector<RecordingEntry> entries;
    RecordingStop stop = RecordingStop::None;
    size_t stopOffset = 0;
};
Recording ParseRecording(std::span<const uint8_t> bytes);
std::vector<uint8_t> WriteRecording(const RecordingHeader& header, std::span<const RecordingEntry> entries);

} // namespace formats
