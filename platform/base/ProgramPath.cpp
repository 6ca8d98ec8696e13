/*
 * Finds the running executable through /proc/self/exe and builds paths beside it; each
 * InProgramDirectory call with a relative name reads the link again.
 */
#include "platform/base/ProgramPath.h"

#include <climits>
#include <unistd.h>
#include <vector>

namespace plat {

std::string ExecutablePath() {
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        // readlink adds no NUL and cuts a long path without an error, so only a count below the
        // buffer size proves it whole.
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (size_t(n) < buf.size()) return std::string(buf.data(), size_t(n));
        buf.resize(buf.size() * 2);  // the path filled the buffer: it may have been cut
    }
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ProgramDirectory() { return FolderOf(ExecutablePath()); }

std::string InProgramDirectory(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    std::string dir = ProgramDirectory();
    if (dir.empty()) return name;
    if (dir.back() != '/') dir += '/';
    return dir + name;
}

namespace {
const char* gProgramName = "zevvesk";
} // namespace

const char* ProgramName() { return gProgramName; }
// Keeps the pointer, not a copy, so the text must outlive its use.
void SetProgramName(const char* name) { gProgramName = name && *name ? name : "zevvesk"; }

} // namespace plat
