// A load-out: the store type on each of the aircraft's 11 stations, the fuel
// and a name, kept in ".lod" files.
//
// ".lod" layout (little-endian): 11 station bytes (stations 1 to 11), the
// fuel as u32 pounds, the name as an archive string (formats/ArchiveString.h).
#pragma once

#include "formats/ByteIo.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vesk {

constexpr int kStationCount = 11;
constexpr int kStoreTypeCount = 18;  // store types 0 ("Empty") to 17
constexpr uint32_t kStoreNameStringBase = 30000;  // the name of type t is string 30000 + t

// A load-out file that cannot be read or written.  what() is a sentence for
// the user's message box, naming the file and the reason.
class LoadOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CLoadOut {
public:
    // The default load-out: AIM9L, Empty, AGM65B, Mk82, Empty, Empty, Empty,
    // Mk82, AGM65B, Empty, ECMpod; 2000 pounds of fuel; no name.
    CLoadOut();
    CLoadOut(const CLoadOut&) = default;
    CLoadOut& operator=(const CLoadOut& other) = default;  // stations, fuel and name

    // Storing: appends the ".lod" layout.
    void Serialize(formats::ByteWriter& out) const;
    // Loading: reads the ".lod" layout; throws formats::FormatError when the
    // bytes are cut short or the name's length runs past them.  The load-out
    // is unchanged then.  Bytes after the name are ignored.  Store types
    // above 17 are kept as they are.
    void Serialize(formats::ByteReader& in);

    // Read or write a ".lod" file; 1 on success, LoadOutError otherwise.  A
    // failed Load leaves the load-out unchanged; Save replaces the file
    // atomically, so a failed Save leaves the old file as it was.
    int Load(const std::string& path);
    int Save(const std::string& path) const;

    // A store that its station does not carry (a type above 17 included)
    // becomes Empty, as the load-out screen shows and keeps it.
    void EmptyWhatDoesNotFit();

    std::array<uint8_t, kStationCount> stations{};  // store type of stations 1 to 11
    uint32_t fuel = 0;                               // pounds
    std::string name;
};

// How many stores of `storeType` station `station` (0 to 10) carries; 0 when
// it takes none of them, and for a type or station out of range.
uint8_t StationCapacity(uint8_t storeType, int station);

// The store's name from the string table (string 30000 + type), which is
// also the name the engine knows the store by; empty for a type above 17.
std::string StoreTypeName(uint8_t storeType);

} // namespace vesk
