// The UDP library under the network transport: started once for the
// program, and the text form of an address ("host", "host:port").
#pragma once

#include <enet/enet.h>

#include <cstdint>
#include <string>

namespace plat::net {

// Starts the library on first use (it stays up until the program ends);
// false when it cannot start.
bool EnsureEnet();

// "name" or "name:port" (a dotted address or a host name); the default port
// when none is given.  False for an empty text, a bad port or a name that
// does not resolve.
bool ParseAddress(const std::string& text, uint16_t defaultPort, ENetAddress& out);

// "a.b.c.d:port".
std::string AddressText(const ENetAddress& address);

} // namespace plat::net
