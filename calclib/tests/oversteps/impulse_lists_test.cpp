// Impulse oversteps and the per-km statistics of short irregularities over
// rides written to a measurement file, with joints rated by a stored block.
#include "calclib/oversteps/impulse_lists.h"

#include "calclib/options/debug_values.h"
#include "calclib/oversteps/ride_quality_oversteps.h"
#include "calclib/tests/oversteps/computed_kit.h"
#include "o5flib/data_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
// Frames lie 1 m apart from 100 m, so the ride covers 100 to 159 m. The km test relies on this for
// its end and for the 60 under its share, and each gap, run and mark must stay below this frame
// count.
constexpr uint64_t ImpulseFrames = 60;

// The rating block that makes the left side of the joint with that frame
// counter welded (kind 2).
std::string WeldedRating(uint32_t dpp)
{
    // The path is quoted in the command, so a directory name with spaces still passes as one
    // argument.
    optest::TempDir dir;
    const std::string out = dir.File("rating.bin");
    const std::string command = std::string("python3 ") + TEST_DATA_DIR +
                                "/make_joint_blocks.py rating '" + out + "' '" +
                                std::to_string(dpp) + ":0:2:0:2:2:3:3:-1:-1:-1:-1'";
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string. After a failed command the function still goes on to read
    // the file.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return optest::ReadAll(out);
}

// Frames 1 m apart from 100 m, frame counter 5000 + i; left gaps at 120 m
// (welded by the rating block) and 140 m; the channels given; operator
// marks at the frames given.
compfix::Ride ImpulseRide(const std::map<int32_t, std::vector<float>>& channels,
                          const std::vector<uint64_t>& marks = {})
{
    return compfix::Ride(
        ImpulseFrames, channels,
        [marks](VBaseDataFile& f)
        {
            // Distinct counters let the rating block address one joint: it is keyed by frame
            // counter, not by frame index or coordinate.
            std::vector<uint32_t> dpp(ImpulseFrames);
            for (uint32_t i = 0; i < ImpulseFrames; ++i)
                dpp[i] = 5000 + i;
            EXPECT_TRUE(dsfix::SaveType<uint32_t>(f, 10, dpp));
            VZazorList left, right;
            left.AddItem(VZazor{20, 5, false});
            left.AddItem(VZazor{40, 6, false});
            left.SetLoaded(true);
            // The right list holds no gaps but is saved all the same, so any effect of a joint on
            // the right side has to come from the left gaps.
            right.SetLoaded(true);
            EXPECT_TRUE(left.Save(f, GetDataTypeBlockType(42)));
            EXPECT_TRUE(right.Save(f, GetDataTypeBlockType(43)));
            // 5020 is counter 5000 + 20, the gap at frame 20. Moving that gap or changing the
            // counter base without this number would leave no welded joint at 120 m.
            const std::string bytes = WeldedRating(5020);
            VDataBlock block;
            // ASSERT leaves only this lambda, not the test; the failure is recorded and the test
            // body carries on.
            ASSERT_TRUE(block.Allocate(237, VALUE_OTHER, bytes.size(), 1, bytes.size(), 1, false,
                                       false));
            uint64_t offset = 0;
            ASSERT_TRUE(block.WriteBytes(bytes.data(), bytes.size(), offset));
            ASSERT_TRUE(block.Save(f));
            // Rides without marks get no mark block at all, rather than an empty one.
            if (!marks.empty())
            {
                VOpMarkList list;
                for (uint64_t frame : marks)
                {
                    VOpMark mark{frame, {}};
                    mark.flags.Set(1, true);
                    list.AddItem(mark);
                }
                list.SetLoaded(true);
                EXPECT_TRUE(list.Save(f, 21));
            }
        });
}

