/*
 * Gives each sound event a registry key and fills in a default WAVE file name where the user has
 * none. InstallDefaultSoundScheme walks the program's events and then the system's, builds each
 * key and hands it to InstallDefault, which first asks HasDefaultValue so that a user's choice is
 * not overwritten.
 */
#include "frontend/host/SoundScheme.h"

#include "frontend/host/SoundInfo.h"
#include "platform/base/Registry.h"

#include <array>
#include <cstring>

namespace vesk {

namespace {

constexpr int kExtraEvents = 3;
const char* const kExtra[kExtraEvents] = {"ZevMusic", "ZevWin", "ZevLose"};
const char* const kSystem[] = {"AppGPFault", "SystemQuestion", "SystemExclamation", "SystemAsterisk"};

const std::array<const char*, kSoundEventCount + kExtraEvents>& EventTable() {
    // Built on the first call and kept for the program's life, so the spans handed out stay valid.
    // The engine's events take places 0 to 50, the extra ones 51 to 53.
    static const auto table = [] {
        std::array<const char*, kSoundEventCount + kExtraEvents> t{};
        for (int i = 0; i < kSoundEventCount; ++i) t[size_t(i)] = kSoundEvents[i].name;
        for (int i = 0; i < kExtraEvents; ++i) t[size_t(kSoundEventCount + i)] = kExtra[i];
        return t;
    }();
    return table;
}

bool HasDefaultValue(const std::string& key) {
    plat::HKEY k = nullptr;
    // A key that cannot be opened counts as one without a value.
    if (plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, key.c_str(), 0, plat::KEY_QUERY_VALUE, &k) !=
        plat::ERROR_SUCCESS)
        return false;
    uint32_t size = 0;
    // Only the size is asked for; an empty text is a value too and counts as found.
    const bool found = plat::RegQueryValueEx(k, nullptr, nullptr, nullptr, nullptr, &size) == plat::ERROR_SUCCESS;
    plat::RegCloseKey(k);
    return found;
}

// Writes the event's default file when its key has no default value.
bool InstallDefault(const std::string& key, const std::string& event) {
    if (HasDefaultValue(key)) return false;
    plat::HKEY k = nullptr;
    if (plat::RegCreateKey(plat::HKEY_CURRENT_USER, key.c_str(), &k) != plat::ERROR_SUCCESS) return false;
    const std::string file = DefaultSchemeFile(event);
    // The length takes in the closing zero: "ZevGear.wav" is written as 12 bytes.
    const int32_t rc = plat::RegSetValueEx(k, nullptr, 0, plat::REG_SZ, reinterpret_cast<const uint8_t*>(file.c_str()),
                                           uint32_t(file.size() + 1));
    plat::RegCloseKey(k);
    return rc == plat::ERROR_SUCCESS;
}

} // namespace

std::string SchemeEventKey(const std::string& event) {
    return std::string(kSchemeAppKey) + "\\" + event + "\\.Current";
}

std::string SystemSchemeEventKey(const std::string& event) {
    return std::string(kSystemSchemeKey) + "\\" + event + "\\.Current";
}

std::span<const char* const> ProgramSoundEvents() { return EventTable(); }

std::span<const char* const> SystemSoundEvents() { return kSystem; }

std::string DefaultSchemeFile(const std::string& event) { return event + ".wav"; }

int InstallDefaultSoundScheme() {
    plat::RegistryWriteBatch batch;
    int written = 0;
    // A value written adds 1; a value already there and a failed write both add 0.
    for (const char* event : ProgramSoundEvents()) written += InstallDefault(SchemeEventKey(event), event);
    for (const char* event : SystemSoundEvents()) written += InstallDefault(SystemSchemeEventKey(event), event);
    return written;
}

} // namespace vesk
