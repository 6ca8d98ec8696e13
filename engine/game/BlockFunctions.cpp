#include "engine/game/BlockFunctions.h"

#include "engine/aircraft/AircraftServices.h"
#include "engine/aircraft/Armament.h"
#include "engine/cockpit/PanelGauges.h"
#include "engine/cockpit/PanelResources.h"
#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Scenario.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/objects/Base.h"
#include "engine/render/DisplayFunctions.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/SpanView.h"
#include "engine/render/TrackingEyepoint.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <link.h>
#include <span>

namespace sim {
namespace {

// 16-bit -1 as the functions that answer in 16 bits give it back.
constexpr int32_t kNoMatch = -1;

CWorldObject* ObjectById(uint32_t id) {
    CWorld* world = TheWorld();
    return world ? dynamic_cast<CWorldObject*>(world->FindObject(static_cast<int32_t>(id))) : nullptr;
}

CMovingObject* MovingById(uint32_t id) {
    return MovingOf(ObjectById(id));
}

// A player handle of the program, when it names a live player.
CPlayer* PlayerOf(zabi::SimPlayer* handle) {
    CPlayer* player = CPlayer::FromHandle(handle);
    return handle && IsPlayer(player) ? player : nullptr;
}

bool IsEnemy(const CWorldObject* object) {
    CScenario* s = CurrentScenario();
    return s && s->AreEnemies(s->playerSide, object->Side()) != 0;
}

bool IsAlly(const CWorldObject* object) {
    CScenario* s = CurrentScenario();
    return s && s->AreAllies(s->playerSide, object->Side()) != 0;
}

// A Plane-class object that really is an aircraft: only then are the
// aircraft's own operations asked of it.
bool IsPlaneAircraft(const CWorldObject* object) {
    return object && object->Class() == kClassPlane && IsAircraft(object);
}

// The object of "loadinfo" when it is an aircraft.
CMovingObject* LoadAircraft() {
    const zabi::LoadInfo* block = gEngine.blocks.loadInfo;
    CMovingObject* object = block ? MovingById(block->aircraftId) : nullptr;
    return object && IsAircraft(object) ? object : nullptr;
}

// A station number of the program: 1 to the aircraft's station count.
bool ValidStation(CMovingObject* aircraft, int32_t station) {
    return station >= 1 && station <= AircraftStationCount(aircraft);
}

CWorldObject* LoadObject() {
    const zabi::LoadInfo* block = gEngine.blocks.loadInfo;
    return block ? ObjectById(block->aircraftId) : nullptr;
}

CWorldObject* WayObject() {
    const zabi::WayInfo* block = gEngine.blocks.wayInfo;
    return block ? ObjectById(block->objectId) : nullptr;
}

// The path an object follows: for a Plane-class aircraft its second path,
// else none while its own route is put aside; otherwise its own.
CWaypointPath* GetPathList(CWorldObject* object) {
    auto* moving = MovingOf(object);
    if (!moving)
        return nullptr;
    if (IsPlaneAircraft(object)) {
        if (CWaypointPath* second = AircraftSecondPath(object))
            return second;
        if (AircraftRoutePutAside(object))
            return nullptr;
    }
    return moving->path;
}

// Stores the path where GetPathList finds it, as its one owner: for a
// Plane-class aircraft with its route put aside the second path, otherwise
// the object's own.  A path held in the other place already (the second path
// GetPathList handed out while the route is followed) stays where it is; a
// path it replaces is freed.
void SetPathList(CWorldObject* object, CWaypointPath* path) {
    auto* moving = MovingOf(object);
    if (!moving)
        return;
    if (IsPlaneAircraft(object)) {
        CWaypointPath* second = AircraftSecondPath(object);
        if (AircraftRoutePutAside(object)) {
            if (path == second)
                return;
            if (path && path == moving->path)
                moving->path = nullptr;
            AircraftSetSecondPath(object, path);
            CWaypointPath::Release(second);
            return;
        }
        if (path && path == second)
            return;
    }
    if (moving->path != path) {
        CWaypointPath::Release(moving->path);
        moving->path = path;
    }
}

// The current path, made empty when there is none.
CWaypointPath* PathForChange(CWorldObject* object) {
    if (CWaypointPath* path = GetPathList(object))
        return path;
    return new CWaypointPath();
}

// The bytes of count property entries of the program (u16 keyword, u16 n,
// n u32 values each).
uint32_t EntryBytes(const uint8_t* entries, int32_t count) {
    uint32_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t n = static_cast<uint16_t>(entries[at + 2] | (entries[at + 3] << 8));
        at += 4u + 4u * n;
    }
    return at;
}

} // namespace

