/*
 * Wraps either a reader or a writer of recordings, never both; the factory functions decide which,
 * and calls meant for the other side do nothing or give 0 or false. When recording, entries gather
 * in the writer and Drain moves them to the file in blocks, until Finish adds the end marker and
 * commits. When playing, the caller reads the header, then takes frame numbers and records in turn
 * until the reader stops. finished_ makes Finish and Abandon exclusive: whichever comes first
 * settles the outcome.
 */
#include "frontend/host/RecordingArchive.h"

#include "platform/base/AtomicFile.h"

#include <cstring>

namespace vesk {

namespace {

formats::RecordBytes ToBytes(const zabi::InputRecord& record) {
    formats::RecordBytes bytes{};
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

const std::vector<uint8_t> kNoBytes;

// The bytes a recording into a file gathers before they go to the file.
constexpr size_t kArchiveBlock = 4096;

} // namespace

std::unique_ptr<CRecordingArchive> CRecordingArchive::OpenPlayback(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (plat::ReadWholeFile(path, bytes, &why) != plat::ReadResult::Ok) {
        if (error) *error = why;
        return nullptr;
    }
    return FromBytes(std::move(bytes));
}

std::unique_ptr<CRecordingArchive> CRecordingArchive::CreateRecording(const std::string& path, std::string* error) {
    auto file = std::make_unique<plat::AtomicFileWriter>();
    if (!file->Open(path, error)) return nullptr;
    std::unique_ptr<CRecordingArchive> archive(new CRecordingArchive());
    archive->file_ = std::move(file);
    archive->path_ = path;
    archive->writer_.emplace(nullptr);
    return archive;
}

std::unique_ptr<CRecordingArchive> CRecordingArchive::FromBytes(std::vector<uint8_t> bytes) {
    std::unique_ptr<CRecordingArchive> archive(new CRecordingArchive());
    archive->reader_.emplace(std::move(bytes));
    return archive;
}

std::unique_ptr<CRecordingArchive> CRecordingArchive::InMemory() {
    std::unique_ptr<CRecordingArchive> archive(new CRecordingArchive());
    archive->writer_.emplace(nullptr);
    return archive;
}

CRecordingArchive::~CRecordingArchive() {
    // An abandoned recording has finished_ set, so it is not committed here.
    if (writer_ && !finished_) Finish();
}

// A recording into a file hands its bytes to the new file in blocks of 4096.
void CRecordingArchive::Drain() {
    if (!file_ || writer_->pending().empty()) return;
    if (!file_->Write(writer_->TakePending())) good_ = false;
}

void CRecordingArchive::WriteHeader(uint32_t seed, uint8_t inputKind) {
    if (writer_) writer_->WriteHeader(seed, inputKind);
}

void CRecordingArchive::WriteEntry(uint32_t frame, const zabi::InputRecord& record) {
    if (!writer_) return;
    writer_->WriteEntry(frame, ToBytes(record));
    // The size is checked after a whole entry is added, so a block can run past 4096: with a
    // 9-byte header and 16-byte entries, 255 entries give 4089 bytes and the 256th drains 4105.
    if (file_ && writer_->pending().size() >= kArchiveBlock) Drain();
}

bool CRecordingArchive::Finish() {
    if (!writer_) return false;
    if (!finished_) {
        finished_ = true;
        writer_->Finish();
        if (file_) {
            // The end marker has only reached the writer's buffer, so the last partial block must
            // be drained before the commit.
            Drain();
            if (!file_->Commit(&error_)) good_ = false;
        }
    }
    return good_;
}

void CRecordingArchive::Abandon() {
    if (!writer_ || finished_) return;
    finished_ = true;
    // A later Finish then answers false without touching the file.
    good_ = false;
    if (file_) file_->Abandon();
}

const std::vector<uint8_t>& CRecordingArchive::Bytes() const {
    // A recording into a file gives an empty list, since its writer holds only the bytes not yet
    // drained. In memory Drain never takes any, so pending is the whole recording.
    return writer_ && !file_ ? writer_->pending() : kNoBytes;
}

bool CRecordingArchive::ReadHeader() { return reader_ && reader_->ReadHeader(); }

uint32_t CRecordingArchive::Seed() const { return reader_ ? reader_->header().seed : 0; }

uint8_t CRecordingArchive::InputKind() const { return reader_ ? reader_->header().inputKind : 0; }

uint32_t CRecordingArchive::FirstFrame() {
    if (!firstFrameRead_) {
        firstFrameRead_ = true;
        firstFrame_ = ReadFrameNumber();
    }
    return firstFrame_;
}

uint32_t CRecordingArchive::ReadFrameNumber() { return reader_ ? reader_->ReadFrameNumber() : 0; }

bool CRecordingArchive::ReadRecord(zabi::InputRecord& record) {
    if (!reader_) return false;
    const formats::RecordBytes bytes = reader_->ReadRecord();
    // The stop is checked before the copy, so a record cut short never reaches the caller.
    if (reader_->stop() != formats::RecordingStop::None) return false;
    std::memcpy(&record, bytes.data(), sizeof record);
    return true;
}

formats::RecordingStop CRecordingArchive::Stop() const {
    return reader_ ? reader_->stop() : formats::RecordingStop::None;
}

std::string CRecordingArchive::Describe() const {
    if (reader_) return reader_->Describe();
    return finished_ ? "recording finished" : "recording";
}

} // namespace vesk
