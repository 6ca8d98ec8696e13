// The "siminfo" block: run settings, the input records, the display
// descriptions, the engine's 25 function slots and the program's 14.
#pragma once

#include "abi/DisplayDesc.h"
#include "abi/InputRecord.h"
#include "abi/Layout.h"

#include <cstddef>

namespace zabi {

// A person at this machine as the engine knows it; opaque to the program.
struct SimPlayer;

// Engine functions.  Arguments narrower than 32 bits travel widened.
using SimResolutionClassFn = int32_t(int16_t* rect, int32_t bitsPerPixel);
using SimConfigureDisplayFn = void(DisplayDesc* descs);
using SimPaletteIndexFn = uint32_t(int32_t display, const uint8_t* colour, uint32_t bankBits);
using SimUnusedFn = void();
using SimBeginDisplayFn = void();
using SimEndDisplayFn = void();
using SimClipPolygonFn = int32_t(const int16_t* points, int32_t count, int16_t* out, const int16_t* rect);
using SimInternNameFn = uint32_t(const char* text);
using SimNameOfAtomFn = const char*(uint32_t atom);
using SimCreatePlayerSlotFn = uint32_t();
using SimDeletePlayerSlotFn = void(uint32_t slot);
using SimLinkPlayerFn = void(SimPlayer* player, uint32_t slot);
using SimUnlinkPlayerFn = void(uint32_t slot);
using SimIsObjectKnownFn = int32_t(uint32_t object);
using SimCanRearmFn = int32_t(uint32_t object);
using SimViewObjectFn = int32_t(SimPlayer* player, uint32_t object);
using SimClearPlayerViewFn = void(SimPlayer* player);
using SimIsObjectFriendlyFn = int32_t(uint32_t object);
using SimIsObjectControlledFn = int32_t(uint32_t object);
using SimCreatePlayerFn = SimPlayer*(int32_t inputIndex);
using SimDeletePlayerFn = void(SimPlayer* player);
using SimSetPlayerNamesFn = void(SimPlayer* player, const char* const* names);
using SimAssignVehicleFn = int32_t(uint32_t slot, uint32_t object);
using SimReleaseVehicleFn = int32_t(uint32_t slot);

// Program functions.
using SetPaletteFn = void(int32_t display, uint32_t count, const uint8_t* indices, uint8_t* changed,
                          const uint8_t* colours, const uint8_t* lightsA, const uint8_t* lightsB);
using SlotEventFn = void(uint32_t slot);
using VehicleEventFn = void(uint32_t slot, uint32_t object);
using SetMissionResultFn = void(int32_t success);
using OnScoreFn = void(uint32_t slot, int32_t points, int32_t objectClass);
using TerrainSeekFn = int32_t(int32_t offset, int32_t origin);
using TerrainReadFn = uint32_t(void* buffer, uint32_t size, uint32_t count);
using ShowWaitCursorFn = void();
using SetCursorFn = void(void* cursor, int32_t visible);
using ChatLineFn = void(const char* text, int32_t length);

// The slots hold pointers to input records, not the records themselves, so under Wire32 the array
// takes 10 * 4 = 40 bytes, from 22 to 62.
inline constexpr int kInputRecordSlots = 10;
inline constexpr int kChatMax = 40;

// Run word values.
enum RunWord : int16_t { kRunFrozen = 0, kRunRunning = 1, kRunFast = 2 };

#pragma pack(push, 1)
// Settings come first, then the engine's slots, the program's slots and the displays. Wire32 gives
// 1832 bytes. Native widens 56 pointers by four bytes each (11 for input, 39 functions, the view
// rectangle and 5 display surfaces), giving 1832 + 224 = 2056.
template <class M>
struct SimInfoT {
    template <class T> using Ptr = typename M::template Ptr<T>;
    template <class F> using Fn = typename M::template Fn<F>;

