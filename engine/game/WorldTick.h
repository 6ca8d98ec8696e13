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

// The steps of the two ticks, in their order, as a probe sees them.
enum class TickStep : uint8_t {
    PollWarnings,    // the warning-sound arbiter polls its channels
    ClearWarnings,   // paused: only the warning requests are cleared
    Flak,            // the flak bursts due (objects/Gun.cpp)
    Blasts,          // the delayed blast damage (objects/Explosion.cpp)
    Resolve,         // the collision pass (core/CollisionPass.cpp)
    Purge,           // the collision pairs' purge (core/CollisionPair.cpp)
    AgeSurfaces,     // the surface planes' ageing (core/SurfacePlanes.cpp)
    Contacts,        // the contact points, after the collision work
    UpdateWarnings,  // the warning sounds' update, the scenario tick's last
};

// A watcher of the ticks, told each step just before it runs: the
// scenario's tests check the order with one, the collision benchmark times
// the collision work between Resolve and Contacts.  Unset, the ticks only
// test a null pointer.
class ITickProbe {
public:
    virtual void Step(TickStep step) = 0;

protected:
    ~ITickProbe() = default;
};

// Installs the probe (null: none); answers the one it replaces.
ITickProbe* SetTickProbe(ITickProbe* probe);

} // namespace sim