// "siminfo".

void SimBeginDisplay() {
    if (CScenario* s = CurrentScenario())
        s->BeginDisplay();
}

void SimEndDisplay() {
    if (CScenario* s = CurrentScenario())
        s->EndDisplay();
}

uint32_t SimInternName(const char* text) {
    CWorld* world = TheWorld();
    return world && text ? world->InternAtom(text) : 0;
}

const char* SimNameOfAtom(uint32_t atom) {
    CWorld* world = TheWorld();
    return world ? world->AtomText(static_cast<uint16_t>(atom)) : "";
}

uint32_t SimCreatePlayerSlot() {
    // 0 lies in the range no slot ever has: the program reads it as none.
    CPlayerSlot* slot = new CPlayerSlot(0);
    return slot ? slot->id : 0;
}

void SimDeletePlayerSlot(uint32_t slot) {
    delete FindPlayerSlot(slot);
}

void SimLinkPlayer(zabi::SimPlayer* player, uint32_t slot) {
    CPlayer* p = PlayerOf(player);
    if (CPlayerSlot* s = FindPlayerSlot(slot); s && (p || !player))
        s->LinkPlayer(p);
}

void SimUnlinkPlayer(uint32_t slot) {
    if (CPlayerSlot* s = FindPlayerSlot(slot))
        s->LinkPlayer(nullptr);
}

int32_t SimIsObjectKnown(uint32_t object) {
    const CWorldObject* o = ObjectById(object);
    if (!o)
        return 0;
    return !IsEnemy(o) || (o->flags & kObjDiscovered) ? 1 : 0;
}

int32_t SimCanRearm(uint32_t object) {
    CWorldObject* o = ObjectById(object);
    CScenario* s = CurrentScenario();
    if (!o || !s || IsEnemy(o))
        return 0;
    return s->CanRearm(o) != 0 ? 1 : 0;
}

int32_t SimViewObject(zabi::SimPlayer* player, uint32_t object) {
    CWorldObject* o = ObjectById(object);
    if (!o)
        return kNoMatch;
    if (CPlayer* p = PlayerOf(player))
        TrackObject2(p, o);
    return 0;
}

void SimClearPlayerView(zabi::SimPlayer* player) {
    if (CPlayer* p = PlayerOf(player))
        p->SetEyepoint(nullptr);
}

int32_t SimIsObjectFriendly(uint32_t object) {
    const CWorldObject* o = ObjectById(object);
    return o && !IsEnemy(o) ? 1 : 0;
}

int32_t SimIsObjectControlled(uint32_t object) {
    CWorldObject* o = ObjectById(object);
    if (!o || !(o->flags & (kObjMovingObject | kObjMoves)))
        return 0;
    const auto* moving = MovingOf(o);
    return moving && moving->controller ? 1 : 0;
}

zabi::SimPlayer* SimCreatePlayer(int32_t inputIndex) {
    CPlayer* player = new CPlayer(static_cast<int16_t>(inputIndex));
    return player ? player->Handle() : nullptr;
}

void SimDeletePlayer(zabi::SimPlayer* player) {
    delete PlayerOf(player);
}

void SimSetPlayerNames(zabi::SimPlayer* player, const char* const* names) {
    if (CPlayer* p = PlayerOf(player))
        p->SetNames(names);
}

int32_t SimAssignVehicle(uint32_t slot, uint32_t object) {
    CPlayerSlot* s = FindPlayerSlot(slot);
    // Only a moving object can have a controller: anything else is no
    // vehicle to assign.
    CMovingObject* vehicle = MovingById(object);
    if (!s || !vehicle)
        return kNoMatch;
    return s->AttachTo(vehicle, 0);
}

int32_t SimReleaseVehicle(uint32_t slot) {
    CPlayerSlot* s = FindPlayerSlot(slot);
    return s ? s->Release() : kNoMatch;
}

// "loadinfo".

int32_t LoadStationQuery() {
    CScenario* s = CurrentScenario();
    CWorldObject* o = LoadObject();
    return s && o && s->CanLoadStores(o) ? 1 : 0;
}

