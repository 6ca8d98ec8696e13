// The per-frame step that each SIM_ProcessEvent runs.
#pragma once

#include <cstdint>

namespace sim {

// One program frame: with render set, the surface goes to display record 0
// (pitch: its low 16 bits); one tick; with render set, the render pass; with
// report set, the map-marker report.  In fast time (run word 2 in
// "siminfo") two more ticks follow without rendering and without the frame's
// key event, each reported when report is set; input record 0 is restored
// byte for byte afterwards.  Finally the frame-done flag is set.
void ProcessFrame(uint32_t report, uint32_t render, uint8_t* surface, uint32_t pitch);

} // namespace sim
