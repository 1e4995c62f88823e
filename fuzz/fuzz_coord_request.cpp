// libFuzzer target: arbitrary bytes as what a client of the coordinate
// server sends on one loopback connection. The server runs for the whole
// fuzzing run with a point pair and a small way published, as during a
// ride; each input is one connection that sends the bytes, closes its
// sending side and reads the replies until the server closes. Bad requests
// must end that connection only, never crash the server or leave the
// client waiting.
#include "rt/net/coord_server.h"
#include "rt/tests/net/coord_sample_way.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace
{
// Made at the first call, from LLVMFuzzerInitialize.
VRtCoordServer& CoordRequestServer()
{
    static VRtCoordServer server(0);
    return server;
}

void StopCoordRequestServer()
{
    CoordRequestServer().Shutdown();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VRtCoordServer& server = CoordRequestServer();
    server.SetAprinfo(coordtest::MakeAprinfo());
    server.SetPointPair(VRtDppPair{1000, 11000, 2000, 11250});
    server.SetRideTime(1700000000);
    server.SetRideDirection(1);
    server.SetStation(VRtStationTexts{L"ВПС-1", L"F-1"});
    if (!server.LogStarted())
        std::abort();
    std::atexit(StopCoordRequestServer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    if (socketFd < 0)
        std::abort();
    // The server answers at once; ten seconds without a byte mean it hangs.
    timeval wait{10, 0};
    setsockopt(socketFd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(socketFd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(CoordRequestServer().GetPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The fuzzer's timer signal interrupts a socket call that has a timeout
    // (EINTR); such a call is simply made again.
    int connected;
    do
        connected = connect(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    if (connected != 0 && errno != EISCONN)
        std::abort();
    size_t sent = 0;
    while (sent < size)
    {
        const ssize_t n = send(socketFd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // The server may close after a bad signature before it read all.
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    shutdown(socketFd, SHUT_WR);
    char reply[4096];
    for (;;)
    {
        const ssize_t n = recv(socketFd, reply, sizeof reply, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            break;
        if (n < 0 && errno != EINTR)
            __builtin_trap();
    }
    close(socketFd);
    return 0;
}
