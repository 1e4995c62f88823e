// The switch list with frame-rail wear and the rails between joints.
#include "calclib/oversteps/track_object_lists.h"

#include "calclib/options/debug_values.h"
#include "calclib/tests/oversteps/computed_kit.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Checks the switch list as a data set loads it and the rail list as it is built straight from
// gaps and lengths. The switch tests save a synthetic ride with wear and marks, open it with
// chosen switches and look at the measured place and the wear window of the loaded records. The
// rail tests place gaps and lengths on a table of coordinates 0.1 m apart, and check the joints
// first against frames worked out by hand and then against a plain scan over random data.
constexpr uint64_t SwitchFrames = 300; // 100 .. 399 m

// The way with only the switches given.
VAprinfo SwitchAprinfo(const std::vector<VAprinfoSwitchRecord>& switches)
{
    VAprinfo a = sitfix::MakeAprinfo();
    // Drops the switches the fixture may bring, so that a test can count on exactly the records it
    // gave.
    a.switchList = {};
    for (const VAprinfoSwitchRecord& s : switches)
        a.switchList.Add(s);
    return a;
}

// A ride with the wear of the left frame rail equal to the frame number and
// switch marks (flag 7) at the frames given.
compfix::Ride SwitchRide(const std::vector<uint64_t>& marks)
{
    // Wear that rises by 1 a frame makes a window recognisable: its minimum tells the first frame
    // taken and its maximum the last.
    std::vector<float> wear(SwitchFrames);
    for (uint64_t i = 0; i < SwitchFrames; ++i)
        wear[i] = static_cast<float>(i);
    // The second series is 1 everywhere, so a maximum of 1 tells that a switch took its wear from
    // there and not from the rising series.
    return compfix::Ride(SwitchFrames, {{74, wear}, {75, compfix::Values(SwitchFrames, 1.0f)}},
                         [marks](VBaseDataFile& f)
                         {
                             VOpMarkList list;
                             for (uint64_t frame : marks)
                             {
                                 VOpMark mark{frame, {}};
                                 mark.flags.Set(7, true);
                                 list.AddItem(mark);
                             }
                             list.SetLoaded(true);
                             EXPECT_TRUE(list.Save(f, 21));
                         });
}

// The reference points into the list held by ds, so ds must outlive it and must not be loaded
// again while it is in use.
const VRailSwitchRecord& LoadOneSwitch(VDataSet& ds, const compfix::Ride& ride,
                                       const VAprinfoSwitchRecord& s)
{
    compfix::Open(ds, ride, SwitchAprinfo({s}));
    EXPECT_TRUE(ds.Load(170)) << ds.message;
    EXPECT_EQ(ds.railSwitches.GetItems().size(), 1u);
    return ds.railSwitches.GetItems().front();
}
} // namespace

// One ride on each side of the limit: a mark 29 m away moves both the switch point and the wear
// window by 29 m, a mark 31 m away moves neither.
TEST(RailSwitches, AMarkCloserThanThirtyMetresMovesTheSwitchAndItsWearWindow)
{
    const VAprinfoSwitchRecord s = sitfix::Switch(1, -1, 250, L"1", L"1/11");
    // Which end has the smaller coordinate depends on the way the switch faces, so the window is
    // taken from the lower to the higher one.
    const double from = std::min(s.frontEnd, s.rearEnd);
    const double to = std::max(s.frontEnd, s.rearEnd);
    {
        // A mark 29 m ahead of the switch point (frame 179 is at 279 m).
        const compfix::Ride ride = SwitchRide({179});
        VDataSet ds;
        const VRailSwitchRecord& r = LoadOneSwitch(ds, ride, s);
        EXPECT_EQ(r.measured, 279);
        ASSERT_FALSE(r.points.empty());
        EXPECT_NEAR(r.points.front().coordinate, from + 29, 1.0);
        EXPECT_NEAR(r.points.back().coordinate, to + 29, 2.0);
        EXPECT_EQ(r.count, r.points.size());
        // The wear rises along the ride, so the extremes have to sit at the two ends of the
        // window.
        EXPECT_EQ(r.minimum, r.points.front().value);
        EXPECT_EQ(r.maximum, r.points.back().value);
        // The wear values are whole numbers below 300, so their sum has no rounding error and can
        // be compared exactly.
        double sum = 0;
        for (const VPoint& p : r.points)
            sum += p.value;
        EXPECT_EQ(r.sum, sum);
    }
    {
        // Frame 181 is at 281 m, 31 m from the switch point at 250 m, so the point and the window
        // stay where the a-priori information puts them.
        const compfix::Ride ride = SwitchRide({181});
        VDataSet ds;
        const VRailSwitchRecord& r = LoadOneSwitch(ds, ride, s);
        EXPECT_EQ(r.measured, 250);
        ASSERT_FALSE(r.points.empty());
        EXPECT_NEAR(r.points.front().coordinate, from, 1.0);
    }
}

