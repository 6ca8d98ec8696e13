/*
 * Hands the 256 palette entries of each display to world colours and reports what changed to the
 * host. CreateDisplayRecords must fill the slots before ConfigureDisplays, which skips empty ones
 * and gives a usable display its surface, maps and banks. While a frame is drawn,
 * AssignPaletteEntry finds or claims entries, and colour writes go through StoreColour and
 * MarkChanged into the change list. FlushPalettes then closes the frame: it swaps the use maps,
 * sends the list and advances the clock. Ownership rests on comparing stamps, so an entry changes
 * hands without visiting the colours that held it.
 */
#include "engine/render/DisplayRecord.h"

#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"
#include "engine/render/RenderLinks.h"
#include "engine/render/RenderStats.h"
#include "engine/render/SpanView.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace sim {
namespace {

// The clock sits beside the records because one frame stamp dates the approximation words of all
// displays.
struct DisplayState {
    DisplayRecord* records[kDisplayRecords];
    PaletteClock clock;
};

constexpr PaletteClock kInitialClock = {0, 0, 75, 0, 0};

// Constant initialisation puts this state in place before any dynamic initialiser runs,
// gDisplaysReset below among them.
constinit DisplayState gDisplays{{}, kInitialClock};

// Pointers and sizes are cleared together: a mapSize of 0 makes the bounds checks in
// AssignPaletteEntry and UpdateColourInDisplays turn away every index, and the nulls keep a second
// release from freeing the same blocks again.
void FreeMaps(DisplayRecord* record) {
    MemFree(record->mapWords);
    MemFree(record->colourStamps);
    record->mapWords = nullptr;
    record->colourStamps = nullptr;
    record->mapSize = 0;
    record->mapCapacity = 0;
}

void DeleteRecords() {
    // The loop variable refers to the slot itself, so the null written at the end clears the array
    // and not a copy.
    for (DisplayRecord*& record : gDisplays.records) {
        if (record) {
            FreeMaps(record);
            delete record;
        }
        record = nullptr;
    }
}

void ResetDisplays() {
    DeleteRecords();
    gDisplays.clock = kInitialClock;
}

const CRunReset gDisplaysReset(&ResetDisplays);

struct Bank {
    uint8_t selector;
    uint8_t all;
};

// Entry i lies in the bank when (i & all) == selector; only the low byte of each mask counts. With
// masks 0x40 and 0x80, bank 1 gives selector 0x40 and all 0xC0, which picks entries 0x40 to 0x7F.
Bank BankOf(const DisplayRecord* record, uint32_t bank) {
    const auto a = static_cast<uint8_t>(record->maskA);
    const auto b = static_cast<uint8_t>(record->maskB);
    return {static_cast<uint8_t>(((bank & 1) ? a : 0) | ((bank & 2) ? b : 0)),
            static_cast<uint8_t>(a | b)};
}

ColourEntry AsColour(const PaletteEntry& p) {
    return {{p.rgb[0], p.rgb[1], p.rgb[2]}, p.flags, p.light};
}

// The flag keeps an entry from being listed twice, however often it changes before the list is
// sent. An entry whose flag is still set is not listed again, so the flags must be cleared once
// the list has been taken.
void MarkChanged(DisplayRecord* record, uint32_t index) {
    if (record->changeFlags[index])
        return;
    record->changeFlags[index] = 1;
    if (record->changeCount < kPaletteSize)
        record->changeList[record->changeCount++] = static_cast<uint8_t>(index);
}

// Entry i's colour and flags, in the entry and in the search's arrays.
void StoreColour(DisplayRecord* record, uint32_t i, const ColourEntry& c) {
    PaletteEntry& p = record->palette[i];
    p.rgb[0] = c.rgb[0];
    p.rgb[1] = c.rgb[1];
    p.rgb[2] = c.rgb[2];
    p.flags = c.flag;
    record->paletteRed[i] = c.rgb[0];
    // Doubling green here makes its squared difference weigh four times as much: a green
    // difference of 10 adds 400 to the distance, a red one 100. The largest value, 510, fits the
    // 16-bit array.
    record->paletteGreen2[i] = static_cast<int16_t>(2 * c.rgb[1]);
    record->paletteBlue[i] = c.rgb[2];
    record->paletteFlags[i] = c.flag;
}

// The haze-blended copies of a bank-0 entry in banks 1 and 2, while those
// banks are on.
void RefreshPartners(DisplayRecord* record, uint32_t f, const ColourEntry& colour) {
    // An entry with a bit of either mask set is outside bank 0 and has no partners.
    if ((f & BankOf(record, 3).all) != 0)
        return;
    for (uint32_t bank = 1; bank <= 2; ++bank) {
        if (record->bankState[bank] != 1)
            continue;
        // The partner differs from the base entry only in the bank's mask bits: with masks 0x40
        // and 0x80, entry 5 has partners 0x45 and 0x85.
        const uint32_t partner = f | BankOf(record, bank).selector;
        ColourEntry blended{};
        SceneBlendHaze(colour, blended);
        StoreColour(record, partner, blended);
        MarkChanged(record, partner);
    }
}

} // namespace

