#include "platform/base/ProgramPath.h"

#include <climits>
#include <unistd.h>

namespace plat {

std::string ExecutableDirectory() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, size_t(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string InExecutableDirectory(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    std::string dir = ExecutableDirectory();
    if (dir.empty()) return name;
    if (dir.back() != '/') dir += '/';
    return dir + name;
}

} // namespace plat