// A run of 2.1, 2.4, 2.2 around each frame given.
std::vector<float> Impulses(std::initializer_list<uint64_t> middles)
{
    // The 0.5 background stays below the 2 mm norm, so only the raised frames can form an
    // overstep. Each middle m writes m - 1 to m + 1 and so must lie in 1 to 58; middles need at
    // least 4 frames between them, or their runs touch and merge.
    std::vector<float> v = compfix::Values(ImpulseFrames, 0.5f);
    for (uint64_t m : middles)
    {
        v[m - 1] = 2.1f;
        v[m] = 2.4f;
        v[m + 1] = 2.2f;
    }
    return v;
}
} // namespace

TEST(ImpulseThreshold, TheFifteenRowsAndNoRowOutsideThem)
{
    struct Row
    {
        int32_t from, to, base;
        double low, high;
    };
    const Row rows[] = {
        {0, 60, 2, 0.05, 0.6},     {0, 60, 7, 0.2, 1.0},      {0, 60, 15, 0.3, 1.3},
        {61, 100, 2, 0.04, 0.5},   {61, 100, 7, 0.15, 0.9},   {61, 100, 15, 0.2, 1.2},
        {101, 140, 2, 0.03, 0.4},  {101, 140, 7, 0.1, 0.8},   {101, 140, 15, 0.15, 1.1},
        {141, 200, 2, 0.02, 0.3},  {141, 200, 7, 0.08, 0.7},  {141, 200, 15, 0.1, 1.0},
        {201, 250, 2, 0.01, 0.2},  {201, 250, 7, 0.06, 0.6},  {201, 250, 15, 0.07, 0.9},
    };
    // Both ends of each speed band are probed, so neighbouring rows such as 60 and 61 pin the
    // exact switch from one band to the next.
    for (const Row& r : rows)
        for (int32_t speed : {r.from, r.to})
        {
            const VInterval i = FindImpulseThreshold(r.base, speed);
            EXPECT_EQ(i.begin, r.low) << r.base << " " << speed;
            EXPECT_EQ(i.end, r.high) << r.base << " " << speed;
            // The bounds themselves are outside: for base 2 at 120 km/h, 0.03 and 0.4 are both
            // refused.
            EXPECT_FALSE(i.beginClosed);
            EXPECT_FALSE(i.endClosed);
            EXPECT_FALSE(i.Contains(r.low));
            EXPECT_FALSE(i.Contains(r.high));
        }
    // A speed outside the bands yields the empty interval 0 to 0, which admits nothing, rather
    // than the nearest row.
    for (int32_t speed : {255, -1})
    {
        const VInterval none = FindImpulseThreshold(2, speed);
        EXPECT_EQ(none.begin, 0);
        EXPECT_EQ(none.end, 0);
        EXPECT_FALSE(none.Contains(0.1));
    }
    // Speed 100 is within a band, so it is the base that finds no row here.
    EXPECT_EQ(FindImpulseThreshold(10, 100).end, 0);
}

