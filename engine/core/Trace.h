#pragma once

namespace sim {

// Formatted diagnostic in the manner of printf, one line each.  Shown on
// stderr only while tracing is switched on (the ZEV_TRACE environment
// variable set to anything but "0" or empty when the first message comes,
// or SetTracing); discarded otherwise.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool Tracing();
void SetTracing(bool on);

} // namespace sim
