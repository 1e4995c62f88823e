// The recorded-frame writer: frames back from the file as written, the
// bumps where they are said to be, and a file it cannot write reported.
#include "rt/ride/inm_writer.h"

#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace
{
VRtRawFrame ReadInmFrame(const fs::path& path, size_t index)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(index * VRtRawFrame::SIZE));
    VRtRawFrame frame;
    in.read(reinterpret_cast<char*>(frame.bytes.data()), VRtRawFrame::SIZE);
    return frame;
}
} // namespace

TEST(RtInmWriter, RideFramesAndBumpsReadBack)
{
    TempFolder dir;
    VRtInmSpec spec;
    spec.frames = 400;
    spec.start = 2000;
    spec.kmPosts = {7, 300};
    // 10 m from 2040: its top at 2045, frame 180.
    spec.bumps = {{2040, 10, 40, -30}};
    const fs::path path = dir.File("ride.inm");
    WriteRideInm(path, spec);
    ASSERT_EQ(fs::file_size(path), 400u * VRtRawFrame::SIZE);
    const struct
    {
        size_t index;
        double coord;
        float width; // besides the ripple of i % 8
        float level; // besides the ripple of i % 16 - 8
    } cases[] = {
        {0, 2000, 0, 0},      {7, 2001.75, 0, 0}, {159, 2039.75, 0, 0}, {160, 2040, 0, 0},
        {180, 2045, 40, -30}, {200, 2050, 0, 0},  {300, 2075, 0, 0},    {399, 2099.75, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        const VRtRawFrame f = ReadInmFrame(path, c.index);
        EXPECT_EQ(f.bytes, MakeRideFrame(spec, c.index).bytes);
        EXPECT_EQ((f.Get<double, rtframe::ABS_COORD>()), c.coord);
        // The gauge the same in the main, front and back channels.
        for (const float width :
             {f.Get<float, rtframe::WIDTH>(), f.Get<float, rtframe::WIDTH_FRONT>(),
              f.Get<float, rtframe::WIDTH_BACK>()})
            EXPECT_NEAR(width, 1520.0f + c.index % 8 + c.width, 1e-3);
        EXPECT_NEAR((f.Get<float, rtframe::LEVEL>()), float(c.index % 16) - 8 + c.level, 1e-3);
        EXPECT_EQ((f.Get<uint16_t, rtframe::VERSION>()), 9);
        EXPECT_EQ((f.Get<uint8_t, rtframe::BUTTONS>()), c.index == 7 || c.index == 300 ? 0x40 : 0);
    }
}

// The measuring computer's clock: standing, running with the ride at its
// speed (60 km/h: 0.25 m frames, a second every 66.7 frames), or absent.
TEST(RtInmWriter, FrameTimesStandRunOrAreAbsent)
{
    auto timeOf = [](const VRtInmSpec& spec, size_t i)
    {
        const VRtRawFrame f = MakeRideFrame(spec, i);
        return uint32_t{f.Get<uint16_t, rtframe::TIME_HIGH>()} << 16 |
               f.Get<uint16_t, rtframe::TIME_LOW>();
    };
    VRtInmSpec standing;
    VRtInmSpec running;
    running.clockRuns = true;
    VRtInmSpec none = running;
    none.noTime = true;
    const uint32_t t = VRtInmSpec::DEFAULT_TIME;
    for (const size_t i : {size_t{0}, size_t{66}, size_t{67}, size_t{20000}})
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(timeOf(standing, i), t);
        EXPECT_EQ(timeOf(none, i), 0u);
    }
    EXPECT_EQ(timeOf(running, 0), t);
    EXPECT_EQ(timeOf(running, 66), t);
    EXPECT_EQ(timeOf(running, 67), t + 1);
    EXPECT_EQ(timeOf(running, 20000), t + 300);
    // Each 1000 m a minute to the second (the frame at 1000 m read 59 s).
    for (const uint32_t minute : {1u, 2u, 3u, 4u})
        EXPECT_EQ(timeOf(running, 4000 * minute), t + 60 * minute) << minute;
    EXPECT_EQ(timeOf(running, 3999), t + 59);
}

TEST(RtInmWriter, FileItCannotWriteIsReportedByName)
{
    TempFolder dir;
    const fs::path missing = dir.File("none/ride.inm");
    for (const auto& write :
         {
             std::function<void()>([&] { WriteRideInm(missing, VRtInmSpec{}); }),
             std::function<void()>([&] { WriteInmFile(missing, {VRtRawFrame{}}); }),
         })
    {
        try
        {
            write();
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
        }
    }
    // A full device: the frames do not all reach the file.
    if (fs::exists("/dev/full"))
        EXPECT_THROW(WriteRideInm("/dev/full", VRtInmSpec{}), std::runtime_error);
}