TEST(ImpulseOversteps, TheOneMetreListsReadTheLongSourceAndItsThreshold)
{
    // 2.1, 2.4, 2.2 around 110 m on the 1.5 m source: one overstep of 2.4
    // against 2 mm; the 0.2 m source holds the same values and is not read.
    const std::vector<float> values = Impulses({10});
    compfix::Ride ride = ImpulseRide({{217, values}, {213, values}, {215, values}});
    VDataSet ds;
    compfix::Open(ds, ride);
    ASSERT_TRUE(ds.Load(203)) << ds.message;
    const auto& records = ds.impulseLeftOversteps10.GetRecords();
    ASSERT_EQ(records.size(), 1u);
    // The cast is to a reference, so a record of another class throws and fails the test instead
    // of giving a null pointer.
    const auto& r = dynamic_cast<const VImpulseOverstep&>(*records[0]);
    // 2.4f widened to double is about 2.4000001, far outside the tolerance of this check, so the
    // record must hold the value without the float remainder.
    EXPECT_DOUBLE_EQ(r.value, 2.4);
    EXPECT_EQ(r.norma, 2);
    // The run covers frames 9 to 11. Its length is the distance from first to last point, 111 -
    // 109 = 2, not the count of three points.
    EXPECT_EQ(r.start, 109);
    EXPECT_EQ(r.end, 111);
    EXPECT_EQ(r.length, 2);
    EXPECT_EQ(r.side, -1);
    EXPECT_EQ(r.base, 10);
    EXPECT_EQ(r.type, 0u);
    EXPECT_EQ(r.GetGroup(), 2);
    EXPECT_EQ(r.spdPrk.GetSpeed(0), 120);

    // The other bases load empty.
    for (int32_t type : {199, 201, 205})
    {
        ASSERT_TRUE(ds.Load(type)) << ds.message;
    }
    // An unloaded list would look empty too, so the loaded flag is checked separately.
    EXPECT_TRUE(ds.impulseLeftOversteps02.IsLoaded());
    EXPECT_TRUE(ds.impulseLeftOversteps02.GetRecords().empty());
    EXPECT_TRUE(ds.impulseLeftOversteps07.GetRecords().empty());
    EXPECT_TRUE(ds.impulseLeftOversteps15.GetRecords().empty());
}

TEST(ImpulseOversteps, WeldedJointsMarkOtherJointsDrop)
{
    // Runs around 110 m (free), 120 m (welded on the left) and 140 m (an
    // ordinary joint).
    const std::vector<float> values = Impulses({10, 20, 40});
    // Both sides read identical values, so a difference between the two lists can come only from
    // the joints.
    compfix::Ride ride = ImpulseRide({{217, values}, {218, values}});
    VDataSet ds;
    compfix::Open(ds, ride);
    ASSERT_TRUE(ds.Load(203)) << ds.message;
    ASSERT_TRUE(ds.Load(204)) << ds.message;
    const auto& left = ds.impulseLeftOversteps10.GetRecords();
    // Of the three runs the one at 140 m is gone. The run at 120 m stays because its left side is
    // rated welded, and its comment tells it from the free run at 110 m.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]->absCoord, 110);
    EXPECT_EQ(left[0]->GetComment(), L"");
    EXPECT_EQ(left[1]->absCoord, 120);
    EXPECT_EQ(left[1]->GetComment(), L"свар.ст.");
    // The right side of either joint is not welded.
    const auto& right = ds.impulseRightOversteps10.GetRecords();
    // The right gap list is empty, yet the runs at 120 m and 140 m are both dropped: a gap on the
    // left rail also rules out the right side at that place.
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0]->absCoord, 110);
}

TEST(ImpulseOversteps, TheSourceChosenByTheTuningValueMustBeThere)
{
    compfix::Ride ride = ImpulseRide({{213, Impulses({10})}});
    VDataSet ds;
    compfix::Open(ds, ride);
    // Source 217 is absent and there is no fallback to 213, so the load fails and the list stays
    // unloaded.
    EXPECT_FALSE(ds.Load(203));
    EXPECT_FALSE(ds.impulseLeftOversteps10.IsLoaded());
    // With 1 the list reads source 213. The same data set is loaded again, so an earlier failure
    // must not block a later attempt.
    IMPULSE_RANGE10_SOURCE::Instance().value = 1;
    const bool loaded = ds.Load(203);
    const size_t found = ds.impulseLeftOversteps10.GetRecords().size();
    // The tuning value outlives this test, so 3 is put back before the results are checked; the
    // other tests here need the long source.
    IMPULSE_RANGE10_SOURCE::Instance().value = 3;
    EXPECT_TRUE(loaded) << ds.message;
    EXPECT_EQ(found, 1u);
}