// Built for the wider vectors too where the processor has them (the same
// integer answer either way).
__attribute__((target_clones("avx2", "default")))
int32_t NearestEntryInUse(const DisplayRecord* record, const ColourEntry& c, int32_t* distance) {
    // Every entry in one pass without branches: an entry that takes part
    // gives the key distance << 8 | (255 - index), any other INT32_MAX, and
    // the least key is the least distance and, among equal distances, the
    // highest index (a distance is below 2^19, so the key stays positive).
    const uint8_t* usedThis = record->usedThisFrame;
    const uint8_t* usedPrev = record->usedPreviousFrame;
    const auto r = static_cast<int16_t>(c.rgb[0]);
    const auto g2 = static_cast<int16_t>(2 * c.rgb[1]);
    const auto b = static_cast<int16_t>(c.rgb[2]);
    const uint8_t flag = c.flag;
    int32_t least = INT32_MAX;
    for (int32_t i = 0; i < kPaletteSize; ++i) {
        const auto dr = static_cast<int16_t>(record->paletteRed[i] - r);
        const auto dg = static_cast<int16_t>(record->paletteGreen2[i] - g2);
        const auto db = static_cast<int16_t>(record->paletteBlue[i] - b);
        // The sum is formed before the shift. At distance 50, index 7 gives 50 * 256 + 248 = 13048
        // and index 9 gives 13046, so index 9 wins and decodes as 255 - 246. The greatest distance
        // is 390150, so a real key can never equal INT32_MAX.
        const int32_t key = (int32_t{dr} * dr + int32_t{dg} * dg + int32_t{db} * db) << 8 | (255 - i);
        const uint32_t used = uint32_t{usedThis[i]} | usedPrev[i];
        // The single & evaluates all three tests each time, which keeps the loop free of branches.
        const int32_t takesPart =
            (record->availability[i] == kEntryFree) & (used != 0) & (record->paletteFlags[i] == flag);
        // 0 for an entry that takes part, INT32_MAX for any other.
        const int32_t out = (takesPart - 1) & INT32_MAX;
        least = std::min(least, key | out);
    }
    // No entry took part; *distance is left as the caller set it.
    if (least == INT32_MAX)
        return -1;
    *distance = least >> 8;
    return 255 - (least & 0xFF);
}

