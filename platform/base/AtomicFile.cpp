#include "platform/base/AtomicFile.h"

#include <cerrno>
#include <cstring>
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
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
        std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (!ec) {
            if (target.is_relative()) target = std::filesystem::path(path).parent_path() / target;
            return target.string();
        }
    }
    return path;
}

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

void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // best effort: some file systems refuse it for folders
        ::close(fd);
    }
}

} // namespace

ReadResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string* error) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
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
    std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) + ".tmp";
    return (target.parent_path() / name).string();
}

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
    const std::string target = ResolveTarget(path);
    const std::string temp = AtomicTempPath(path);
    const std::string folder = std::filesystem::path(target).parent_path().string();

    struct stat old{};
    const bool hadOld = ::stat(target.c_str(), &old) == 0;

    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        if (error) *error = Reason("cannot create", temp, errno);
        return false;
    }
    auto fail = [&](const char* what) {
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        if (error) *error = Reason(what, temp, err);
        return false;
    };
    if (hadOld && ::fchmod(fd, old.st_mode & 07777) != 0) return fail("cannot set the mode of");
    if (!WriteAll(fd, bytes.data(), bytes.size())) return fail("cannot write");
    if (::fsync(fd) != 0) return fail("cannot flush");
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        if (error) *error = Reason("cannot close", temp, err);
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        if (error) *error = Reason("cannot replace", target, err);
        return false;
    }
    SyncFolder(folder);
    return true;
}

} // namespace plat
