/*
 * Holds a load-out as one store type per station, a fuel amount and a name, and moves it to and
 * from a file. Both Serialize methods use the same order: the station bytes, the 32-bit fuel, then
 * the name. Load and Save wrap them with file access and report each failure they detect as a
 * LoadOutError. The capacity table decides which store type may hang at which station.
 */
#include "frontend/host/LoadOut.h"

#include "formats/ArchiveString.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Resources.h"

namespace vesk {

namespace {

// Stores per station, rows by store type, columns stations 1 to 11.  Station
// 6 takes nothing; station k mirrors station 12 - k.
constexpr uint8_t kCapacity[kStoreTypeCount][kStationCount] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},             // Empty
    {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},             // AIM9L
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},             // ECMpod
    {0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0},             // AGM65B
    {0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0},             // AGM65D
    {0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0},             // AGM65E
    {1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1},             // AGM88
    {0, 0, 4, 4, 0, 0, 0, 4, 4, 0, 0},             // helfir
    {0, 19, 19, 19, 0, 0, 0, 19, 19, 19, 0},       // HVR
    {1, 1, 3, 3, 1, 0, 1, 3, 3, 1, 1},             // durndl
    {1, 1, 3, 3, 1, 0, 1, 3, 3, 1, 1},             // Mk82
    {1, 1, 3, 3, 1, 0, 1, 3, 3, 1, 1},             // Mk82HD
    {1, 1, 3, 3, 1, 0, 1, 3, 3, 1, 1},             // Mk82LG
    {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0},             // Mk83
    {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0},             // Mk83LG
    {0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0},             // Mk84
    {0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0},             // Mk84LG
    {0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0},             // rockeye
};

// The values are row numbers of the table above: AIM9L on station 1, AGM65B on 3 and 9, Mk82 on 4
// and 8, and ECMpod on 11.
constexpr std::array<uint8_t, kStationCount> kDefaultStations = {1, 0, 3, 10, 0, 0, 0, 10, 3, 0, 2};
constexpr uint32_t kDefaultFuel = 2000;

} // namespace

CLoadOut::CLoadOut() : stations(kDefaultStations), fuel(kDefaultFuel) {}

void CLoadOut::Serialize(formats::ByteWriter& out) const {
    out.bytes(stations.data(), stations.size());
    out.u32(fuel);
    formats::WriteArchiveString(out, name);
}

void CLoadOut::Serialize(formats::ByteReader& in) {
    // Everything is read into locals first, so a read that throws partway leaves the load-out
    // unchanged.
    std::array<uint8_t, kStationCount> s;
    in.bytes(s.data(), s.size());
    uint32_t f = in.u32();
    std::string n = formats::ReadArchiveString(in);
    stations = s;
    fuel = f;
    name = std::move(n);
}

// Returns 1 or throws; there is no failing return value.
int CLoadOut::Load(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (plat::ReadWholeFile(path, bytes, &error) != plat::ReadResult::Ok)
        throw LoadOutError("The load-out could not be read: " + error + ".");
    formats::ByteReader in(bytes, path);
    try {
        Serialize(in);
    } catch (const formats::FormatError& e) {
        throw LoadOutError("The load-out file is damaged: " + std::string(e.what()) + ".");
    }
    return 1;
}

int CLoadOut::Save(const std::string& path) const {
    formats::ByteWriter out;
    // The whole content is built in memory before the file is touched.
    Serialize(out);
    std::string error;
    if (!plat::WriteFileAtomically(path, out.data(), &error))
        throw LoadOutError("The load-out could not be saved: " + error + ".");
    return 1;
}

// Type numbers beyond the table have capacity 0 and are emptied as well. Type 7 (helfir) stays on
// station 3, which takes 4, but is cleared from station 2, which takes none.
void CLoadOut::EmptyWhatDoesNotFit() {
    for (int s = 0; s < kStationCount; ++s)
        if (StationCapacity(stations[size_t(s)], s) == 0) stations[size_t(s)] = 0;
}

// The station counts from 0 here, unlike the table's headings: type 8 (HVR) at index 1 is station
// 2 and gives 19. Values out of range give 0.
uint8_t StationCapacity(uint8_t storeType, int station) {
    if (storeType >= kStoreTypeCount || station < 0 || station >= kStationCount) return 0;
    return kCapacity[storeType][station];
}

std::string StoreTypeName(uint8_t storeType) {
    // An unknown type gives an empty name instead of loading an unrelated string.
    if (storeType >= kStoreTypeCount) return {};
    return plat::LoadString(kStoreNameStringBase + storeType);
}

} // namespace vesk
