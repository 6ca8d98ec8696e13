// File-name patterns as the file functions and dialogs take them: "*" any
// run of characters, "?" one character, letters compared without case;
// "*.*" (and "*") match every name, with or without a dot.
#pragma once

#include <string_view>

namespace plat {

bool MatchesWildcard(std::string_view name, std::string_view pattern);

} // namespace plat
