// The engine's loaded image: the segments the system mapped for the object
// that holds the engine's code (zevsim.so, or the program a static build of
// the engine is linked into), in address order: its code, its constants and
// its statics.
//
// A frame that runs much of that code for the first time in the run (an
// arena's respawn frame) would fetch each line of it, and of the tables it
// reads, from memory, one miss after another.  Read ahead, a few frames
// before, the lines are in the processor's caches (at least its last-level
// cache, which takes the lines the later frames push out of the nearer ones)
// when that frame runs them.  Reading changes no byte.
#pragma once

#include <cstddef>

namespace sim {

// Bytes of the loaded image, 0 when it is not read (under the address or
// the thread sanitizer).
size_t LibraryImageBytes();

// Reads one byte of every 64-byte line of part `part` of the image cut into
// `parts` parts of about the same size (part 0 the lowest); answers the
// bytes the part covers (0 for a part outside 0 to parts - 1).
size_t ReadLibraryImagePart(int part, int parts);

} // namespace sim
