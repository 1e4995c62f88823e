// Sleeper-box filling, ballast shoulder and filling oversteps and the
// sleeper list, over rides written to a measurement file.
#include "calclib/oversteps/ballast_lists.h"

#include "calclib/tests/oversteps/computed_kit.h"

#include <gtest/gtest.h>

namespace
{
// The synthetic way with rails of type 2 and sleepers of kind 2 under the
// ride.
VAprinfo BallastAprinfo()
{
    // Starts from the shared fixture and changes the first sleeper range in place to kind 2. The
    // rails are added over 0 to 3000, which covers the rides that begin at coordinate 100.
    VAprinfo a = sitfix::MakeAprinfo();
    a.spalaList.GetItem(0).value = 2;
    auto rails = sitfix::Range<VAprinfoRailRecord>(0, 3000);
    rails.value = 2;
    a.railsType.Add(rails);
    return a;
}

// Reduces the records to their start and end in list order, so one comparison checks number, order
// and limits together.
std::vector<std::pair<double, double>> BallastRuns(const VOverstepList& list)
{
    std::vector<std::pair<double, double>> out;
    for (const auto& r : list.GetRecords())
        out.emplace_back(r->start, r->end);
    return out;
}
} // namespace

TEST(BallastDepthPercent, RailHeightAndSleeperOffsetOverTheMeanDepth)
{
    // (180 + 30) × 100 / 210 = 100; a frame faulty in both channels gets 0
    // with the fault bit, one faulty in one channel takes the other.
    compfix::Ride ride(20, {{230, compfix::Values(20, 200.0f)},
                            {231, compfix::Values(20, 220.0f)}});
    VDataSet ds;
    compfix::Open(ds, ride, BallastAprinfo());
    ASSERT_TRUE(ds.Load(230));
    ASSERT_TRUE(ds.Load(231));
    // Both source channels are loaded before this point, so the fault bits are in place when
    // channel 137 is worked out from them below.
    ds.GetParameter(230).GetCorrupt()->Set(5);
    ds.GetParameter(231).GetCorrupt()->Set(5);
    ASSERT_TRUE(ds.Load(137)) << ds.message;
    const VParameter& p = ds.GetParameter(137);
    // Frame 3 has no fault: the mean of 200 and 220 is 210, which gives exactly 100.
    EXPECT_EQ(p.GetValues()[3], 100.0f);
    EXPECT_FALSE(p.IsCorrupt(3));
    EXPECT_EQ(p.GetValues()[5], 0.0f);
    EXPECT_TRUE(p.IsCorrupt(5));
}

TEST(BallastDepthPercent, OneChannelIsEnoughNoneFails)
{
    // With one channel present its depth stands for the mean: 210 × 100 / 105 = 200. The result is
    // not capped at 100.
    compfix::Ride one(10, {{231, compfix::Values(10, 105.0f)}});
    VDataSet ds;
    compfix::Open(ds, one, BallastAprinfo());
    ASSERT_TRUE(ds.Load(137)) << ds.message;
    EXPECT_EQ(ds.GetParameter(137).GetValues()[4], 200.0f);

    // With neither depth channel there is nothing to calculate from, so the load fails and the
    // parameter stays unloaded.
    compfix::Ride none(10, {});
    VDataSet empty;
    compfix::Open(empty, none, BallastAprinfo());
    EXPECT_FALSE(empty.Load(137));
    EXPECT_FALSE(empty.GetParameter(137).IsLoaded());
}

