// The six functions the engine library exports, the only symbols it makes
// visible.  Their types are those of abi/Exports.h.
#pragma once

#include "abi/Exports.h"

#define ZEV_SIM_EXPORT extern "C" __attribute__((visibility("default")))

// Keeps the table and binds the blocks: 1, or 0 (nothing kept) for a null
// table or a table without one of the blocks the engine writes into.
ZEV_SIM_EXPORT uint32_t SIM_Init(zabi::HostTable* table);
// Builds the world with the seed: 1, or 0 before a successful SIM_Init or
// when no scenario could be made.
ZEV_SIM_EXPORT uint32_t SIM_Start(uint32_t seed);
// One frame step.
ZEV_SIM_EXPORT void SIM_ProcessEvent(uint32_t report, uint32_t render, uint8_t* surface, uint32_t pitch);
// The atom's text in the world's string pool: empty when the atom (low 16
// bits) is at or beyond the pool's used length; null while no world exists.
ZEV_SIM_EXPORT const char* SIM_GetName(uint32_t atom);
// The engine heap, for the program's copies of the string pool and colour
// table: null when the heap cannot serve the size.
ZEV_SIM_EXPORT void* SIM_Malloc(uint32_t size);
ZEV_SIM_EXPORT void SIM_Free(void* block);