namespace {

// The first entry of [from, to) unused in both use maps, -1 when there is
// none; eight entries a step: the lowest zero byte of the two maps' words
// or-ed together.
int32_t FirstUnused(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t to) {
    // The lowest byte of a loaded word must be the lowest index, which holds only in little-endian
    // order.
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t kOnes = 0x0101010101010101u;
    uint32_t i = from;
    for (; i + 8 <= to; i += 8) {
        uint64_t x, y;
        // The start index need not be a multiple of eight, so the words are copied out instead of
        // read through a cast pointer.
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        const uint64_t used = x | y;
        // Subtracting one from each byte sets the top bit of a zero byte. A borrow can raise a
        // false mark only above a true zero, so the lowest mark is right: if byte 2 is the first
        // zero, the mark is bit 23 and 23 / 8 gives 2.
        const uint64_t zero = (used - kOnes) & ~used & (kOnes << 7);
        if (zero)
            return static_cast<int32_t>(i + std::countr_zero(zero) / 8);
    }
    // Fewer than eight entries remain, too few for another whole word.
    for (; i < to; ++i) {
        if (!(a[i] | b[i]))
            return static_cast<int32_t>(i);
    }
    return -1;
}

bool Enabled(const DisplayRecord* record) {
    return record && record->surface;
}

// The name field holds a light's weight here, so a change of weight alone counts as a difference.
// The flag is not compared.
bool LightDiffers(const LightEntry& a, const LightEntry& b) {
    return a.rgb[0] != b.rgb[0] || a.rgb[1] != b.rgb[1] || a.rgb[2] != b.rgb[2] || a.name != b.name;
}

} // namespace

DisplayRecord::DisplayRecord() {
    // This clears the whole object, so the non-zero fields must be set after it.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    // Owner stamps start at 1 because a colour stamp of 0, as in a zeroed map, means that the
    // colour owns nothing.
    stampCounter = 1;
    usedThisFrame = useMaps[0];
    usedPreviousFrame = useMaps[1];
}

PaletteClock& Palettes() {
    return gDisplays.clock;
}

DisplayRecord* DisplayRecordAt(int32_t n) {
    if (n < 0 || n >= kDisplayRecords)
        return nullptr;
    return gDisplays.records[n];
}

void CreateDisplayRecords() {
    DeleteRecords();
    for (int i = 0; i < kDisplayRecords; ++i) {
        DisplayRecord* record = new DisplayRecord;
        if (record)
            record->number = static_cast<int16_t>(i);
        gDisplays.records[i] = record;
    }
}

int16_t ClassifyResolution(int16_t* rect, uint32_t bitsPerPixel) {
    struct Screen {
        int16_t width, height;
    };
    // The screens grow in both dimensions, so the last one that fits is the largest. A display of
    // 1100 x 800 gets class 2, and its rectangle becomes 0, 0, 768, 1024.
    static constexpr Screen kScreens[] = {{640, 480}, {832, 624}, {1024, 768}, {1152, 870}};
    if (bitsPerPixel != 8)
        return -1;
    const auto width = static_cast<int16_t>(rect[3] - rect[1]);
    const auto height = static_cast<int16_t>(rect[2] - rect[0]);
    int16_t cls = 0;
    for (int16_t c = 0; c < 4; ++c) {
        if (width >= kScreens[c].width && height >= kScreens[c].height)
            cls = c;
    }
    rect[0] = 0;
    rect[1] = 0;
    // Class 0 also covers displays below 640 x 480; only the rectangle tells them apart. One of
    // 600 x 400 keeps 0, 0, 400, 600.
    if (width < 640 || height < 480) {
        rect[2] = height;
        rect[3] = width;
    } else {
        rect[2] = kScreens[cls].height;
        rect[3] = kScreens[cls].width;
    }
    return cls;
}

// The record itself stays in its slot, disabled by the null surface, so ConfigureDisplays can fill
// it again.
void ReleaseDisplayRecord(DisplayRecord* record) {
    if (!record)
        return;
    FreeMaps(record);
    record->surface = nullptr;
}

