// A UDP port that no socket of this machine holds: the kernel's own choice
// for a socket bound to port 0, let go at once for the test to bind a moment
// later.  Ports counted from the process id collided with the ports the
// kernel had already handed to other sockets (its free range overlaps
// theirs) when many test programs ran at once; the kernel chooses among the
// ports nobody holds.  A port is never handed out twice in one process.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <stdexcept>

namespace testsupport {

inline uint16_t FreshPort() {
    static std::set<uint16_t> given;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            break;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = 0;
        socklen_t length = sizeof a;
        uint16_t port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port = ntohs(a.sin_port);
        ::close(fd);
        if (port != 0 && given.insert(port).second)
            return port;
    }
    throw std::runtime_error("no free UDP port");
}

} // namespace testsupport