TEST(BallastArmOversteps, NarrowerThanTheThresholdLongerThanOneMetre)
{
    // 400 is no overstep; 399 over frames 10..13 is; 350 over 20..21 is 1 m
    // long; a faulty frame 31 splits 30..34; the run at the end is judged.
    std::vector<float> arm = compfix::Values(60, 450.0f);
    for (uint64_t i = 2; i <= 6; ++i)
        arm[i] = 400;
    for (uint64_t i = 10; i <= 13; ++i)
        arm[i] = 399;
    // The lowest value of the first run, with a fraction, so that the record shows both the choice
    // of the minimum and its rounding to 381.
    arm[11] = 380.6f;
    arm[20] = arm[21] = 350;
    for (uint64_t i = 30; i <= 34; ++i)
        arm[i] = 300;
    for (uint64_t i = 56; i < 60; ++i)
        arm[i] = 200;
    compfix::Ride ride(60, {{228, arm}});
    VDataSet ds;
    compfix::Open(ds, ride);
    ASSERT_TRUE(ds.Load(228));
    // Set after loading the channel and before deriving the oversteps, which must work on this
    // loaded copy.
    ds.GetParameter(228).GetCorrupt()->Set(31);
    ASSERT_TRUE(ds.Load(151)) << ds.message;
    // Frame 0 lies at coordinate 100, so frames 10..13 become 110..113. The fault at frame 31
    // leaves frame 30 alone with no length, which is dropped, and 32..34, which is 2 m long and
    // kept. Frames 20..21 are exactly 1 m and do not count.
    EXPECT_EQ(BallastRuns(ds.ballastArmLeftOversteps),
              (std::vector<std::pair<double, double>>{{110, 113}, {132, 134}, {156, 159}}));
    // The cast to a reference throws if the list holds a record of another kind, so the fields
    // below are read from the right type.
    const auto& r = dynamic_cast<const VBallastArmOverstep&>(
        *ds.ballastArmLeftOversteps.GetRecords().front());
    EXPECT_EQ(r.value, 381);
    // The distance between the coordinates, 113 − 110, not the number of frames, which is four.
    EXPECT_EQ(r.length, 3);
    EXPECT_EQ(r.type, 10063u);
    EXPECT_EQ(r.side, -1);
    EXPECT_EQ(r.sleeperType, 1);
    EXPECT_EQ(r.lineClass, 1);
    EXPECT_EQ(r.bpd_radius, 50000);
    // The ride was written with channel 228 alone, and that is not enough for 152.
    EXPECT_FALSE(ds.Load(152));
}

TEST(BallastDepthOversteps, FillingBelowSeventyFivePercent)
{
    // Depths of 300 mm give 70 %; a frame faulty in both channels closes
    // the run.
    std::vector<float> depth = compfix::Values(40, 210.0f);
    // 210 × 100 / 300 = 70, below the limit of 75; the other frames have 210 mm and so 100 %.
    for (uint64_t i = 5; i <= 15; ++i)
        depth[i] = 300;
    compfix::Ride ride(40, {{230, depth}, {231, depth}});
    VDataSet ds;
    compfix::Open(ds, ride, BallastAprinfo());
    ASSERT_TRUE(ds.Load(230));
    ASSERT_TRUE(ds.Load(231));
    // The bit is set in both channels because a fault in one of them would be covered by the other
    // and would not split the run.
    ds.GetParameter(230).GetCorrupt()->Set(10);
    ds.GetParameter(231).GetCorrupt()->Set(10);
    ASSERT_TRUE(ds.Load(153)) << ds.message;
    EXPECT_EQ(BallastRuns(ds.ballastDepthOversteps),
              (std::vector<std::pair<double, double>>{{105, 109}, {111, 115}}));
    const auto& r =
        dynamic_cast<const VBallastDepthOverstep&>(*ds.ballastDepthOversteps.GetRecords()[0]);
    EXPECT_EQ(r.value, 70);
    EXPECT_EQ(r.norma, 75);
    EXPECT_EQ(r.type, 10065u);
    EXPECT_EQ(r.sleeperType, 2.0);
}