// A non-null descs must point to kDisplayRecords descriptions, since they are read by display
// number.
void ConfigureDisplays(const zabi::DisplayDesc* descs) {
    if (!descs)
        return;
    const CColourSource* colours = ColourSource();
    const uint32_t size = colours ? colours->IndexSpaceSize() : 0;
    gDisplays.clock.indexSpaceSize = size;
    for (int i = 0; i < kDisplayRecords; ++i) {
        DisplayRecord* record = gDisplays.records[i];
        if (!record)
            continue;
        const zabi::DisplayDesc& d = descs[i];
        int16_t rect[4] = {d.top, d.left, d.bottom, d.right};
        const int16_t cls = ClassifyResolution(rect, d.bitsPerPixel);
        // The size comes from the description because ClassifyResolution has already overwritten
        // the copied rectangle; the record keeps the true size, not the class's screen.
        const auto width = static_cast<int16_t>(d.right - d.left);
        const auto height = static_cast<int16_t>(d.bottom - d.top);
        // Releasing before the checks frees the maps of an earlier configuration and leaves the
        // display disabled if its new description is refused.
        ReleaseDisplayRecord(record);
        // A rectangle without a pixel describes no display either.
        if (!d.surface || cls < 0 || width <= 0 || height <= 0)
            continue;
        record->mapWords = static_cast<uint16_t*>(MemAllocZero(size * 2u));
        record->colourStamps = static_cast<uint32_t*>(MemAllocZero(size * 4u));
        if (!record->mapWords || !record->colourStamps) {
            ++RenderStatistics().mapGrowthFailures;
            ReleaseDisplayRecord(record);
            continue;
        }
        // The sizes are set only once both blocks exist, so a failed allocation leaves no map that
        // looks usable.
        record->mapSize = size;
        record->mapCapacity = size;
        record->surface = d.surface;
        record->pitch = d.pitch;
        record->top = d.top;
        record->left = d.left;
        record->bottom = d.bottom;
        record->right = d.right;
        record->width = width;
        record->height = height;
        record->bitsPerPixel = d.bitsPerPixel;
        record->resolutionClass = cls;
        record->reservedWord = d.reserved;
        // kNoOwner differs from the zeroes in the new colour stamps, so no colour starts out
        // owning an entry.
        for (uint32_t& stamp : record->ownerStamp)
            stamp = kNoOwner;
        record->nextFit = 0;
        std::memcpy(record->hostReservation, d.systemEntries, kPaletteSize);
        // Entry 0 must stay reserved because 0 is what the allocation functions return for "no
        // entry".
        record->hostReservation[0] = kEntryReserved;
        std::memcpy(record->availability, record->hostReservation, kPaletteSize);
        std::memcpy(record->usedThisFrame, record->availability, kPaletteSize);
        std::memset(record->usedPreviousFrame, 0, kPaletteSize);
        record->changeCount = 0;
        std::memset(record->changeFlags, 0, kPaletteSize);
        for (uint32_t i = 0; i < kPaletteSize; ++i) {
            // StoreColour puts the flag 128 into the search arrays too, so NearestEntryInUse
            // passes over unfilled entries for colours with other flags.
            StoreColour(record, i, ColourEntry{{0, 0, 0}, 128, 0});
            record->palette[i].light = 0;
        }
        record->maskA = d.bankMaskA;
        record->maskB = d.bankMaskB;
        // A state that is neither on nor off makes the four calls below do their work; with 0
        // here, switching a bank off would return early.
        for (uint16_t& state : record->bankState)
            state = kBankNotSet;
        for (uint16_t& changed : record->lightChanged)
            changed = 0;
        SetPaletteBank(record, 0, 1);
        SetPaletteBank(record, 1, 0);
        SetPaletteBank(record, 2, 0);
        SetPaletteBank(record, 3, 0);
        for (int n = 0; n < 4; ++n) {
            MakeColour(&record->lightsA[n], 0, 0, 0, 256);
            MakeColour(&record->lightsB[n], 0, 0, 0, 256);
        }
    }
    RebindSpanViews();
    if (CDisplayScene* scene = DisplayScene())
        scene->MarkPaletteDirty();
}

