/*
 * Routes class-level new and delete of engine objects, array forms included, to MemAlloc and
 * MemFree.
 */
#include "engine/core/HeapObject.h"

namespace sim {
namespace {

void* AllocateObject(std::size_t size) noexcept {
    // Without this check the cast would wrap: a request of 0x100000010 bytes would get 16.
    if (size > std::numeric_limits<uint32_t>::max())
        return nullptr;
    return MemAlloc(static_cast<uint32_t>(size));
}

} // namespace

void* CHeapObject::operator new(std::size_t size) noexcept {
    return AllocateObject(size);
}

void* CHeapObject::operator new[](std::size_t size) noexcept {
    return AllocateObject(size);
}

void CHeapObject::operator delete(void* block) noexcept {
    MemFree(block);
}

void CHeapObject::operator delete[](void* block) noexcept {
    MemFree(block);
}

} // namespace sim
