// The archive of a run's recording (".rec") or demonstration (".dmo"): the
// engine session opens it for playback or creates it for recording, writes
// or reads the header, and hands it to the run's input object, which moves
// the input records through it frame by frame (formats/Recording.h).
//
// A recording read from a file is untrusted: a wrong format word, an unknown
// input kind, frame numbers that do not rise or bytes that end before the
// end marker stop the playback; the next frame number then reads 0, which
// ends the run, and Stop() and Describe() say why.
#pragma once

#include "abi/InputRecord.h"
#include "formats/Recording.h"
#include "platform/base/AtomicFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

class CRecordingArchive {
public:
    // Playback of a file, read whole.  Null, with the reason in `error`, when
    // it cannot be read.
    static std::unique_ptr<CRecordingArchive> OpenPlayback(const std::string& path, std::string* error = nullptr);
    // A recording into a file.  The bytes go into a new file beside it, which
    // replaces the old one only when the recording is finished: a run that
    // does not get going (Abandon) leaves an existing file as it was.  Null,
    // with the reason, when the new file cannot be created.
    static std::unique_ptr<CRecordingArchive> CreateRecording(const std::string& path,
                                                              std::string* error = nullptr);
    // Playback of bytes in memory.
    static std::unique_ptr<CRecordingArchive> FromBytes(std::vector<uint8_t> bytes);
    // A recording kept in memory (Bytes()).
    static std::unique_ptr<CRecordingArchive> InMemory();

    // A recording that was neither finished nor abandoned gets its end
    // marker here.
    ~CRecordingArchive();
    CRecordingArchive(const CRecordingArchive&) = delete;
    CRecordingArchive& operator=(const CRecordingArchive&) = delete;

    bool IsLoading() const { return reader_.has_value(); }
    bool IsStoring() const { return writer_.has_value(); }

    // --- recording ---
    // u32 0x01000000, u32 seed, u8 input kind.
    void WriteHeader(uint32_t seed, uint8_t inputKind);
    // u32 frame number, then the 12 bytes of the record.
    void WriteEntry(uint32_t frame, const zabi::InputRecord& record);
    // Writes the end marker, closes the file and puts it in place of the old
    // one; false (the old file kept) when any write failed.
    bool Finish();
    // Why Finish failed: the step and the system's reason.
    const std::string& Error() const { return error_; }
    // Drops a recording into a file: the new file goes, the old one stays.
    void Abandon();
    // A recording in memory: every byte written so far.
    const std::vector<uint8_t>& Bytes() const;

    // --- playback ---
    // Reads the header; false when the format word is wrong (BadFormat), the
    // input kind unknown or the file shorter than the header.
    bool ReadHeader();
    uint32_t Seed() const;
    uint8_t InputKind() const;
    // The first frame number, read on the first call only: an input object
    // that replaces another on the same archive gets the same first frame.
    uint32_t FirstFrame();
    // The next frame number; 0 at the end marker or when playback stopped.
    uint32_t ReadFrameNumber();
    // The record of the entry whose frame number was just read; false (the
    // record untouched) when the bytes end inside it.
    bool ReadRecord(zabi::InputRecord& record);
    // Why playback stopped (None while it plays), and a sentence saying where.
    formats::RecordingStop Stop() const;
    std::string Describe() const;

private:
    CRecordingArchive() = default;

    std::optional<formats::RecordingReader> reader_;
    std::optional<formats::RecordingWriter> writer_;
    void Drain();

    std::unique_ptr<plat::AtomicFileWriter> file_;
    std::string path_;
    std::string error_;
    bool firstFrameRead_ = false;
    uint32_t firstFrame_ = 0;
    bool finished_ = false;
    bool good_ = true;
};

} // namespace vesk
