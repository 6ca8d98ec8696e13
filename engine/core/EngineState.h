// Engine-wide state of one run, gathered in one record so that a new start
// begins from the initial state: SIM_Init resets it before it keeps a host
// table, and tests that build many worlds in one process reset it (with the
// run's heap blocks) through ResetEngineRun.
//
// State of other parts of the engine that lives outside this record registers
// its own reset with a static CRunReset object; the resets run, in the order
// of registration, before this record is cleared.
#pragma once

#include "abi/Blocks.h"
#include "abi/HostTable.h"
#include "abi/SimInfo.h"
#include "engine/core/Random.h"

#include <cstdint>

namespace sim {

class CWorld;

// The shared blocks as their binders found them in the host table; null for
// a block the table does not hold.  The four blocks the engine writes into
// (siminfo, loadinfo, wayinfo, netinfo) are always present once SIM_Init has
// succeeded; the other four may be missing, and their readers check.
struct InfoBlocks {
    zabi::SimInfo* simInfo;
    zabi::LoadInfo* loadInfo;
    zabi::WayInfo* wayInfo;
    zabi::PanelInfo* panelInfo;
    zabi::SoundInfo* soundInfo;
    zabi::MapInfo* mapInfo;
    zabi::HudInfo* hudInfo;
    zabi::NetInfo* netInfo;
};

// The world's string pool as SIM_GetName reads it; text is null while no
// world exists.  The world build sets it and keeps it current when the pool
// grows or moves.
struct WorldPoolView {
    const char* text;
    uint32_t used;  // bytes in use; atoms at or beyond it name the empty text
};

struct EngineState {
    zabi::HostTable* hostTable;  // the program's table, kept (not copied)
    InfoBlocks blocks;
    RandomState random;
    int16_t frameDone;  // 1 at the end of every frame step
    WorldPoolView worldPool;
    CWorld* world;      // the world of the run, made by the world build; null before
};

extern constinit EngineState gEngine;

// Registers a reset of engine-wide state kept elsewhere.  Only for static
// objects (the registration holds a pointer to this object).
class CRunReset {
public:
    explicit CRunReset(void (*reset)());
    CRunReset(const CRunReset&) = delete;
    CRunReset& operator=(const CRunReset&) = delete;

private:
    friend void ResetEngineState();
    void (*reset_)();
    CRunReset* next_ = nullptr;
};

// Runs the registered resets, then returns the state record to its initial
// value.  The heap is left alone: the program may already hold blocks of it.
void ResetEngineState();

// ResetEngineState, then frees every heap block of the run.  For a process
// that builds several worlds from the static library; the shared library
// needs none of it, since it is unloaded after its one run.
void ResetEngineRun();

} // namespace sim
