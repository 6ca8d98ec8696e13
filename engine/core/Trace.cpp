// The engine's diagnostic channel.  The delivered build discards every
// message; the texts stay in the calls so a debug build can print them.
#include "engine/core/Trace.h"

namespace sim {

void Trace(const char* /*format*/, ...) {}

} // namespace sim
