// The state broadcast: a text sent to every program of the car's network as
// UDP datagrams to the broadcast address, three times 200 ms apart. The
// call blocks its thread for the two pauses (about 400 ms). It is a
// best-effort announcement: a socket that cannot be opened, configured or
// sent through is logged at level 1 and the remaining passes go on.
#pragma once

#include <cstdint>
#include <string>

constexpr unsigned short STATE_BROADCAST_PORT = 2423;

// The envelope of a state broadcast: a JSON object with "meta" (protocol and
// software version, the local time) and "common" ("code", "comment" when
// not empty, the control-system object "strikon" when not empty, and
// "NumPac", the process-wide packet counter, which every call advances).
// The comment is escaped for JSON; the object must already be JSON and goes
// in as it stands. Lines end with a line feed. The user-interface thread and
// the ride thread both build broadcasts; the counter is atomic.
std::wstring BuildBroadcastMessage(int code, const std::wstring& comment,
                                   const std::wstring& object);
// The value that the next broadcast will carry as "NumPac".
uint32_t GetBroadcastPacketCounter();

// Sends the UTF-8 bytes of the text (no terminating zero) in one datagram
// per pass to the address (the limited broadcast address unless a test
// gives another) and the port.
void SendBroadcast(unsigned short port, const std::wstring& text,
                   const std::string& address = "255.255.255.255");
