#include "calclib/tests/live/mean_reference.h"
#include "calclib/tests/live/test_kit.h"
#include "calclib/tests/test_profile.h"

#include "calclib/live/mean_calculator.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace rtkit;
using namespace meanref;

namespace
{
const std::filesystem::path& meanProfile = testprofile::Profile();

void UseSituation(bool highSpeed)
{
    Detect();
    Calc();
    if (highSpeed)
        ASSERT_TRUE(UseHighSpeedSituation().HasHighSpeedTrains());
    else
        ASSERT_FALSE(Situation().HasHighSpeedTrains());
}

std::unique_ptr<VMeanCalculatorBase> Make(Rule rule)
{
    if (rule == Rule::CUT)
        return std::make_unique<VMeanCalculator>();
    return std::make_unique<VMeanCalculatorExperiment>();
}

// Frames at the coordinates with curv = the coordinate and every other
// source reading 7, all valid.
std::vector<VRtParameterPtr> Ramp(const std::vector<double>& xs)
{
    std::vector<VRtParameterPtr> frames;
    for (double x : xs)
    {
        VRtParameterPtr f = Frame(x);
        f->curv.Set(static_cast<float>(x), false);
        for (VRtFloatChannel* c : {&f->level, &f->richLeft, &f->richRight, &f->profile, &f->width,
                                   &f->widthFront, &f->widthBack, &f->ppr.pprWidth})
            c->Set(7.0f, false);
        f->richLeft.corrupt = f->richRight.corrupt = false;
        frames.push_back(f);
    }
    return frames;
}

std::vector<double> Steps(double from, double to, double step)
{
    std::vector<double> xs;
    for (double x = from; x <= to; x += step)
        xs.push_back(x);
    return xs;
}

const VRtParameterPtr& At(const std::vector<VRtParameterPtr>& frames, double x)
{
    for (const VRtParameterPtr& f : frames)
        if (f->absCoord == x)
            return f;
    throw std::logic_error("no frame at " + std::to_string(x));
}
} // namespace

// --- Both calculators against the brute-force reference

TEST(MeanCalculators, MatchTheReferenceOnRandomStreams)
{
    for (Rule rule : {Rule::CUT, Rule::SYMMETRIC})
        for (bool falling : {false, true})
            for (bool highSpeed : {false, true})
            {
                SCOPED_TRACE(std::string(rule == Rule::CUT ? "VMeanCalculator" : "Experiment") +
                             (falling ? ", falling" : ", rising") +
                             (highSpeed ? ", high speed" : ""));
                UseSituation(highSpeed);
                StreamSpec spec;
                spec.falling = falling;
                spec.seed = 7 + (falling ? 2 : 0) + (highSpeed ? 1 : 0);
                const auto frames = RandomStream(spec);
                const auto expected = Reference(rule, frames);
                auto calculator = Make(rule);
                const auto got = RunThrough(*calculator, frames);
                EXPECT_EQ(FirstMismatch(got, expected), "");
                // The same objects come out, in arrival order.
                ASSERT_EQ(got.size(), frames.size());
                for (size_t i = 0; i < got.size(); ++i)
                    ASSERT_EQ(got[i], frames[i]) << i;
            }
}