void SetPaletteBank(DisplayRecord* record, int16_t bank, uint16_t on) {
    if (!record || bank < 0 || bank > 3)
        return;
    const uint16_t state = on ? 1 : 0;
    // An unchanged state does nothing, so calling again with the same value does not blend the
    // bank again; RefreshPaletteBanks switches off and on for that.
    if (record->bankState[bank] == state)
        return;
    record->bankState[bank] = state;
    const Bank b = BankOf(record, static_cast<uint32_t>(bank));
    for (uint32_t i = 0; i < kPaletteSize; ++i) {
        if ((i & b.all) != b.selector)
            continue;
        uint8_t& avail = record->availability[i];
        switch (bank) {
        case 0:
            avail = state ? record->hostReservation[i] : kEntryReserved;
            break;
        case 1:
        case 2:
            if (state) {
                ColourEntry blended{};
                // Clearing the selector bits finds the bank-0 entry to blend: with mask A at 0x40,
                // entry 0x45 is made from entry 5.
                SceneBlendHaze(AsColour(record->palette[i & ~uint32_t{b.selector}]), blended);
                // SetPaletteEntry refuses entries the host reserves, so those keep their
                // availability; the others become fixed, which avail, being a reference, shows
                // below.
                SetPaletteEntry(record, blended, static_cast<uint16_t>(i),
                                static_cast<uint16_t>(bank));
            } else {
                avail = record->hostReservation[i];
            }
            break;
        case 3:
            avail = state ? kEntryReserved : record->hostReservation[i];
            break;
        }
        // Both use maps take the new availability, so a freed entry can be handed out at once and
        // a fixed or reserved one is passed over. Dropping the owner makes a colour that held the
        // entry ask for another.
        record->usedPreviousFrame[i] = avail;
        record->usedThisFrame[i] = avail;
        record->ownerStamp[i] = kNoOwner;
    }
}

uint16_t SetPaletteEntry(DisplayRecord* record, const ColourEntry& colour, uint16_t index,
                         uint16_t light) {
    if (!record || index >= kPaletteSize || record->hostReservation[index] != 0)
        return 0;
    // Fixed is non-zero, so FlushPalettes marks the entry as used at the start of each frame and
    // the free search does not reach it; the nearest search takes free entries only.
    record->availability[index] = kEntryFixed;
    record->usedThisFrame[index] = 1;
    StoreColour(record, index, colour);
    record->palette[index].light = light;
    MarkChanged(record, index);
    return index;
}

uint16_t PlaceHostColour(DisplayRecord* record, const ColourEntry& colour, uint16_t bankBits) {
    if (!record || bankBits == 0)
        return 0;
    const Bank b = BankOf(record, bankBits);
    // Entry 0 is never handed out: 0 is the answer for "no entry".
    for (uint32_t i = 1; i < kPaletteSize; ++i) {
        // Only entries still marked reserved qualify. Each one placed turns fixed, so the next
        // call for the same bank moves on to a later index.
        if (record->availability[i] != kEntryReserved || (i & b.all) != b.selector)
            continue;
        StoreColour(record, i, colour);
        record->palette[i].light = bankBits;
        record->availability[i] = kEntryFixed;
        record->usedThisFrame[i] = 1;
        MarkChanged(record, i);
        return static_cast<uint16_t>(i);
    }
    return 0;
}

