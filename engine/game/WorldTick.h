// The engine's tick: what one tick of the current scenario does, and the
// world's part of it.  The frame step (FrameStep.cpp, ProcessFrame) runs the
// scenario's tick once a frame through FrameHooks.cpp's ScenarioTick, and
// twice more without rendering in fast time.
#pragma once

#include <cstdint>

namespace sim {

// One tick of the current scenario: the clock, the gusts, the warning
// sounds, the inputs, the scenario's hooks around the world's tick, and the
// objective check every 32 ticks; render is 1 when the frame is drawn.
// Nothing without a scenario or the "siminfo" block.
void RunScenarioTick(uint16_t render);

// The world's tick: the inputs dispatched, then (unless paused, and once the
// world build closed the scene's rings) the eyepoints' rebuilds, the tick
// walk, flak and delayed blasts, the move walk, the sweep, the collision
// passes, the surface planes' ageing, contact points, one sensing scan and
// the eyepoints' updates.
void RunWorldTick();

} // namespace sim
