// The engine heap: blocks from the C library's allocator, each behind a small
// header that links it into the list of live blocks.
//
// Small blocks of the run (up to kSmallLimit bytes) are served in size classes
// of 16 bytes and, when freed, kept on their class's free list for the next
// request of that class instead of going back to the C library: objects that
// live a few ticks (effects, shells, tiles coming and going) then cost no
// system-heap request once the run has reached its working set.  The free
// lists hold at most kCacheLimit bytes; beyond that a freed block goes back at
// once.  Under the address sanitizer a cached block is poisoned, so a use
// after free is still reported.
#include "engine/core/Heap.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define ZEV_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEV_HEAP_ASAN 1
#endif
#endif
#ifdef ZEV_HEAP_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace sim {
namespace {

struct alignas(kHeapAlignment) BlockHeader {
    BlockHeader* prev;  // live list; on a free list, the next free block
    BlockHeader* next;
    uint32_t size;      // bytes asked for
    uint32_t capacity;  // bytes the block can hold
    HeapScope scope;
};
static_assert(sizeof(BlockHeader) % kHeapAlignment == 0);

constexpr uint32_t kClassStep = 16;
constexpr uint32_t kSmallLimit = 1024;
constexpr uint32_t kClassCount = kSmallLimit / kClassStep;
constexpr uint32_t kCacheLimit = 8u << 20;

struct HeapState {
    BlockHeader* head = nullptr;
    BlockHeader* tail = nullptr;
    uint32_t blocks = 0;
    uint32_t bytes = 0;
    uint32_t requests = 0;  // blocks served and blocks resized by the C library
    uint32_t cachedBytes = 0;
    BlockHeader* freeList[kClassCount] = {};
    bool released = false;  // the library is going: nothing is freed any more
};

constinit HeapState gHeap;

// The capacity a request of size bytes gets: its size class for a small
// block, else the size itself.
uint32_t CapacityFor(uint32_t size) {
    if (size > kSmallLimit)
        return size;
    return size == 0 ? kClassStep : (size + kClassStep - 1) / kClassStep * kClassStep;
}

uint32_t ClassOf(uint32_t capacity) {
    return capacity / kClassStep - 1;
}

void Poison(BlockHeader* h) {
#ifdef ZEV_HEAP_ASAN
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<unsigned char*>(h) + sizeof(BlockHeader), h->capacity);
#else
    (void)h;
#endif
}

void Unpoison(BlockHeader* h) {
#ifdef ZEV_HEAP_ASAN
    ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<unsigned char*>(h) + sizeof(BlockHeader), h->capacity);
#else
    (void)h;
#endif
}

// A cached block of that class, taken off its free list, or null.
BlockHeader* TakeCached(uint32_t capacity) {
    if (capacity > kSmallLimit)
        return nullptr;
    BlockHeader*& list = gHeap.freeList[ClassOf(capacity)];
    BlockHeader* h = list;
    if (!h)
        return nullptr;
    list = h->prev;
    gHeap.cachedBytes -= capacity;
    Unpoison(h);
    return h;
}

void DropCache() {
    for (BlockHeader*& list : gHeap.freeList) {
        while (list) {
            BlockHeader* h = list;
            list = h->prev;
            std::free(h);
        }
    }
    gHeap.cachedBytes = 0;
}

BlockHeader* HeaderOf(void* block) {
    return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(block) - sizeof(BlockHeader));
}

void* BlockOf(BlockHeader* h) {
    return reinterpret_cast<unsigned char*>(h) + sizeof(BlockHeader);
}

bool Fits(uint32_t oldSize, uint32_t newSize) {
    return newSize <= kHeapLimit && gHeap.bytes - oldSize <= kHeapLimit - newSize;
}

void Link(BlockHeader* h) {
    h->prev = gHeap.tail;
    h->next = nullptr;
    if (gHeap.tail)
        gHeap.tail->next = h;
    else
        gHeap.head = h;
    gHeap.tail = h;
}

void Unlink(BlockHeader* h) {
    if (h->prev)
        h->prev->next = h->next;
    else
        gHeap.head = h->next;
    if (h->next)
        h->next->prev = h->prev;
    else
        gHeap.tail = h->prev;
}

void FreeBlock(BlockHeader* h) {
    Unlink(h);
    --gHeap.blocks;
    gHeap.bytes -= h->size;
    if (h->scope == HeapScope::Run && h->capacity <= kSmallLimit && !gHeap.released &&
        gHeap.cachedBytes + h->capacity <= kCacheLimit) {
        BlockHeader*& list = gHeap.freeList[ClassOf(h->capacity)];
        h->prev = list;
        list = h;
        gHeap.cachedBytes += h->capacity;
        Poison(h);
        return;
    }
    std::free(h);
}

// Released last among the static objects of the module: its destructor frees
// whatever is left once every other static destructor has run.
struct HeapRelease {
    HeapRelease() {}
    ~HeapRelease() { HeapReleaseAll(); }
};
HeapRelease gHeapRelease __attribute__((init_priority(101)));

} // namespace

