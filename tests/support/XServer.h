// An X server of a test's own (Xvfb on a free display number), so that what
// the test does to the screen and the pointer touches no other test, and so
// that the test can take the server away.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// The tests with X servers of their own run one process at a time on the
// machine: under a loaded parallel run, a program that came up in its server
// at the same moment as another test's missed its first pictures for half a
// minute.  The first server of a process takes a lock on a file, the last
// to go lets it go (a test may run several servers at once).
class MachineLock {
public:
    static void Take() {
        if (holders()++ > 0) return;
        const char* tmp = std::getenv("TMPDIR");
        const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/zev-x-servers.lock";
        fd() = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd() >= 0)
            while (::flock(fd(), LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    static void Give() {
        if (--holders() > 0) return;
        if (fd() >= 0) ::close(fd());
        fd() = -1;
    }

private:
    static int& holders() {
        static int n = 0;
        return n;
    }
    static int& fd() {
        static int f = -1;
        return f;
    }
};

class XServer {
public:
    // Starts Xvfb with one screen of the given size; running() says whether
    // it came up (there may be no Xvfb).
    XServer(int width, int height) {
        MachineLock::Take();
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test that is killed takes its server with it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        std::string number;
        while (pid_ > 0 && ::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
        else Kill();
    }
    ~XServer() {
        Kill();
        MachineLock::Give();
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool running() const { return !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"
    // Takes the server away at once, as a crash would.
    void Kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace testsupport
