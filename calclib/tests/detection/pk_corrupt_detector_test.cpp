// Per-picket corruption: the share of corrupt frames of one picket.
#include "calclib/tests/detection/rail_detector_kit.h"

#include "baselib/tests/log_capture.h"
#include "calclib/detection/pk_corrupt_detector.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
class PkCorruptTest : public setkit::DetectorSetTest
{
protected:
    // Two kms of 100 m pickets; the direction begins at 150, inside the
    // second picket.
    void SetUp() override
    {
        DetectorSetTest::SetUp();
        replaykit::VWayBuilder builder;
        builder.Km(1, 1000).Km(2, 1000);
        builder.Division(150, 2000, L"12", L"3");
        builder.Speeds(0, 2000, VSpeeds(100, 80, 80));
        replaykit::UseReplayWay(builder.Build());
    }

    // Level frames a metre apart over [a, b], those at the coordinates in
    // corrupt marked corrupt, then one clean frame at b + 1.
    static std::vector<VBasicOverstepPtr> Picket(double a, double b,
                                                 const std::set<double>& corrupt,
                                                 const std::set<double>& sideway = {})
    {
        VPkCorruptDetector<VLevelExtractor> detector(0, 28, 25);
        for (double x = a; x <= b + 1; x += 1)
        {
            auto f = setkit::FrameAt(x);
            railkit::SetValid(f->level, 10, corrupt.count(x) > 0);
            f->sideway = sideway.count(x) > 0;
            detector.Put(f);
        }
        return railkit::Records(detector);
    }

    static std::set<double> First(double a, int n)
    {
        std::set<double> xs;
        for (int i = 0; i < n; ++i)
            xs.insert(a + i);
        return xs;
    }
};
} // namespace

TEST_F(PkCorruptTest, ShareAboveTheThresholdGivesARecordAndALogLine)
{
    EXPECT_TRUE(Picket(200, 299, First(200, 25)).empty()) << "25 of 100 is not enough";

    const VLogCapture log(VLogCapture::EveryLevel{});
    const auto records = Picket(200, 299, First(250, 26));
    ASSERT_EQ(records.size(), 1u);
    const VBasicOverstep& r = *records[0];
    EXPECT_EQ(r.type, 28u);
    EXPECT_EQ(r.value, 26);
    EXPECT_EQ(r.start, 200);
    EXPECT_EQ(r.end, 299);
    EXPECT_EQ(r.length, 99) << "first to last frame, not the picket's length";
    EXPECT_EQ(r.GetGroup(), 3);
    EXPECT_EQ(r.GetKmDivisionIndex(), Situation().GetKmAndDivisionIndex(249.5))
        << "the km processor places records by it";
    EXPECT_EQ(log.At(4), (std::vector<std::wstring>{L"Сбои: км 1 пк 3 28 26"}));
}

TEST_F(PkCorruptTest, FlagsPicketsOfOneFrameAndTheDirection)
{
    // A picket of one frame: the frame at 399, then the next picket.
    VPkCorruptDetector<VLevelExtractor> single(0, 28, 25);
    for (double x : {399.0, 400.0})
    {
        auto f = setkit::FrameAt(x);
        railkit::SetValid(f->level, 10, x == 399);
        single.Put(f);
    }
    const auto one = railkit::Records(single);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->value, 100);
    EXPECT_EQ(one[0]->length, 0);

    EXPECT_TRUE(Picket(200, 299, {}, First(200, 60)).empty())
        << "the side-track flag is no corruption";

    // The picket [100, 200) begins outside the direction.
    const auto outside = Picket(100, 199, First(100, 100));
    EXPECT_TRUE(outside.empty());

    // Flush closes the open picket; an empty detector gives nothing.
    VPkCorruptDetector<VLevelExtractor> open(0, 28, 25);
    open.Flush();
    auto f = setkit::FrameAt(500);
    railkit::SetValid(f->level, 10, true);
    open.Put(f);
    EXPECT_EQ(railkit::Records(open, true).size(), 1u);
}

TEST_F(PkCorruptTest, ExtractorsReadTheirChannelAndSide)
{
    auto f = setkit::FrameAt(250);
    railkit::SetValid(f->pitLeft, 1, true);
    railkit::SetValid(f->pitRight, 1, false);
    railkit::SetValid(f->richLeft, 1, false);
    railkit::SetValid(f->richRight, 1, true);
    EXPECT_TRUE(VPitExtractor()(*f, -1).corrupt);
    EXPECT_FALSE(VPitExtractor()(*f, 1).corrupt);
    EXPECT_FALSE(VRichExtractor()(*f, -1).corrupt);
    EXPECT_TRUE(VRichExtractor()(*f, 1).corrupt);
}
