// The stores table, store stations and the armament of a carrier: which
// stores hang where, their mass and inertia for the flight model, and the
// fuel in external tanks.
#pragma once

#include "engine/core/GrowList.h"

#include <cstdint>

namespace sim {

class CMovingObject;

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
    // Type and count, the count cut to the carrier's allowance.
    void Set(int16_t stationNumber, CMovingObject* carrier, int16_t type, int16_t count);

    int8_t storeType = 0;
    uint8_t flags = 0;
    uint8_t count = 0;
    uint8_t rackCapacity = 0;
    int16_t offset[3] = {};
    int32_t fuel = 0;
    uint16_t mountAngle = 0;
};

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

    CMovingObject* owner = nullptr;
    StoreStation* stations = nullptr;  // engine heap
    int16_t stationCount = 0;
};

} // namespace sim
