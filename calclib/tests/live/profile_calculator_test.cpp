#include "calclib/tests/live/test_kit.h"

#include "calclib/live/profile_calculator.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

using namespace rtkit;

namespace
{
VRtParameterPtr Sloped(double x, float gradient, float level = 0, double altitude = 0)
{
    auto f = Bare(x);
    f->gradient.Set(gradient, false);
    f->level.Set(level, false);
    f->gpsAlt.Set(altitude, false);
    return f;
}
} // namespace

TEST(ProfileCalculator, IntegratesTheGradientFromTheGnssAltitude)
{
    Calc();
    VProfileCalculator calc;
    auto a = Sloped(0, 2, 100, 123.45), b = Sloped(1, 4), c = Sloped(3, 0);
    b->gradient.handCorrupt = true;
    calc.Put(a);
    EXPECT_TRUE(calc.Empty());
    EXPECT_FLOAT_EQ(a->profile.value, 12345.0f);
    calc.Put(b);
    EXPECT_EQ(Drain(calc), std::vector<VRtParameterPtr>{a});
    // tan(0.003) x 100 cm: about 0.3 cm.
    EXPECT_NEAR(b->profile.value - a->profile.value, std::tan(0.003) * 100, 1e-3);
    EXPECT_TRUE(b->profile.handCorrupt);
    calc.Put(c);
    EXPECT_NEAR(c->profile.value - b->profile.value, std::tan(0.002) * 200, 1e-3);
    EXPECT_TRUE(c->profile.handCorrupt); // from the older frame's gradient
    // Centre-line profile: nothing lowered.
    EXPECT_FLOAT_EQ(a->profile.value, 12345.0f);
    calc.Flush();
    EXPECT_EQ(Drain(calc), (std::vector<VRtParameterPtr>{b, c}));
    EXPECT_TRUE(calc.GetPending().empty());

    // A new object (a new chain) starts again from the altitude.
    VProfileCalculator next;
    auto d = Sloped(10, 0, 0, 5);
    next.Put(d);
    EXPECT_FLOAT_EQ(d->profile.value, 500.0f);
    next.Flush();
    Drain(next);
}

TEST(ProfileCalculator, LowerRailLowersTheOlderFrameAfterItsSuccessor)
{
    Calc({{L"PROFILE_TYPE", L"по нижней нити"}});
    VProfileCalculator calc;
    auto a = Sloped(0, 0, 100, 10), b = Sloped(1, 0, -60), c = Sloped(2, 0, 40);
    b->level.handCorrupt = true;
    calc.Put(a);
    calc.Put(b);
    // The successor was computed from the centre line.
    EXPECT_FLOAT_EQ(b->profile.value, 1000.0f);
    EXPECT_FLOAT_EQ(a->profile.value, 995.0f);
    EXPECT_FALSE(a->profile.handCorrupt);
    calc.Put(c);
    EXPECT_FLOAT_EQ(c->profile.value, 1000.0f);
    EXPECT_FLOAT_EQ(b->profile.value, 997.0f);
    EXPECT_TRUE(b->profile.handCorrupt); // from its level
    calc.Flush();
    // The last frame is not lowered.
    EXPECT_FLOAT_EQ(c->profile.value, 1000.0f);
    Drain(calc);
    Calc();
}

TEST(LevelWeight, WeightOfACentreFrame)
{
    struct Case
    {
        std::vector<int32_t> sides;
        size_t centre;
        int32_t side;
        double weight;
    };
    const Case cases[] = {
        {{0, 0, -1, 0, 0}, 2, -1, 1.0},                 // on its own side
        {{0, 0, 0, 0, 0, 0, 0, 0, -1, -1}, 5, -1, 0.4}, // the side's last 40 % ahead
        {{-1, 0, 0, 0, 0}, 2, -1, 1.0 / 3},             // behind only
        {{-1, 0, 0, 0, 0, -1}, 1, -1, 0.6},             // both sides: |1 - 4| / (1 + 4)
        {{1, 1, 1, 0, 0}, 3, -1, 0.0},                  // another side's curve
    };
    for (const Case& c : cases)
    {
        std::deque<VRtParameterPtr> frames;
        for (size_t i = 0; i < c.sides.size(); ++i)
        {
            frames.push_back(Bare(double(i)));
            frames.back()->curveSide = c.sides[i];
        }
        EXPECT_NEAR(VLevelWeightCalculator::Weight(frames, c.centre, c.side), c.weight, 1e-12);
    }
}

