#include "calclib/tests/live/test_kit.h"

#include "calclib/live/symmetric_base_calculator.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
template <class Calc> std::vector<VPoint> DrainPoints(Calc& calc)
{
    std::vector<VPoint> out;
    while (!calc.Empty())
    {
        out.push_back(calc.Front());
        calc.Pop();
    }
    return out;
}

std::vector<double> Coordinates(const std::vector<VPoint>& points)
{
    std::vector<double> xs;
    for (const VPoint& p : points)
        xs.push_back(p.coordinate);
    return xs;
}
} // namespace

TEST(SymmetricBase, InstancesTakeTheirBasesFromTheInstruction)
{
    rtkit::Detect({{L"INSTRUCTION", L"ЦП-617"}});
    VAbsMinBaseCalculator other = MakeAbsMinBaseCalculator();
    EXPECT_EQ(other.GetBackBase(), 0.0);
    EXPECT_EQ(other.GetFrontBase(), 0.0);
    rtkit::Detect();
    VAbsMinBaseCalculator cdi = MakeAbsMinBaseCalculator();
    EXPECT_EQ(cdi.GetBackBase(), 2.0);
    VOtvodBaseCalculator slope = MakeOtvodBaseCalculator();
    EXPECT_EQ(slope.GetBackBase(), 2.0);
    EXPECT_EQ(slope.GetFrontBase(), 2.0);
}

TEST(SymmetricBase, BaseZeroMovesEveryPointThroughAtOnce)
{
    VAbsMinBaseCalculator calc(0, 0);
    const double values[] = {5, -2, 3, 4};
    std::vector<VPoint> out;
    for (int i = 0; i < 4; ++i)
    {
        calc.Put(VPoint(i, values[i]));
        auto got = DrainPoints(calc);
        // From the third point on, each point evaluates the one before.
        ASSERT_EQ(got.size(), i >= 2 ? 1u : 0u) << i;
        if (!got.empty())
        {
            EXPECT_EQ(got[0].coordinate, i - 1);
            EXPECT_EQ(got[0].value, values[i - 1]);
        }
    }
    calc.Flush();
    calc.Finish();
    EXPECT_TRUE(calc.Empty());
}

TEST(SymmetricBase, NothingComesOutUntilTheWindowsSpanTheBase)
{
    VAbsMinBaseCalculator calc(2, 2);
    for (int i = 0; i < 10; ++i)
    {
        calc.Put(VPoint(0.5 * i, 0.5 * i - 3));
        EXPECT_TRUE(calc.Empty()) << 0.5 * i;
    }
    // At 5.0 m the centre 2.5 m has more than 2 m on both sides.
    calc.Put(VPoint(5.0, 2.0));
    auto out = DrainPoints(calc);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].coordinate, 2.5);
    // The smallest magnitude within 1 m: the 0 at 3.0 m.
    EXPECT_EQ(out[0].value, 0.0);
    // What is left in the windows is never evaluated.
    calc.Flush();
    calc.Finish();
    EXPECT_TRUE(calc.Empty());
    EXPECT_FALSE(calc.GetAhead().empty());
}

TEST(SymmetricBase, SparsePointsAreEvaluatedTwice)
{
    VAbsMinBaseCalculator calc(2, 2);
    for (double x : {0.0, 1.0, 5.0})
        calc.Put(VPoint(x, 2 * x));
    EXPECT_TRUE(calc.Empty());
    // The centre at 5 m has 0 m and, after 0 m is dropped, still 1 m more
    // than 2 m behind it.
    calc.Put(VPoint(10, 20));
    const auto out = DrainPoints(calc);
    EXPECT_EQ(Coordinates(out), (std::vector<double>{5, 5}));
    for (const VPoint& p : out)
        EXPECT_DOUBLE_EQ(p.value, 10.0);
    EXPECT_EQ(calc.GetBehind().size(), 1u);
}

TEST(SymmetricBase, NanCoordinateNeverStopsTheWindows)
{
    VAbsMinBaseCalculator calc(2, 2);
    std::vector<VPoint> out;
    for (int i = 0; i < 40; ++i)
    {
        const double x = i == 15 ? std::numeric_limits<double>::quiet_NaN() : 0.5 * i;
        EXPECT_NO_THROW(calc.Put(VPoint(x, 1.0)));
        for (const VPoint& p : DrainPoints(calc))
            out.push_back(p);
    }
    // Points after the NaN are still evaluated, and the windows stay small.
    ASSERT_FALSE(out.empty());
    EXPECT_GE(out.back().coordinate, 15.0);
    EXPECT_LT(calc.GetAhead().size() + calc.GetBehind().size(), 20u);
}
