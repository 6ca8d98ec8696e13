// The engine's growable list: a signed 16-bit count and capacity and an array
// on the engine heap that grows by 15 entries at a time.  Appending never
// reorders; removal closes the gap and keeps the order of the rest.
//
// Lists at namespace scope are constant-initialised, so static objects of
// other files may append to them while the library loads, in any order.  A
// registry that fills while the library loads and lives as long as it passes
// HeapScope::Library; per-run lists keep the default.  The destructor frees
// the array once (the array pointer is cleared, so a second clean-up does
// nothing).
#pragma once

#include "engine/core/Heap.h"

#include <cstdint>
#include <type_traits>

namespace sim {

template <class T>
class CGrowList {
    static_assert(std::is_trivially_copyable_v<T>, "entries are moved as bytes");

public:
    static constexpr int16_t kGrowth = 15;
    static constexpr int16_t kMaxCapacity = 32767 / kGrowth * kGrowth;

    constexpr CGrowList() = default;
    constexpr explicit CGrowList(HeapScope scope) : scope_(scope) {}
    CGrowList(const CGrowList&) = delete;
    CGrowList& operator=(const CGrowList&) = delete;
    ~CGrowList() { Clear(); }

    int16_t Count() const { return count_; }
    int16_t Capacity() const { return capacity_; }
    bool Empty() const { return count_ == 0; }

    T& operator[](int16_t i) { return items_[i]; }
    const T& operator[](int16_t i) const { return items_[i]; }
    T* begin() { return items_; }
    T* end() { return items_ + count_; }
    const T* begin() const { return items_; }
    const T* end() const { return items_ + count_; }

    // Adds the item at the end.  False, with the list unchanged, when the
    // array cannot grow (heap full, or the 16-bit capacity would overflow).
    bool Append(const T& item) {
        if (count_ == capacity_ && !Grow())
            return false;
        items_[count_] = item;
        count_ = static_cast<int16_t>(count_ + 1);
        return true;
    }

    // Removes entry i (0 <= i < count); the entries after it move down.
    void RemoveAt(int16_t i) {
        for (int16_t k = i; k + 1 < count_; ++k)
            items_[k] = items_[k + 1];
        count_ = static_cast<int16_t>(count_ - 1);
    }

    // Index of the first entry equal to the item, or -1.
    int16_t IndexOf(const T& item) const {
        for (int16_t i = 0; i < count_; ++i) {
            if (items_[i] == item)
                return i;
        }
        return -1;
    }

    // Removes the first entry equal to the item; false when there is none.
    bool Remove(const T& item) {
        const int16_t i = IndexOf(item);
        if (i < 0)
            return false;
        RemoveAt(i);
        return true;
    }

    // Keeps the first n entries (n <= count) and the array.
    void Truncate(int16_t n) {
        if (n >= 0 && n < count_)
            count_ = n;
    }

    // Empties the list and frees its array.
    void Clear() {
        MemFree(items_);
        items_ = nullptr;
        count_ = 0;
        capacity_ = 0;
    }

private:
    bool Grow() {
        if (capacity_ > kMaxCapacity - kGrowth)
            return false;
        const int16_t capacity = static_cast<int16_t>(capacity_ + kGrowth);
        const auto bytes = static_cast<uint32_t>(capacity * sizeof(T));
        void* grown = items_ ? MemRealloc(items_, bytes) : HeapAlloc(bytes, scope_);
        if (!grown)
            return false;
        items_ = static_cast<T*>(grown);
        capacity_ = capacity;
        return true;
    }

    T* items_ = nullptr;
    int16_t count_ = 0;
    int16_t capacity_ = 0;
    HeapScope scope_ = HeapScope::Run;
};

} // namespace sim
