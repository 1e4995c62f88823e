#include "rt/ride/ride_control.h"

#include "rt/tests/ride/folder_test_util.h"
#include "rt/tests/ride/ride_control_kit.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/singleton.h"
#include "calclib/tests/live/test_kit.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>

namespace fs = std::filesystem;

namespace
{
// The test profile is made before anything reads the user's folders.
const fs::path& rideControlProfile = testprofile::Profile();

size_t RideLogCount(const rttest::LogLines& lines, int level, const std::wstring& part)
{
    size_t n = 0;
    for (const auto& l : lines)
        n += (l.first == level && l.second.find(part) != std::wstring::npos) ? 1 : 0;
    return n;
}

class RideControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ridetest::ClearTempRoot();
        rtkit::Calc();
        rtkit::Detect();
        inm = spool.File("ride.inm");
    }

    // Starts a replay, waits for the end of decoding and stops.
    std::deque<VRtMessageData> ReplayWhole(VRtRideControl& control,
                                           std::shared_ptr<VRtStartRideData> data)
    {
        EXPECT_TRUE(control.Start(std::move(data)));
        EXPECT_TRUE(ridectl::WaitUntil([&] { return control.DecodingFinished.is_set(); }));
        control.Stop();
        return control.TakeMessages();
    }

    TempFolder spool;
    std::string inm;
};
} // namespace

TEST_F(RideControlTest, ReplayRunsFromStartToTheFinalisedRideFolder)
{
    ridectl::InmSpec spec;
    spec.frames = 2400;
    spec.minuteChangeAt = 1600;
    ridectl::WriteRideInm(inm, spec);
    auto aprinfo = std::make_shared<VAprinfo>(sitfix::MakeAprinfo());
    aprinfo->message = L"Нет скоростей по приказу";
    auto data = ridectl::MakeRideData(SOURCE_INM_FAST, inm, aprinfo);

    rttest::LogMark log;
    VRtRideControl control(spool.Wide());
    EXPECT_EQ(control.State.Get(), RIDE_STOPPED);
    ASSERT_TRUE(control.Start(data));
    // The state is set before Start returns; the first point moves it on.
    std::set<int32_t> states;
    int32_t first = control.State.Get();
    EXPECT_TRUE(first == RIDE_WAIT_START_POINT || first == RIDE_DECODING) << first;
    ASSERT_TRUE(ridectl::WaitUntil(
        [&]
        {
            states.insert(control.State.Get());
            return control.DecodingFinished.is_set();
        }));
    EXPECT_EQ(control.State.Get(), RIDE_FINISHING);
    EXPECT_TRUE(states.count(RIDE_DECODING) || states.count(RIDE_FINISHING));
    control.Stop();
    EXPECT_EQ(control.State.Get(), RIDE_STOPPED);
    EXPECT_FALSE(control.DecodingFinished.is_set());

    const auto lines = log.Since();
    EXPECT_EQ(RideLogCount(lines, 3, L"RideControl: Завершение расшифровки"), 1u);
    EXPECT_EQ(RideLogCount(lines, 4, L"RideControl: Приемник сообщил о конце файла"), 1u);
    EXPECT_EQ(RideLogCount(lines, 3, L"RideControl: Поездка 10801-2"), 1u);
    EXPECT_EQ(RideLogCount(lines, 3, L"RideControl: Источник данных: "), 1u);
    EXPECT_EQ(RideLogCount(lines, 3, L"RideControl: Дата корректировки паспортных данных: "), 1u);
    EXPECT_EQ(RideLogCount(lines, 3, L"ID участка поездки: "), 1u);

    // Every frame went into the ride folder, which was finalised.
    EXPECT_EQ(fs::file_size(ridetest::RideFile(0, "absCoord")), spec.frames * sizeof(double));
    EXPECT_TRUE(fs::exists(ridetest::RideFile(0, "flag_finalized")));
    const std::string ids = ridetest::ReadBytes(ridetest::RideFile(0, "ids"));
    // The GUID is the base-36 text of the first frame's time.
    EXPECT_NE(ids.find("tfy6g0"), std::string::npos) << ids;

    // The messages: the folder first, the date of the first frame, the date
    // again at the minute change; nothing else from this quiet way but km
    // records.
    const std::deque<VRtMessageData> all = control.TakeMessages();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0].kind, MESSAGE_FOLDER);
    EXPECT_FALSE(all[0].text.empty());
    EXPECT_TRUE(fs::exists(platform::ToNativePath(all[0].text)));
    EXPECT_EQ(all[1].kind, MESSAGE_DATE);
    EXPECT_EQ(all[1].time.GetTime(), ridectl::FIRST_TIME);
    size_t dates = 0;
    for (const auto& m : all)
    {
        EXPECT_TRUE(m.kind == MESSAGE_FOLDER || m.kind == MESSAGE_DATE || m.kind == MESSAGE_KM ||
                    m.kind == MESSAGE_OVERSTEP)
            << m.kind;
        if (m.kind == MESSAGE_DATE)
        {
            EXPECT_EQ(m.time.GetTime(), ridectl::FIRST_TIME + 60 * dates);
            ++dates;
        }
    }
    EXPECT_EQ(dates, 2u);

    // The a-priori warning text, as UTF-8, beside the section's files.
    bool warning = false;
    for (const auto& entry : fs::directory_iterator(platform::ToNativePath(all[0].text)))
        if (entry.path().filename().string().ends_with("_aprinfo_warning.log"))
        {
            warning = true;
            EXPECT_EQ(ridetest::ReadBytes(entry.path()), "Нет скоростей по приказу");
        }
    EXPECT_TRUE(warning);
}
