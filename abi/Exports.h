// The six functions the engine library exports, as the program binds them.
#pragma once

#include "abi/HostTable.h"

#include <cstdint>

namespace zabi {

using SIM_InitFn = uint32_t(HostTable* table);
using SIM_StartFn = uint32_t(uint32_t seed);
using SIM_ProcessEventFn = void(uint32_t report, uint32_t render, uint8_t* surface, uint32_t pitch);
using SIM_GetNameFn = const char*(uint32_t atom);
using SIM_MallocFn = void*(uint32_t size);
using SIM_FreeFn = void(void* pointer);

inline constexpr const char* kExportNames[6] = {
    "SIM_Free", "SIM_GetName", "SIM_Init", "SIM_ProcessEvent", "SIM_Malloc", "SIM_Start",
};

} // namespace zabi