uint32_t AssignPaletteEntry(DisplayRecord* record, uint16_t c) {
    const CColourSource* colours = ColourSource();
    if (!record || !colours || c >= record->mapSize)
        return 0;
    const ColourEntry& e = colours->ColourAt(c);
    const bool approximable = colours->IsAnonymous(e);
    const uint8_t* usedThis = record->usedThisFrame;
    const uint8_t* usedPrev = record->usedPreviousFrame;
    const PaletteClock& clock = gDisplays.clock;

    int32_t nearest = -1;
    int32_t nearestD = INT32_MAX;
    if (approximable) {
        // 1. A recent approximation whose entry is still in use.
        const uint16_t w = record->mapWords[c];
        const uint32_t p = w & 0xFFu;
        // The low byte names the entry and the high byte dates the approximation. Equal bytes mean
        // an ordinary colour word, which carries no date.
        if (usedPrev[p] && (w >> 8) != p) {
            // The signed 16-bit difference survives the wrap of the stamp: stamp 0x0100 less
            // 0xFF00 gives 0x0200, two frames. An approximation holds up to 15 frames (0xF00), and
            // a negative age is rejected.
            const auto age = static_cast<int16_t>(clock.frameStamp - (w & 0xFF00u));
            if (age >= 0 && age <= 0xF00)
                return p * 257;
        }
        // 2. The nearest entry in use with the same flags.
        nearest = NearestEntryInUse(record, e, &nearestD);
        if (nearest >= 0 && nearestD < clock.matchTolerance) {
            record->mapWords[c] = static_cast<uint16_t>(nearest * 257);
            // Taking over the owner's stamp makes this colour a co-owner, until the entry gets a
            // new stamp.
            record->colourStamps[c] = record->ownerStamp[nearest];
            record->usedThisFrame[nearest] = 1;
            return static_cast<uint32_t>(nearest) * 257;
        }
    }

    // 3. A free entry: unused in this frame and the previous one.
    const uint32_t from = record->nextFit % kPaletteSize;
    int32_t f = FirstUnused(usedThis, usedPrev, from, kPaletteSize);
    if (f < 0)
        f = FirstUnused(usedThis, usedPrev, 0, from);
    // While a background is drawn, an entry used only in the previous frame may be taken as well.
    // Fixed and reserved entries stay out, because usedThis starts each frame as a copy of
    // availability.
    if (f < 0 && clock.backgroundFlag) {
        for (uint32_t i = 0; i < kPaletteSize && f < 0; ++i) {
            if (!usedThis[i])
                f = static_cast<int32_t>(i);
        }
    }
    if (f >= 0) {
        // 4. The colour owns the entry under a new stamp.
        const auto fi = static_cast<uint32_t>(f);
        record->nextFit = static_cast<uint16_t>(fi + 1);
        MarkChanged(record, fi);
        // The fresh stamp also ends the claim of earlier owners, whose colour stamps no longer
        // match.
        const uint32_t stamp = record->stampCounter++;
        record->ownerStamp[fi] = stamp;
        record->colourStamps[c] = stamp;
        StoreColour(record, fi, e);
        record->palette[fi].light = 0;
        record->usedThisFrame[fi] = 1;
        RefreshPartners(record, fi, e);
        record->mapWords[c] = static_cast<uint16_t>(fi * 257);
        return fi * 257;
    }

    // 5. No entry: exact colours wait for the next frame; anonymous ones take
    // the nearest entry whatever its distance, aged by how poor the match is.
    if (!approximable || nearest < 0)
        return 0;
    // Dating the word back makes poor matches expire sooner. Beyond distance 5000 it starts at the
    // age limit and fails in the next frame; beyond 1000 it lasts eight more frames, otherwise
    // fifteen.
    uint16_t stamp = clock.frameStamp;
    if (nearestD > 5000)
        stamp = static_cast<uint16_t>(stamp - 0xF00);
    else if (nearestD > 1000)
        stamp = static_cast<uint16_t>(stamp - 0x700);
    record->mapWords[c] = static_cast<uint16_t>(static_cast<uint32_t>(nearest) | (stamp & 0xFF00u));
    // Stamp 0 matches no owner, so the colour keeps coming back here, where step 1 checks the age
    // of its word.
    record->colourStamps[c] = 0;
    record->usedThisFrame[nearest] = 1;
    return static_cast<uint32_t>(nearest) * 257;
}

// Must run before FlushPalettes swaps the use maps, as it reads the map of the frame just drawn.
// Entries in use under a changed light are listed again although their colour is the same.
void MarkChangedLights(DisplayRecord* record) {
    for (uint32_t i = 0; i < kPaletteSize; ++i) {
        if (record->usedThisFrame[i] == 1) {
            const uint16_t light = record->palette[i].light;
            if (light < 4 && record->lightChanged[light])
                MarkChanged(record, i);
        } else {
            // An entry not in use is not listed, so its owner is dropped and the colour has to be
            // assigned afresh when it returns.
            record->ownerStamp[i] = kNoOwner;
        }
    }
}

