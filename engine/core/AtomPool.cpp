/*
 * Turns names into 16-bit offsets into one block of NUL-terminated texts, so that equal names get
 * equal atoms. An intern cuts the text at its first NUL, looks it up through a hash index or by
 * walking the block, and appends it when it is new. Names are never removed, so an atom keeps its
 * meaning when the block moves. After each append the address and sizes are published again for
 * the other holders of the pool.
 */
#include "engine/core/AtomPool.h"

#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"

#include <cstring>

namespace sim {

// The descriptor's block is taken over in place, not copied, and being full it is reallocated at
// the first new name. capacity_ is set from used_, so used_ must stay declared before it.
CAtomPool::CAtomPool(zabi::WorldImageDesc* desc)
    : desc_(desc),
      used_(desc ? static_cast<int32_t>(desc->poolLength) : 0),
      capacity_(used_),
      bytes_(desc ? desc->pool : nullptr) {
    Publish();
}

void CAtomPool::Publish() const {
    // An empty pool still reads: every atom names the empty text.
    gEngine.worldPool = {bytes_ ? bytes_ : "", static_cast<uint32_t>(used_)};
    // The descriptor gets the capacity of the block, while worldPool above gets only the used
    // length.
    if (desc_) {
        desc_->pool = bytes_;
        desc_->poolLength = static_cast<uint32_t>(capacity_);
    }
}

namespace {

// 32-bit FNV-1a; the cast keeps bytes above 127 from being sign-extended.
uint32_t NameHash(std::string_view text) {
    uint32_t h = 2166136261u;
    for (const char c : text)
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

} // namespace

// Linear probing. The mask needs a power-of-two slot count, and the loop ends for a missing name
// only because at least one slot is empty.
uint32_t CAtomPool::Probe(std::string_view text) const {
    const uint32_t mask = indexSlots_ - 1;
    uint32_t i = NameHash(text) & mask;
    while (index_[i] != 0 && std::string_view(bytes_ + (index_[i] - 1)) != text)
        i = (i + 1) & mask;
    return i;
}

bool CAtomPool::BuildIndex(uint32_t slots) {
    auto* table = static_cast<uint16_t*>(MemAllocZero(slots * static_cast<uint32_t>(sizeof(uint16_t))));
    if (!table)
        return false;
    MemFree(index_);
    index_ = table;
    indexSlots_ = slots;
    indexedNames_ = 0;
    // In pool order: a name met again keeps its first offset.
    for (int32_t at = 0; at < used_;) {
        const std::string_view name(bytes_ + at);
        const uint32_t i = Probe(name);
        if (index_[i] == 0) {
            // Offset plus one still fits 16 bits: in a pool of at most 65535 bytes the last name
            // starts at 65534 or earlier.
            index_[i] = static_cast<uint16_t>(at + 1);
            ++indexedNames_;
        }
        at += static_cast<int32_t>(name.size()) + 1;
    }
    return true;
}

bool CAtomPool::IndexReady() {
    if (indexRefused_)
        return false;
    // At most half the slots are filled, counting the name about to be added: 1024 slots take 512
    // names, and the next intern (2 * 513 = 1026) rebuilds the index with more.
    if (index_ && 2 * (indexedNames_ + 1) <= indexSlots_)
        return true;
    // Counting terminators also counts repeated names, so the table can only come out larger than
    // needed.
    uint32_t names = 0;
    for (int32_t at = 0; at < used_; ++at)
        names += bytes_[at] == '\0' ? 1u : 0u;
    uint32_t slots = 1024;
    while (slots < 2 * (names + 1))
        slots *= 2;
    if (!BuildIndex(slots)) {
        // The walk of the pool answers the same; the index is not tried again.
        MemFree(index_);
        index_ = nullptr;
        indexSlots_ = 0;
        indexRefused_ = true;
        return false;
    }
    return true;
}

uint16_t CAtomPool::Intern(const char* text) {
    return Intern(std::string_view(text ? text : ""));
}

uint16_t CAtomPool::Intern(std::string_view text) {
    // A name ends at its first NUL, as it will when read back.
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    if (text.size() >= kMaxNameBytes)
        return kNoAtom;

    // The pool ends with a NUL, so every name in it is terminated.
    const bool indexed = IndexReady();
    uint32_t slot = 0;
    if (indexed) {
        // An empty slot found here is used again after the append; growing the pool does not move
        // the index.
        slot = Probe(text);
        if (index_[slot] != 0)
            return static_cast<uint16_t>(index_[slot] - 1);
    } else {
        for (int32_t at = 0; at < used_;) {
            const char* name = bytes_ + at;
            const size_t length = std::strlen(name);
            if (length == text.size() && std::memcmp(name, text.data(), length) == 0)
                return static_cast<uint16_t>(at);
            at += static_cast<int32_t>(length) + 1;
        }
    }

    const auto length = static_cast<int32_t>(text.size()) + 1;
    if (used_ + length > static_cast<int32_t>(kMaxPoolBytes))
        return kNoAtom;
    // A name that would exactly fill the block makes it grow too. With 500 of 500 bytes used, a
    // 5-byte name gives capacity 600 and 505 used.
    if (used_ + length >= capacity_) {
        const int32_t capacity = capacity_ + static_cast<int32_t>(kPoolGrowth);
        void* grown = MemRealloc(bytes_, static_cast<uint32_t>(capacity));
        if (!grown)
            return kNoAtom;
        bytes_ = static_cast<char*>(grown);
        capacity_ = capacity;
    }
    const int32_t atom = used_;
    std::memcpy(bytes_ + atom, text.data(), text.size());
    bytes_[atom + length - 1] = '\0';
    used_ += length;
    if (indexed) {
        index_[slot] = static_cast<uint16_t>(atom + 1);
        ++indexedNames_;
    }
    Publish();
    return static_cast<uint16_t>(atom);
}

const char* CAtomPool::Text(uint16_t atom) const {
    if (atom >= used_)
        return "";
    return bytes_ + atom;
}

bool CAtomPool::TextEquals(uint16_t atom, std::string_view text) const {
    return std::string_view(Text(atom)) == text;
}

} // namespace sim
