// The tips file ("ZevVesk.tip"): one tip a line.  A line that starts with a
// space, a tab, a line end, ';' or a NUL byte is no tip; a tip is at most
// kMaxTipLength bytes (the rest of a longer line is not a tip of its own).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace vesk {

inline constexpr size_t kMaxTipLength = 999;

enum class TipRead {
    Tip,      // *tip holds the next tip, its line end removed
    NoTips,   // the file holds no tip at all
    Trouble,  // the file could not be read from its start again
};

// The next tip from the file's position on, going round to the start once
// at its end.  The position is left at the start of the line after the tip.
TipRead ReadNextTip(std::FILE* file, std::string* tip);

} // namespace vesk
