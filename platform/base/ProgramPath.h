// Where the running program lives.
#pragma once

#include <string>

namespace plat {

// The absolute path of the running executable (from /proc/self/exe); empty
// when it cannot be found.
std::string ExecutablePath();

// The folder part of a path, without a trailing slash ("/" for a file in the
// root, empty for a bare name).
std::string FolderOf(const std::string& path);

// The program directory: the folder of the executable.
std::string ProgramDirectory();

} // namespace plat
