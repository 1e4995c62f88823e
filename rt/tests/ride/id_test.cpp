/*
 * Checks how network adapter addresses become a machine identifier in base 36, and that a default
 * ride identity carries the identifier of the machine it runs on. It also covers reading the
 * appearance number from a .ui file in a given folder. The address cases use literal input, while
 * the machine test compares two calls, since its value differs from host to host.
 */
#include "rt/ride/id.h"
#include "rt/rt_utils.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/file_name.h"

#include <gtest/gtest.h>

using namespace rttest;

// Bit 0x02 of the first byte marks a local address. 02:00:00:00:00:01 is the larger number, yet
// 00:00:00:00:00:05 wins and gives 5.
TEST(MachineId, LargestUniversalAddressElseLargestLocal)
{
    const struct
    {
        VHardwareAddresses adapters;
        const wchar_t* id;
    } cases[] = {
        {{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}, L"1fmsso66"},
        {{{0x02, 0, 0, 0, 0, 0x01}, {0, 0, 0, 0, 0, 0x05}}, L"5"},
        {{{0x02, 0, 0, 0, 0, 0x01}}, L"s27to3cx"},
        {{}, L""},
        // A loopback-like all-zero address counts as nothing.
        {{{0, 0, 0, 0, 0, 0}, {0x02, 0, 0, 0, 0, 0x01}}, L"s27to3cx"},
        {{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F}}, L"1fmsso67"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeMachineId(c.adapters), c.id) << ToNarrow(c.id);
}

TEST(MachineId, ThisMachineAndTheRideId)
{
    const std::wstring id = GetMachineId();
    EXPECT_EQ(id, MakeMachineId(ListHardwareAddresses()));
    VRtRideId ride;
    EXPECT_EQ(ride.machineId, id);
    EXPECT_EQ(ride.guid, L"");
    EXPECT_EQ(ride.fragmentId, L"");
    VRtRideId copy(L"m", L"g", L"f");
    copy = copy;
    EXPECT_EQ(copy, VRtRideId(L"m", L"g", L"f"));
}

TEST(ToBase36, EdgeValues)
{
    EXPECT_EQ(ToBase36(0), L"");
    EXPECT_EQ(ToBase36(35), L"z");
    EXPECT_EQ(ToBase36(36), L"10");
    // Values negative as signed give the empty text; no identifier reaches them.
    EXPECT_EQ(ToBase36(UINT64_MAX), L"");
    EXPECT_EQ(ToBase36(INT64_MAX), L"1y2p0ij32e8e7");
}

TEST(Appearance, FromUiFile)
{
    TempDir dir;
    EXPECT_EQ(ReadAppearance(VFileName(dir.WFile("missing"), L"")), 0);
    WriteAll(dir.File(".ui"), "other=5\n");
    EXPECT_EQ(ReadAppearance(VFileName(dir.Wide(), L"")), 0);
    // A byte order mark before the key and a CRLF after the number must not stop 2 being read.
    WriteAll(dir.File(".ui"), "\xEF\xBB\xBF"
                              "appearance=2\r\n");
    EXPECT_EQ(ReadAppearance(VFileName(dir.Wide(), L"")), 2);
    EXPECT_TRUE(StartSockets());
    EXPECT_TRUE(StopSockets());
}
