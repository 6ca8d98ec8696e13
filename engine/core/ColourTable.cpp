/*
 * Turns requests for a shade into 16-bit world colour indices and keeps the entries behind them.
 * Attach comes first, because the named and anonymous ranges are numbered from the stored count
 * and indices handed out earlier would shift. Relit shades are found through a hash index kept in
 * step with the anonymous array, while named shades are searched for in order. A look-up that
 * cannot add its colour falls back on the default index. Changes to a colour, to the size of the
 * index space or to the anonymous range are passed on to the displays.
 */
#include "engine/core/ColourTable.h"

#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/render/DisplayRecord.h"

#include <new>

namespace sim {

// The item must not lie inside the array itself, since growing may move the block before the item
// is copied.
template <class T, uint16_t Growth>
bool ColourArray<T, Growth>::Append(const T& item) {
    if (count == capacity) {
        // Keeps the raised capacity within 16 bits; a wrapped one would shrink the block under the
        // items in it.
        if (capacity > 0xFFFF - Growth)
            return false;
        const auto grown = static_cast<uint16_t>(capacity + Growth);
        void* block = MemRealloc(items, static_cast<uint32_t>(grown * sizeof(T)));
        if (!block)
            return false;
        items = static_cast<T*>(block);
        capacity = grown;
    }
    items[count] = item;
    count = static_cast<uint16_t>(count + 1);
    return true;
}

// Leaves an empty array that Append can grow again from nothing.
template <class T, uint16_t Growth>
void ColourArray<T, Growth>::Free() {
    MemFree(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

namespace {

ColourEntry Entry(uint8_t red, uint8_t green, uint8_t blue, uint8_t flag, uint16_t atom) {
    return {{red, green, blue}, flag, atom};
}

bool SameShade(const ColourEntry& e, uint8_t red, uint8_t green, uint8_t blue, uint8_t flag) {
    return e.rgb[0] == red && e.rgb[1] == green && e.rgb[2] == blue && e.flag == flag;
}

constexpr uint32_t kLeastAnonSlots = 1024;

} // namespace

ColourEntry gNoColour{};

void CColourTable::Attach(uint8_t* bytes, uint32_t count) {
    storedCount_ = bytes ? count : 0;
    indexSpace_ = storedCount_ + kNamedColourSlots;
    // The copy holds the file's little-endian records; they become entries
    // in place, field by field.
    auto* entries = reinterpret_cast<ColourEntry*>(bytes);
    for (uint32_t i = 0; i < storedCount_; ++i) {
        const uint8_t* b = bytes + i * sizeof(ColourEntry);
        // The whole record is read into e before the entry is written over the same six bytes.
        // Bytes 4 and 5 of 0x34, 0x12 make the atom 0x1234 whatever the machine's byte order.
        const ColourEntry e = Entry(b[0], b[1], b[2], b[3], static_cast<uint16_t>(b[4] | (b[5] << 8)));
        new (&entries[i]) ColourEntry(e);
    }
    stored_ = entries;
}

uint16_t CColourTable::ColourIndex(uint16_t atom, uint8_t red, uint8_t green, uint8_t blue, uint8_t flag) {
    // Anonymous colours are asked for by the atom "mg2Color" (not by atom 0).
    if (atom == Keywords().mg2Color)
        return Anonymous(red, green, blue, flag);
    return Named(atom, red, green, blue, flag);
}

// Looks the shade up again, so a direct call through ColourIndex also gets the existing index.
// With 200 stored colours the range starts at 1224, and place 64311 is the last that still fits,
// at 65535.
uint16_t CColourTable::Anonymous(uint8_t red, uint8_t green, uint8_t blue, uint8_t flag) {
    const uint32_t first = storedCount_ + kNamedColourSlots;
    const uint32_t shade = PackShade(red, green, blue, flag);
    if (const int32_t place = FindAnon(shade); place >= 0)
        return static_cast<uint16_t>(first + static_cast<uint32_t>(place));
    const uint16_t n = anonymous_.count;
    // The index must stay a 16-bit world colour index.
    if (first + n > 0xFFFF)
        return defaultIndex_;
    // Room in the hash index is made before the entry is appended, so that once the entry exists
    // its slot can be filled without failing. If the append fails instead, the index is merely
    // larger than needed.
    if (!ReserveAnonIndex(n + 1u))
        return defaultIndex_;
    const uint16_t capacity = anonymous_.capacity;
    if (!anonymous_.Append(Entry(red, green, blue, flag, Keywords().mg2Color)))
        return defaultIndex_;
    // Read after the reserve, which may have changed the number of slots.
    const uint32_t slotMask = anonSlotCount_ - 1;
    uint32_t i = FirstSlot(shade, slotMask);
    while (anonSlots_[i].place != 0)
        i = (i + 1) & slotMask;
    anonSlots_[i] = {shade, n + 1u};
    // The displays are told per growth step of 15 entries, not per shade: with 200 stored colours
    // the first shade takes the index space from 1224 to 1239. After a reset the space keeps its
    // size, so refilling it resizes nothing until the old peak is passed.
    if (anonymous_.capacity != capacity && first + anonymous_.capacity > indexSpace_) {
        indexSpace_ = first + anonymous_.capacity;
        ResizeColourMaps(indexSpace_);
    }
    return static_cast<uint16_t>(first + n);
}

// The first 1024 slots serve 512 shades; the 513th doubles them. Slots left empty are also what
// ends a probe for a shade that is not there.
bool CColourTable::ReserveAnonIndex(uint32_t count) {
    if (count * 2 <= anonSlotCount_)
        return true;
    uint32_t slots = anonSlotCount_ ? anonSlotCount_ : kLeastAnonSlots;
    while (count * 2 > slots)
        slots *= 2;
    auto* table = static_cast<AnonSlot*>(MemAllocZero(slots * static_cast<uint32_t>(sizeof(AnonSlot))));
    if (!table)
        return false;
    // A shade's slot depends on the mask, so the shades are placed afresh from the array. They are
    // known to differ, so an empty slot is all the probe looks for. The old slots are freed after
    // this, which keeps them usable when the allocation fails.
    for (uint16_t n = 0; n < anonymous_.count; ++n) {
        const ColourEntry& e = anonymous_.items[n];
        const uint32_t shade = PackShade(e.rgb[0], e.rgb[1], e.rgb[2], e.flag);
        uint32_t i = FirstSlot(shade, slots - 1);
        while (table[i].place != 0)
            i = (i + 1) & (slots - 1);
        table[i] = {shade, n + 1u};
    }
    MemFree(anonSlots_);
    anonSlots_ = table;
    anonSlotCount_ = slots;
    return true;
}

// Atom, shade and flag must all match: the same atom with another shade is another colour with its
// own entry. Entries named at run time are tried before the stored ones, except for "mgColor",
// which goes straight to the stored ones.
uint16_t CColourTable::Named(uint16_t atom, uint8_t red, uint8_t green, uint8_t blue, uint8_t flag) {
    if (atom != Keywords().mgColor) {
        for (uint16_t i = 0; i < named_.count; ++i) {
            const ColourEntry& e = named_.items[i];
            if (e.name == atom && SameShade(e, red, green, blue, flag))
                return static_cast<uint16_t>(storedCount_ + i);
        }
    }
    // Stored entry 0 is never matched.
    for (uint32_t i = 1; i < storedCount_; ++i) {
        const ColourEntry& e = stored_[i];
        if (e.name == atom && SameShade(e, red, green, blue, flag))
            return static_cast<uint16_t>(i);
    }
    // The named range ends where the anonymous one begins.
    if (named_.count >= kNamedColourSlots || storedCount_ + named_.count > 0xFFFF)
        return defaultIndex_;
    const uint16_t k = named_.count;
    if (!named_.Append(Entry(red, green, blue, flag, atom)))
        return defaultIndex_;
    return static_cast<uint16_t>(storedCount_ + k);
}

// The index should name an entry, because ColourEntryAt answers any other with the default
// colour's, which would then be the one changed.
void CColourTable::SetColourRgb(uint16_t index, uint8_t red, uint8_t green, uint8_t blue) {
    ColourEntry* e = ColourEntryAt(index);
    if (e->rgb[0] == red && e->rgb[1] == green && e->rgb[2] == blue)
        return;
    e->rgb[0] = red;
    e->rgb[1] = green;
    e->rgb[2] = blue;
    UpdateColourInDisplays(index);
}

// The array and its hash index go together, as a slot left behind would point past the end of the
// array. Faces still holding an anonymous index read the default colour until that place is filled
// again, perhaps with another shade, so they have to ask anew.
void CColourTable::ResetAnonColours(uint16_t atom) {
    if (atom != Keywords().mg2Color)
        return;
    anonymous_.Free();
    MemFree(anonSlots_);
    anonSlots_ = nullptr;
    anonSlotCount_ = 0;
    InvalidateColourMaps();
}

// A fresh place is appended blank and then filled in the same way as a reused one. The atom is the
// negated index in 16 bits: index 1300 gets 64236.
uint16_t CColourTable::AllocColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t flag) {
    uint16_t index;
    if (free_.count > 0) {
        free_.count = static_cast<uint16_t>(free_.count - 1);
        index = free_.items[free_.count];
    } else {
        if (named_.count >= kNamedColourSlots || storedCount_ + named_.count > 0xFFFF)
            return 0;
        index = static_cast<uint16_t>(storedCount_ + named_.count);
        if (!named_.Append(Entry(0, 0, 0, 0, 0)))
            return 0;
    }
    ColourEntry* e = ColourEntryAt(index);
    *e = Entry(red, green, blue, flag, static_cast<uint16_t>(-index));
    privateHeld_[index - storedCount_] = 1;
    UpdateColourInDisplays(index);
    return index;
}

void CColourTable::FreeColour(uint16_t index) {
    // Only a private colour that is held can come back: reusing a stored,
    // named or anonymous one would overwrite a colour others use.
    if (index == 0 || index < storedCount_ || index - storedCount_ >= named_.count)
        return;
    uint8_t& held = privateHeld_[index - storedCount_];
    if (!held)
        return;
    // The mark is cleared when the index is really on the free list. If the list cannot grow, the
    // colour stays held and its place is not reused.
    if (free_.Append(index))
        held = 0;
}

// The member functions are defined in this source file, so other files can link to these two forms
// of the array and no others.
template struct ColourArray<ColourEntry, 15>;
template struct ColourArray<uint16_t, 2>;

namespace {

constinit uint16_t gAltColour = 0;
CRunReset gAltColourReset([] { gAltColour = 0; });

} // namespace

uint16_t AltColourIndex() {
    return gAltColour;
}

void SetAltColourIndex(uint16_t index) {
    gAltColour = index;
}

} // namespace sim
