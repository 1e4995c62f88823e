// The shared value classes of the detector sets and the range length.
#include "calclib/detection/detection_values.h"
#include "calclib/oversteps/run_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

TEST(DetectionValues, CasesOfTheSharedValueClasses)
{
    struct LengthCase
    {
        double a;
        double b;
        double length;
    };
    // Swapped ends give the same length, and a range of no extent still counts as 1.
    for (const LengthCase& c : {LengthCase{10.2, 10.6, 1}, LengthCase{10, 12.5, 3},
                                LengthCase{12.5, 10, 3}, LengthCase{5, 5, 1}})
        EXPECT_EQ(GetRangeLength(c.a, c.b), c.length) << c.a << " " << c.b;

    // The difference is the previous coordinate minus the new one: 100 then 99.5 gives 0.5, so a
    // positive value means falling.
    VCoordinateWindow window;
    EXPECT_EQ(window.GetDifference(), 0);
    EXPECT_EQ(window.Update(100), 0) << "one coordinate tells no direction";
    EXPECT_EQ(window.Update(99.5), 0.5) << "falling";
    EXPECT_EQ(window.Update(99.5), 0) << "standing";
    EXPECT_EQ(window.Update(100), -0.5) << "growing";
    EXPECT_EQ(window.GetDifference(), -0.5);

    // The first value has nothing to differ from and is no change.
    VChangeTracker km;
    EXPECT_FALSE(km.Update(1));
    EXPECT_FALSE(km.Update(1));
    EXPECT_TRUE(km.Update(2));
    EXPECT_FALSE(km.Update(2));

    // Doubles near 1e16 lie 2 apart, so adding 1 to 1e16 in plain arithmetic loses it; the sum
    // must carry the lost part along.
    VSlidingSum sum;
    sum.PushBack(1e16);
    sum.PushBack(1);
    sum.PushBack(-1e16);
    EXPECT_EQ(sum.GetResult(), 1) << "a plain running sum gives 0";
    sum.PopFront();
    sum.PopFront();
    EXPECT_EQ(sum.GetResult(), -1e16);
    sum.PopFront();
    EXPECT_EQ(sum.GetResult(), 0);
    EXPECT_THROW(sum.PopFront(), std::out_of_range);

    // The flags tell whether a bound belongs to the range: 10 is inside, 20 is not. NaN counts as
    // outside.
    VRangeState range(10, true, 20, false);
    EXPECT_EQ(range.GetState(), VRangeState::NOT_TESTED);
    EXPECT_TRUE(range.Update(10));
    EXPECT_FALSE(range.Update(20));
    EXPECT_FALSE(range.Update(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(range.Update(25));
    EXPECT_EQ(range.GetState(), VRangeState::OUTSIDE);
    EXPECT_TRUE(range.Update(15));
    EXPECT_EQ(range.GetState(), VRangeState::INSIDE);

    // The arguments are the data, mean and deviation types, in that order.
    VControlSectionChannel channel(31, 29, 44);
    channel.Put(VPoint(5, 1520, false));
    EXPECT_EQ(channel.dataType, 31);
    EXPECT_EQ(channel.meanType, 29);
    EXPECT_EQ(channel.deviationType, 44);
    ASSERT_EQ(channel.values.size(), 1u);
    EXPECT_EQ(channel.values[0].value, 1520);
}