    // The host table carries the address of each block's name. As the name is the first member,
    // that address is also the address of the block.
    char name[kBlockNameSize];  // "siminfo"
    int16_t unused20;
    // Starts at offset 22, so in an aligned block these pointers are themselves unaligned. Copy a
    // pointer out by value before using it; a reference or a pointer to the field would lose the
    // packing.
    Ptr<InputRecord> inputRecords[kInputRecordSlots];
    Ptr<const char* const> channelNames;  // eight texts; not read by the engine
    int16_t missionNumber;
    int16_t ticksPerSecond;   // 20
    // At 20 ticks a second this adds 20 * 3 = 60 sixtieths, so the world clock gains one second
    // for each second of ticks. Changing one of the two values alone alters the pace of the day.
    int16_t clockStep;        // world-clock step per tick, sixtieths of a second: 3
    int16_t interpolation;    // 256
    // Declared as int16_t; RunWord has the same underlying type, so its values fit without
    // conversion loss.
    int16_t runWord;          // RunWord
    int16_t extraTicks;       // counter of fast time
    // Noon is 12 * 3600 * 60 = 2592000 and a full day 5184000, too large for 16 bits.
    uint32_t worldClock;      // time of day, sixtieths of a second
    int32_t prediction;
    int32_t clockFrame;
    int32_t statusFrame;
    // Covers offsets 94 to 105 and so keeps soundBits at 106.
    uint8_t unused94[12];
    // The bits combine: 0x06 asks for both effects and engine noise.
    uint32_t soundBits;       // 0x02 effects, 0x04 engine noise
    uint8_t inputDevice;      // 1 mouse, 2 keyboard, 3 or 4 joystick
    uint8_t videoMode;
    uint8_t soundPref;
    uint8_t unused113;
    // Holds SimOptionBits. The highest named bit, 0x20000, needs more than 16 bits.
    uint32_t optionBits;
    uint8_t terrainDetail;
    uint8_t groundClutter;
    uint16_t chatLineFlag;
    uint16_t chatSendFlag;
    // The number of valid bytes in chatText. Readers must go by it, since a full line of 40 leaves
    // no room for a terminator.
    uint8_t chatLength;       // 0..40
    char chatText[kChatMax];  // not NUL-terminated
    uint8_t unused165;
    // Ends at 166 + 20 * 4 = 246, where the engine's function slots begin.
    uint32_t unused166[20];

    // Engine functions, written by the engine's binder.
    Fn<SimResolutionClassFn> SimResolutionClass;
    Fn<SimConfigureDisplayFn> SimConfigureDisplay;
    Fn<SimPaletteIndexFn> SimPaletteIndex;
    // Keeps its place, as does unusedFn262, so that SimBeginDisplay stays at 246 + 5 * 4 = 266.
    Fn<SimUnusedFn> unusedFn258;
    Fn<SimUnusedFn> unusedFn262;
    Fn<SimBeginDisplayFn> SimBeginDisplay;
    Fn<SimEndDisplayFn> SimEndDisplay;
    Fn<SimClipPolygonFn> SimClipPolygon;
    // Turns a text into an atom; SimNameOfAtom goes the other way.
    Fn<SimInternNameFn> SimInternName;
    Fn<SimNameOfAtomFn> SimNameOfAtom;
    // A slot is a u32 handle, while a player is a SimPlayer pointer. SimLinkPlayer takes both and
    // joins them; SimUnlinkPlayer needs only the slot.
    Fn<SimCreatePlayerSlotFn> SimCreatePlayerSlot;
    Fn<SimDeletePlayerSlotFn> SimDeletePlayerSlot;
    Fn<SimLinkPlayerFn> SimLinkPlayer;
    Fn<SimUnlinkPlayerFn> SimUnlinkPlayer;
    Fn<SimIsObjectKnownFn> SimIsObjectKnown;
    Fn<SimCanRearmFn> SimCanRearm;
    Fn<SimViewObjectFn> SimViewObject;
    Fn<SimClearPlayerViewFn> SimClearPlayerView;
    Fn<SimIsObjectFriendlyFn> SimIsObjectFriendly;
    Fn<SimIsObjectControlledFn> SimIsObjectControlled;
    // SimPlayer is an incomplete type to the program, which can therefore only hold the pointer
    // and pass it back, finally to SimDeletePlayer.
    Fn<SimCreatePlayerFn> SimCreatePlayer;
    Fn<SimDeletePlayerFn> SimDeletePlayer;
    Fn<SimSetPlayerNamesFn> SimSetPlayerNames;
    Fn<SimAssignVehicleFn> SimAssignVehicle;
    // Last of the 25 engine slots: 246 + 24 * 4 = 342, with the program's slots starting at 346.
    Fn<SimReleaseVehicleFn> SimReleaseVehicle;

