// The section's writer thread against the ride thread: long rides that wrap
// the frames kept in memory, records of their own between frames, and bytes
// put by name between frame records. Also built for ThreadSanitizer.
#include "rt/ride/id.h"
#include "rt/ride/store.h"

#include "rt/tests/ride/folder_test_util.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/live/parameter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using ridetest::Folder;
using ridetest::ReadBytes;
using ridetest::RideFile;
using ridetest::TempRoot;

template <class T> std::vector<T> Records(const fs::path& path)
{
    const std::string bytes = ReadBytes(path);
    std::vector<T> out(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

VRtParameter Frame(uint32_t i)
{
    VRtParameter f;
    f.frameNumber = i;
    f.absCoord = 5000.0 + 0.25 * i;
    f.wayPassed = 0.25 * i;
    f.speed = static_cast<float>(i % 300);
    f.bkRight.value = static_cast<float>(i);
    f.hadrware = i % 3 == 0;
    f.buttonFlags.Set(1, i % 2 == 0);
    f.rfidLabel = i % 997 == 0 ? 10000 + i : 0;
    f.curveSide = 0;
    return f;
}

class RideStoreWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ridetest::ClearTempRoot();
    }
};
} // namespace

// A section's end releases every overstep record the detectors held back,
// thousands on a long rough ride, with no frame between them: they go on to
// the file as they come, with no more than a few MB waiting in memory, and
// none is lost or out of order.
TEST_F(RideStoreWriterTest, ABurstOfOverstepRecordsGoesToTheFileAsItComes)
{
    constexpr uint32_t frames = 500;
    constexpr uint32_t records = 4000; // 8 MB
    constexpr uint64_t waiting = 3 * 1024 * 1024;
    VRideOverstepRecord record{};
    {
        VRtRideStore store;
        VAprinfo apr;
        store.OpenSection(apr, L"", L"", L"", VFileName(L"/r.dfx"), VDateTime(), 0,
                          VRtRideId(L"m", L"g", L"f"));
        for (uint32_t i = 0; i < frames; ++i)
            store.WriteFrame(Frame(i));
        for (uint32_t k = 0; k < records; ++k)
        {
            std::memcpy(record.data(), &k, sizeof k);
            store.WriteOverstepRecord(record);
        }
        const uint64_t onDisk = fs::file_size(RideFile(0, "oversteps"));
        EXPECT_GE(onDisk + waiting, uint64_t{records} * RIDE_OVERSTEP_RECORD_SIZE);
        store.FinalizeAll();
        EXPECT_TRUE(store.GetFailedOutputs().empty());
    }
    const std::string oversteps = ReadBytes(RideFile(0, "oversteps"));
    ASSERT_EQ(oversteps.size(), uint64_t{records} * RIDE_OVERSTEP_RECORD_SIZE);
    uint32_t wrong = 0;
    for (uint32_t k = 0; k < records; ++k)
    {
        uint32_t at = 0;
        std::memcpy(&at, oversteps.data() + k * RIDE_OVERSTEP_RECORD_SIZE, sizeof at);
        wrong += at != k;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(Records<double>(RideFile(0, "absCoord")).size(), frames);
}

// Many more frames than a section keeps for its writer, with overstep
// records between them and the ride thread asking for the writer's progress
// meanwhile: every file holds every record in order.
TEST_F(RideStoreWriterTest, LongRideKeepsEveryRecordInOrder)
{
    constexpr uint32_t n = 50000;
    VRideOverstepRecord record{};
    {
        VRtRideStore store;
        VAprinfo apr;
        store.OpenSection(apr, L"", L"", L"", VFileName(L"/r.dfx"), VDateTime(), 0,
                          VRtRideId(L"m", L"g", L"f"));
        uint64_t lastWritten = 0;
        for (uint32_t i = 0; i < n; ++i)
        {
            store.WriteFrame(Frame(i));
            if (i % 1000 == 999)
            {
                std::memcpy(record.data(), &i, sizeof i);
                store.WriteOverstepRecord(record);
                const uint64_t written = store.GetSection(0).GetWrittenFrames();
                EXPECT_GE(written, lastWritten);
                EXPECT_LE(written, i + 1);
                lastWritten = written;
                EXPECT_TRUE(store.GetFailedOutputs().empty());
            }
        }
        store.FinalizeAll();
        EXPECT_EQ(store.GetSection(0).GetWrittenFrames(), n);
        EXPECT_TRUE(store.GetFailedOutputs().empty());
    }

    const auto abs = Records<double>(RideFile(0, "absCoord"));
    const auto speed = Records<float>(RideFile(0, "speed"));
    const auto last = Records<float>(RideFile(0, "bkRight"));
    const auto hardware = Records<uint8_t>(RideFile(0, "hadrware"));
    const auto buttons = Records<uint16_t>(RideFile(0, "buttons"));
    ASSERT_EQ(abs.size(), n);
    ASSERT_EQ(speed.size(), n);
    ASSERT_EQ(last.size(), n);
    ASSERT_EQ(hardware.size(), n);
    ASSERT_EQ(buttons.size(), n);
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const VRtParameter f = Frame(i);
        wrong += abs[i] != f.absCoord || speed[i] != f.speed || last[i] != f.bkRight.value ||
                 hardware[i] != (f.hadrware ? 1 : 0) ||
                 buttons[i] != f.buttonFlags.PackFrameWord();
    }
    EXPECT_EQ(wrong, 0u);

    const std::string oversteps = ReadBytes(RideFile(0, "oversteps"));
    ASSERT_EQ(oversteps.size(), n / 1000 * RIDE_OVERSTEP_RECORD_SIZE);
    for (uint32_t k = 0; k < n / 1000; ++k)
    {
        uint32_t frame = 0;
        std::memcpy(&frame, oversteps.data() + k * RIDE_OVERSTEP_RECORD_SIZE, sizeof frame);
        EXPECT_EQ(frame, 1000 * k + 999);
    }
    const auto rfid = Records<int32_t>(RideFile(0, "rfid"));
    ASSERT_EQ(rfid.size(), 2 * (n / 997 + 1));
    for (size_t k = 0; k < rfid.size() / 2; ++k)
        EXPECT_EQ(rfid[2 * k + 1], static_cast<int32_t>(10000 + 997 * k));
}

// Bytes put by name into a per-frame file between two frames stay between
// their records.
TEST_F(RideStoreWriterTest, BytesByNameKeepTheirPlaceAmongFrameRecords)
{
    fs::create_directories(Folder(5));
    VRtRideSection section(5);
    for (const std::wstring& name : GetRideOutputNames())
        section.OpenOutput(name);
    for (uint32_t i = 0; i < 3; ++i)
        section.WriteFrame(Frame(i));
    const float extra = -1.5f;
    section.WriteValue(L"speed", &extra, sizeof extra);
    for (uint32_t i = 3; i < 5; ++i)
        section.WriteFrame(Frame(i));
    section.Finalize();
    EXPECT_EQ(Records<float>(RideFile(5, "speed")), (std::vector<float>{0, 1, 2, -1.5f, 3, 4}));
    EXPECT_EQ(Records<double>(RideFile(5, "absCoord")).size(), 5u);
    EXPECT_TRUE(fs::exists(RideFile(5, "flag_finalized")));

    // Opened again after finalising, the section writes afresh.
    for (const std::wstring& name : GetRideOutputNames())
        section.OpenOutput(name);
    section.WriteFrame(Frame(7));
    section.Finalize();
    EXPECT_EQ(Records<float>(RideFile(5, "speed")), std::vector<float>{7});
}