int32_t LoadGetStation(int32_t station, uint16_t* atom, int32_t* count, int32_t* massPounds) {
    CMovingObject* aircraft = LoadAircraft();
    StationState state{};
    if (!aircraft || !ValidStation(aircraft, station) || !AircraftStation(aircraft, station, &state))
        return 0;
    if (atom)
        *atom = StoreTypeAtom(state.storeType);
    if (count)
        *count = state.count;
    if (massPounds)
        *massPounds = state.mass >> 3;
    return state.fuelPod ? 1 : 0;
}

int32_t LoadStoreWeight(uint32_t atom, int32_t* weightPounds) {
    const int16_t type = StoreTypeByName(static_cast<uint16_t>(atom));
    if (weightPounds)
        *weightPounds = StoreTypeMass(type, 1) >> 3;
    return type == kFuelPodType ? 1 : 0;
}

void LoadAircraftWeights(int32_t* first, int32_t* second) {
    int32_t fuel = 0, capacity = 0;
    if (CMovingObject* aircraft = LoadAircraft())
        fuel = AircraftFuel(aircraft, &capacity);
    if (first)
        *first = fuel >> 3;
    if (second)
        *second = capacity >> 3;
}

int32_t LoadAllowedCount(int32_t station, uint32_t atom) {
    CMovingObject* aircraft = LoadAircraft();
    const int16_t type = StoreTypeByName(static_cast<uint16_t>(atom));
    if (!aircraft || !ValidStation(aircraft, station) || type < 1 || type > 25)
        return 0;
    const int32_t n = aircraft->MaxStoreCount(static_cast<int16_t>(station), type);
    CWorldObject* base = FindNearestBase(aircraft->placement.position, 422400);
    if (!base) {
        const zabi::SimInfo* sim = gEngine.blocks.simInfo;
        return sim && (sim->optionBits & zabi::kSimOptStoresAnywhere) ? n : 0;
    }
    const int32_t stock = BaseStock(base, type);
    return n < stock ? n : stock;
}

void LoadFuelRange(int32_t, int32_t, int32_t* minimum, int32_t* maximum) {
    const bool known = LoadObject() != nullptr;
    if (minimum)
        *minimum = known ? 100 : 0;
    if (maximum)
        *maximum = known ? 2000 : 0;
}

void LoadSetFuel(int32_t pounds) {
    if (CMovingObject* aircraft = LoadAircraft()) {
        AircraftSetFuel(aircraft, pounds * 8);
        aircraft->UpdateMass();
    }
}

void LoadSetStation(int32_t station, uint32_t atom, int32_t count) {
    CMovingObject* aircraft = LoadAircraft();
    if (!aircraft || !ValidStation(aircraft, station))
        return;
    const int16_t type = count != 0 ? StoreTypeByName(static_cast<uint16_t>(atom)) : int16_t{0};
    AircraftLoadStation(aircraft, station, type, static_cast<int16_t>(count));
    AircraftRearm(aircraft);
    aircraft->UpdateMass();
    if (aircraft->Class() == kClassPlane)
        AircraftSetEcm(aircraft, AircraftEcm(aircraft));
}

// "wayinfo".

int32_t WayIsFriendlyPlane() {
    const CWorldObject* o = WayObject();
    return o && (o->flags & kObjMovingObject) && o->Class() == kClassPlane && IsAlly(o) ? 1 : 0;
}

int32_t WayHasPath() {
    CWorldObject* o = WayObject();
    const auto* moving = MovingOf(o);
    return moving && o->Class() == kClassPlane && !IsEnemy(o) && moving->path ? 1 : 0;
}

int32_t WayGetPathInfo(const void** commands) {
    const CWaypointPath* path = GetPathList(WayObject());
    if (!path)
        return 0;
    if (commands)
        *commands = path->commands.Data();
    return path->commands.Count();
}

void WaySetPathCommands(const void* commands, int32_t count) {
    CWorldObject* o = WayObject();
    auto* moving = MovingOf(o);
    if (!moving || count < 0 || count > 0xFFFF || (count > 0 && !commands))
        return;
    CWaypointPath* path = PathForChange(o);
    if (!path)
        return;
    const auto* bytes = static_cast<const uint8_t*>(commands);
    const uint32_t size = count > 0 ? EntryBytes(bytes, count) : 0;
    const PropertyList entries(formats::ImageBytes(std::span<const uint8_t>(bytes, size)), 0,
                               static_cast<uint16_t>(count));
    path->SetCommands(moving, entries);
    SetPathList(o, path);
}

