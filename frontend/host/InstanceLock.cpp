/*
 * Uses an exclusive flock on a file to decide which copy is first, and a Unix socket beside it to
 * pass one short request to that copy. Acquire comes first: it either keeps the locked descriptor
 * or sends the request and reports false. Listen does nothing unless that descriptor is held; it
 * then starts a thread running Serve, which waits on the socket and on a wake pipe. StopListening
 * writes to the pipe and joins the thread, and the destructor calls it before giving up the lock.
 */
#include "frontend/host/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vesk {

namespace {

constexpr char kRequest[] = "raise\n";

// A socket address for the path; false when the path is too long for one.
bool SocketAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // The terminating zero must fit too, so a path exactly as long as sun_path is refused.
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Sends the request and waits for no answer; a failure at any step is dropped silently.
void AskFirstCopy(const std::string& socketPath) {
    sockaddr_un address;
    if (!SocketAddress(socketPath, &address)) return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        // Without MSG_NOSIGNAL, a listener that has already closed the connection would end this
        // process with SIGPIPE.
        const ssize_t sent = ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL);
        (void)sent;
    }
    ::close(fd);
}

} // namespace

// An empty result means no usable folder: the constructor then leaves both paths empty and Acquire
// answers true without a lock.
std::string CInstanceLock::DefaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return runtime;
    const std::string folder = "/tmp/zevvesk-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    // Another user's folder of that name is not used.
    struct stat st;
    // lstat does not follow a symbolic link, so a link of that name fails the directory test.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return std::string();
    return folder;
}

CInstanceLock::CInstanceLock(std::string folder, std::string name) {
    if (folder.empty()) return;
    lockPath_ = folder + "/" + name + ".lock";
    socketPath_ = folder + "/" + name + ".sock";
}

CInstanceLock::~CInstanceLock() {
    StopListening();
    // The socket goes while the lock is still held; afterwards the path could already belong to a
    // new copy. The lock file stays on disk, since removing it could let two copies lock different
    // files of the same name.
    if (lockFd_ >= 0) {
        ::unlink(socketPath_.c_str());
        ::close(lockFd_);  // lets the lock go
    }
}

bool CInstanceLock::Acquire() {
    if (lockFd_ >= 0) return true;
    if (lockPath_.empty()) return true;
    // O_CLOEXEC matters here: a child program that inherited the descriptor would keep the lock
    // held after this process ends.
    const int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        if (errno != EWOULDBLOCK) return true;
        AskFirstCopy(socketPath_);
        return false;
    }
    lockFd_ = fd;
    return true;
}

void CInstanceLock::Listen(std::function<void()> onRequest) {
    if (lockFd_ < 0 || thread_.joinable()) return;
    sockaddr_un address;
    if (!SocketAddress(socketPath_, &address)) return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // A socket left by a copy that died is ours to replace: we hold the lock.
    ::unlink(socketPath_.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    // The stop request wakes the listening thread through a pipe, so that
    // the program's end does not wait for a poll to run out.
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(fd);
        return;
    }
    listenFd_ = fd;
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    onRequest_ = std::move(onRequest);
    // Serve reads these fields without a mutex, so they are all set before the thread starts.
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
}

void CInstanceLock::Serve() {
    while (!stop_) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int ready = ::poll(p, 2, -1);
        if (stop_ || p[1].revents) break;
        if (ready <= 0 || !(p[0].revents & POLLIN)) continue;
        const int conn = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) continue;
        char buffer[16] = {};
        pollfd c{conn, POLLIN, 0};
        ssize_t got = 0;
        // A caller that connects but sends nothing holds up the loop for half a second at most.
        if (::poll(&c, 1, 500) > 0) got = ::recv(conn, buffer, sizeof buffer - 1, 0);
        ::close(conn);
        // The callback runs on this listening thread, and no other request is taken until it
        // returns.
        if (got > 0 && std::strncmp(buffer, kRequest, sizeof kRequest - 1) == 0 && onRequest_) onRequest_();
    }
}

// Also works when Listen never ran, because the descriptors are then -1. It must not run inside
// onRequest, where the thread would be joining itself.
void CInstanceLock::StopListening() {
    stop_ = true;
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        const ssize_t put = ::write(wakeWrite_, &byte, 1);
        (void)put;
    }
    // Join before closing: Serve may still be polling these descriptors.
    if (thread_.joinable()) thread_.join();
    for (int* fd : {&listenFd_, &wakeRead_, &wakeWrite_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

} // namespace vesk