TEST(RailJaggyKm, StatisticsOfTheAdmittedValuesAwayFromMarks)
{
    // At 120 km/h the 0.2 m base admits (0.03, 0.4): 0.2 on frames 0..29,
    // 0.3 on 30..59, 0.5 (outside) on 5; a mark at 150 m keeps 144..156
    // out. The other sources hold 0, outside every interval.
    std::vector<float> shortLeft = compfix::Values(ImpulseFrames, 0.3f);
    for (uint64_t i = 0; i < 30; ++i)
        shortLeft[i] = 0.2f;
    shortLeft[5] = 0.5f;
    std::map<int32_t, std::vector<float>> channels;
    // Zeros are written rather than leaving the channels out, because the list fails when sources
    // are missing.
    for (int32_t t = 214; t <= 218; ++t)
        channels[t] = compfix::Values(ImpulseFrames, 0.0f);
    channels[213] = shortLeft;
    compfix::Ride ride = ImpulseRide(channels, {50});
    VDataSet ds;
    compfix::Open(ds, ride);
    ASSERT_TRUE(ds.Load(207)) << ds.message;
    const auto& kms = ds.railJaggyKmList.GetItems();
    ASSERT_EQ(kms.size(), 1u);
    EXPECT_EQ(kms[0].km, L"4");
    EXPECT_EQ(kms[0].start, 100);
    EXPECT_EQ(kms[0].end, 159);
    ASSERT_EQ(kms[0].rows.size(), 6u);

    // The expected figures are rebuilt from the same floats. Frames 0 to 29 without 5 give 29
    // values of 0.2, and frames 30 to 59 without 44 to 56 give 17 of 0.3, so n = 46 and the mean
    // is 10.9 / 46, about 0.237.
    std::vector<double> admitted;
    for (uint64_t i = 0; i < ImpulseFrames; ++i)
        if (i != 5 && (i < 44 || i > 56))
            admitted.push_back(shortLeft[i]);
    double sum = 0, squares = 0;
    for (double v : admitted)
    {
        sum += v;
        squares += v * v;
    }
    const double n = static_cast<double>(admitted.size());
    const double mean = sum / n;
    const VRailJaggyRow& row = kms[0].rows[0];
    EXPECT_EQ(row.base, 2);
    EXPECT_EQ(row.side, -1);
    EXPECT_NEAR(row.maximum, 0.3, 1e-6);
    EXPECT_NEAR(row.mean, mean, 1e-9);
    // The deviation divides by n, not n - 1: 2.69 / 46 less the squared mean is about 0.00233,
    // whose root is about 0.048.
    EXPECT_NEAR(row.deviation, std::sqrt(squares / n - mean * mean), 1e-6);
    // The share is taken of all 60 frames, including those kept out by the mark: 46 / 60, about
    // 0.767.
    EXPECT_NEAR(row.share, n / 60.0, 1e-12);
    const std::pair<int32_t, int32_t> order[] = {{2, -1}, {2, 1}, {7, -1}, {7, 1}, {15, -1},
                                                 {15, 1}};
    // A base and side with no admitted value still get a row, in base order with left before
    // right, and its statistics are 0 instead of the result of dividing by zero.
    for (size_t k = 1; k < 6; ++k)
    {
        const VRailJaggyRow& zero = kms[0].rows[k];
        EXPECT_EQ(zero.base, order[k].first);
        EXPECT_EQ(zero.side, order[k].second);
        EXPECT_EQ(zero.maximum, 0);
        EXPECT_EQ(zero.mean, 0);
        EXPECT_EQ(zero.deviation, 0);
        EXPECT_EQ(zero.share, 0);
    }
}

TEST(RailJaggyKm, AMissingSourceFailsTheList)
{
    compfix::Ride ride = ImpulseRide({{213, compfix::Values(ImpulseFrames, 0.2f)}});
    VDataSet ds;
    compfix::Open(ds, ride);
    EXPECT_FALSE(ds.Load(207));
    // The message is the one for list 207, the type asked for, not for a source that was absent.
    EXPECT_EQ(ds.message, dsfix::NotLoadedText(207, L""));
    EXPECT_FALSE(ds.railJaggyKmList.IsLoaded());
}
