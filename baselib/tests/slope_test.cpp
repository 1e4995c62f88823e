#include "baselib/slope.h"
#include "chain_kit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::deque<VPoint> Range(std::initializer_list<std::pair<double, double>> cv)
{
    std::deque<VPoint> out;
    for (auto [c, v] : cv)
        out.emplace_back(c, v);
    return out;
}
} // namespace

TEST(VFindLSQ, SlopeOfALineAtTheWindowMiddle)
{
    VFindLSQ lsq(25);
    std::vector<VPoint> released;
    double firstAt = -1;
    for (int i = 0; i <= 200; ++i)
    {
        VPoint p(i * 0.25, i * 0.25 + 3);
        p.dpp = i;
        if (i == 60)
            p.corrupt = true;
        lsq.Put(p);
        if (firstAt < 0 && !lsq.Empty())
            firstAt = p.coordinate;
        Drain(lsq, released);
    }
    EXPECT_EQ(firstAt, 25.25); // 25 m after the first point is not yet beyond
    ASSERT_FALSE(released.empty());
    EXPECT_EQ(released.front().coordinate, 12.5);
    EXPECT_EQ(released.front().dpp, 50);
    for (const auto& p : released)
        EXPECT_NEAR(p.value, 1, 1e-9) << p.coordinate;
    // The corrupt point at 15 m taints every window that holds it.
    for (const auto& p : released)
        EXPECT_EQ(p.corrupt, p.coordinate >= 2.5 && p.coordinate <= 27.5) << p.coordinate;
    lsq.Flush();
    lsq.Finish();
    EXPECT_TRUE(lsq.Empty()); // the last window never produces output
}

TEST(VFindOtvod, EndToEndSlopeAndOnePointWindow)
{
    VFindOtvod otvod(2);
    auto out = RunToEnd<VPoint>(
        otvod, std::vector<VPoint>{VPoint(0, 1), VPoint(1, 2), VPoint(2, 5), VPoint(3, 5)});
    // The window 0..2 closes at 3: (5 - 1) / 2 at the middle point (1).
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].coordinate, 1);
    EXPECT_EQ(out[0].value, 2);

    VFindOtvod single(2);
    auto nan = RunToEnd<VPoint>(single, std::vector<VPoint>{VPoint(0, 1), VPoint(10, 2)});
    ASSERT_EQ(nan.size(), 1u);
    EXPECT_TRUE(std::isnan(nan[0].value));
}

TEST(SymmetricBaseRules, PartnersTieTowardTheCentre)
{
    // Centre 5 at 0; half base 1.5: the points at 1 and 2 (and -1, -2) are
    // equally near it, so the partners are those at 1 and -1.
    auto forward = Range({{0, 5}, {1, -3}, {2, 0.5}, {3, -1}});
    auto backward = Range({{-3, 7}, {-2, 0.1}, {-1, -2}, {0, 5}});
    forward[0].dpp = 77;
    backward.back().dpp = 77;

    std::deque<VPoint> out;
    VAbsMinCalculator::Calculate(3, forward, backward, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].coordinate, 0);
    EXPECT_EQ(out[0].dpp, 77);
    EXPECT_EQ(out[0].value, -2); // |-3| > |-2|: the backward one

    VOtvodCalculator::Calculate(3, forward, backward, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].value, (-3.0 - -2.0) / (1 - -1));
    EXPECT_FALSE(out[1].corrupt);

    // Equal magnitudes: the forward one.
    auto even = Range({{0, 5}, {1, 2}});
    auto evenBack = Range({{-1, -2}, {0, 5}});
    VAbsMinCalculator::Calculate(2, even, evenBack, out);
    EXPECT_EQ(out.back().value, 2);
}

TEST(SymmetricBaseRules, FlagsAndEmptyRanges)
{
    auto forward = Range({{0, 5}, {1, -3}, {2, 0.5}});
    auto backward = Range({{-2, 1}, {-1, -2}, {0, 5}});
    std::deque<VPoint> out;

    // A corrupt partner counts for the smallest magnitude, not for the slope.
    backward[1].corrupt = true;
    VAbsMinCalculator::Calculate(3, forward, backward, out);
    VOtvodCalculator::Calculate(3, forward, backward, out);
    EXPECT_TRUE(out[0].corrupt);
    EXPECT_FALSE(out[1].corrupt);
    backward[1].corrupt = false;

    // Beyond the partner: neither.
    forward[2].sideway = true;
    VAbsMinCalculator::Calculate(3, forward, backward, out);
    VOtvodCalculator::Calculate(3, forward, backward, out);
    EXPECT_FALSE(out[2].sideway);
    EXPECT_FALSE(out[3].sideway);

    // The centre: both.
    forward[0].sideway = true;
    VAbsMinCalculator::Calculate(3, forward, backward, out);
    VOtvodCalculator::Calculate(3, forward, backward, out);
    EXPECT_TRUE(out[4].sideway);
    EXPECT_TRUE(out[5].sideway);

    out.clear();
    VOtvodCalculator::Calculate(3, Range({{0, 5}, {1, 9}}), {}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].value, 0);
    EXPECT_EQ(out[0].coordinate, 0);
    VAbsMinCalculator::Calculate(3, Range({{0, 5}, {1, 9}}), {}, out);
    EXPECT_EQ(out[1].value, 5);

    EXPECT_THROW(VOtvodCalculator::Calculate(3, {}, {}, out), std::runtime_error);
}