// A NaN or an infinity spoils only the means whose windows hold it: the
// running sums lose it again when its frame leaves.
TEST(MeanCalculators, NonFiniteReadingsPassIntoTheMeansOfTheirWindowsOnly)
{
    UseSituation(true);
    const float inf = std::numeric_limits<float>::infinity();
    for (Rule rule : {Rule::CUT, Rule::SYMMETRIC})
    {
        StreamSpec spec;
        spec.count = 2000;
        auto frames = RandomStream(spec);
        frames[300]->curv.value = std::numeric_limits<float>::quiet_NaN();
        frames[600]->level.value = inf;
        frames[620]->level.value = -inf;
        frames[900]->richLeft.value = inf;
        frames[1200]->profile.value = -inf;
        frames[1500]->width.value = std::numeric_limits<float>::quiet_NaN();
        const auto expected = Reference(rule, frames);
        auto calculator = Make(rule);
        std::vector<VRtParameterPtr> got;
        ASSERT_NO_THROW(got = RunThrough(*calculator, frames));
        EXPECT_EQ(FirstMismatch(got, expected), "");
        EXPECT_TRUE(std::isnan(frames[300]->midCurv.value));
        EXPECT_TRUE(std::isnan(frames[610]->midLevel.value));
        EXPECT_EQ(frames[900]->midRichLeft.value, inf);
        EXPECT_TRUE(std::isfinite(frames[1000]->midCurv.value));
        EXPECT_TRUE(std::isfinite(frames[1000]->midLevel.value));
        EXPECT_TRUE(std::isfinite(frames[1100]->midRichLeft.value));
    }
}

TEST(MeanCalculators, WithoutHighSpeedTrainsTheHsOutputsKeepTheRawReadingsAndWearAlwaysDoes)
{
    for (bool highSpeed : {false, true})
        for (Rule rule : {Rule::CUT, Rule::SYMMETRIC})
        {
            UseSituation(highSpeed);
            StreamSpec spec;
            spec.count = 1500;
            const auto frames = RandomStream(spec);
            const auto raw = Clone(frames);
            auto calculator = Make(rule);
            RunThrough(*calculator, frames);
            for (size_t i = 0; i < frames.size(); ++i)
            {
                const VRtParameter& f = *frames[i];
                const VRtParameter& r = *raw[i];
                auto same = [](const VRtFloatChannel& a, const VRtFloatChannel& b)
                { return a.value == b.value && a.handCorrupt == b.handCorrupt; };
                ASSERT_TRUE(same(f.midWearLeft, r.wearLeft) && same(f.midWearRight, r.wearRight) &&
                            same(f.midPprWearLeft, r.ppr.pprWearLeft) &&
                            same(f.midPprWearRight, r.ppr.pprWearRight))
                    << i;
                if (highSpeed)
                    continue;
                ASSERT_TRUE(same(f.anpCurvHs, r.curv) && same(f.anpLevelHs, r.level) &&
                            same(f.anpRichLeftHs, r.richLeft) &&
                            same(f.anpRichRightHs, r.richRight))
                    << i;
            }
        }
}

TEST(MeanCalculators, NothingIsComputedOrReleasedUntilAFrameLiesMoreThan80mBeyondTheFirst)
{
    UseSituation(false);
    for (Rule rule : {Rule::CUT, Rule::SYMMETRIC})
    {
        auto calculator = Make(rule);
        const auto frames = Ramp(Steps(0, 80, 1));
        for (const VRtParameterPtr& f : frames)
            calculator->Put(f);
        EXPECT_FALSE(calculator->Ready());
        for (const VRtParameterPtr& f : frames)
            EXPECT_FALSE(f->meansDone) << f->absCoord;
        const auto next = Ramp({80.001});
        calculator->Put(next[0]);
        EXPECT_TRUE(frames[0]->meansDone);
        EXPECT_FALSE(frames[1]->meansDone);
        EXPECT_FALSE(calculator->Ready());
        EXPECT_EQ(calculator->GetHeldCount(), 82u);
    }
}

// --- VMeanCalculator

