/*
 * Hands the help document to an outside viewer process and judges from that process's first three
 * seconds whether it worked. ShowProgramHelp builds the document's path, and OpenHelpDocument
 * starts the viewer and polls it, which blocks the calling thread meanwhile. A viewer that
 * outlasts the wait goes into the Running list, and the next OpenHelpDocument call reaps it if it
 * has ended by then.
 */
#include "frontend/host/HelpFile.h"

#include "frontend/host/HostStrings.h"
#include "platform/windows/Application.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace vesk {

namespace {

constexpr uint32_t kStrHelpFile = 105;
// How long a viewer may take to say that it failed (xdg-open asks the
// desktop, which can take a moment); a viewer still running then has the
// document.
constexpr int kWaitMs = 3000, kPollMs = 20;

// Viewers that outlived their wait, reaped when they end.
std::vector<pid_t>& Running() {
    static std::vector<pid_t> pids;
    return pids;
}

void ReapFinished() {
    auto& pids = Running();
    // The index stays put after an erase, because the next entry slides into its place. ECHILD
    // means the process is no longer a child to wait for, so its entry would otherwise stay for
    // good.
    for (size_t i = 0; i < pids.size();) {
        int status = 0;
        const pid_t r = waitpid(pids[i], &status, WNOHANG);
        if (r == pids[i] || (r < 0 && errno == ECHILD))
            pids.erase(pids.begin() + long(i));
        else
            ++i;
    }
}

} // namespace

std::string HelpViewerCommand() {
    const char* v = std::getenv("ZEVVESK_HELP_VIEWER");
    return v && *v ? std::string(v) : std::string("xdg-open");
}

bool OpenHelpDocument(const std::string& document, const std::string& viewer, std::string* why) {
    ReapFinished();
    struct stat st {};
    if (stat(document.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why) *why = "the help file " + document + " is missing.";
        return false;
    }
    // The spawn call wants non-const pointers but leaves the strings alone; the list must end with
    // a null pointer.
    std::vector<char*> argv = {const_cast<char*>(viewer.c_str()), const_cast<char*>(document.c_str()), nullptr};
    pid_t pid = 0;
    // Answers the error number itself rather than setting errno, so err goes straight to strerror.
    const int err = posix_spawnp(&pid, viewer.c_str(), nullptr, nullptr, argv.data(), environ);
    if (err != 0) {
        if (why) *why = "no program could show it (" + viewer + ": " + std::strerror(err) + ").";
        return false;
    }
    // The steady clock keeps a change of the system time from stretching or cutting the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
            // Status 127 is what shells answer for a command they cannot find. A viewer ended by a
            // signal has no exit status and is reported as -1.
            if (why) {
                *why = WIFEXITED(status) && WEXITSTATUS(status) == 127
                           ? "no program could show it (" + viewer + " was not found)."
                           : "no program could show it (" + viewer + " failed with status " +
                                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ").";
            }
            return false;
        }
        if (r < 0) return true;  // already reaped elsewhere: it ran
        if (std::chrono::steady_clock::now() >= until) {
            Running().push_back(pid);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

void ShowProgramHelp(const std::string& programDir) {
    std::string name = LoadHostString(kStrHelpFile);
    if (name.empty()) name = "help.html";
    const std::string document = programDir + "/" + name;
    std::string why;
    if (OpenHelpDocument(document, HelpViewerCommand(), &why)) return;
    plat::AppMessageBox("The help could not be shown: " + why + "\n\nThe help is the file " + document +
                            "; open it in a web browser.",
                        plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

} // namespace vesk
