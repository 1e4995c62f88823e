// A loopback port that receives the main frame's broadcasts (start-up,
// ride announcements) and is never read, so benchmarks that make a frame
// send nothing off the machine.
#pragma once

#include "rt/shell/main_frame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

inline unsigned short BroadcastSink()
{
    static const int fd = []
    {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        return s;
    }();
    sockaddr_in address{};
    socklen_t size = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// A main frame's setup that opens no listening port and broadcasts only to
// the sink.
inline VRtFrameSetup LoopbackFrameSetup()
{
    VRtFrameSetup setup;
    setup.ports.coordServer = 0;
    setup.ports.receiver = 0;
    setup.ports.coordPacket = 0;
    setup.ports.broadcast = BroadcastSink();
    setup.ports.broadcastAddress = "127.0.0.1";
    return setup;
}