int32_t WayGetPoints(const zabi::WayPoint** points, int32_t* currentPoint) {
    const CWaypointPath* path = GetPathList(WayObject());
    if (!path) {
        if (points)
            *points = nullptr;
        if (currentPoint)
            *currentPoint = 0;
        return 0;
    }
    static_assert(sizeof(zabi::WayPoint) == sizeof(WorldPoint));
    if (points)
        *points = reinterpret_cast<const zabi::WayPoint*>(path->points);
    if (currentPoint)
        *currentPoint = path->cursor ? path->CursorIndex() + 1 : 0;
    return path->pointCount;
}

void WaySetPoints(const zabi::WayPoint* points, int32_t currentPoint, int32_t count) {
    CWorldObject* o = WayObject();
    auto* moving = MovingOf(o);
    if (!moving || count < 0 || count > 0xFFFF)
        return;
    CWaypointPath* path = PathForChange(o);
    if (!path)
        return;
    const auto cursor = static_cast<uint16_t>(currentPoint >= 0 && currentPoint <= count ? currentPoint : 0);
    path->SetPointsNumbered(moving, reinterpret_cast<const WorldPoint*>(points), cursor, static_cast<uint16_t>(count));
    SetPathList(o, path);
}

void WayApplyPath() {
    CWorldObject* o = WayObject();
    if (!IsPlaneAircraft(o))
        return;
    AircraftResumeRoute(o);
    AircraftFollowPath(o);
}

int32_t WayNearestBasePoint(zabi::WayPoint* point) {
    CWorldObject* o = WayObject();
    if (!o || !point)
        return 0;
    const WorldPoint& p = o->placement.position;
    *point = {p.x, p.y, p.z};
    CWorldObject* base = FindNearestBase(p, 158400);
    WorldPoint taxi{};
    if (!base || !BaseNearestTaxiPoint(base, o->placement, &taxi))
        return 0;
    *point = {taxi.x, taxi.y, taxi.z};
    return 1;
}

void WaySetAutopilot(int32_t on) {
    CWorldObject* o = WayObject();
    auto* aircraft = MovingOf(o);
    if (!aircraft || !IsPlaneAircraft(o))
        return;
    if (!aircraft->controller) {
        if (CPlayerSlot* slot = new CPlayerSlot(1))
            aircraft->AttachController(slot, 0);
    }
    AircraftSetRouteMode(o, static_cast<int16_t>(on));
}

int32_t WayIsAutopilotOn() {
    CWorldObject* o = WayObject();
    return IsPlaneAircraft(o) && AircraftRouteFollowing(o) ? 1 : 0;
}

// The writers.  The display functions of "siminfo" (resolution class,
// display configuration, palette index and the polygon clip) are the
// renderer's and are written with its display records.

namespace {

// Pages of the C library's heap written once before the first frame: the
// frame that makes the player's first aircraft (an arena's respawn frame)
// and the frames after it allocate a few hundred kilobytes of new objects,
// shape instances, nodes and maps (CHeapFence, core/Heap.h).
constexpr int kHeapBlocks = 34;  // about 2 MiB

CHeapFence gHeapFence;
CRunReset gHeapFenceReset([] { gHeapFence.Free(); });

void PrefaultRunHeap() {
    gHeapFence.Prefault(kHeapBlocks);
}

// The library's zero-filled statics (its .bss: the renderer's point, face
// and clip buffers among them) are mapped by the system at their first
// write, one page fault a page: the first drawn frame (an arena's respawn
// frame) would take a dozen.  Touched here instead (TouchPages changes no
// byte), the part of this library's writable segment that the file does not
// fill, outside the part made read-only after the relocation.
struct StaticsRange {
    uintptr_t inside = 0;
    uintptr_t low = 0, high = 0;
};

int FindStatics(dl_phdr_info* info, size_t, void* data) {
    auto* r = static_cast<StaticsRange*>(data);
    uintptr_t low = 0, high = 0, relroEnd = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        const uintptr_t at = info->dlpi_addr + ph.p_vaddr;
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_W) && r->inside >= at && r->inside < at + ph.p_memsz) {
            low = at + ph.p_filesz;
            high = at + ph.p_memsz;
        } else if (ph.p_type == PT_GNU_RELRO) {
            relroEnd = std::max(relroEnd, at + ph.p_memsz);
        }
    }
    if (high == 0)
        return 0;
    r->low = std::max(low, relroEnd);
    r->high = high;
    return 1;
}

