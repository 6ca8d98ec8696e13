/*
 * Writes and reads recordings of input. The writer gathers bytes in a buffer and passes them to
 * its stream, when it has one, in chunks; its flags make it ignore an entry before the header or
 * anything after the end marker. The reader moves one position through its own bytes, and the
 * first stop reason it meets is kept and ends playback. ParseRecording and WriteRecording drive
 * the two over a whole recording.
 */
#include "formats/Recording.h"

#include "formats/ByteIo.h"

#include <cstring>

namespace formats {

namespace {
constexpr size_t kStreamChunk = 4096;
}

bool IsKnownInputKind(uint8_t kind) { return kind >= 1 && kind <= 4; }

// --- writer ---------------------------------------------------------------

void RecordingWriter::Put(const uint8_t* p, size_t n) {
    buf_.insert(buf_.end(), p, p + n);
    // Without a stream nothing is drained, so the whole recording stays in buf_ for pending() or
    // TakePending().
    if (out_ && buf_.size() >= kStreamChunk) Drain();
}

void RecordingWriter::Drain() {
    if (!out_ || buf_.empty()) return;
    out_->write(reinterpret_cast<const char*>(buf_.data()), std::streamsize(buf_.size()));
    if (!*out_) good_ = false;
    // Cleared even when the write failed; good_ stays false from then on and is the only trace of
    // the loss.
    buf_.clear();
}

void RecordingWriter::WriteHeader(uint32_t seed, uint8_t inputKind) {
    if (headerWritten_ || finished_) return;
    uint8_t b[kRecordingHeaderBytes];
    StoreU32(b, kRecordingFormat);
    StoreU32(b + 4, seed);
    b[8] = inputKind;
    Put(b, sizeof b);
    headerWritten_ = true;
}

// Frame numbers are written as given. They must start at 1 or more and rise, because the reader
// takes 0 as the end marker and stops at a number not above the last.
void RecordingWriter::WriteEntry(uint32_t frame, const RecordBytes& record) {
    if (!headerWritten_ || finished_) return;
    uint8_t b[kRecordingEntryBytes];
    StoreU32(b, frame);
    std::memcpy(b + 4, record.data(), kRecordBytes);
    Put(b, sizeof b);
}

void RecordingWriter::Finish() {
    if (!headerWritten_ || finished_) return;
    uint8_t b[4];
    StoreU32(b, 0);
    Put(b, sizeof b);
    finished_ = true;
    // Put drains only full chunks, so the tail, usually shorter than 4096 bytes, needs this last
    // call before the flush.
    Drain();
    if (out_) {
        out_->flush();
        if (!*out_) good_ = false;
    }
}

// --- reader ---------------------------------------------------------------

const char* RecordingStopText(RecordingStop stop) {
    switch (stop) {
    case RecordingStop::None: return "playing";
    case RecordingStop::EndMarker: return "end marker";
    case RecordingStop::BadFormat: return "not a recording (wrong format word)";
    case RecordingStop::UnknownKind: return "unknown input kind";
    case RecordingStop::Truncated: return "recording ends without its end marker";
    case RecordingStop::FrameOrder: return "frame numbers out of order";
    }
    return "?";
}

void RecordingReader::Stop(RecordingStop why, size_t at) {
    // Only the first reason and its offset are kept, but next_ is cleared every time so that
    // nextFrame() reports the end.
    if (stop_ == RecordingStop::None) {
        stop_ = why;
        stopAt_ = at;
    }
    next_ = 0;
}

bool RecordingReader::ReadHeader() {
    // A repeated call reads nothing; it tells whether playback is still going.
    if (headerRead_) return stop_ == RecordingStop::None;
    headerRead_ = true;
    if (bytes_.size() < 4) {
        Stop(RecordingStop::Truncated, 0);
        return false;
    }
    if (LoadU32(bytes_.data()) != kRecordingFormat) {
        Stop(RecordingStop::BadFormat, 0);
        return false;
    }
    if (bytes_.size() < kRecordingHeaderBytes) {
        Stop(RecordingStop::Truncated, bytes_.size());
        return false;
    }
    header_.seed = LoadU32(bytes_.data() + 4);
    header_.inputKind = bytes_[8];
    pos_ = kRecordingHeaderBytes;
    if (!IsKnownInputKind(header_.inputKind)) {
        Stop(RecordingStop::UnknownKind, 8);
        return false;
    }
    return true;
}

uint32_t RecordingReader::ReadFrameNumber() {
    if (!headerRead_) ReadHeader();
    if (stop_ != RecordingStop::None) return next_ = 0;
    if (bytes_.size() - pos_ < 4) {
        Stop(RecordingStop::Truncated, pos_);
        return 0;
    }
    const size_t at = pos_;
    const uint32_t frame = LoadU32(bytes_.data() + pos_);
    pos_ += 4;
    if (frame == 0) {
        Stop(RecordingStop::EndMarker, at);
        return 0;
    }
    // last_ starts at 0, so any first frame passes; after frame 7, both 7 and 5 stop playback at
    // the number's own offset.
    if (frame <= last_) {
        Stop(RecordingStop::FrameOrder, at);
        return 0;
    }
    last_ = frame;
    return next_ = frame;
}

// Call once after each nonzero frame number: pos_ moves 12 bytes per call, and next_ is not
// cleared to prevent a second read.
RecordBytes RecordingReader::ReadRecord() {
    RecordBytes r{};
    if (stop_ != RecordingStop::None || next_ == 0) return r;
    if (bytes_.size() - pos_ < kRecordBytes) {
        Stop(RecordingStop::Truncated, pos_);
        return r;
    }
    std::memcpy(r.data(), bytes_.data() + pos_, kRecordBytes);
    pos_ += kRecordBytes;
    return r;
}

std::string RecordingReader::Describe() const {
    if (stop_ == RecordingStop::None) return std::string("playing at byte ") + std::to_string(pos_);
    return "stopped at byte " + std::to_string(stopAt_) + ": " + RecordingStopText(stop_);
}

Recording ParseRecording(std::span<const uint8_t> bytes) {
    RecordingReader reader(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    Recording out;
    if (reader.ReadHeader()) {
        while (uint32_t frame = reader.ReadFrameNumber()) {
            RecordBytes rec = reader.ReadRecord();
            // A record cut short comes back as zeros, so leave before it is stored as an entry.
            if (reader.stop() != RecordingStop::None) break;
            out.entries.push_back({frame, rec});
        }
    }
    out.header = reader.header();
    out.stop = reader.stop();
    out.stopOffset = reader.stopOffset();
    return out;
}

std::vector<uint8_t> WriteRecording(const RecordingHeader& header, std::span<const RecordingEntry> entries) {
    RecordingWriter w;
    w.WriteHeader(header.seed, header.inputKind);
    for (const auto& e : entries) w.WriteEntry(e.frame, e.record);
    w.Finish();
    return w.pending();
}

} // namespace formats