TEST(LevelWeight, ComputesOnceTheBaseLiesAheadAndFlushesOneByOne)
{
    VLevelWeightCalculator calc(-1);
    EXPECT_DOUBLE_EQ(calc.GetBufferLength(), 100.0);
    std::vector<VRtParameterPtr> frames;
    // A curve of side -1 from 60 m on, frames every 10 m.
    for (int i = 0; i <= 5; ++i)
    {
        frames.push_back(Bare(10.0 * i));
        frames.back()->curveSide = 10.0 * i >= 40 ? -1 : 0;
        calc.Put(frames.back());
        EXPECT_FLOAT_EQ(frames.back()->levelWeightLeft.value, 1.0f);
    }
    // 50 m ahead of the first frame but not more: nothing computed.
    EXPECT_FALSE(frames[0]->levelWeightLeftDone);
    EXPECT_TRUE(calc.Empty());

    frames.push_back(Bare(60));
    frames.back()->curveSide = -1;
    calc.Put(frames.back());
    ASSERT_TRUE(frames[0]->levelWeightLeftDone);
    // Frames 0..6: the side's frames ahead are 3 of 7.
    EXPECT_NEAR(frames[0]->levelWeightLeft.value, 3.0 / 7, 1e-6);
    EXPECT_FALSE(frames[0]->levelWeightLeft.corrupt);
    EXPECT_FALSE(frames[1]->levelWeightLeftDone);

    frames.push_back(Bare(70));
    frames.back()->curveSide = -1;
    calc.Put(frames.back());
    EXPECT_TRUE(frames[1]->levelWeightLeftDone);
    EXPECT_NEAR(frames[1]->levelWeightLeft.value, 4.0 / 7, 1e-6);
    // Frame 0 lies within 50 m of the next centre (20 m).
    EXPECT_TRUE(calc.Empty());

    // The flush computes one frame and releases one per pass: frame 2 sees
    // frames 1 to 7, frame 3 sees frames 2 to 7, and so on.
    calc.Flush();
    EXPECT_EQ(Drain(calc), frames);
    for (const auto& f : frames)
        EXPECT_TRUE(f->levelWeightLeftDone);
    EXPECT_NEAR(frames[2]->levelWeightLeft.value, 4.0 / 6, 1e-6);
    EXPECT_NEAR(frames[3]->levelWeightLeft.value, 4.0 / 5, 1e-6);
    EXPECT_FLOAT_EQ(frames[4]->levelWeightLeft.value, 1.0f);
}

TEST(LevelWeight, FramesLeaveOnceMoreThanTheBaseBehindTheNextCentre)
{
    VLevelWeightCalculator calc(1);
    std::vector<VRtParameterPtr> frames;
    for (int i = 0; i <= 11; ++i)
    {
        frames.push_back(Bare(10.0 * i));
        calc.Put(frames.back());
    }
    // The next centre is at 50 m: frame 0 is exactly 50 m behind it.
    EXPECT_TRUE(calc.Empty());
    frames.push_back(Bare(120));
    calc.Put(frames.back());
    EXPECT_EQ(Drain(calc), std::vector<VRtParameterPtr>{frames[0]});
    EXPECT_FLOAT_EQ(frames[0]->levelWeightRight.value, 0.0f);
    EXPECT_FALSE(frames[0]->levelWeightLeftDone);
    calc.Flush();
    EXPECT_EQ(Drain(calc).size(), frames.size() - 1);
}

TEST(LevelWeight, EveryWeightMatchesTheWalkOverTheFramesHeldWhenItWasComputed)
{
    // Runs of both curve sides and straight track, frames every 3 m, so that
    // frames leave while the counts carry on; a flush ends the ride.
    for (const int32_t side : {-1, 1})
    {
        VLevelWeightCalculator calc(side);
        std::vector<VRtParameterPtr> frames;
        std::vector<bool> checked;
        auto done = [side](const VRtParameter& f)
        { return side == -1 ? f.levelWeightLeftDone : f.levelWeightRightDone; };
        auto weight = [side](const VRtParameter& f)
        { return side == -1 ? f.levelWeightLeft.value : f.levelWeightRight.value; };
        // The frame at index k computed while the frames from 'from' on were held.
        auto expectWalk = [&](size_t k, size_t from)
        {
            const std::deque<VRtParameterPtr> held(
                frames.begin() + static_cast<std::ptrdiff_t>(from), frames.end());
            EXPECT_FLOAT_EQ(weight(*frames[k]),
                            static_cast<float>(VLevelWeightCalculator::Weight(held, k - from, side)))
                << "side " << side << ", frame at " << frames[k]->absCoord << " m";
            checked[k] = true;
        };
        size_t released = 0;
        uint32_t seed = 7;
        int32_t runSide = 0;
        for (int i = 0; i < 600; ++i)
        {
            if (i % 15 == 0)
            {
                seed = seed * 1103515245u + 12345u;
                runSide = static_cast<int32_t>((seed >> 16) % 3) - 1;
            }
            frames.push_back(Bare(3.0 * i));
            frames.back()->curveSide = runSide;
            checked.push_back(false);
            calc.Put(frames.back());
            // A weight is computed while every frame not yet released is held.
            for (size_t k = released; k < frames.size(); ++k)
                if (done(*frames[k]) && !checked[k])
                    expectWalk(k, released);
            released += Drain(calc).size();
        }
        // The flush computes one frame and releases one per pass: the t-th
        // frame it computes saw the frames from the t-th held one on.
        size_t first = released;
        while (first < frames.size() && checked[first])
            ++first;
        ASSERT_LT(first, frames.size());
        calc.Flush();
        EXPECT_EQ(Drain(calc).size(), frames.size() - released);
        for (size_t k = first; k < frames.size(); ++k)
            expectWalk(k, released + (k - first));
        EXPECT_EQ(std::count(checked.begin(), checked.end(), false), 0);
    }
}