#if defined(__SANITIZE_ADDRESS__)
#define ZEV_STATICS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEV_STATICS_ASAN 1
#endif
#endif
#ifdef ZEV_STATICS_ASAN
// The sanitizer's guard zones between statics must not be read.
constexpr bool kTouchStatics = false;
#else
constexpr bool kTouchStatics = true;
#endif

void TouchLibraryStatics() {
    if (!kTouchStatics)
        return;
    StaticsRange r;
    r.inside = reinterpret_cast<uintptr_t>(&gHeapFence);
    if (dl_iterate_phdr(&FindStatics, &r) == 1 && r.high > r.low)
        TouchPages(reinterpret_cast<void*>(r.low), r.high - r.low);
}

} // namespace

// The host configures its displays at the start of the run: the renderer's
// display records, then what the first cockpit panel of display 0 would
// load in its frame (the gauges' background copies and sprite frames, the
// checks of the built-in resources it looks up), and the heap's first pages
// for the objects the first frames make.
void ConfigureRunDisplays(zabi::DisplayDesc* descs) {
    SimConfigureDisplay(descs);
    CheckBuiltInPanelResources();
    PrepareCockpitGauges(DisplayRecordAt(0));
    PrefaultRunHeap();
    TouchSpanViewBuffers();
    TouchLibraryStatics();
}

void WriteSimInfoFunctions(zabi::SimInfo& block) {
    block.SimResolutionClass = &SimResolutionClass;
    block.SimConfigureDisplay = &ConfigureRunDisplays;
    block.SimPaletteIndex = &SimPaletteIndex;
    block.SimClipPolygon = &SimClipPolygon;
    block.SimBeginDisplay = &SimBeginDisplay;
    block.SimEndDisplay = &SimEndDisplay;
    block.SimInternName = &SimInternName;
    block.SimNameOfAtom = &SimNameOfAtom;
    block.SimCreatePlayerSlot = &SimCreatePlayerSlot;
    block.SimDeletePlayerSlot = &SimDeletePlayerSlot;
    block.SimLinkPlayer = &SimLinkPlayer;
    block.SimUnlinkPlayer = &SimUnlinkPlayer;
    block.SimIsObjectKnown = &SimIsObjectKnown;
    block.SimCanRearm = &SimCanRearm;
    block.SimViewObject = &SimViewObject;
    block.SimClearPlayerView = &SimClearPlayerView;
    block.SimIsObjectFriendly = &SimIsObjectFriendly;
    block.SimIsObjectControlled = &SimIsObjectControlled;
    block.SimCreatePlayer = &SimCreatePlayer;
    block.SimDeletePlayer = &SimDeletePlayer;
    block.SimSetPlayerNames = &SimSetPlayerNames;
    block.SimAssignVehicle = &SimAssignVehicle;
    block.SimReleaseVehicle = &SimReleaseVehicle;
}

void WriteLoadInfoFunctions(zabi::LoadInfo& block) {
    block.LoadStationQuery = &LoadStationQuery;
    block.LoadStationQuery2 = &LoadStationQuery;
    block.LoadGetStation = &LoadGetStation;
    block.LoadStoreWeight = &LoadStoreWeight;
    block.LoadAircraftWeights = &LoadAircraftWeights;
    block.LoadAllowedCount = &LoadAllowedCount;
    block.LoadFuelRange = &LoadFuelRange;
    block.LoadSetFuel = &LoadSetFuel;
    block.LoadSetStation = &LoadSetStation;
}

void WriteWayInfoFunctions(zabi::WayInfo& block) {
    block.WayIsFriendlyPlane = &WayIsFriendlyPlane;
    block.WayHasPath = &WayHasPath;
    block.WayGetPathInfo = &WayGetPathInfo;
    block.WaySetPathCommands = &WaySetPathCommands;
    block.WayGetPoints = &WayGetPoints;
    block.WaySetPoints = &WaySetPoints;
    block.WayApplyPath = &WayApplyPath;
    block.WayNearestBasePoint = &WayNearestBasePoint;
    block.WaySetAutopilot = &WaySetAutopilot;
    block.WayIsAutopilotOn = &WayIsAutopilotOn;
}

void WriteNetInfoFunctions(zabi::NetInfo& block) {
    block.NetInfoIdle = &NetInfoIdle;
}

void NetInfoIdle() {}

} // namespace sim
