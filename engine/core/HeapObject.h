// Engine objects and standard containers on the engine heap.
//
//   class CThing : public CHeapObject { ... };   // new/delete use the heap;
//                                                 // new answers null when it is full
//   HeapVector<int16_t> v;  HeapString s;         // containers on the heap
#pragma once

#include "engine/core/Heap.h"

#include <cstddef>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace sim {

// Base of engine objects: class-level new and delete over the engine heap
// (scope Run).  The allocation functions do not throw: a new-expression
// answers null when the heap cannot serve it, and the constructor is not run.
class CHeapObject {
public:
    static void* operator new(std::size_t size) noexcept;
    static void* operator new[](std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete[](void* block) noexcept;
    // Placement forms stay available.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
};

// Allocator for standard containers on the engine heap (scope Run).  Throws
// std::bad_alloc when the heap cannot serve a request, as containers expect.
template <class T>
struct HeapAllocator {
    static_assert(alignof(T) <= kHeapAlignment, "the engine heap aligns to 16 bytes");
    using value_type = T;

    HeapAllocator() noexcept = default;
    template <class U>
    HeapAllocator(const HeapAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<uint32_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        void* block = MemAlloc(static_cast<uint32_t>(n * sizeof(T)));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { MemFree(block); }

    template <class U>
    bool operator==(const HeapAllocator<U>&) const noexcept { return true; }
};

template <class T>
using HeapVector = std::vector<T, HeapAllocator<T>>;
using HeapString = std::basic_string<char, std::char_traits<char>, HeapAllocator<char>>;

} // namespace sim
