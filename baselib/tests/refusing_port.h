// A loopback TCP port held and never listened on, for the tests of refused
// connections: connecting to it is refused, and no other program can take
// the port while the test runs (a port found free and closed could be).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

class VRefusingPort
{
public:
    VRefusingPort() : fd(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof(a);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            throw std::runtime_error("no loopback port to hold");
        port = ntohs(a.sin_port);
    }
    ~VRefusingPort()
    {
        if (fd >= 0)
            close(fd);
    }
    VRefusingPort(const VRefusingPort&) = delete;
    VRefusingPort& operator=(const VRefusingPort&) = delete;

    std::string Text() const { return std::to_string(port); }

    const int fd;
    int port = 0;
};