// The mark at frame 150 is at 250 m, 10 m from both switches. Only the first in the list takes it
// and moves from 240 to 250; the second stays at 260.
TEST(RailSwitches, OfTwoEquallyNearTheFirstMovesSideZeroCollectsNothing)
{
    const compfix::Ride ride = SwitchRide({150});
    VDataSet ds;
    compfix::Open(ds, ride,
                  SwitchAprinfo({sitfix::Switch(1, 0, 240, L"1", L"1/11"),
                                 sitfix::Switch(1, 1, 260, L"3", L"1/11")}));
    ASSERT_TRUE(ds.Load(170)) << ds.message;
    const auto& items = ds.railSwitches.GetItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].measured, 250);
    EXPECT_EQ(items[1].measured, 260);
    // A switch of side 0 keeps its record and its measured place, but its wear window stays empty
    // and its count is 0.
    EXPECT_TRUE(items[0].points.empty());
    EXPECT_EQ(items[0].count, 0u);
    EXPECT_FALSE(items[1].points.empty());
    EXPECT_EQ(items[1].maximum, 1);
    EXPECT_EQ(ds.railSwitches.switches.size(), 2u);
}

namespace
{
// 1000 frames 0.1 m apart from 100 m.
VAbsCoordData RailCoords()
{
    VAbsCoordData c;
    c.Create(1000, 0, 0.0);
    for (uint64_t i = 0; i < 1000; ++i)
        c.GetValues()[i] = 100 + 0.1 * static_cast<double>(i);
    return c;
}

VZazorList RailItems(std::initializer_list<VZazor> items)
{
    VZazorList list;
    for (const VZazor& z : items)
        list.AddItem(z);
    list.SetLoaded(true);
    return list;
}
} // namespace

// The same two rails are built with the scale on and off. The scale changes the length that leads
// to the rail's end, while the starts and the joints stay the same.
TEST(Rails, ScaleFillsTheMeasuredDistanceNearestGapsGiveTheJoints)
{
    // Two 25 m rails closing at 130 m and 180.6 m, gaps summing to 0.2 m.
    const VAbsCoordData c = RailCoords();
    // An item holds the frame where the rail closes and its length in metres. Frame 300 is at 100
    // + 30 = 130 m and frame 806 at 180.6 m.
    const VZazorList lengths = RailItems({{300, 25, false}, {806, 25, false}});
    const VZazorList gaps =
        RailItems({{50, 5, false}, {300, 5, true}, {555, 5, false}, {806, 5, false}});
    const VAprinfo a = sitfix::MakeAprinfo();
    VDPPData dpp;
    VParameter temperature, wear;
    for (bool scale : {true, false})
    {
        RAIL_LENGTH_SCALE::Instance().value = scale;
        VRailList rails(-1);
        const bool built = rails.Build(gaps, lengths, dpp, c, a, temperature, wear, 1);
        // The setting is shared by the whole process. It is put back before the result is
        // asserted, because a failed ASSERT leaves the test at once and later tests would run with
        // the scale on.
        RAIL_LENGTH_SCALE::Instance().value = false;
        ASSERT_TRUE(built);
        const auto& items = rails.GetItems();
        ASSERT_EQ(items.size(), 2u);
        // The measured distance between the two closing frames is 180.6 - 130 = 50.6 m; the rails
        // and gaps that should fill it make 25 + 25 + 0.2 = 50.2 m.
        const double k = scale ? 50.6 / 50.2 : 1.0;
        EXPECT_NEAR(items[0].scale, k, 1e-9);
        // The start is the closing coordinate less the unscaled length: 130 - 25 = 105 and 180.6 -
        // 25 = 155.6, whether the scale is on or off.
        EXPECT_NEAR(items[0].start, 105, 1e-9);
        EXPECT_NEAR(items[1].start, 155.6, 1e-9);
        EXPECT_EQ(items[0].startJoint.index, 50u);
        EXPECT_EQ(items[0].endJoint.index, 300u);
        EXPECT_EQ(items[0].endJoint.kind, 1);
        // The second rail starts at 155.6 m, which is frame 556. No gap is there, so the joint is
        // the one at 555, a frame away, and not the one at 300.
        EXPECT_EQ(items[1].startJoint.index, 555u);
        EXPECT_EQ(items[1].endJoint.index, 806u);
        EXPECT_EQ(items[1].endJoint.rating2, 3);
        EXPECT_EQ(items[1].endJoint.stepVertical, -1);
        // The scaled length is rounded to whole centimetres: 25 x 50.6 / 50.2 = 25.1992 becomes
        // 25.20, so the rail ends at 130.20 m; without the scale it ends at 130 m.
        EXPECT_NEAR(items[0].wayEnd.m, 105 + std::floor(25 * k * 100 + 0.5) / 100, 1e-3);
        EXPECT_EQ(items[0].maxWear, 0);
    }
}