    // Program functions.
    Fn<SetPaletteFn> SetPalette;
    // OnSlotKilled, OnSlotLoss and PilotCaptured share one type, so the compiler will not notice
    // two of them bound the wrong way round.
    Fn<SlotEventFn> OnSlotKilled;
    Fn<SlotEventFn> OnSlotLoss;
    Fn<SlotEventFn> PilotCaptured;
    Fn<VehicleEventFn> OnVehicleAssigned;
    Fn<VehicleEventFn> OnVehicleReleased;
    Fn<SetMissionResultFn> SetMissionResult;
    Fn<OnScoreFn> OnScore;
    // Like TerrainRead, it has the arguments of the C file function but no stream, so the
    // program's side has to know which file is meant.
    Fn<TerrainSeekFn> TerrainSeek;
    Fn<TerrainReadFn> TerrainRead;
    Fn<ShowWaitCursorFn> ShowWaitCursor;
    Fn<SetCursorFn> SetCursor;
    // The length travels beside the text, as it does for chatText, which has no terminator.
    Fn<ChatLineFn> ShowChatLine;
    Fn<ChatLineFn> SetChatLine;

    Ptr<ViewRectRecord> viewRect;  // not read by the engine
    uint16_t unused406;
    // A u16 here, whereas the field of the same name in "netinfo" is a u32.
    uint16_t networkRun;           // 1 in a network run
    // The descriptions are stored in place and follow the same pointer model: 410 + 5 * 284 = 1830
    // under Wire32, and 288 bytes each under Native.
    DisplayDescT<M> displays[kDisplayCount];
    uint16_t displaysEnd;          // 0
};
#pragma pack(pop)

using SimInfo = SimInfoT<Native>;

// A wrong total with all the offsets below still right points to the tail of the block, after the
// last checked field.
static_assert(sizeof(SimInfoT<Wire32>) == 1832);
static_assert(offsetof(SimInfoT<Wire32>, inputRecords) == 22);
static_assert(offsetof(SimInfoT<Wire32>, channelNames) == 62);
static_assert(offsetof(SimInfoT<Wire32>, missionNumber) == 66);
static_assert(offsetof(SimInfoT<Wire32>, runWord) == 74);
static_assert(offsetof(SimInfoT<Wire32>, worldClock) == 78);
static_assert(offsetof(SimInfoT<Wire32>, soundBits) == 106);
static_assert(offsetof(SimInfoT<Wire32>, optionBits) == 114);
// An odd offset, because the text directly follows the one-byte length at 124; it holds only while
// the record is packed.
static_assert(offsetof(SimInfoT<Wire32>, chatText) == 125);
static_assert(offsetof(SimInfoT<Wire32>, SimResolutionClass) == 246);
static_assert(offsetof(SimInfoT<Wire32>, SimBeginDisplay) == 266);
static_assert(offsetof(SimInfoT<Wire32>, SimUnlinkPlayer) == 298);
static_assert(offsetof(SimInfoT<Wire32>, SimReleaseVehicle) == 342);
static_assert(offsetof(SimInfoT<Wire32>, SetPalette) == 346);
static_assert(offsetof(SimInfoT<Wire32>, TerrainSeek) == 378);
static_assert(offsetof(SimInfoT<Wire32>, SetChatLine) == 398);
static_assert(offsetof(SimInfoT<Wire32>, viewRect) == 402);
static_assert(offsetof(SimInfoT<Wire32>, networkRun) == 408);
static_assert(offsetof(SimInfoT<Wire32>, displays) == 410);
static_assert(offsetof(SimInfoT<Wire32>, displaysEnd) == 1830);

// Option bits of the "siminfo" option word, as the engine reads them.
enum SimOptionBits : uint32_t {
    kSimOptUnlimitedRounds = 0x00001,
    kSimOptEasyWeaponHits = 0x00002,
    kSimOptIndestructible = 0x00004,
    kSimOptStoresAnywhere = 0x00008,  // never set by the program
    kSimOptMidAirCollisions = 0x00010,
    kSimOptSunBlinding = 0x00020,
    kSimOptBlackouts = 0x00040,
    kSimOptWind = 0x00080,            // read as "no wind" by the engine
    kSimOptStars = 0x00100,
    kSimOptClouds = 0x00200,
    kSimOptHaze = 0x00400,
    // The named bits have gaps at 0x00800, 0x04000 and 0x10000, so a bit's value cannot be worked
    // out from its place in this list.
    kSimOptVisibleOrdnance = 0x01000,
    kSimOptHighComplexity = 0x02000,
    kSimOptSnapView = 0x08000,
    kSimOptAircraftDebris = 0x20000,  // read as "no debris of aircraft"
};

} // namespace zabi
