#include "engine/aircraft/Armament.h"

#include "engine/core/Heap.h"
#include "engine/core/MovingObject.h"

#include <cstring>
#include <new>

namespace sim {
namespace {

constexpr StoreTypeRow kStores[kStoreTypeCount + 1] = {
    {0, "", 0, 0, 0, 0, 0, 0},
    {6327, "AGM88", 0x218, 10, 500, 1, 0, 145},
    {4031, "AGM65E", 0x214, 20, 335, 1, 0, 83},
    {4031, "AGM65B", 0x211, 20, 335, 1, 0, 83},
    {4031, "AGM65D", 0x212, 20, 335, 1, 0, 83},
    {806, "helfir", 0x214, 20, 264, 2, 50, 32},
    {473, "HVR", 0x010, 5, 158, 8, 25, 20},
    {3417, "durndl", 0x100, 5, 100, 3, 50, 220},
    {15897, "Mk84LG", 0x204, 10, 264, 1, 0, 945},
    {7957, "Mk83LG", 0x204, 10, 264, 1, 0, 445},
    {4486, "Mk82LG", 0x204, 10, 264, 1, 0, 192},
    {15897, "Mk84", 0x100, 10, 264, 1, 0, 945},
    {7957, "Mk83", 0x100, 10, 264, 1, 0, 445},
    {4486, "Mk82", 0x100, 10, 264, 3, 25, 192},
    {4486, "Mk82HD", 0x100, 10, 264, 3, 25, 192},
    {1495, "AIM9L", 0x232, 10, 430, 1, 0, 23},
    {746, "rapier", 0x232, 40, 210, 1, 0, 13},
    {1495, "AMRAAM", 0x238, 50, 500, 1, 0, 48},
    {9639, "gainful", 0x238, 50, 984, 1, 0, 177},
    {3961, "ECMpod", 0, 0, 0, 0, 0, 0},
    {31005, "gaspod6", 0, 0, 0, 0, 0, 0},
    {788, "rnd105", 0x100, 3, 150, 1, 0, 75},
    {6309, "rnd210", 0x100, 3, 264, 1, 0, 600},
    {5258, "rockeye", 0, 0, 0, 0, 0, 0},
    {841, "wasp", 0, 0, 0, 0, 0, 0},
    {1419, "guybmb", 0x100, 10, 264, 100, 50, 0},
};

} // namespace

const StoreTypeRow& StoreType(int16_t type) {
    return (type >= 1 && type <= kStoreTypeCount) ? kStores[type] : kStores[0];
}

int32_t StoreTypeMass(int16_t type, int16_t count) {
    return int32_t{StoreType(type).mass} * count;
}

int16_t StoreTypeByText(const char* text) {
    if (!text)
        return 0;
    for (int16_t t = 1; t <= kStoreTypeCount; ++t) {
        if (std::strcmp(kStores[t].name, text) == 0)
            return t;
    }
    return 0;
}

int32_t StoreStation::Mass() const {
    if (storeType == 0)
        return 0;
    if (IsFuelPod())
        return int32_t{count} * fuel;
    return StoreTypeMass(storeType, count);
}

int32_t StoreStation::LoadedMass() const {
    return StoreTypeMass(storeType, count);
}

void StoreStation::Inertia(int32_t out[9]) const {
    for (int i = 0; i < 9; ++i)
        out[i] = 0;
    const int32_t m = Mass() / 16;
    const int32_t x = offset[0], y = offset[1], z = offset[2];
    out[0] = static_cast<int32_t>((int64_t{m} * (y * y + z * z)) >> 12);
    out[4] = static_cast<int32_t>((int64_t{m} * (x * x + z * z)) >> 12);
    out[8] = static_cast<int32_t>((int64_t{m} * (x * x + y * y)) >> 12);
}

int32_t StoreStation::AddFuel(int32_t amount) {
    const int32_t room = LoadedMass();
    if (fuel + amount > room) {
        const int32_t left = fuel + amount - room;
        fuel = room;
        return left;
    }
    fuel += amount;
    return 0;
}

int32_t StoreStation::DrawFuel(int32_t amount) {
    if (fuel < amount) {
        const int32_t given = fuel;
        fuel = 0;
        return given;
    }
    fuel -= amount;
    return amount;
}

void StoreStation::Set(int16_t stationNumber, CMovingObject* carrier, int16_t type, int16_t n) {
    if (type < 0 || type > kStoreTypeCount)
        type = 0;
    const int32_t allowance = carrier ? carrier->MaxStoreCount(stationNumber, type) : n;
    if (n > allowance)
        n = static_cast<int16_t>(allowance);
    if (n < 0)
        n = 0;
    storeType = static_cast<int8_t>(n == 0 ? 0 : type);
    count = static_cast<uint8_t>(n);
    rackCapacity = static_cast<uint8_t>((n > 1 || allowance > 3) ? allowance : 1);
    flags = 0;
    fuel = 0;
}

CArmament::~CArmament() {
    for (int16_t i = 0; i < stationCount; ++i)
        stations[i].~StoreStation();
    MemFree(stations);
}

bool CArmament::MakeStations(int16_t count) {
    if (stations || count <= 0)
        return false;
    void* block = MemAlloc(static_cast<uint32_t>(sizeof(StoreStation) * count));
    if (!block)
        return false;
    stations = static_cast<StoreStation*>(block);
    for (int16_t i = 0; i < count; ++i)
        new (&stations[i]) StoreStation();
    stationCount = count;
    return true;
}

StoreStation* CArmament::Station(int16_t number) {
    if (number < 1 || number > stationCount)
        return nullptr;
    return &stations[number - 1];
}

void CArmament::LoadStation(int16_t number, int16_t type, int16_t n) {
    if (StoreStation* s = Station(number))
        s->Set(number, owner, type, n);
}

int16_t CArmament::CountOfType(int16_t type) const {
    int16_t sum = 0;
    for (int16_t i = 0; i < stationCount; ++i) {
        if (stations[i].storeType == type)
            sum = static_cast<int16_t>(sum + stations[i].count);
    }
    return sum;
}

int32_t CArmament::MassProperties(int32_t inertia[9], int16_t shift, int32_t moment[3]) const {
    moment[0] = moment[1] = moment[2] = 0;
    int32_t sum[9] = {};
    int32_t mass = 0;
    for (int16_t i = 0; i < stationCount; ++i) {
        const StoreStation& s = stations[i];
        const int32_t m = s.Mass();
        mass += m;
        for (int k = 0; k < 3; ++k)
            moment[k] += static_cast<int32_t>((int64_t{m} * s.offset[k]) >> shift);
        int32_t one[9];
        s.Inertia(one);
        for (int k = 0; k < 9; ++k)
            sum[k] += one[k];
    }
    for (int k = 0; k < 9; ++k)
        inertia[k] += sum[k] >> shift;
    return mass >> shift;
}

} // namespace sim
