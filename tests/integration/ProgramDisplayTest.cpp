// The program and its display: without one it says why and ends; when the
// display goes away under it, it ends at once and keeps the preferences.
#include "support/TempDir.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

// Starts a program with the environment changed as given ("NAME=value" sets,
// "NAME" alone removes); its standard error goes to `errPath`.  Returns the
// process id.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& errPath) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    for (const std::string& e : env) {
        const size_t eq = e.find('=');
        if (eq == std::string::npos) ::unsetenv(e.c_str());
        else ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    const int null = ::open("/dev/null", O_RDWR);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err, 2);
    for (int fd = 3; fd < 256; ++fd) ::close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// Waits for the process's end at most `limit`; its wait status, or -1 when
// it still runs (it is killed then).
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

std::string Program() { return std::string(ZEV_BIN_DIR) + "/zevvesk"; }

TEST(ProgramDisplay, WithoutADisplayItSaysWhyAndEnds) {
    TempDir dir;
    const std::string err = dir / "stderr";
    const pid_t pid = Spawn({Program()},
                            {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy",
                             "ZEVVESK_REGISTRY=" + (dir / "registry"), "XDG_RUNTIME_DIR=" + dir.path().string()},
                            err);
    const int status = WaitFor(pid, std::chrono::seconds(20));
    ASSERT_NE(status, -1) << "the program waited for a display that does not exist";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string said = testsupport::ReadText(err);
    EXPECT_NE(said.find("no display"), std::string::npos) << said;
}

TEST(ProgramDisplay, WhenTheDisplayGoesAwayItEndsAtOnceAndKeepsThePreferences) {
    TempDir dir;
    // An X server of the test's own, which it can take away.
    testsupport::XServer server(800, 600);
    if (!server.running()) GTEST_SKIP() << "no X server can be started";
    const std::string registry = dir / "registry";
    const std::string err = dir / "stderr";
    const pid_t program = Spawn({Program(), "--window"},
                                {"DISPLAY=" + server.display(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy",
                                 "ZEVVESK_REGISTRY=" + registry, "XDG_RUNTIME_DIR=" + dir.path().string()},
                                err);
    // The start writes the preferences; then the program waits for the user.
    const auto started = Clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(registry) && Clock::now() < started)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool running = std::filesystem::exists(registry);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::filesystem::remove(registry);

    server.Kill();
    const int status = WaitFor(program, std::chrono::seconds(10));
    ASSERT_TRUE(running) << testsupport::ReadText(err);
    ASSERT_NE(status, -1) << "the program went on without its display";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(std::filesystem::exists(registry)) << "the preferences were not written";
    const std::string said = testsupport::ReadText(err);
    EXPECT_NE(said.find("connection to the display was lost"), std::string::npos) << said;
}

} // namespace
