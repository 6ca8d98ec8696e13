/*
 * Wraps resource, folder and registry lookups so that a failure yields an empty or unchanged
 * result instead of an error.
 */
#include "frontend/host/HostRoutines.h"

#include "frontend/host/GamePrefs.h"
#include "platform/base/Resources.h"
#include "platform/base/Wildcard.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vesk {

namespace {

constexpr size_t kResStringMax = 255;

} // namespace

bool LoadResString(uint32_t id, std::string& out) {
    out.clear();
    const auto found = plat::ModuleResources().Find("STRING", id);
    if (!found) return false;
    out.assign(found->begin(), found->begin() + std::ptrdiff_t(std::min(found->size(), kResStringMax)));
    return true;
}

void ListFiles(std::vector<std::string>& out, const std::string& pattern) {
    const size_t slash = pattern.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash == 0 ? 1 : slash);
    const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened sets ec and ends the loop before its first pass; typeError is
    // separate so that one unreadable entry is merely skipped.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::string name = it->path().filename().string();
        if (plat::MatchesWildcard(name, mask)) names.push_back(std::move(name));
    }
    // Only the new names are sorted; those already in out stay in front.
    std::sort(names.begin(), names.end());
    out.insert(out.end(), names.begin(), names.end());
}

std::string GetRegistryString(const std::string& key, const char* valueName, size_t maxLength) {
    return RegGetString(key, valueName ? valueName : "", maxLength);
}

} // namespace vesk
