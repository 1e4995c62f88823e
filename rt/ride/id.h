// VRtRideId: who recorded a ride and which ride it is: the machine
// identifier (from the network adapters' hardware addresses), the ride GUID
// given by the car's control system and the identifier of the current ride
// fragment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The hardware addresses of the network adapters, first byte first.
using VHardwareAddresses = std::vector<std::vector<uint8_t>>;

// The adapters of this machine with a hardware address (getifaddrs,
// AF_PACKET); empty when the list cannot be read.
VHardwareAddresses ListHardwareAddresses();

// The machine identifier made from the addresses: each read as an unsigned
// big-endian number; the largest universally administered one when it is not
// 0, else the largest locally administered one (bit 1 of the first byte
// set); in base 36, empty for 0. Addresses longer than 8 bytes keep their
// last 8 bytes.
std::wstring MakeMachineId(const VHardwareAddresses& addresses);

// MakeMachineId of this machine's adapters; never fails (possibly empty).
std::wstring GetMachineId();

class VRtRideId
{
public:
    // Asks the operating system for the machine identifier again.
    VRtRideId();
    VRtRideId(std::wstring machineId, std::wstring guid, std::wstring fragmentId)
        : machineId(std::move(machineId)), guid(std::move(guid)), fragmentId(std::move(fragmentId))
    {
    }

    std::wstring machineId;
    std::wstring guid;
    std::wstring fragmentId;

    bool operator==(const VRtRideId&) const = default;

    // "machine : GUID : fragment", as the log and the ride directory keep it.
    std::wstring ToString() const;
    // "GUID: … / FRAG: …", as the status bar shows it.
    std::wstring ToDisplayText() const;
    // A ride without a fragment gets one: the GUID, when empty too, becomes
    // the base-36 text of the point's time stamp and the fragment that of
    // the current time (both seconds since 1970). Identifiers that a control
    // message gave stay as they are. True when something was made.
    bool MakeMissing(uint64_t pointTime, uint64_t now);

    // Writes "ids" of the ride folder of that index (ride_description.cpp)
    // and logs it; false, with an error line naming the path, when the file
    // cannot be written.
    bool SaveToRideFolder(uint64_t index) const;
    // The three texts from "ids" of that folder; empty for absent keys or a
    // missing or foreign file.
    void LoadFromRideFolder(uint64_t index);
    // The same from "ids" of the folder at that path.
    void LoadFromRideFolder(const std::wstring& folder);
};
