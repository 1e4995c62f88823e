// The demo ride replayed live through the ride controller on way 12001-1 of
// the synthetic track database: its oversteps and km ratings must reach the
// operator while the car is still on its way, not when the ride stops.
//
// The ride thread hands its messages over point by point, so their order
// is the order of travel: the operator's km-post marks of the recording
// (at the posts of kms 3, 4, 5 and 6) are the milestones against which the
// first overstep and the first km record are placed.
#include "rt/demo_home.h"
#include "rt/tests/replay/replay_kit.h"

#include "calclib/tests/test_profile.h"
#include "calclib/tests/trackdb/fixture.h"

#include "baselib/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The test profile is made before anything reads the user's folders.
const fs::path& demoLiveProfile = testprofile::Profile();

// Where in the message stream something first came, with the km posts
// passed before it.
struct DemoLiveSeen
{
    std::vector<int32_t> postsBefore;
};

struct DemoLiveRun
{
    // The km numbers of the km-post marks in the order they came.
    std::vector<int32_t> posts;
    // The first overstep of the main list (geometry groups 1 and 3) and the
    // first km record, each with the posts passed before it.
    std::optional<DemoLiveSeen> firstOverstep;
    std::optional<DemoLiveSeen> firstKm;
    VBasicOverstepPtr overstep;
    VRTKmDataPtr km;
    size_t kmRecords = 0;
};

DemoLiveRun ReplayDemoLive(const std::wstring& correction)
{
    DemoLiveRun result;
    trackdb::TempDir dir;
    const std::string database = dir.File("track.fdb");
    fs::copy_file(trackdb::FilledTemplate(), database);
    const std::string inm = dir.File("demo.INM");
    WriteRideInm(inm, DemoRideSpec());

    replaykit::UseDefaultOptions();
    VSingleton<VDetectOptions>::Instance().SetValue(L"ENABLE_COORDINATES_CORRECTION", correction);
    for (const auto& entry : fs::directory_iterator(
             platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath())))
        fs::remove_all(entry.path());
    std::wstring error;
    const VDateTime date(VRtInmSpec::DEFAULT_TIME);
    auto aprinfo = replaykit::LoadWay(database, L"12001", L"1", date, error);
    EXPECT_TRUE(aprinfo) << ToUtf8(error);
    if (!aprinfo)
        return result;
    auto data = replaykit::MakeReplayData(SOURCE_INM_FAST, ToWide(inm), aprinfo);

    const std::string spool = dir.File("spool");
    fs::create_directories(spool);
    VRtRideControl control(ToWide(spool));
    const replaykit::ReplayRun run = replaykit::Replay(control, data, std::chrono::seconds(300));
    EXPECT_TRUE(run.started && run.finished);

    for (const VRtMessageData& m : control.TakeMessages())
    {
        if (m.kind == MESSAGE_MARK && m.text == L"Км. столб")
            result.posts.push_back(m.coord.km);
        if (m.kind == MESSAGE_OVERSTEP && m.overstep && !result.firstOverstep &&
            (m.overstep->GetGroup() == 1 || m.overstep->GetGroup() == 3))
        {
            result.firstOverstep = DemoLiveSeen{result.posts};
            result.overstep = m.overstep;
        }
        if (m.kind == MESSAGE_KM && m.km)
        {
            ++result.kmRecords;
            if (!result.firstKm)
            {
                result.firstKm = DemoLiveSeen{result.posts};
                result.km = m.km;
            }
        }
    }
    // The ride folder is not wanted.
    for (const auto& entry : fs::directory_iterator(
             platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath())))
        fs::remove_all(entry.path());
    return result;
}
} // namespace

// With the coordinate correction on (the default) and off: the gauge
// widening at km 2 m 600 is in the overstep list before the car reaches the
// post of km 4, 1.4 km on; km 2 is rated before the post of km 6, while the
// last km is still ahead.
class DemoRideLiveDb : public ::testing::TestWithParam<const wchar_t*>
{
};

TEST_P(DemoRideLiveDb, OverstepsAndKmRatingsComeWhileTheRideRuns)
{
    const DemoLiveRun run = ReplayDemoLive(GetParam());
    EXPECT_EQ(run.posts, (std::vector<int32_t>{3, 4, 5, 6}));

    ASSERT_TRUE(run.firstOverstep);
    EXPECT_EQ(run.overstep->GetWayCoord().km, 2) << ToUtf8(run.overstep->GetDescription());
    EXPECT_LE(run.firstOverstep->postsBefore.size(), 1u)
        << ToUtf8(run.overstep->GetDescription()) << " after the posts "
        << ::testing::PrintToString(run.firstOverstep->postsBefore);

    ASSERT_TRUE(run.firstKm);
    EXPECT_EQ(run.km->km.km, 2);
    EXPECT_LE(run.firstKm->postsBefore.size(), 3u)
        << "after the posts " << ::testing::PrintToString(run.firstKm->postsBefore);
    // Every km passed is rated by the end: kms 2 to 6.
    EXPECT_EQ(run.kmRecords, 5u);
}

INSTANTIATE_TEST_SUITE_P(Correction, DemoRideLiveDb, ::testing::Values(L"Да", L"Нет"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info)
                         { return std::wstring(info.param) == L"Да" ? "On" : "Off"; });
