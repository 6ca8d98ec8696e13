// The world's colour table: every polygon carries a 16-bit world colour
// index, which this table turns into a ColourEntry.  Indices come in three
// ranges (S being the number of colours stored in the world image):
//
//   0 .. S-1             the image's colours (the program's copy, changed in place)
//   S .. S+1023          colours named at run time, and private colours
//   S+1024 and up        anonymous colours made by relighting, shared by
//                        everything that asks for the same shade
//
// The display records keep a map per index; the table tells them when the
// index space grows, when a colour changes and when the anonymous colours are
// dropped (the notifications of the display services).
#pragma once

#include "engine/core/Colour.h"

#include <cstdint>

namespace sim {

// Places of the named range.
inline constexpr uint32_t kNamedColourSlots = 1024;

// A growing array on the engine heap with 16-bit count and capacity; an
// append into a full array first raises the capacity by the growth step.
template <class T, uint16_t Growth>
struct ColourArray {
    uint16_t count;
    uint16_t capacity;
    T* items;

    // False, with nothing changed, when the array cannot grow.
    bool Append(const T& item);
    void Free();
};

// Black, read when the default index itself names nothing.
extern ColourEntry gNoColour;

class CColourTable {
public:
    CColourTable() = default;
    // Over the image's colours: count entries of 6 bytes (u8 red, green,
    // blue, flag, u16 little-endian name atom) in the engine heap, which
    // the table reads and changes in place from now on.
    void Attach(uint8_t* bytes, uint32_t count);
    CColourTable(const CColourTable&) = delete;
    CColourTable& operator=(const CColourTable&) = delete;

    // The index of the colour, found or added.  The atom "mg2Color" asks for
    // an anonymous colour; "mgColor" for a plain world colour; any other
    // atom names the colour.  The default index when the range is full (or
    // the heap is).
    uint16_t ColourIndex(uint16_t atom, uint8_t red, uint8_t green, uint8_t blue, uint8_t flag);
    // The entry of an index; an index that names nothing (an anonymous colour
    // that no longer exists, for one) gives the default colour's entry.
    // Inline: a scene's relight reads two entries for each of its faces.
    ColourEntry* ColourEntryAt(uint16_t index) {
        for (int pass = 0; pass < 2; ++pass) {
            if (index < storedCount_)
                return &stored_[index];
            const auto k = static_cast<uint16_t>(index - storedCount_);
            if (k < kNamedColourSlots) {
                if (k < named_.count)
                    return &named_.items[k];
            } else if (static_cast<uint32_t>(k - kNamedColourSlots) < anonymous_.count) {
                return &anonymous_.items[k - kNamedColourSlots];
            }
            // Names nothing: the default colour's entry.
            index = defaultIndex_;
        }
        return &gNoColour;
    }
    // The index of an anonymous colour, found or added (ColourIndex with the
    // atom "mg2Color").
    // Inline, the look-up of a shade already made (most of a relight's
    // requests); a new one is made out of line.
    uint16_t AnonymousIndex(uint8_t red, uint8_t green, uint8_t blue, uint8_t flag) {
        if (const int32_t place = FindAnon(PackShade(red, green, blue, flag)); place >= 0)
            return static_cast<uint16_t>(storedCount_ + kNamedColourSlots + static_cast<uint32_t>(place));
        return Anonymous(red, green, blue, flag);
    }
    // Changes a colour's red, green and blue and tells the displays, when
    // they differ from the present ones.
    void SetColourRgb(uint16_t index, uint8_t red, uint8_t green, uint8_t blue);
    // For "mg2Color" only: drops every anonymous colour and tells the displays.
    void ResetAnonColours(uint16_t atom);
    // A private colour (a named entry whose atom is minus its own index),
    // reusing the index freed last; 0 when the named range is full.
    uint16_t AllocColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t flag);
    // Returns a private colour's index for reuse.  Only an index AllocColour
    // handed out and not yet returned comes back: a named colour is shared by
    // every face that asked for its name, and an index returned twice would
    // go to two new owners.  Anything else, index 0 included, is ignored.
    void FreeColour(uint16_t index);

