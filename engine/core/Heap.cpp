// The engine heap: blocks from the C library's allocator, each behind a small
// header that links it into the list of live blocks.
#include "engine/core/Heap.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace sim {
namespace {

struct alignas(kHeapAlignment) BlockHeader {
    BlockHeader* prev;
    BlockHeader* next;
    uint32_t size;
    HeapScope scope;
};
static_assert(sizeof(BlockHeader) % kHeapAlignment == 0);

struct HeapState {
    BlockHeader* head = nullptr;
    BlockHeader* tail = nullptr;
    uint32_t blocks = 0;
    uint32_t bytes = 0;
    uint32_t requests = 0;  // blocks served and blocks resized
    bool released = false;  // the library is going: nothing is freed any more
};

constinit HeapState gHeap;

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
    auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size_t{size}));
    if (!h)
        return nullptr;
    h->size = size;
    h->scope = scope;
    Link(h);
    ++gHeap.requests;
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
    auto* moved = static_cast<BlockHeader*>(std::realloc(h, sizeof(BlockHeader) + size_t{size}));
    if (!moved)
        return nullptr;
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
}

void HeapReleaseAll() {
    while (gHeap.head)
        FreeBlock(gHeap.head);
    gHeap.released = true;
}

} // namespace sim
