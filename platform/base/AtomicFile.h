// Whole-file reads and crash-safe whole-file writes.
//
// A file that the program rewrites (settings, load-outs, tool output) is
// written to a temporary file in the same folder, flushed to the disk and
// renamed over the old one, so that a crash or a full disk at any moment
// leaves either the old file or the new one, never a mixture or nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plat {

enum class ReadResult {
    Ok,
    NotFound,  // no such file (or a folder on its path is missing)
    Failed,    // exists but cannot be read: permissions, a folder, an I/O error
};

// Reads the whole file into `out`.  On failure `error` (when given) holds a
// message naming the file and the reason.
ReadResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string* error = nullptr);

// Replaces `path` with `bytes` atomically.  A symbolic link at `path` is
// followed, so the file it names is replaced and the link stays.  The mode of
// an existing file is kept.  Returns false (the old file untouched, the
// temporary file removed) when any step fails; `error` then says which.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error = nullptr);

// A file written piece by piece that replaces `path` only when committed:
// the pieces go into the temporary file beside it (AtomicTempPath), and
// Commit flushes it and renames it over the old file, with the old file's
// mode.  Until then, and for ever when the writer is abandoned or destroyed
// uncommitted, the old file stays as it was.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter() { Abandon(); }
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file; false (with the reason) when it cannot.
    bool Open(const std::string& path, std::string* error = nullptr);
    bool IsOpen() const { return fd_ >= 0; }
    // False once any write failed (later writes are not tried).
    bool Write(std::span<const uint8_t> bytes);
    // Flushes, closes and renames; false (the old file untouched, the
    // temporary file removed) when a step or an earlier write failed.
    bool Commit(std::string* error = nullptr);
    // Closes and removes the temporary file; nothing when none is open.
    void Abandon();

private:
    int fd_ = -1;
    bool good_ = true;
    int writeError_ = 0;
    std::string target_, temp_;
};

// The temporary file that WriteFileAtomically uses for `path` in this
// process: ".<name>.<pid>.tmp" in the folder of the (link-resolved) path.
std::string AtomicTempPath(const std::string& path);

// Removes the temporary files of `path` (".<name>.<pid>.tmp" beside it) that
// a save killed before its end left: those of processes that no longer run.
// Every save of a file (AtomicFileWriter::Open) does this first.
void RemoveStaleTempFiles(const std::string& path);

} // namespace plat
