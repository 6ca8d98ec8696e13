// Registry files: any bytes parse (bad lines skipped) and what was read
// formats to a text that reads back, without a bad line, as the same store.
#include "platform/base/Registry.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const plat::RegistryStore store = plat::RegistryStore::Parse(text);
    plat::RegistryStore::ParseReport report;
    const plat::RegistryStore again = plat::RegistryStore::Parse(store.Format(), &report);
    if (report.badLines != 0 || !(again == store)) std::abort();
    return 0;
}
