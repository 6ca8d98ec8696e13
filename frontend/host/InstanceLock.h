// One copy of the program at a time.  The first copy holds a lock file in
// the user's runtime folder and listens on a local socket beside it; a later
// copy finds the lock taken, asks the first copy through the socket to come
// to the front, and ends.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace vesk {

class CInstanceLock {
public:
    // $XDG_RUNTIME_DIR when it is an absolute path, else /tmp/zevvesk-<uid>
    // (made for the user alone when missing).
    static std::string DefaultFolder();

    // `name` names the lock file (<name>.lock) and the socket (<name>.sock).
    explicit CInstanceLock(std::string folder = DefaultFolder(), std::string name = "zevvesk");
    // Stops listening, removes the socket and lets the lock go.
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // True when no other copy runs: this one holds the lock from now on.
    // False when another copy holds it; that copy has been asked to come
    // forward.  A folder where no lock can be made counts as no other copy.
    bool Acquire();
    bool Held() const { return lockFd_ >= 0; }
    // While the lock is held: calls `onRequest` on a thread of its own each
    // time a later copy asks.
    void Listen(std::function<void()> onRequest);

    const std::string& LockPath() const { return lockPath_; }
    const std::string& SocketPath() const { return socketPath_; }

private:
    void Serve();
    void StopListening();

    std::string lockPath_;
    std::string socketPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1;  // the pipe that ends the listening
    std::function<void()> onRequest_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace vesk
