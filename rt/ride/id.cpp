/*
 * Builds a machine id from the network interfaces' hardware addresses and gives a ride its missing
 * ids. The constructor sets the machine part; MakeMissing later derives the others from times.
 */
#include "rt/ride/id.h"

#include "baselib/file_name.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <sys/socket.h>

VHardwareAddresses ListHardwareAddresses()
{
    VHardwareAddresses out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (const ifaddrs* it = list; it; it = it->ifa_next)
    {
        // ifa_addr may be null; only AF_PACKET entries carry a hardware address.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        // At most the eight bytes of sll_addr, which also fit MakeMachineId's 64-bit number.
        const size_t length = std::min<size_t>(ll->sll_halen, sizeof(ll->sll_addr));
        if (length == 0)
            continue;
        out.emplace_back(ll->sll_addr, ll->sll_addr + length);
    }
    freeifaddrs(list);
    return out;
}

std::wstring MakeMachineId(const VHardwareAddresses& addresses)
{
    uint64_t universal = 0;
    uint64_t local = 0;
    for (const auto& address : addresses)
    {
        if (address.empty())
            continue;
        uint64_t number = 0;
        for (uint8_t byte : address)
            number = (number << 8) | byte;
        // Bit 0x02 marks a locally administered address, used only without a universal one. Taking
        // the largest makes the listing order irrelevant; an all-zero address never wins.
        uint64_t& best = (address.front() & 0x02) ? local : universal;
        best = std::max(best, number);
    }
    return ToBase36(universal != 0 ? universal : local);
}

std::wstring GetMachineId()
{
    return MakeMachineId(ListHardwareAddresses());
}

VRtRideId::VRtRideId() : machineId(GetMachineId()) {}

std::wstring VRtRideId::ToString() const
{
    return machineId + L" : " + guid + L" : " + fragmentId;
}

std::wstring VRtRideId::ToDisplayText() const
{
    return L"GUID: " + guid + L" / FRAG: " + fragmentId;
}

bool VRtRideId::MakeMissing(uint64_t pointTime, uint64_t now)
{
    // An existing fragment id leaves both ids untouched; without one, a guid already set is still
    // kept.
    if (!fragmentId.empty())
        return false;
    if (guid.empty())
        guid = ToBase36(pointTime);
    fragmentId = ToBase36(now);
    return true;
}
