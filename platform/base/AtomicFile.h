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

// The temporary file that WriteFileAtomically uses for `path` in this
// process: ".<name>.<pid>.tmp" in the folder of the (link-resolved) path.
std::string AtomicTempPath(const std::string& path);

} // namespace plat
