// The stores table, store stations and the armament of a carrier: which
// stores hang where, their mass and inertia for the flight model, and the
// fuel in external tanks.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/GrowList.h"
#include "engine/core/WorldNodes.h"

#include <cstdint>

namespace sim {

class CMovingObject;
class CWeapon;
class CWorldObject;

inline constexpr int16_t kStoreTypeCount = 25;
inline constexpr int16_t kFuelPodType = 20;
inline constexpr int16_t kEcmPodType = 19;

struct StoreTypeRow {
    int16_t mass;  // one store, 1/8 lb (a fuel pod: its capacity)
    const char* name;
    uint16_t flags;
    int16_t minRange, maxRange;  // thousands of world units
    int16_t salvoCount;
    int16_t salvoInterval;       // 10 ms
    int16_t warhead;             // lb
};

// Row 0 is empty; rows 1..25 are the store types.
const StoreTypeRow& StoreType(int16_t type);
int32_t StoreTypeMass(int16_t type, int16_t count);
// The type whose table name equals the text, 0 when none.
int16_t StoreTypeByText(const char* text);
// Table readers.
inline bool IsTvGuided(int16_t type) { return (StoreType(type).flags & 0x001) != 0; }
inline bool IsAirToAir(int16_t type) { return (StoreType(type).flags & 0x020) != 0; }
inline bool HasMotor(int16_t type) { return (StoreType(type).flags & 0x010) != 0; }
inline bool IsFreeFall(int16_t type) { return (StoreType(type).flags & 0x100) != 0; }
inline int16_t StoreSalvoCount(int16_t type) { return StoreType(type).salvoCount; }
inline int16_t StoreSalvoInterval(int16_t type) { return StoreType(type).salvoInterval; }
void StoreRangeBand(int16_t type, int32_t* minimum, int32_t* maximum);
// 0 unguided; else laser 1, infra-red 2, radar 3, TV 4 (the first set).
int16_t GuidanceKind(int16_t type);
// 16241 for the TV/IR/laser air-to-ground missile (types 2 to 4), else 0.
int16_t StoreAimCone(int16_t type);
// The name of the type's definition and shapes: types 2 to 4 share
// "AGM65"; the others are their table name.  Written into out (8 bytes).
void StoreShapeName(int16_t type, char out[8]);

// The store shapes of the world (found once per world by
// PreloadStoreShapes, kept for the run).
void PreloadStoreShapes();
DefinitionNode* FindStoreShape(const char* name);
// The launch rail ("rail3"), or null.
DefinitionNode* LaunchRailShape();
// A weapon of the type at the placement, moving along its forward axis at
// speed (1/1024 of the axis per unit), launched (armed) or dropped.
CWeapon* ReleaseStoreByType(int16_t type, int16_t speed, const Placement& placement, int16_t armed);

class StoreStation {
public:
    virtual ~StoreStation() = default;
    int32_t Mass() const;
    int32_t LoadedMass() const;
    bool IsFuelPod() const { return storeType == kFuelPodType; }
    void Inertia(int32_t out[9]) const;
    // Fills the tank; answers what did not fit.
    int32_t AddFuel(int32_t amount);
    // Answers what it gave (all it holds when that is less).
    int32_t DrawFuel(int32_t amount);
    // Type and count, the count cut to the carrier's allowance; the old
    // visible store goes, a new one is hung when attach is set.
    void Set(int16_t stationNumber, CMovingObject* carrier, int16_t type, int16_t count, bool attach = false);
    // The visible store on the carrier (use-counted), or, without a carrier,
    // a preview at the point; null when there is none to show.
    CWorldObject* AttachShape(CMovingObject* carrier, const WorldPoint* point = nullptr);
    void DetachShape();
    // The visible store follows the carrier's pose.
    void UpdateShapePose(CMovingObject* carrier);
    // One store off the pylon as a weapon, launched (armed) or dropped,
    // turned by the aim; null when none was made.
    CWeapon* Release(CMovingObject* carrier, const Placement* aim, int16_t armed);
    bool Loaded() const { return storeType != 0 && count > 0; }

