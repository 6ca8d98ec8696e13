#include "engine/core/AtomPool.h"

#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"

#include <cstring>

namespace sim {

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
    if (desc_) {
        desc_->pool = bytes_;
        desc_->poolLength = static_cast<uint32_t>(capacity_);
    }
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
    for (int32_t at = 0; at < used_;) {
        const char* name = bytes_ + at;
        const size_t length = std::strlen(name);
        if (length == text.size() && std::memcmp(name, text.data(), length) == 0)
            return static_cast<uint16_t>(at);
        at += static_cast<int32_t>(length) + 1;
    }

    const auto length = static_cast<int32_t>(text.size()) + 1;
    if (used_ + length > static_cast<int32_t>(kMaxPoolBytes))
        return kNoAtom;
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