// The ride has frames 0 to 999, so 1000 is the first one past it. A gap there is refused, and so
// is a rail length at 1200 with no gaps at all.
TEST(Rails, FramesPastTheRideAreRefused)
{
    const VAbsCoordData c = RailCoords();
    const VAprinfo a = sitfix::MakeAprinfo();
    VDPPData dpp;
    VParameter temperature, wear;
    VRailList rails(1);
    EXPECT_FALSE(rails.Build(RailItems({{1000, 5, false}}), RailItems({{300, 25, false}}), dpp,
                             c, a, temperature, wear, 1));
    EXPECT_EQ(rails.GetStatus(), L"Ошибка при загрузке длин рельсов");
    EXPECT_FALSE(rails.Build(RailItems({}), RailItems({{1200, 25, false}}), dpp, c, a,
                             temperature, wear, 1));
    // Empty lists are not an error: the object that has just refused twice builds successfully and
    // holds no rails.
    EXPECT_TRUE(rails.Build(RailItems({}), RailItems({}), dpp, c, a, temperature, wear, 1));
    EXPECT_TRUE(rails.GetItems().empty());
}

TEST(Rails, NearestGapsAgreeWithAScan)
{
    // Random rail lengths (ends not in order) and gaps with repeated frames,
    // both directions: each joint is the gap nearest its end frame, the
    // first of equally near ones.
    const VAbsCoordData c = RailCoords();
    const VAprinfo a = sitfix::MakeAprinfo();
    VDPPData dpp;
    VParameter temperature, wear;
    // The fixed seed gives the same sequence on every run, so a failing round can be repeated by
    // its number.
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round)
    {
        std::vector<VZazor> gapItems;
        for (uint64_t frame = 0; frame < 1000; frame += 1 + random() % 60)
        {
            gapItems.push_back({frame, 1, false});
            // About a quarter of the frames get a second gap with value 2. The frame alone can't
            // tell the two apart; the check of the gap value below shows that the first one, with
            // value 1, was taken.
            if (random() % 4 == 0)
                gapItems.push_back({frame, 2, true});
        }
        VZazorList gaps;
        for (const VZazor& g : gapItems)
            gaps.AddItem(g);
        gaps.SetLoaded(true);
        VZazorList lengths;
        // Lengths close between 130 m and 169.9 m and are at most 25 m, so the far end lies
        // between 105 m and 194.9 m, inside the ride in both directions.
        for (uint64_t frame = 300; frame < 700; frame += 5 + random() % 40)
            lengths.AddItem({frame, static_cast<float>(1 + random() % 25), false});
        lengths.SetLoaded(true);
        for (int direction : {1, -1})
        {
            VRailList rails(-1);
            ASSERT_TRUE(rails.Build(gaps, lengths, dpp, c, a, temperature, wear, direction));
            ASSERT_EQ(rails.GetItems().size(), lengths.GetItems().size());
            // The strict comparison keeps the first of equally near gaps. The smaller frame is
            // taken from the larger, as an unsigned difference would otherwise wrap round. The
            // first gap is always at frame 0, so the result is never null.
            auto nearest = [&](uint64_t frame)
            {
                const VZazor* best = nullptr;
                for (const VZazor& g : gapItems)
                {
                    const uint64_t d = g.index > frame ? g.index - frame : frame - g.index;
                    const uint64_t bd = best ? (best->index > frame ? best->index - frame
                                                                    : frame - best->index)
                                             : ~uint64_t(0);
                    if (d < bd)
                        best = &g;
                }
                return best;
            };
            for (const VRailRecord& r : rails.GetItems())
            {
                const uint64_t j = r.item.index;
                const double t = r.item.value;
                // In direction 1 the item's frame closes the rail and the start lies one length
                // before it. In direction -1 the frame is the start and the end lies one length
                // after it.
                const uint64_t start =
                    direction > 0 ? static_cast<uint64_t>(c.FindIndex(c.GetValues()[j] - t, true))
                                  : j;
                const uint64_t end =
                    direction > 0 ? j
                                  : static_cast<uint64_t>(c.FindIndex(t + c.GetValues()[j], true));
                EXPECT_EQ(r.startJoint.index, nearest(start)->index) << round << " " << j;
                EXPECT_EQ(r.endJoint.index, nearest(end)->index) << round << " " << j;
                EXPECT_EQ(r.endJoint.gap, nearest(end)->value) << round << " " << j;
            }
        }
    }
}