    int8_t storeType = 0;
    uint8_t flags = 0;
    uint8_t count = 0;
    uint8_t rackCapacity = 0;
    int16_t offset[3] = {};
    int32_t fuel = 0;
    CWorldObject* visible = nullptr;  // use-counted
    uint16_t mountAngle = 0;
};

// Station flags.
inline constexpr uint8_t kStationSelected = 0x10;
inline constexpr uint8_t kStationExcluded = 0x01;

class CArmament {
public:
    CArmament() = default;
    ~CArmament();
    CArmament(const CArmament&) = delete;
    CArmament& operator=(const CArmament&) = delete;

    // Makes count empty stations (once; false when the heap is full).
    bool MakeStations(int16_t count);
    int16_t StationCount() const { return stationCount; }
    StoreStation* Station(int16_t number);  // from 1; null outside
    // Loads a station (from 1) of the owner; nothing outside.
    void LoadStation(int16_t number, int16_t type, int16_t count);
    int16_t CountOfType(int16_t type) const;
    // Mass sum >> shift; moment (mass x offset >> shift); station inertia
    // added (each element >> shift) into the caller's matrix.
    int32_t MassProperties(int32_t inertia[9], int16_t shift, int32_t moment[3]) const;

    // The carrier's "sta" pylons, stores named by type, "releaseMode",
    // "ripCount" and "ripInterval".
    void ApplyKeywords(const PropertyList& entries);
    void AttachAllShapes();
    void DetachAllShapes();
    void UpdateShapePoses();
    void SelectAll();
    // Selects the loaded stations of the type, deselects the others.
    void SelectType(int16_t type);
    // The selector of the cockpit: station 1..stations toggles that
    // station's selected flag and answers the new state (1 selected);
    // anything else answers 0 and changes nothing.  ClearSelection clears
    // the flag on every station.
    int16_t ToggleSelected(int16_t number);
    void ClearSelection();
    // The typed release settings: true when the mode changed; the quantity
    // is kept to 0..99.
    bool SetReleaseMode(uint8_t mode);
    void SetQuantity(int16_t n);
    void SetRippleInterval(int16_t tens);
    // The type of the first selected loaded station, 0 when none.
    int16_t SelectedType() const;
    int16_t StoresPerRelease() const;
    // The next loaded, selected station (from 1), 0 when none.
    int16_t NextStation();
    // The store type the next release takes (the cursor stays), 0 none.
    int16_t NextReleaseStoreType();
    // One tick of the release program: bit 0 released this tick, bit 1 the
    // program goes on.
    int16_t Fire();
    // The predicted impact point of a free-fall store (target height
    // 1000000000: the owner's height above the surface).
    void PredictImpact(WorldPoint* out, int32_t targetHeight);
    // The computer pilot's choice against the target: 1 when chosen.
    int16_t ChooseWeaponFor(CWorldObject* target);
    int16_t BeginRelease(int16_t stationIndex);
    // 1 when a release program was started against the target.
    int16_t ShouldRelease(CWorldObject* target, int16_t aimCosine);

    CMovingObject* owner = nullptr;
    StoreStation* stations = nullptr;  // engine heap
    int16_t stationCount = 0;
    uint8_t shown = 0;                 // 'd' while the visible stores hang
    uint8_t chosenType = 0;
    int8_t chosenStation = 0;          // from 0
    uint8_t previousQuality = 0;
    uint8_t releaseMode = 1;
    int8_t cursor = 0;
    uint8_t toRelease = 0;
    int16_t carried = 0;               // ms carried between ticks
    int16_t quantity = 2;
    int16_t rippleInterval = 25;       // 10 ms
    const int8_t* releaseOrder = nullptr;  // zero-terminated station numbers
};

} // namespace sim
