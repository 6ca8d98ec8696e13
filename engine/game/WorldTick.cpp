/*
 * Runs one tick: the scenario's counters and hooks enclose the world's tick, which dispatches
 * inputs, moves objects and then does the collision and sensing work. While runWord is 0 the
 * clock, gusts, hooks and warning sounds still run, but the world's part ends after the inputs and
 * the clearing of warning requests.
 */
#include "engine/game/WorldTick.h"

#include "engine/core/Collision.h"
#include "engine/core/EngineState.h"
#include "engine/core/Player.h"
#include "engine/core/Scenario.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/core/WarningSounds.h"
#include "engine/objects/Explosion.h"
#include "engine/objects/Gun.h"
#include "engine/render/SceneManager.h"

namespace sim {
namespace {

constinit ITickProbe* gProbe = nullptr;

void Probe(TickStep step) {
    if (gProbe)
        gProbe->Step(step);
}

} // namespace

ITickProbe* SetTickProbe(ITickProbe* probe) {
    ITickProbe* previous = gProbe;
    gProbe = probe;
    return previous;
}

void RunScenarioTick(uint16_t render) {
    CScenario* s = CurrentScenario();
    zabi::SimInfo* sim = gEngine.blocks.simInfo;
    if (!s || !sim)
        return;
    // 1, 2.  The tick counts running time only; the clock moves always.
    if (sim->runWord != 0)
        s->tick = s->tick + 1;
    // A negative step turns into a large unsigned value, and the wrapping addition moves the clock
    // back.
    sim->worldClock = sim->worldClock + static_cast<uint32_t>(static_cast<int32_t>(sim->clockStep));
    // 3.
    s->WalkGusts();
    // 4 to 6.
    Probe(TickStep::PollWarnings);
    WarningSounds().PollChannels();
    if (render)
        s->ticksSinceRender = 0;
    else
        s->ticksSinceRender = s->ticksSinceRender + 1;
    // The inputs are fetched here but dispatched only inside RunWorldTick, so TickBefore runs
    // between the two.
    CPlayer::FetchInputs();
    // 7 to 9.
    s->TickBefore(render);
    RunWorldTick();
    s->TickAfter(render);
    // 10.  While paused the counter stands still, so a check due at a
    // standing counter runs on every paused tick.
    if ((s->tick & 31) == 31 && s->result == kResultNone)
        s->CheckObjectives();
    // 11.
    Probe(TickStep::UpdateWarnings);
    WarningSounds().Update();
}

void RunWorldTick() {
    // This stands before the pause test, so inputs are dispatched while paused too.
    CPlayer::DispatchInputs();
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    if (sim && sim->runWord == 0) {
        Probe(TickStep::ClearWarnings);
        WarningSounds().ClearRequests();
        return;
    }
    if (!SceneRunning())
        return;
    RetireFarReferences();
    RebuildEyepoints();

    TickWalk();
    Probe(TickStep::Flak);
    BurstPendingFlak();
    Probe(TickStep::Blasts);
    ApplyDelayedBlastDamage();
    MoveWalk();
    // After the move walk, so the sweep and the collision work below use this tick's positions.
    SweepScene();
    Probe(TickStep::Resolve);
    ResolveCollisions();
    Probe(TickStep::Purge);
    PurgeCollisionPairs();
    Probe(TickStep::AgeSurfaces);
    AgeSurfacePlanes();
    Probe(TickStep::Contacts);
    CheckContacts();
    SensingPass();
    UpdateEyepointPlacements();
}

} // namespace sim
