// The engine's five output displays and their palettes.
//
// A display record holds a host surface with its geometry and resolution
// class, and a 256-entry palette with the bookkeeping that hands palette
// entries to world colours as polygons use them: a colour owns an entry while
// its colour stamp equals the entry's owner stamp; close anonymous colours
// share an entry; an entry no polygon used for a whole frame becomes free
// again.  The palette holds base colours; the host shows an entry through one
// of four lights of one of two light sets (A, B).  Once per frame the changed
// entries and both light sets go to the host's SetPalette.
//
// The palette is divided into four banks by the host's two bank masks:
// bank 0 neither mask bit, bank 1 mask A only, bank 2 mask B only, bank 3
// both.  Banks 1 and 2 when on hold haze-blended copies of bank 0 (light
// index 1 and 2); bank 3 when on is reserved for the cockpit panel.
//
// A span view drawing into a display keeps a pointer to its record: every
// span view of a display shares its maps, stamps, change list and palette.
#pragma once

#include "abi/DisplayDesc.h"
#include "engine/core/Colour.h"
#include "engine/core/HeapObject.h"

#include <cstdint>

namespace sim {

// A palette entry as the host receives it: bit 0 of the flags selects light
// set B, the value 128 marks an entry that has held no colour yet; the light
// index (0 to 3) picks a light of the set.
struct PaletteEntry {
    uint8_t rgb[3];
    uint8_t flags;
    uint16_t light;
};
static_assert(sizeof(PaletteEntry) == 6);

// A light is a ColourEntry whose last word is its weight (256 = 1.0).
using LightEntry = ColourEntry;

inline constexpr int kDisplayRecords = 5;
inline constexpr int kPaletteSize = 256;

// Availability of a palette entry.
inline constexpr uint8_t kEntryFree = 0;
inline constexpr uint8_t kEntryFixed = 1;
inline constexpr uint8_t kEntryReserved = 0xFF;

inline constexpr uint32_t kNoOwner = 0xFFFFFFFF;
inline constexpr uint16_t kBankNotSet = 0xFFFF;

struct DisplayRecord : CHeapObject {
    uint16_t changeCount;  // entries in the change list
    uint8_t* surface;      // null: the display is disabled
    uint16_t pitch;
    int16_t top, left, bottom, right;  // as the host describes the display
    int16_t width, height;
    uint16_t bitsPerPixel;
    int16_t number;  // 0 to 4
    int16_t resolutionClass;
    uint32_t reservedWord;
    uint32_t stampCounter;  // the next owner stamp; 1 at construction

    // Per world colour index: map word (a colour word, or an approximation
    // word whose high byte differs from its low byte) and colour stamp.
    // The maps cover mapSize indices (the colour table's index space); their
    // blocks hold mapCapacity entries, so that the index space growing by a
    // step of anonymous colours (every 15 new shades, many times in the
    // frame that first relights the scenery around a start point) mostly
    // zeroes the new entries in place instead of moving both maps.
    uint16_t* mapWords;
    uint32_t* colourStamps;
    uint32_t mapSize;      // entries of both maps
    uint32_t mapCapacity;  // entries both blocks hold, at least mapSize

    uint32_t ownerStamp[kPaletteSize];  // kNoOwner: no owner
    uint16_t nextFit;                   // where the free-entry search starts
    uint8_t* usedThisFrame;             // point into useMaps, swapped each frame
    uint8_t* usedPreviousFrame;
    uint8_t useMaps[2][kPaletteSize];
    uint8_t hostReservation[kPaletteSize];  // entry 0 always reserved
    uint8_t availability[kPaletteSize];
    uint8_t changeList[kPaletteSize];   // indices in the order they changed
    uint8_t changeFlags[kPaletteSize];  // set by the engine, cleared by the host
    PaletteEntry palette[kPaletteSize];
    // Each entry's colour (green doubled, as the colour distance weighs it)
    // and flags, written with the entry: the nearest-colour search of
    // AssignPaletteEntry reads these dense arrays instead of the six-byte
    // entries, so that the compiler vectorises it.
    int16_t paletteRed[kPaletteSize];
    int16_t paletteGreen2[kPaletteSize];
    int16_t paletteBlue[kPaletteSize];
    uint8_t paletteFlags[kPaletteSize];
    uint32_t maskA, maskB;
    uint16_t bankState[4];  // 0 off, 1 on, kBankNotSet
    LightEntry lightsA[4], lightsB[4];
    uint16_t lightChanged[4];

