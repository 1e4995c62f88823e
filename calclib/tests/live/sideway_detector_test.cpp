#include "calclib/tests/live/test_kit.h"

#include "calclib/live/sideway_detector.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <limits>
#include <numbers>

using namespace rtkit;

namespace
{
const double NaNValue = std::numeric_limits<double>::quiet_NaN();

struct Track
{
    double turn = 6;       // degrees, out and back
    double curvature = 70; // peaks +curvature then -curvature
    bool mark = true;      // a switch mark (button flag 11) in the window
    double courseNan = -1; // a NaNValue course at this coordinate
    double curvNan = -1;   // a NaNValue curvature at this coordinate
};

// Frames every metre over [0, length]: on [0, 100] an S-turn (course up by
// 'turn' to 50 m, back down to 100 m) with curvature peaks at 20 and 70 m.
std::vector<VRtParameterPtr> Crossover(const Track& t, double length = 200)
{
    std::vector<VRtParameterPtr> frames;
    for (double x = 0; x <= length; x += 1)
    {
        auto f = boost::make_shared<VRtParameter>();
        f->absCoord = x;
        double degrees = 0;
        if (x <= 50)
            degrees = t.turn * x / 50;
        else if (x <= 100)
            degrees = t.turn * (100 - x) / 50;
        f->kurs.Set(static_cast<float>(degrees * std::numbers::pi / 180), false);
        f->curv.Set(x == 20 ? t.curvature : x == 70 ? -t.curvature : 0, false);
        if (x == t.courseNan)
            f->kurs.value = NaNValue;
        if (x == t.curvNan)
            f->curv.value = NaNValue;
        if (x == 30 && t.mark)
            f->buttonFlags.Set(11, true);
        frames.push_back(f);
    }
    return frames;
}

// Puts the frames, then takes every frame that is ready.
std::vector<VRtParameterPtr> Feed(VSidewayDetector& detector,
                                  const std::vector<VRtParameterPtr>& frames)
{
    std::vector<VRtParameterPtr> out;
    auto drain = [&]
    {
        while (!detector.Empty())
        {
            out.push_back(detector.Front());
            detector.Pop();
        }
    };
    for (const auto& f : frames)
    {
        detector.Put(f);
        drain();
    }
    drain();
    return out;
}

size_t Marked(const std::vector<VRtParameterPtr>& frames)
{
    size_t n = 0;
    for (const auto& f : frames)
        n += f->sideway;
    return n;
}
} // namespace

TEST(SidewayDetector, CrossoverMarksTheWholeWindow)
{
    Detect();
    Calc();
    VSidewayDetector detector;
    // The window 0..100 m is tested when the frame at 101 m arrives.
    const auto frames = Crossover({});
    const auto out = Feed(detector, frames);
    for (size_t i = 0; i <= 100; ++i)
        EXPECT_TRUE(frames[i]->sideway) << i;
    // Frames that left keep the mark, however later windows judge.
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], frames[i]);
    EXPECT_TRUE(out.front()->sideway);
    detector.Flush();
    Feed(detector, {});
}

TEST(SidewayDetector, NotASidewayWithoutAllFourConditions)
{
    Detect();
    Calc();
    struct Case
    {
        const char* name;
        Track track;
    };
    const Case cases[] = {
        {"a turn of 4 degrees", {.turn = 4}},
        {"straight track", {.curvature = 50}},
        {"no mark", {.mark = false}},
        {"NaNValue curvature at the only negative peak", {.curvNan = 70}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VSidewayDetector detector;
        const auto frames = Crossover(c.track);
        EXPECT_NO_THROW(Feed(detector, frames));
        detector.Flush();
        Feed(detector, {});
        EXPECT_EQ(Marked(frames), 0u);
    }
}

TEST(SidewayDetector, TheLastHundredMetresAreNeverTested)
{
    Detect();
    Calc();
    VSidewayDetector detector;
    // The whole crossover within the last 100 m of the ride.
    auto frames = Crossover({}, 100);
    EXPECT_TRUE(Feed(detector, frames).empty());
    EXPECT_EQ(Marked(frames), 0u);
    detector.Flush();
    EXPECT_EQ(Feed(detector, {}), frames);
    EXPECT_EQ(Marked(frames), 0u);
}

TEST(SidewayDetector, NanValuesGiveADefinedAnswer)
{
    Detect();
    Calc();
    VSidewayDetector detector;
    // A NaNValue course where the first window takes its middle, a NaNValue
    // coordinate further on.
    auto frames = Crossover({.courseNan = 50}, 150);
    frames[120]->absCoord = NaNValue;
    std::vector<VRtParameterPtr> out;
    EXPECT_NO_THROW(out = Feed(detector, frames));
    detector.Flush();
    for (const auto& f : Feed(detector, {}))
        out.push_back(f);
    EXPECT_EQ(out, frames);
}

TEST(SidewayDetector, SwitchMarksAreLoggedAtDestruction)
{
    Detect();
    Calc();
    optest::LogMark mark;
    {
        VSidewayDetector detector;
        auto f = boost::make_shared<VRtParameter>();
        f->absCoord = 1050;
        f->curv.Set(75, false);
        f->buttonFlags.Set(10, true);
        f->buttonFlags.Set(11, true);
        auto g = boost::make_shared<VRtParameter>();
        g->absCoord = 1060.5;
        g->curv.Set(-3, false);
        g->buttonFlags.Set(9, true);
        detector.Put(f);
        detector.Put(g);
        ASSERT_EQ(detector.GetSwitchMarks().size(), 3u);
        detector.Flush();
        while (!detector.Empty())
            detector.Pop();
    }
    std::vector<std::wstring> lines;
    for (const auto& r : mark.Since())
        if (r.GetLevel() == 1)
            lines.push_back(r.GetText());
    EXPECT_EQ(lines,
              (std::vector<std::wstring>{L"o_left, 1050.00, 75.00", L"x_right, 1050.00, 75.00",
                                         L"x_left, 1060.50, -3.00"}));
}