TEST(MeanCalculator, TheFirstWindowsAreCutAndMarked)
{
    UseSituation(false);
    VMeanCalculator calculator;
    // From 100 m, where the main speed of 120 km/h gives a half base of 25 m.
    const auto frames = Ramp(Steps(100, 181, 1));
    for (const VRtParameterPtr& f : frames)
        calculator.Put(f);
    const VRtParameter& first = *frames[0];
    ASSERT_TRUE(first.meansDone);
    // 100 to 115 m, and 100 to 125 m.
    EXPECT_FLOAT_EQ(first.midCurv.value, 107.5f);
    EXPECT_TRUE(first.midCurv.handCorrupt);
    EXPECT_FLOAT_EQ(first.anpCurv.value, 112.5f);
    EXPECT_TRUE(first.anpCurv.handCorrupt);
    EXPECT_FLOAT_EQ(first.midLevel.value, 7.0f);
    EXPECT_TRUE(first.midLevel.handCorrupt);
    // Profile and gauge fall back to the centre's own readings.
    EXPECT_EQ(first.midProfile.value, 7.0f);
    EXPECT_TRUE(first.midProfile.handCorrupt);
    EXPECT_EQ(first.midWidth.value, 7.0f);
    EXPECT_TRUE(first.midPprWidth.handCorrupt);
}

TEST(MeanCalculator, ACorruptAlignmentMarksEveryFrameWithin7_5mBeforeTheirMeans)
{
    UseSituation(false);
    VMeanCalculator calculator;
    const auto frames = Ramp(Steps(0, 500, 0.5));
    At(frames, 150)->richLeft.corrupt = true;
    RunThrough(calculator, frames);
    for (const VRtParameterPtr& f : frames)
    {
        EXPECT_EQ(f->richLeft.handCorrupt, std::fabs(f->absCoord - 150) <= 7.5) << f->absCoord;
        EXPECT_FALSE(f->richRight.handCorrupt) << f->absCoord;
    }
    // The frame's own mean sees its spread mark; frames computed later see
    // the marks of the frames before them.
    EXPECT_TRUE(At(frames, 150)->midRichLeft.handCorrupt);
    EXPECT_TRUE(At(frames, 172.5)->midRichLeft.handCorrupt);
    EXPECT_FALSE(At(frames, 173)->midRichLeft.handCorrupt);
    EXPECT_FALSE(At(frames, 150)->midRichRight.handCorrupt);
}

TEST(MeanCalculator, FlushRecomputesEveryHeldFrame)
{
    UseSituation(false);
    VMeanCalculator calculator;
    const auto frames = Ramp(Steps(0, 300, 1));
    std::vector<VRtParameterPtr> out;
    for (const VRtParameterPtr& f : frames)
    {
        calculator.Put(f);
        while (calculator.Ready())
        {
            out.push_back(calculator.Front());
            calculator.Pop();
        }
    }
    // The oldest held frame had a complete window; at the end of data its
    // window reaches the end of the buffer.
    const VRtParameter& oldest = *frames[out.size()];
    ASSERT_TRUE(oldest.meansDone);
    ASSERT_FALSE(oldest.midCurv.handCorrupt);
    calculator.Flush();
    EXPECT_TRUE(oldest.midCurv.handCorrupt);
    EXPECT_TRUE(oldest.midWidth.handCorrupt);
    size_t released = 0;
    while (!calculator.Empty())
    {
        EXPECT_TRUE(calculator.Front()->meansDone);
        calculator.Pop();
        ++released;
    }
    EXPECT_EQ(out.size() + released, frames.size());
}

// --- VMeanCalculatorExperiment

