// Load-out files (".lod"): any bytes either read as a load-out or are refused
// with FormatError; what was read writes back to bytes that read as the same
// load-out, and emptying the stores no station carries leaves only stores
// that fit.
#include "formats/ByteIo.h"
#include "frontend/host/LoadOut.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    vesk::CLoadOut load;
    try {
        formats::ByteReader in(bytes, "fuzz.lod");
        load.Serialize(in);
    } catch (const formats::FormatError&) {
        return 0;
    }
    formats::ByteWriter out;
    load.Serialize(out);
    vesk::CLoadOut again;
    formats::ByteReader back(out.data(), "again.lod");
    again.Serialize(back);
    if (again.stations != load.stations || again.fuel != load.fuel || again.name != load.name) std::abort();
    again.EmptyWhatDoesNotFit();
    for (int s = 0; s < vesk::kStationCount; ++s) {
        const uint8_t type = again.stations[size_t(s)];
        if (type != 0 && vesk::StationCapacity(type, s) == 0) std::abort();
        if (type != load.stations[size_t(s)] && type != 0) std::abort();
    }
    return 0;
}
