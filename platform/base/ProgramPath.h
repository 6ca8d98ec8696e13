// Where the running program lives.  The engine library, the data bases and
// the program's folders ("Missions", "LoadOuts", "Media") are found there,
// never through a search path or the working directory.
#pragma once

#include <string>

namespace plat {

// The absolute path of the folder that holds the running executable, without
// a trailing slash; empty when it cannot be found.
std::string ExecutableDirectory();

// `name` when it is an absolute path, else `name` inside ExecutableDirectory().
std::string InExecutableDirectory(const std::string& name);

} // namespace plat
