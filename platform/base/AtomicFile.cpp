/*
 * Reads whole files and replaces files through a temporary neighbour. A writer goes through Open,
 * any number of Write calls and Commit, which flushes the data, renames it over the target and
 * then flushes the folder. An open descriptor marks an unfinished write: Abandon, which the
 * destructor also calls, closes it and deletes the temporary file. The process id in the temporary
 * name lets a later Open recognise and remove what a dead process left behind.
 */
#include "platform/base/AtomicFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::string Reason(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

// The file a write really replaces: the target of a symbolic link, else the path.
std::string ResolveTarget(const std::string& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target does not exist yet is
    // followed too.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
        std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (!ec) {
            // A relative target counts from the link's folder: "/a/link" naming "b/f" gives
            // "/a/b/f".
            if (target.is_relative()) target = std::filesystem::path(path).parent_path() / target;
            return target.string();
        }
    }
    return path;
}

// write may take only part of the bytes, so the loop goes on from where it stopped. On failure
// errno is left for the caller.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Flushing the folder is what makes the rename itself last through a power loss.
void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // best effort: some file systems refuse it for folders
        ::close(fd);
    }
}

// The process id in the name of a temporary file of `name`
// (".<name>.<pid>.tmp"), 0 when the entry is not one.
pid_t TempFileOwner(const std::string& entry, const std::string& name) {
    const std::string head = "." + name + ".";
    const std::string tail = ".tmp";
    // The "<=" demands at least one character between head and tail, so digits[0] below exists.
    if (entry.size() <= head.size() + tail.size() || entry.compare(0, head.size(), head) != 0 ||
        entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0)
        return 0;
    const std::string digits = entry.substr(head.size(), entry.size() - head.size() - tail.size());
    // Nine digits keep the number within 32 bits, and a process id is never written with a leading
    // zero. For the name "prefs", ".prefs.1234.tmp" gives 1234.
    if (digits.size() > 9 || digits[0] == '0') return 0;
    long pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid_t(pid);
}

// Whether a process of that id runs (or may run: one of another user, which
// cannot be signalled, counts as running).
bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

} // namespace

void RemoveStaleTempFiles(const std::string& path) {
    const std::filesystem::path target(ResolveTarget(path));
    const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
    const std::string name = target.filename().string();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const pid_t pid = TempFileOwner(e->d_name, name);
        // This process's own id is skipped, as the file may belong to a writer still open here.
        // Names are only collected now and deleted once the folder has been read.
        if (pid > 0 && pid != ::getpid() && !ProcessRuns(pid)) stale.push_back(e->d_name);
    }
    ::closedir(dir);
    for (const std::string& entry : stale) {
        const std::string file = folder + "/" + entry;
        struct stat st{};
        // Only a plain file: a link or a folder of that name is not ours.
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(file.c_str());
    }
}

ReadResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string* error) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        int err = errno;
        if (error) *error = Reason("cannot open", path, err);
        return err == ENOENT || err == ENOTDIR ? ReadResult::NotFound : ReadResult::Failed;
    }
    uint8_t buf[65536];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            // A failed read hands back no partial contents.
            out.clear();
            if (error) *error = Reason("cannot read", path, err);
            return ReadResult::Failed;
        }
        if (r == 0) break;
        out.insert(out.end(), buf, buf + r);
    }
    ::close(fd);
    return ReadResult::Ok;
}

std::string AtomicTempPath(const std::string& path) {
    std::filesystem::path target(ResolveTarget(path));
    // The temporary file shares the target's folder because a rename cannot cross file systems.
    // The id keeps processes apart, but two writers for one path in the same process would share
    // the name.
    std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) + ".tmp";
    return (target.parent_path() / name).string();
}

bool AtomicFileWriter::Open(const std::string& path, std::string* error) {
    // An earlier unfinished write is dropped first, while temp_ still names its file.
    Abandon();
    target_ = ResolveTarget(path);
    temp_ = AtomicTempPath(path);
    RemoveStaleTempFiles(path);
    good_ = true;
    writeError_ = 0;
    // O_TRUNC reuses a leftover with this process's id; O_NOFOLLOW makes the open fail if a link
    // has that name.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) {
        if (error) *error = Reason("cannot create", temp_, errno);
        return false;
    }
    struct stat old{};
    // Without an old file stat fails and the mode from the creation stays. The mask drops the file
    // type bits.
    if (::stat(target_.c_str(), &old) == 0 && ::fchmod(fd_, old.st_mode & 07777) != 0) {
        if (error) *error = Reason("cannot set the mode of", temp_, errno);
        Abandon();
        return false;
    }
    return true;
}

bool AtomicFileWriter::Write(std::span<const uint8_t> bytes) {
    if (fd_ < 0 || !good_) return false;
    if (!WriteAll(fd_, bytes.data(), bytes.size())) {
        // Kept for Commit, which reports this first failure.
        writeError_ = errno;
        good_ = false;
    }
    return good_;
}

bool AtomicFileWriter::Commit(std::string* error) {
    if (fd_ < 0) {
        if (error) *error = "no file open to replace " + target_;
        return false;
    }
    auto fail = [&](const char* what, int err) {
        Abandon();
        if (error) *error = Reason(what, temp_, err);
        return false;
    };
    if (!good_) return fail("cannot write", writeError_);
    // The data must be on the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (::fsync(fd_) != 0) return fail("cannot flush", errno);
    const int fd = fd_;
    // Cleared before closing so that no later Abandon closes the descriptor twice; the failures
    // below therefore delete the temporary file themselves.
    fd_ = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp_.c_str());
        if (error) *error = Reason("cannot close", temp_, err);
        return false;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp_.c_str());
        if (error) *error = Reason("cannot replace", target_, err);
        return false;
    }
    SyncFolder(std::filesystem::path(target_).parent_path().string());
    return true;
}

void AtomicFileWriter::Abandon() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
}

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
    AtomicFileWriter file;
    if (!file.Open(path, error)) return false;
    // The result can be ignored, since Commit fails after a failed write.
    file.Write(bytes);
    return file.Commit(error);
}

} // namespace plat
