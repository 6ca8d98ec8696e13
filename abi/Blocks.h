// The seven shared blocks besides "siminfo": "loadinfo", "wayinfo",
// "mapinfo", "soundinfo", "netinfo", "hudinfo" and "panelinfo".
#pragma once

#include "abi/ChitRecord.h"
#include "abi/Layout.h"

#include <cstddef>

namespace zabi {

// A waypoint as it crosses "wayinfo": three signed world coordinates.
#pragma pack(push, 1)
struct WayPoint {
    // WaySetPoints passes a pointer and a count, so the 12-byte stride matters as much as the
    // field order: point 3 starts 36 bytes in.
    int32_t x, y, z;
};
#pragma pack(pop)
static_assert(sizeof(WayPoint) == 12);

// "loadinfo": the engine's load-out functions act on the aircraft whose id
// the program writes into aircraftId before each use.
using LoadStationQueryFn = int32_t();
using LoadGetStationFn = int32_t(int32_t station, uint16_t* atom, int32_t* count, int32_t* massPounds);
using LoadStoreWeightFn = int32_t(uint32_t atom, int32_t* weightPounds);
using LoadAircraftWeightsFn = void(int32_t* first, int32_t* second);
using LoadAllowedCountFn = int32_t(int32_t station, uint32_t atom);
using LoadFuelRangeFn = void(int32_t ignored1, int32_t ignored2, int32_t* minimum, int32_t* maximum);
using LoadSetFuelFn = void(int32_t pounds);
using LoadSetStationFn = void(int32_t station, uint32_t atom, int32_t count);

// "wayinfo".
using WayQueryFn = int32_t();
using WayGetPathInfoFn = int32_t(const void** commands);
using WaySetPathCommandsFn = void(const void* commands, int32_t count);
using WayGetPointsFn = int32_t(const WayPoint** points, int32_t* currentPoint);
using WaySetPointsFn = void(const WayPoint* points, int32_t currentPoint, int32_t count);
using WayApplyPathFn = void();
using WayNearestBasePointFn = int32_t(WayPoint* point);
using WaySetAutopilotFn = void(int32_t on);
using OnWaypointReachedFn = void(uint32_t object, int32_t point);
using OnAutopilotChangedFn = int32_t(uint32_t object, int32_t on);

// "mapinfo".
using AddOrUpdateMarkerFn = void(const ChitRecord* record, int32_t symbol);
using RemoveMarkerFn = void(uint32_t object);

// "soundinfo".
using SoundVoidFn = void();
using SelectEngineSoundFn = void(int32_t sound);
using PlaySoundFn = void(int32_t channel, int32_t sound);
using SoundChannelFn = void(int32_t channel);
using SetSoundRateFn = void(int32_t channel, int32_t level);
using IsSoundPlayingFn = int32_t(int32_t channel);

// "netinfo".
using SendPacketFn = void(int32_t length, const void* data, int32_t replace);
using ReceivePacketFn = const uint8_t*();
using PacketDoneFn = void(const uint8_t* contents);
using NetVoidFn = void();
using PlayerNumberFn = int32_t(uint32_t player);
using LocalPlayerIdFn = uint32_t();

#pragma pack(push, 1)
// The name and id take 24 bytes and nine function slots follow: 24 + 9 * 4 = 60 bytes under
// Wire32, 24 + 9 * 8 = 96 under Native with 8-byte pointers. A slot added or moved shifts those
// after it, so the program and the engine must be rebuilt together.
template <class M>
struct LoadInfoT {
    // F is a plain function type such as int32_t(). Native makes it a pointer to that function;
    // Wire32 drops the type and leaves a u32.
    template <class F> using Fn = typename M::template Fn<F>;
    char name[kBlockNameSize];  // "loadinfo"
    // None of the functions below takes an aircraft argument, so a value left from an earlier use
    // would point them at the wrong aircraft.
    uint32_t aircraftId;
    // This slot and LoadStationQuery2 have the same type, so the compiler accepts either function
    // in either place; only the order tells them apart.
    Fn<LoadStationQueryFn> LoadStationQuery;
    Fn<LoadStationQueryFn> LoadStationQuery2;
    // The atom comes back through a 16-bit pointer here, while LoadStoreWeight, LoadAllowedCount
    // and LoadSetStation take it widened to 32 bits.
    Fn<LoadGetStationFn> LoadGetStation;
    Fn<LoadStoreWeightFn> LoadStoreWeight;
    Fn<LoadAircraftWeightsFn> LoadAircraftWeights;
    Fn<LoadAllowedCountFn> LoadAllowedCount;
    // The function returns nothing: the limits come back through the last two pointers.
    Fn<LoadFuelRangeFn> LoadFuelRange;
    Fn<LoadSetFuelFn> LoadSetFuel;
    Fn<LoadSetStationFn> LoadSetStation;
};

// Twelve slots follow the 24 bytes of name and id, giving 24 + 12 * 4 = 72 bytes under Wire32 and
// 120 under Native.
template <class M>
struct WayInfoT {
    template <class F> using Fn = typename M::template Fn<F>;
    char name[kBlockNameSize];  // "wayinfo"
    // The ten functions up to WayIsAutopilotOn have no object argument; OnWaypointReached and
    // OnAutopilotChanged are passed theirs.
    uint32_t objectId;
    Fn<WayQueryFn> WayIsFriendlyPlane;
    Fn<WayQueryFn> WayHasPath;
    Fn<WayGetPathInfoFn> WayGetPathInfo;
    Fn<WaySetPathCommandsFn> WaySetPathCommands;
    Fn<WayGetPointsFn> WayGetPoints;
    Fn<WaySetPointsFn> WaySetPoints;
    Fn<WayApplyPathFn> WayApplyPath;
    Fn<WayNearestBasePointFn> WayNearestBasePoint;
    Fn<WaySetAutopilotFn> WaySetAutopilot;
    Fn<WayQueryFn> WayIsAutopilotOn;
    Fn<OnWaypointReachedFn> OnWaypointReached;
    Fn<OnAutopilotChangedFn> OnAutopilotChanged;
};

// With no field between the name and the slots, the first pointer sits at offset 20. That is no
// multiple of 8, so without the packing a native build would insert four bytes of padding.
template <class M>
struct MapInfoT {
    template <class F> using Fn = typename M::template Fn<F>;
    char name[kBlockNameSize];  // "mapinfo"
    // Takes a whole record, which carries the object id; RemoveMarker needs that id alone.
    Fn<AddOrUpdateMarkerFn> AddOrUpdateMarker;
    Fn<RemoveMarkerFn> RemoveMarker;
};

template <class M>
struct SoundInfoT {
    template <class F> using Fn = typename M::template Fn<F>;
    char name[kBlockNameSize];  // "soundinfo"
    // The number in such a name is the field's Wire32 offset. The two words must stay, because
    // they put the first slot at 24.
    uint16_t unused20;
    uint16_t unused22;
    // The empty slots hold the places of those after them: with both kept, PlaySound lands at 24 +
    // 3 * 4 = 36.
    Fn<SoundVoidFn> emptyFn24;
    Fn<SoundVoidFn> emptyFn28;
    Fn<SelectEngineSoundFn> SelectEngineSound;
    Fn<PlaySoundFn> PlaySound;
    Fn<SoundChannelFn> StopSound;
    Fn<SoundChannelFn> CutSound;
    Fn<SetSoundRateFn> SetSoundRate;
    Fn<IsSoundPlayingFn> IsSoundPlaying;
    Fn<SoundVoidFn> emptyFn56;
};

// Three u32 fields follow the name, so the eight slots start at 20 + 12 = 32 in both models; the
// block ends at 64 under Wire32 and at 96 under Native.
template <class M>
struct NetInfoT {
    template <class F> using Fn = typename M::template Fn<F>;
    char name[kBlockNameSize];  // "netinfo"
    uint32_t networkRun;        // 1 in a network run
    uint32_t historyLength;     // 10
    uint32_t predictionWindow;  // 20
    Fn<SendPacketFn> SendPacket;
    // Returns a bare pointer with no length beside it; PacketDone takes a pointer of the same
    // type.
    Fn<ReceivePacketFn> ReceivePacket;
    Fn<PacketDoneFn> PacketDone;
    Fn<NetVoidFn> emptyFn44;
    Fn<PlayerNumberFn> PlayerNumber;
    Fn<LocalPlayerIdFn> LocalPlayerId;
    Fn<NetVoidFn> emptyFn56;
    Fn<NetVoidFn> NetInfoIdle;  // engine
};

// Holds no pointer, so it needs no pointer model and has the same 74 bytes in both.
struct HudInfo {
    char name[kBlockNameSize];  // "hudinfo"
    uint16_t colourSet;         // 0..4
    // Fills the block up to its fixed size: 20 + 2 + 52 = 74.
    uint8_t unused22[52];
};

struct PanelInfo {
    char name[kBlockNameSize];  // "panelinfo"
    uint8_t unused20[42];
};
#pragma pack(pop)

using LoadInfo = LoadInfoT<Native>;
using WayInfo = WayInfoT<Native>;
using MapInfo = MapInfoT<Native>;
using SoundInfo = SoundInfoT<Native>;
using NetInfo = NetInfoT<Native>;

// The checks use the Wire32 form, but Native comes from the same template, so a field dropped,
// reordered or resized by mistake stops the build here.
static_assert(sizeof(LoadInfoT<Wire32>) == 60);
static_assert(offsetof(LoadInfoT<Wire32>, LoadStationQuery) == 24);
static_assert(offsetof(LoadInfoT<Wire32>, LoadSetStation) == 56);
static_assert(sizeof(WayInfoT<Wire32>) == 72);
// Slot 9, counted from 0: 24 + 9 * 4 = 60.
static_assert(offsetof(WayInfoT<Wire32>, WayIsAutopilotOn) == 60);
static_assert(offsetof(WayInfoT<Wire32>, OnWaypointReached) == 64);
static_assert(sizeof(MapInfoT<Wire32>) == 28);
static_assert(sizeof(SoundInfoT<Wire32>) == 60);
static_assert(offsetof(SoundInfoT<Wire32>, PlaySound) == 36);
static_assert(offsetof(SoundInfoT<Wire32>, IsSoundPlaying) == 52);
static_assert(sizeof(NetInfoT<Wire32>) == 64);
static_assert(offsetof(NetInfoT<Wire32>, SendPacket) == 32);
static_assert(offsetof(NetInfoT<Wire32>, LocalPlayerId) == 52);
static_assert(offsetof(NetInfoT<Wire32>, NetInfoIdle) == 60);
static_assert(sizeof(HudInfo) == 74);
static_assert(sizeof(PanelInfo) == 62);

} // namespace zabi