void* HeapAlloc(uint32_t size, HeapScope scope) {
    if (!Fits(0, size))
        return nullptr;
    const uint32_t capacity = CapacityFor(size);
    BlockHeader* h = scope == HeapScope::Run ? TakeCached(capacity) : nullptr;
    if (!h) {
        h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size_t{capacity}));
        if (!h)
            return nullptr;
        ++gHeap.requests;
    }
    h->size = size;
    h->capacity = capacity;
    h->scope = scope;
    Link(h);
    ++gHeap.blocks;
    gHeap.bytes += size;
    return BlockOf(h);
}

void* MemAlloc(uint32_t size) {
    return HeapAlloc(size, HeapScope::Run);
}

void* MemAllocZero(uint32_t size) {
    void* block = MemAlloc(size);
    if (block)
        MemZero(block, size);
    return block;
}

void* MemRealloc(void* block, uint32_t size) {
    if (!block)
        return MemAlloc(size);
    BlockHeader* h = HeaderOf(block);
    const uint32_t oldSize = h->size;
    if (!Fits(oldSize, size))
        return nullptr;
    if (size <= h->capacity && CapacityFor(size) == h->capacity) {
        // Still its size class: the block stays where it is.
        h->size = size;
        gHeap.bytes = gHeap.bytes - oldSize + size;
        return block;
    }
    const uint32_t capacity = CapacityFor(size);
    auto* moved = static_cast<BlockHeader*>(std::realloc(h, sizeof(BlockHeader) + size_t{capacity}));
    if (!moved)
        return nullptr;
    moved->capacity = capacity;
    // The links travelled with the header; the neighbours must follow a move.
    if (moved->prev)
        moved->prev->next = moved;
    else
        gHeap.head = moved;
    if (moved->next)
        moved->next->prev = moved;
    else
        gHeap.tail = moved;
    moved->size = size;
    ++gHeap.requests;
    gHeap.bytes = gHeap.bytes - oldSize + size;
    return BlockOf(moved);
}

void MemFree(void* block) {
    if (!block || gHeap.released)
        return;
    FreeBlock(HeaderOf(block));
}

uint32_t MemCopy(const void* source, void* destination, uint32_t count) {
    const auto* s = static_cast<const unsigned char*>(source);
    auto* d = static_cast<unsigned char*>(destination);
    const auto si = reinterpret_cast<uintptr_t>(s);
    const auto di = reinterpret_cast<uintptr_t>(d);
    if (di > si && di - si < count) {
        // The destination starts inside the source: a front-to-back copy
        // reads bytes it has already written, repeating the leading ones.
        for (uint32_t i = 0; i < count; ++i)
            d[i] = s[i];
    } else if (count) {
        std::memmove(d, s, count);
    }
    return count;
}

uint32_t MemZero(void* block, uint32_t count) {
    if (count)
        std::memset(block, 0, count);
    return 0;
}

void TouchPages(void* block, size_t count) {
    if (!block || count == 0)
        return;
    constexpr uintptr_t kPage = 4096;
    auto* p = static_cast<unsigned char*>(block);
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    // The first byte of the range, then the first of every later page.
    for (uintptr_t at = start; at - start < count; at = (at & ~(kPage - 1)) + kPage)
        __atomic_fetch_or(p + (at - start), static_cast<unsigned char>(0), __ATOMIC_RELAXED);
}

void CHeapFence::Prefault(int blocks) {
    if (block_ || blocks <= 0)
        return;
    constexpr int kMost = 64;
    void* made[kMost] = {};
    const int n = blocks < kMost ? blocks : kMost;
    for (int i = 0; i < n; ++i) {
        made[i] = std::malloc(kBlock);
        if (made[i])
            std::memset(made[i], 0, kBlock);
    }
    block_ = std::malloc(kBlock);
    for (int i = 0; i < n; ++i)
        std::free(made[i]);
}

void CHeapFence::Free() {
    std::free(block_);
    block_ = nullptr;
}

int32_t MemCompare(const void* a, const void* b, uint32_t count) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (uint32_t i = 0; i < count; ++i) {
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

uint32_t HeapLiveBlocks() {
    return gHeap.blocks;
}

uint32_t HeapRequests() {
    return gHeap.requests;
}

uint32_t HeapLiveBytes() {
    return gHeap.bytes;
}

void HeapReleaseRun() {
    BlockHeader* h = gHeap.head;
    while (h) {
        BlockHeader* next = h->next;
        if (h->scope == HeapScope::Run)
            FreeBlock(h);
        h = next;
    }
    // The next run builds its own working set.
    DropCache();
}

void HeapReleaseAll() {
    gHeap.released = true;
    while (gHeap.head)
        FreeBlock(gHeap.head);
    DropCache();
}

} // namespace sim