TEST(SleeperList, InnerSleepersWithTheirBallastValues)
{
    // Sleepers at frames 5, 10, 15 (written out of order) and 18: the
    // first and the last get no record.
    std::vector<float> depth = compfix::Values(20, 210.0f);
    depth[9] = 420; // 50 % before the sleeper at 10
    compfix::Ride ride(20,
                       {{230, depth}, {231, depth}, {228, compfix::Values(20, 410.0f)}},
                       [](VBaseDataFile& f)
                       {
                           VUgonList sleepers;
                           // Saved as 5, 15, 10, 18; the records below must still come out in
                           // order of the way, at 110 and then 115.
                           for (uint64_t i : {5, 15, 10, 18})
                               sleepers.AddItem(VUgon{i, 0, false});
                           sleepers.SetLoaded(true);
                           EXPECT_TRUE(sleepers.Save(f, GetDataTypeBlockType(238)));
                           std::vector<uint32_t> dpp(20);
                           // A different number for each frame, so that the record of the sleeper
                           // at frame 10 can be traced: it must carry 1010.
                           for (uint32_t i = 0; i < 20; ++i)
                               dpp[i] = 1000 + i;
                           EXPECT_TRUE(dsfix::SaveType<uint32_t>(f, 10, dpp));
                       });
    VDataSet ds;
    compfix::Open(ds, ride, BallastAprinfo());
    ASSERT_TRUE(ds.Load(4));
    // This channel is not in the ride; it is created in the data set with a constant −3.5. The
    // record shows 3.5, without the sign.
    VParameter& zshp = ds.GetParameter(132);
    zshp.Create(20, 0, -3.5f);
    ASSERT_TRUE(ds.Load(176)) << ds.message;
    const auto& items = ds.sleeperList.GetItems();
    // Four sleepers less the first and the last leave two.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].coordinate, 110);
    EXPECT_EQ(items[1].coordinate, 115);
    EXPECT_EQ(items[0].dpp, 1010u);
    EXPECT_EQ(items[0].railType, 2);
    EXPECT_EQ(items[0].sleeperType, 2);
    // Halfway between the 50 % of frame 9 and the 100 % of the others, so the single low frame is
    // neither ignored nor taken as the result. Behind the sleeper no frame is low, hence 100.
    EXPECT_EQ(items[0].fillingBefore, 75);
    EXPECT_EQ(items[0].fillingAfter, 100);
    EXPECT_EQ(items[0].shoulderLeft, 410);
    // The ride holds just one shoulder channel, 228, which supplies the 410 on the left; the right
    // side shows 600 without a channel of its own.
    EXPECT_EQ(items[0].shoulderRight, 600);
    EXPECT_EQ(items[0].zshp, 3.5);
}

TEST(SleeperList, TwoSleepersGiveNoneAFrameOutsideTheRideFails)
{
    // Copying an initializer_list does not copy its elements. The array lives until the end of the
    // statement that calls this lambda, so the writer has to run while the Ride is being
    // constructed.
    auto ride = [](std::initializer_list<uint64_t> frames)
    {
        return compfix::Ride(20, {},
                             [frames](VBaseDataFile& f)
                             {
                                 VUgonList sleepers;
                                 for (uint64_t i : frames)
                                     sleepers.AddItem(VUgon{i, 0, false});
                                 sleepers.SetLoaded(true);
                           EXPECT_TRUE(sleepers.Save(f, GetDataTypeBlockType(238)));
                                 EXPECT_TRUE(dsfix::SaveType<uint32_t>(
                                     f, 10, std::vector<uint32_t>(20, 7)));
                             });
    };
    // With two sleepers both are end sleepers. The list is empty, yet the load counts as a
    // success.
    const compfix::Ride two = ride({4, 12});
    VDataSet ds;
    compfix::Open(ds, two);
    ASSERT_TRUE(ds.Load(176)) << ds.message;
    EXPECT_TRUE(ds.sleeperList.GetItems().empty());

    // The ride has frames 0 to 19, so 20 is the first one outside. One such sleeper fails the
    // whole list; it is not just left out.
    const compfix::Ride past = ride({4, 12, 20, 25});
    VDataSet bad;
    compfix::Open(bad, past);
    EXPECT_FALSE(bad.Load(176));
    EXPECT_FALSE(bad.sleeperList.IsLoaded());
}