TEST(MeanCalculatorExperiment, TheFirstCentreHasHalfWidthZero)
{
    UseSituation(false);
    VMeanCalculatorExperiment calculator;
    // A standstill at 0 m: its three frames average each other.
    auto frames = Ramp({0, 0, 0});
    frames[0]->curv.Set(1.0f, false);
    frames[1]->curv.Set(2.0f, false);
    frames[2]->curv.Set(6.0f, false);
    const auto rest = Ramp(Steps(1, 100, 1));
    frames.insert(frames.end(), rest.begin(), rest.end());
    for (const VRtParameterPtr& f : frames)
        calculator.Put(f);
    for (int i = 0; i < 3; ++i)
    {
        const VRtParameter& f = *frames[i];
        ASSERT_TRUE(f.meansDone);
        EXPECT_FLOAT_EQ(f.midCurv.value, 3.0f);
        EXPECT_FALSE(f.midCurv.handCorrupt);
        EXPECT_FLOAT_EQ(f.anpCurv.value, 3.0f);
        EXPECT_TRUE(f.anpCurv.handCorrupt);
        EXPECT_TRUE(f.anpRichRight.handCorrupt);
        EXPECT_EQ(f.midProfile.value, 7.0f);
        EXPECT_FALSE(f.midProfile.handCorrupt);
        EXPECT_FALSE(f.midWidth.handCorrupt);
    }
    // At 5 m the windows are narrowed to 5 m: frames 0 (three) to 10 m.
    const VRtParameter& fifth = *At(frames, 5);
    EXPECT_FLOAT_EQ(fifth.midCurv.value, (9.0f + 55.0f) / 13.0f);
}

TEST(MeanCalculatorExperiment, AMainSpeedWindowNarrowedToHalfItsWidthIsNotMarked)
{
    UseSituation(false);
    VMeanCalculatorExperiment calculator;
    // Main speed 120 km/h: half base 25 m, so 12.5 m is the limit.
    const auto frames = Ramp(Steps(500, 700, 0.5));
    for (const VRtParameterPtr& f : frames)
        calculator.Put(f);
    EXPECT_FALSE(At(frames, 512.5)->anpCurv.handCorrupt);
    EXPECT_FALSE(At(frames, 512.5)->anpLevel.handCorrupt);
    EXPECT_TRUE(At(frames, 512)->anpCurv.handCorrupt);
    EXPECT_TRUE(At(frames, 512)->anpRichLeft.handCorrupt);
    EXPECT_FALSE(At(frames, 512)->midCurv.handCorrupt);
    EXPECT_FALSE(At(frames, 530)->anpCurv.handCorrupt);
}

TEST(MeanCalculatorExperiment, AHandCorruptFrameMarksAMeanUntilItLeavesTheWindow)
{
    UseSituation(false);
    VMeanCalculatorExperiment calculator;
    const auto frames = Ramp(Steps(0, 400, 1));
    At(frames, 200)->curv.handCorrupt = true;
    RunThrough(calculator, frames);
    // Beyond 238 m the frames are still held at Flush, where their windows
    // narrow towards the oldest one.
    for (double x = 100; x <= 238; x += 1)
    {
        const VRtParameter& f = *At(frames, x);
        EXPECT_EQ(f.midCurv.handCorrupt, std::fabs(x - 200) <= 15) << x;
        EXPECT_EQ(f.anpCurv.handCorrupt, std::fabs(x - 200) <= 25) << x;
        EXPECT_FALSE(f.midLevel.handCorrupt) << x;
    }
}

// 200 km at 0.25 m: the running sums must not drift.
TEST(MeanCalculatorExperiment, IdenticalReadingsOver200kmGiveExactlyThatReading)
{
    UseSituation(false);
    VMeanCalculatorExperiment calculator;
    const float reading = 3.3f;
    auto make = []
    {
        auto f = boost::make_shared<VRtParameter>();
        for (VRtFloatChannel* c : {&f->curv, &f->level, &f->richLeft, &f->richRight, &f->profile,
                                   &f->width, &f->widthFront, &f->widthBack, &f->ppr.pprWidth})
            c->Set(3.3f, false);
        return f;
    };
    // Released frames are used again, to keep the run light.
    std::vector<VRtParameterPtr> spare;
    size_t checked = 0, wrong = 0;
    auto check = [&](const VRtParameterPtr& f)
    {
        for (const VRtFloatChannel* c :
             {&f->midCurv, &f->midLevel, &f->midRichLeft, &f->midRichRight, &f->anpCurv,
              &f->anpLevel, &f->anpRichLeft, &f->anpRichRight, &f->midProfile, &f->midWidth,
              &f->midWidthFront, &f->midWidthBack, &f->midPprWidth})
            if (c->value != reading)
                ++wrong;
        ++checked;
    };
    for (size_t i = 0; i < 800000; ++i)
    {
        VRtParameterPtr f;
        if (spare.empty())
            f = make();
        else
        {
            f = spare.back();
            spare.pop_back();
        }
        f->absCoord = 0.25 * double(i);
        f->meansDone = false;
        calculator.Put(f);
        while (calculator.Ready())
        {
            check(calculator.Front());
            spare.push_back(calculator.Front());
            calculator.Pop();
        }
    }
    calculator.Flush();
    while (!calculator.Empty())
    {
        check(calculator.Front());
        calculator.Pop();
    }
    EXPECT_EQ(checked, 800000u);
    EXPECT_EQ(wrong, 0u);
}

