// The handle of the engine's own loaded module: the base address at which the
// dynamic loader mapped the code that holds the engine (the library, or the
// program that links the static library).  The engine's resource readers use
// it to reach the engine's own resources.
#pragma once

namespace sim {

void* ModuleHandle();

} // namespace sim
