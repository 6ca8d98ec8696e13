/*
 * Holds the engine's state record and a linked list of reset callbacks, which constructors append
 * to and a reset walks without emptying.
 */
#include "engine/core/EngineState.h"

#include "engine/core/Heap.h"

namespace sim {

constinit EngineState gEngine{};

namespace {

// Constant initialization sets both ends before any static constructor can register, whatever
// order the source files initialize in.
constinit CRunReset* gFirstReset = nullptr;
constinit CRunReset* gLastReset = nullptr;

} // namespace

CRunReset::CRunReset(void (*reset)()) : reset_(reset) {
    if (gLastReset)
        gLastReset->next_ = this;
    else
        gFirstReset = this;
    gLastReset = this;
}

void ResetEngineState() {
    for (CRunReset* r = gFirstReset; r; r = r->next_)
        r->reset_();
    gEngine = EngineState{};
}

void ResetEngineRun() {
    ResetEngineState();
    HeapReleaseRun();
}

} // namespace sim