    DisplayRecord();
    DisplayRecord(const DisplayRecord&) = delete;
    DisplayRecord& operator=(const DisplayRecord&) = delete;
};

// The record of display n (0 to 4), null outside that range or before
// CreateDisplayRecords.
DisplayRecord* DisplayRecordAt(int32_t n);

// World build: makes the five records, numbered 0 to 4.  Records made in an
// earlier run of the process are given back first.
void CreateDisplayRecords();

// The largest resolution class (0: 640 x 480, 1: 832 x 624, 2: 1024 x 768,
// 3: 1152 x 870) whose screen the rectangle (top, left, bottom, right)
// reaches, 0 when it reaches none, -1 for a display of other than 8 bits per
// pixel.  The rectangle is rewritten to the class's screen, or to its own
// size from (0, 0) when it is smaller than 640 x 480.
int16_t ClassifyResolution(int16_t* rect, uint32_t bitsPerPixel);

// Rebuilds the five records from the host's five descriptions, then rebinds
// the span views and tells the scenario to rebuild its lights.
void ConfigureDisplays(const zabi::DisplayDesc* descs);

// Places a host colour into a reserved entry of the bank given by the bank
// bits (1: mask A, 2: mask B, 3: both); answers the index, 0 when none is left.
uint16_t PlaceHostColour(DisplayRecord* record, const ColourEntry& colour, uint16_t bankBits);

// Fixes an entry to the colour with the light index; 0 (and nothing changed)
// when the host reserves the entry.
uint16_t SetPaletteEntry(DisplayRecord* record, const ColourEntry& colour, uint16_t index,
                         uint16_t light);

void SetPaletteBank(DisplayRecord* record, int16_t bank, uint16_t on);

// The colour word (index x 257) of a palette entry for world colour c, 0 when
// the colour can get no entry this time.  Called when c does not own the
// entry its map word names.
uint32_t AssignPaletteEntry(DisplayRecord* record, uint16_t colour);

// The entry nearest to the colour (distance dr^2 + (2 dg)^2 + db^2) among
// the free entries in use this frame or the previous one whose flags are
// the colour's, the highest index among equally near ones; -1 when none
// takes part.  *distance is set to its distance when one does.
int32_t NearestEntryInUse(const DisplayRecord* record, const ColourEntry& colour, int32_t* distance);

// End of a rendered frame: lights, use maps and the changes to the host.
void FlushPalettes();
void SendPaletteChanges(DisplayRecord* record);
void MarkChangedLights(DisplayRecord* record);

// Colour-table notifications.
void UpdateColourInDisplays(uint16_t colour);
void ResizeColourMaps(uint32_t size);
void InvalidateColourMaps();

// Lighting: light n (0 to 3) of set A or B in every display with a surface.
void SetLightA(int16_t n, const LightEntry& light);
void SetLightB(int16_t n, const LightEntry& light);
void SetLightEntryA(DisplayRecord* record, int16_t n, const LightEntry& light);
void SetLightEntryB(DisplayRecord* record, int16_t n, const LightEntry& light);
void RefreshPaletteBanks();

void ReleaseDisplayRecord(DisplayRecord* record);

// Engine-wide palette words.
struct PaletteClock {
    uint32_t frameCounter;
    uint16_t frameStamp;      // frame counter x 256
    int16_t matchTolerance;   // 75; 10 in a network game
    uint16_t backgroundFlag;  // raised while the sky, a fill, a border or a mask is drawn
    uint32_t indexSpaceSize;  // world colour indices the maps cover
};
PaletteClock& Palettes();

// Raises the background flag for a scope (the palette's wider allocation
// while backgrounds, fills and borders are drawn), then puts it back.
class CBackgroundFlagScope {
public:
    CBackgroundFlagScope() : previous_(Palettes().backgroundFlag) { Palettes().backgroundFlag = 1; }
    ~CBackgroundFlagScope() { Palettes().backgroundFlag = previous_; }
    CBackgroundFlagScope(const CBackgroundFlagScope&) = delete;
    CBackgroundFlagScope& operator=(const CBackgroundFlagScope&) = delete;

private:
    uint16_t previous_;
};

} // namespace sim
