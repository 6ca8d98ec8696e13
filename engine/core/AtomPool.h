// The world's string pool and its atoms.
//
// An atom is the 16-bit offset of a name's first byte in the pool: every
// class name, keyword and object name is compared as an atom.  The pool
// starts as the program's copy of the image's pool (in the engine heap,
// handed over in the world-image descriptor) and grows by 100 bytes at a time
// when a new name is interned; when the block moves, the descriptor is given
// the new address and size so that the program frees the right block.
//
// Texts fetched through atoms stay valid only until the next intern, which
// may move the pool.
#pragma once

#include "abi/WorldImage.h"

#include <cstdint>
#include <string_view>

namespace sim {

// The answer of a refused intern: it reads as the empty text and equals no
// name's atom (the pool never reaches 65536 bytes, so no name starts there).
inline constexpr uint16_t kNoAtom = 0xFFFF;

// Interned names are shorter than this: at most 99 characters, so that a name
// and its terminator always fit after one growth step.
inline constexpr uint32_t kMaxNameBytes = 100;
// The pool grows by this much at a time.
inline constexpr uint32_t kPoolGrowth = 100;
// Atoms are 16 bits: the pool never holds more than this.
inline constexpr uint32_t kMaxPoolBytes = 0xFFFF;

class CAtomPool {
public:
    CAtomPool() = default;
    // Over the descriptor's pool: used length = capacity = its length.  The
    // caller has checked that the pool is at most kMaxPoolBytes long and, when
    // not empty, ends with a NUL.  Without a descriptor the pool starts empty
    // and belongs to the engine alone.
    explicit CAtomPool(zabi::WorldImageDesc* desc);

    // The atom of the text: the offset of the first equal name of the pool,
    // or a new name appended at the end.  kNoAtom (and the pool unchanged)
    // for a name of kMaxNameBytes or more, when the pool would pass
    // kMaxPoolBytes, or when the heap cannot grow it.
    uint16_t Intern(std::string_view text);
    uint16_t Intern(const char* text);

    // The text of an atom; the empty text for an atom at or beyond the used
    // length.  Valid until the next intern.
    const char* Text(uint16_t atom) const;
    // Whether the atom's text equals the text (an atom beyond the pool counts
    // as the empty text).
    bool TextEquals(uint16_t atom, std::string_view text) const;

    int32_t Used() const { return used_; }
    int32_t Capacity() const { return capacity_; }
    const char* Bytes() const { return bytes_; }

private:
    void Publish() const;
    // The index of the pool's names: an open-addressed table of atom + 1
    // (0: empty) by the names' hash, holding each name's first offset, so
    // that an intern does not walk the pool.  Made at the first intern over
    // the whole pool (the world build interns the keywords first), then kept
    // with every name appended; at most twice the names' count, a power of
    // two.  Without it (the heap refused it) an intern walks the pool.
    bool IndexReady();
    bool BuildIndex(uint32_t slots);
    // The slot holding the name's atom, or the empty slot where it goes.
    uint32_t Probe(std::string_view text) const;

    zabi::WorldImageDesc* desc_ = nullptr;
    int32_t used_ = 0;
    int32_t capacity_ = 0;
    char* bytes_ = nullptr;
    uint16_t* index_ = nullptr;
    uint32_t indexSlots_ = 0;
    uint32_t indexedNames_ = 0;
    bool indexRefused_ = false;
};

} // namespace sim
