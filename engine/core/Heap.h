// The engine's own heap.  Every allocation of the engine library comes from
// here: SIM_Malloc/SIM_Free, the memory routines below, engine objects
// (CHeapObject) and containers (HeapAllocator), and the growable lists.
//
// The heap keeps every live block on a list so that it can release whatever
// is left: everything when the library is unloaded (or the program using the
// static library ends), the blocks of the run when a test starts another
// world (ResetEngineRun).  Blocks that must outlive a run, such as the arrays
// of the registries filled while the library loads, are allocated with
// HeapScope::Library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

enum class HeapScope : uint8_t {
    Run,      // released by ResetEngineRun and at unload
    Library,  // released only at unload
};

// The most the heap serves at one time, in bytes.  A request that would take
// the live total beyond it is refused with null (the engine was laid out for
// a 32-bit address space and never needs more).
inline constexpr uint32_t kHeapLimit = 0x40000000;

// Blocks are aligned for any scalar type.
inline constexpr uint32_t kHeapAlignment = 16;

// A block of size bytes (0 is allowed and gives a unique pointer), or null
// when the heap cannot serve it.
void* HeapAlloc(uint32_t size, HeapScope scope);

// The memory routines.  MemRealloc(null, size) allocates; on failure it
// answers null and the old block stays as it was.  MemFree(null) does nothing.
void* MemAlloc(uint32_t size);
void* MemAllocZero(uint32_t size);
void* MemRealloc(void* block, uint32_t size);
void MemFree(void* block);

// Copies count bytes front to back, from source to destination (note the
// order of the arguments); answers count.
uint32_t MemCopy(const void* source, void* destination, uint32_t count);
// Zeroes count bytes; answers 0.
uint32_t MemZero(void* block, uint32_t count);
// 0 when the count bytes are equal (also for count 0), else -1 or +1 by the
// first differing byte, compared unsigned.
int32_t MemCompare(const void* a, const void* b, uint32_t count);

// Has the system map every page the count bytes at block lie on, without
// changing a byte (each page's first byte in the range is or-ed with 0 by
// one atomic step), so that a later first write to them does not stop for
// the page fault.  For buffers made ahead of the frame that first fills them.
void TouchPages(void* block, size_t count);

// Pages of the C library's heap written ahead of the frames that would
// otherwise take them one page fault at a time (the objects, shape
// instances, nodes and maps a frame makes).  Prefault writes `blocks` blocks
// of 60 KiB, each below the library's threshold for blocks mapped on their
// own so that they are carved from the heap, then frees them behind one
// more block the fence keeps: freed, they stay one free stretch that later
// requests are served from, which the library would otherwise give back to
// the system at once from the heap's top.  A fence that holds its block
// does nothing; Free lets it go (the run's end, the library's).
class CHeapFence {
public:
    static constexpr size_t kBlock = 60u << 10;
    void Prefault(int blocks);
    void Free();
    ~CHeapFence() { Free(); }

private:
    void* block_ = nullptr;
};

// Bookkeeping, for tests and diagnostics.
uint32_t HeapLiveBlocks();
uint32_t HeapLiveBytes();
// Requests the heap made of the system heap since the library loaded: blocks
// it had to allocate and blocks it had to resize (a small block served again
// from its size class's free list, or resized within its class, is none).
uint32_t HeapRequests();

// Frees every block of scope Run.  Pointers into them are dead afterwards.
void HeapReleaseRun();
// Frees every block.  Used when the library goes; from then on MemFree does
// nothing, so that late destructors of static objects cannot free twice.
void HeapReleaseAll();

} // namespace sim
