// The state broadcast: a text sent to every program of the car's network as
// UDP datagrams to the broadcast address, three times 200 ms apart. The
// call blocks its thread for the two pauses (about 400 ms). It is a
// best-effort announcement: a socket that cannot be opened, configured or
// sent through is logged at level 1 and the remaining passes go on.
#pragma once

#include <string>

constexpr unsigned short STATE_BROADCAST_PORT = 2423;

// Sends the UTF-8 bytes of the text (no terminating zero) in one datagram
// per pass to the address (the limited broadcast address unless a test
// gives another) and the port.
void SendBroadcast(unsigned short port, const std::wstring& text,
                   const std::string& address = "255.255.255.255");
