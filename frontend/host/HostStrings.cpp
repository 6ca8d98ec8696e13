/*
 * Reads texts from the program's string table, with a built-in title when that entry is empty.
 */
#include "frontend/host/HostStrings.h"

#include "platform/base/Resources.h"

namespace vesk {

std::string LoadHostString(uint32_t id) { return plat::LoadString(id); }

std::string AppTitle() {
    std::string title = LoadHostString(kStrAppTitle);
    return title.empty() ? std::string("Zev Vesk") : title;
}

} // namespace vesk