void SendPaletteChanges(DisplayRecord* record) {
    if (record->changeCount == 0)
        return;
    const zabi::SimInfo* simInfo = gEngine.blocks.simInfo;
    zabi::SetPaletteFn* setPalette = simInfo ? simInfo->SetPalette : nullptr;
    if (setPalette) {
        setPalette(record->number, record->changeCount, record->changeList, record->changeFlags,
                   reinterpret_cast<const uint8_t*>(record->palette),
                   reinterpret_cast<const uint8_t*>(record->lightsA),
                   reinterpret_cast<const uint8_t*>(record->lightsB));
    } else {
        // Nobody takes the changes: forget them, so that later ones are listed.
        for (uint32_t k = 0; k < record->changeCount; ++k)
            record->changeFlags[record->changeList[k]] = 0;
    }
    // The list starts over on either path; with a SetPalette function present, clearing the flags
    // is left to the host.
    record->changeCount = 0;
}

void FlushPalettes() {
    for (DisplayRecord* record : gDisplays.records) {
        if (!Enabled(record))
            continue;
        if (record->lightChanged[0] | record->lightChanged[1] | record->lightChanged[2] |
            record->lightChanged[3]) {
            MarkChangedLights(record);
            for (uint16_t& changed : record->lightChanged)
                changed = 0;
        }
        uint8_t* previous = record->usedThisFrame;
        record->usedThisFrame = record->usedPreviousFrame;
        record->usedPreviousFrame = previous;
        // Starting from availability instead of zeroes keeps fixed and reserved entries marked as
        // used in every frame.
        std::memcpy(record->usedThisFrame, record->availability, kPaletteSize);
        SendPaletteChanges(record);
    }
    PaletteClock& clock = gDisplays.clock;
    ++clock.frameCounter;
    // The low byte stays 0, leaving room for the entry index in a map word; counter 0x1234 gives
    // stamp 0x3400.
    clock.frameStamp = static_cast<uint16_t>(clock.frameCounter * 256);
}

void UpdateColourInDisplays(uint16_t c) {
    const CColourSource* colours = ColourSource();
    if (!colours)
        return;
    for (DisplayRecord* record : gDisplays.records) {
        if (!Enabled(record) || c >= record->mapSize)
            continue;
        const uint32_t p = record->mapWords[c] & 0xFFu;
        // The colour does not own the entry its word names, so the entry shows something else and
        // must not be repainted.
        if (record->colourStamps[c] != record->ownerStamp[p])
            continue;
        // Unused in both frames, the entry may be handed out at any time. Dropping the owner is
        // enough, as the colour's next use assigns it an entry with the new shade.
        if (!record->usedThisFrame[p] && !record->usedPreviousFrame[p]) {
            record->ownerStamp[p] = kNoOwner;
            continue;
        }
        const ColourEntry& e = colours->ColourAt(c);
        StoreColour(record, p, e);
        // A new stamp, given to this colour alone, cuts off the colours that shared the entry;
        // they match the old shade, not the new one.
        const uint32_t stamp = record->stampCounter++;
        record->ownerStamp[p] = stamp;
        record->colourStamps[c] = stamp;
        MarkChanged(record, p);
        RefreshPartners(record, p, e);
    }
}

