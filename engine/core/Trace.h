#pragma once

namespace sim {

// Formatted diagnostic in the manner of printf; discarded.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace sim
