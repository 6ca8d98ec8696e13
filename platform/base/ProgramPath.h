// Where the running program lives.  The engine library, the data bases and
// the program's folders ("Missions", "LoadOuts", "Media") are found there,
// never through a search path or the working directory.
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

// `name` when it is an absolute path, else `name` inside ProgramDirectory().
std::string InProgramDirectory(const std::string& name);

// The name that the program's messages on stderr begin with ("zevvesk:
// ..."); a tool that runs the program's code (zevrun) sets its own.
const char* ProgramName();
void SetProgramName(const char* name);

} // namespace plat
