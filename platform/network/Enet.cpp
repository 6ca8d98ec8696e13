/*
 * Starts ENet once and converts between address text and ENet addresses; ParseAddress makes sure
 * the library is up before it resolves a name.
 */
#include "platform/network/Enet.h"

#include <cstdlib>

namespace plat::net {

bool EnsureEnet() {
    // The static runs its initialiser once, so a failed start is remembered and not retried.
    static const bool started = [] {
        if (enet_initialize() != 0) return false;
        std::atexit(enet_deinitialize);
        return true;
    }();
    return started;
}

bool ParseAddress(const std::string& text, uint16_t defaultPort, ENetAddress& out) {
    if (text.empty() || !EnsureEnet()) return false;
    std::string host = text;
    uint32_t port = defaultPort;
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        const std::string digits = text.substr(colon + 1);
        // Five digits at most keep the value at 99999 or less, so it cannot overflow before the
        // range check.
        if (digits.empty() || digits.size() > 5) return false;
        port = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            port = port * 10 + uint32_t(c - '0');
        }
        if (port == 0 || port > 65535) return false;
    }
    if (host.empty()) return false;
    if (enet_address_set_host(&out, host.c_str()) != 0) return false;
    out.port = uint16_t(port);
    return true;
}

std::string AddressText(const ENetAddress& address) {
    char ip[64] = {};
    if (enet_address_get_host_ip(&address, ip, sizeof ip) != 0) return "?";
    return std::string(ip) + ":" + std::to_string(address.port);
}

} // namespace plat::net
