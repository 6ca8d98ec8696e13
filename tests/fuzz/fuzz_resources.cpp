// Resource archive images: refused with FormatError or read whole; what is
// read writes back to an image that reads as the same archive.
#include "formats/ByteIo.h"
#include "platform/base/Resources.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plat::ResourceArchive archive;
    try {
        archive = plat::ResourceArchive::FromBytes({data, size});
    } catch (const formats::FormatError&) {
        return 0;
    }
    const plat::ResourceArchive again = plat::ResourceArchive::FromBytes(archive.ToBytes());
    if (again.entries() != archive.entries()) std::abort();
    for (const auto& [key, bytes] : archive.entries()) {
        auto found = key.name.empty() ? archive.Find(key.type, key.id) : archive.Find(key.type, key.name);
        if (!found || found->size() != bytes.size()) std::abort();
    }
    return 0;
}