// --- Bad input and failures, in fresh processes: the tuning values are read
// once per process, and the current situation, once set, stays set.

TEST(MeanCalculatorsBadInput, WithoutASituationPutRaisesItsErrorAndKeepsTheFrame)
{
    const auto root = testprofile::MakeTempFolder("profile");
    EXPECT_EQ(testprofile::RunChildTest("MeanCalculatorsChild.DISABLED_NoSituation", root), 0);
    std::filesystem::remove_all(root);
}

TEST(MeanCalculatorsChild, DISABLED_NoSituation)
{
    Detect();
    Calc();
    ASSERT_FALSE(VSingleton<VSituation>::Instance().IsInitialized());
    for (Rule rule : {Rule::CUT, Rule::SYMMETRIC})
    {
        auto calculator = Make(rule);
        const auto frames = Ramp(Steps(0, 80, 1));
        for (const VRtParameterPtr& f : frames)
            ASSERT_NO_THROW(calculator->Put(f));
        try
        {
            calculator->Put(Ramp({81})[0]);
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find("Object class VSituation is not initialaized."),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(calculator->GetHeldCount(), 82u);
        EXPECT_FALSE(calculator->Ready());
        EXPECT_THROW(calculator->Flush(), std::runtime_error);
        EXPECT_EQ(calculator->GetHeldCount(), 82u);
    }
    testprofile::MarkChildRan();
}

TEST(MeanCalculatorsBadInput, HalfWidthsOf80mOrMoreAreRefusedByTheExperiment)
{
    struct Case
    {
        std::string tuning;
        std::string expected; // empty: accepted
    };
    const Case cases[] = {
        {"DEFAULT_MEAN_BASE=160\n", "DEFAULT_MEAN_BASE = 160"},
        {"DEFAULT_MEAN_BASE=170\n", "DEFAULT_MEAN_BASE = 170"},
        {"DEFAULT_MEAN_BASE=159.5\nMEAN_PROFILE_BASE=170\n", "MEAN_PROFILE_BASE = 170"},
        {"DEFAULT_MEAN_BASE=-2\n", "DEFAULT_MEAN_BASE = -2"},
        {"DEFAULT_MEAN_BASE=159.5\nMEAN_PROFILE_BASE=159.5\n", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tuning);
        const auto root = testprofile::MakeTempFolder("profile");
        testprofile::WriteFile(root / "Kolvet3" / "config" / ".debug", c.tuning);
        testprofile::WriteFile(root / "expected", c.expected);
        EXPECT_EQ(testprofile::RunChildTest("MeanCalculatorsChild.DISABLED_Oversized", root), 0);
        std::filesystem::remove_all(root);
    }
}

TEST(MeanCalculatorsChild, DISABLED_Oversized)
{
    std::ifstream in(meanProfile / "expected");
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (expected.empty())
        EXPECT_NO_THROW(VMeanCalculatorExperiment());
    else
    {
        try
        {
            VMeanCalculatorExperiment calculator;
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
    // The other calculator takes any value: beyond the 81 m the buffer holds
    // on either side, its windows always reach an end and are marked.
    UseSituation(false);
    VMeanCalculator calculator;
    const auto frames = Ramp(Steps(0, 400, 1));
    RunThrough(calculator, frames);
    if (DEFAULT_MEAN_BASE::Instance().value >= 170)
    {
        for (const VRtParameterPtr& f : frames)
            EXPECT_TRUE(f->midCurv.handCorrupt) << f->absCoord;
    }
    testprofile::MarkChildRan();
}

// --- Window search

namespace
{
// Asks, for every centre, each window once with the kept hint and once by a
// fresh binary search; counts the centres and the answers that differ.
class VHintProbe : public VMeanCalculatorBase
{
public:
    size_t centres = 0;
    size_t differing = 0;

protected:
    void ComputeAt(size_t i) override
    {
        const double x = HeldCoord(i);
        const bool ascending = Ascending();
        // Fixed half-widths, and one narrowed to the nearer end of the held
        // frames, which grows and shrinks from one centre to the next.
        const double nearerEnd =
            std::min({std::fabs(HeldCoord(0) - x), std::fabs(HeldCoord(GetHeldCount() - 1) - x),
                      40.0});
        for (size_t k = 0; k <= HALF_WIDTHS.size(); ++k)
        {
            const double h = k < HALF_WIDTHS.size() ? HALF_WIDTHS[k] : nearerEnd;
            // The previous centre's window first, as the running sums ask it.
            if (hints[k].set)
                Check(previousCentre, previousHalfWidth[k], ascending, hints[k]);
            Check(x, h, ascending, hints[k]);
            previousHalfWidth[k] = h;
        }
        previousCentre = x;
        ++centres;
    }

private:
    static constexpr std::array<double, 5> HALF_WIDTHS{0.0, 2.5, 15.0, 40.0, 79.9};

    void Check(double x, double h, bool ascending, VWindowHint& hint)
    {
        const VWindow walked = FindWindow(x, h, ascending, hint);
        const VWindow searched = FindWindow(x, h, ascending);
        if (walked.first != searched.first || walked.last != searched.last)
            ++differing;
    }

    std::array<VWindowHint, HALF_WIDTHS.size() + 1> hints{};
    std::array<double, HALF_WIDTHS.size() + 1> previousHalfWidth{};
    double previousCentre = 0;
};
} // namespace

// The hint is only a start: ordered coordinates, a step back, a NaN, a jump
// beyond the buffer and a turn of direction (after which the held frames are
// out of order until the turn leaves) all give the binary search's windows.
TEST(MeanCalculatorWindows, AWalkFromTheHintFindsTheWindowOfAFreshSearch)
{
    std::vector<double> xs = Steps(0, 300, 0.25);
    for (double x = 300; x <= 320; x += 0.5)
        xs.insert(xs.end(), {x, x, x}); // standstills
    for (double x : Steps(310, 400, 0.25)) // a step back of 10 m
        xs.push_back(x);
    xs.push_back(std::numeric_limits<double>::quiet_NaN());
    for (double x : Steps(400, 500, 0.25))
        xs.push_back(x);
    for (double x : Steps(900, 1100, 0.25)) // beyond the buffer
        xs.push_back(x);
    for (double x = 1100; x >= 300; x -= 0.25) // the way back
        xs.push_back(x);

    std::vector<double> falling;
    for (double x = 1000; x >= 0; x -= 0.25)
        falling.push_back(x);

    for (const auto& stream : {xs, falling})
    {
        VHintProbe probe;
        for (double x : stream)
            probe.Put(Frame(x));
        const size_t put = probe.centres;
        probe.Flush();
        // Most centres come during the puts, the rest again at Flush.
        EXPECT_GT(put, 1000u);
        EXPECT_GT(probe.centres, put);
        EXPECT_EQ(probe.differing, 0u);
    }
}