namespace {

// Both maps' blocks made to hold at least size entries: half as many again
// as they hold, else exactly size when that much cannot be had.  False when
// even size cannot (a block that did grow is kept; the capacity stays the
// smaller one).
bool GrowMaps(DisplayRecord* record, uint32_t size) {
    // Growing by half makes moves rare: from capacity 1000, a request for 1010 tries 1500 first,
    // while one for 2000 asks for just 2000.
    const uint32_t grown = std::max(size, record->mapCapacity + record->mapCapacity / 2);
    for (const uint32_t want : {grown, size}) {
        auto* words = static_cast<uint16_t*>(MemRealloc(record->mapWords, want * 2u));
        // Each block is stored as soon as it is obtained, even if the other fails, since a
        // successful reallocation makes the old pointer invalid.
        if (words)
            record->mapWords = words;
        auto* stamps = static_cast<uint32_t*>(MemRealloc(record->colourStamps, want * 4u));
        if (stamps)
            record->colourStamps = stamps;
        if (words && stamps) {
            record->mapCapacity = want;
            return true;
        }
        if (want == size)
            break;
    }
    return false;
}

} // namespace

void ResizeColourMaps(uint32_t size) {
    gDisplays.clock.indexSpaceSize = size;
    for (DisplayRecord* record : gDisplays.records) {
        // The maps never shrink; a smaller size changes only the clock's indexSpaceSize.
        if (!Enabled(record) || size <= record->mapSize)
            continue;
        if (size > record->mapCapacity && !GrowMaps(record, size)) {
            // The maps keep their old size: colours beyond it are not drawn.
            ++RenderStatistics().mapGrowthFailures;
            continue;
        }
        const uint32_t old = record->mapSize;
        // Only the new part is cleared, so colours already mapped keep their entries, while new
        // ones start with stamp 0 and own nothing.
        std::memset(record->mapWords + old, 0, (size - old) * 2u);
        std::memset(record->colourStamps + old, 0, (size - old) * 4u);
        record->mapSize = size;
    }
}

void InvalidateColourMaps() {
    PaletteClock& clock = gDisplays.clock;
    // Sixteen frames forward puts words dated up to now at an age of 0x1000 or more, past the
    // 0xF00 limit, so approximations are searched for again.
    clock.frameCounter += 16;
    clock.frameStamp = static_cast<uint16_t>(clock.frameCounter * 256);
    const CColourSource* colours = ColourSource();
    if (!colours)
        return;
    // Stamps below this index are kept, so those colours go on owning their entries.
    const uint32_t start = colours->StoredCount() + 1024;
    for (DisplayRecord* record : gDisplays.records) {
        if (!record || !record->colourStamps || start >= record->mapSize)
            continue;
        std::memset(record->colourStamps + start, 0, (record->mapSize - start) * 4u);
    }
}

void SetLightEntryA(DisplayRecord* record, int16_t n, const LightEntry& light) {
    // An unchanged light returns early; otherwise the next flush would list the entries under it
    // for nothing.
    if (!record || n < 0 || n > 3 || !LightDiffers(record->lightsA[n], light))
        return;
    record->lightsA[n] = light;
    record->lightChanged[n] = 1;
}

void SetLightEntryB(DisplayRecord* record, int16_t n, const LightEntry& light) {
    if (!record || n < 0 || n > 3 || !LightDiffers(record->lightsB[n], light))
        return;
    record->lightsB[n] = light;
    // Sets A and B share this flag, so a change in either lists the entries under light n,
    // whichever set they use.
    record->lightChanged[n] = 1;
}

void SetLightA(int16_t n, const LightEntry& light) {
    for (DisplayRecord* record : gDisplays.records) {
        if (Enabled(record))
            SetLightEntryA(record, n, light);
    }
}

void SetLightB(int16_t n, const LightEntry& light) {
    for (DisplayRecord* record : gDisplays.records) {
        if (Enabled(record))
            SetLightEntryB(record, n, light);
    }
}

void RefreshPaletteBanks() {
    for (DisplayRecord* record : gDisplays.records) {
        if (!Enabled(record))
            continue;
        for (int16_t bank = 1; bank <= 2; ++bank) {
            if (record->bankState[bank] == 1) {
                // Switching off first gets past the equal-state check in SetPaletteBank; switching
                // on again then blends the copies from the present bank-0 colours.
                SetPaletteBank(record, bank, 0);
                SetPaletteBank(record, bank, 1);
            }
        }
    }
}

} // namespace sim