    // The world build's default colour ("mgColor" black), read for indices
    // that name nothing.
    void SetDefaultIndex(uint16_t index) { defaultIndex_ = index; }
    uint16_t DefaultIndex() const { return defaultIndex_; }

    uint32_t StoredCount() const { return storedCount_; }
    uint16_t NamedCount() const { return named_.count; }
    uint16_t AnonCount() const { return anonymous_.count; }
    uint16_t AnonCapacity() const { return anonymous_.capacity; }
    uint32_t IndexSpaceSize() const { return indexSpace_; }

private:
    // A shade packed in a word: red in the low byte, then green, blue, flag.
    static uint32_t PackShade(uint8_t red, uint8_t green, uint8_t blue, uint8_t flag) {
        return red | (uint32_t{green} << 8) | (uint32_t{blue} << 16) | (uint32_t{flag} << 24);
    }
    // The first slot of the packed shade's probe sequence in an index of
    // mask + 1 slots.
    static uint32_t FirstSlot(uint32_t shade, uint32_t mask) {
        uint32_t h = shade * 0x9E3779B1u;
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        return h & mask;
    }
    // The place in anonymous_ of the packed shade, -1 when it is not made.
    int32_t FindAnon(uint32_t shade) const {
        if (!anonSlots_)
            return -1;
        const uint32_t mask = anonSlotCount_ - 1;
        for (uint32_t i = FirstSlot(shade, mask);; i = (i + 1) & mask) {
            const AnonSlot& s = anonSlots_[i];
            if (s.place == 0)
                return -1;
            if (s.shade == shade)
                return static_cast<int32_t>(s.place - 1);
        }
    }
    uint16_t Anonymous(uint8_t red, uint8_t green, uint8_t blue, uint8_t flag);
    // The index of the anonymous shades made to hold at least count of them
    // at half its slots or fewer; false, unchanged, when the heap is full.
    bool ReserveAnonIndex(uint32_t count);
    uint16_t Named(uint16_t atom, uint8_t red, uint8_t green, uint8_t blue, uint8_t flag);

    uint32_t storedCount_ = 0;
    ColourEntry* stored_ = nullptr;
    ColourArray<ColourEntry, 15> anonymous_{};
    // The anonymous shades by red, green, blue and flag, open addressing
    // with linear probing: a slot holds the shade packed in a word (red in
    // the low byte, then green, blue and flag) and its place in anonymous_
    // plus one, 0 when empty, so that a probe compares one word in the slot
    // it reads.  A power of two of slots, never more than half of them
    // taken, so that the relight of a scene (thousands of faces asking for
    // a shade, most of them one already made) finds a shade in a probe or
    // two.  Every shade is made once, so the index a request gets is the one
    // of its first request, whatever the index's size or its hash.  An
    // anonymous shade is never changed in place (SetColourRgb serves the
    // named and private colours), so its slot's word stays its shade.
    struct AnonSlot {
        uint32_t shade;
        uint32_t place;
    };
    AnonSlot* anonSlots_ = nullptr;
    uint32_t anonSlotCount_ = 0;
    ColourArray<ColourEntry, 15> named_{};
    ColourArray<uint16_t, 2> free_{};
    // Per place of the named range: 1 while a private colour's owner holds
    // it, 0 for a named colour or a private one that is on the free list.
    uint8_t privateHeld_[kNamedColourSlots]{};
    uint32_t indexSpace_ = kNamedColourSlots;
    uint16_t defaultIndex_ = 0;
};

// The index of the colour "altColor" (255, 184, 105, flag 1) that the world
// build makes (0 before it); the lit missile's flame takes it.
uint16_t AltColourIndex();
void SetAltColourIndex(uint16_t index);

} // namespace sim
