#include "frontend/host/RecordingArchive.h"

#include "platform/base/AtomicFile.h"

#include <cerrno>
#include <cstring>

namespace vesk {

namespace {

formats::RecordBytes ToBytes(const zabi::InputRecord& record) {
    formats::RecordBytes bytes{};
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

const std::vector<uint8_t> kNoBytes;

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
    auto file = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*file) {
        if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<CRecordingArchive> archive(new CRecordingArchive());
    archive->file_ = std::move(file);
    archive->writer_.emplace(archive->file_.get());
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
    if (writer_ && !finished_) Finish();
}

void CRecordingArchive::WriteHeader(uint32_t seed, uint8_t inputKind) {
    if (writer_) writer_->WriteHeader(seed, inputKind);
}

void CRecordingArchive::WriteEntry(uint32_t frame, const zabi::InputRecord& record) {
    if (writer_) writer_->WriteEntry(frame, ToBytes(record));
}

bool CRecordingArchive::Finish() {
    if (!writer_) return false;
    if (!finished_) {
        finished_ = true;
        writer_->Finish();
        good_ = writer_->good();
        if (file_) {
            file_->close();
            if (file_->fail()) good_ = false;
        }
    }
    return good_;
}

const std::vector<uint8_t>& CRecordingArchive::Bytes() const {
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
