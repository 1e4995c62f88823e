#include "calclib/tests/live/test_kit.h"

#include "calclib/live/joint_calculator.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <limits>

using namespace rtkit;

namespace
{
// A channel measured and valid.
void Measure(VRtFloatChannel& c, float value)
{
    c.value = value;
    c.corrupt = false;
    c.handCorrupt = false;
}
} // namespace

TEST(JointCalculator, MeasurementsOfOneJointMeetOnTheFrameNearestTheirMean)
{
    VJointCalculator calc;
    auto optical = Bare(100.0), middle = Bare(101.2), ppr = Bare(102.0);
    Measure(optical->zazorLeft, 12);
    optical->zazorLeft.corrupt = true; // a mark that must stay behind
    Measure(ppr->ppr.pprZazorLeft, 11);
    for (const auto& f : {optical, middle, ppr})
        calc.Put(f);
    EXPECT_TRUE(calc.Empty());
    EXPECT_EQ(calc.GetPending().size(), 3u);
    calc.Flush();
    EXPECT_EQ(Drain(calc), (std::vector<VRtParameterPtr>{optical, middle, ppr}));

    // m = 101.0: the frame without joint data at 101.2 is the nearest.
    EXPECT_EQ(middle->zazorLeft.value, 12);
    EXPECT_EQ(middle->ppr.pprZazorLeft.value, 11);
    EXPECT_EQ(optical->zazorLeft.value, -1);
    EXPECT_EQ(ppr->ppr.pprZazorLeft.value, -1);
    // Only values move.
    EXPECT_TRUE(optical->zazorLeft.corrupt);
    EXPECT_FALSE(optical->zazorLeft.handCorrupt);
    EXPECT_TRUE(middle->zazorLeft.corrupt);
    EXPECT_FALSE(ppr->ppr.pprZazorLeft.corrupt);

    const auto& stats = calc.GetStatistics();
    EXPECT_EQ(stats[8].count, 1u); // zazorLeft
    EXPECT_NEAR(stats[8].Mean(), -1.2, 1e-9);
    EXPECT_EQ(stats[2].count, 1u); // pprZazorLeft
    EXPECT_NEAR(stats[2].Mean(), 0.8, 1e-9);
    EXPECT_EQ(stats[0].count, 0u);
}

TEST(JointCalculator, MarksMoveAsFlags)
{
    VJointCalculator calc;
    auto mark = Bare(50), optical = Bare(51);
    mark->buttonFlags.Set(14, true);
    Measure(optical->zazorRight, 3);
    calc.Put(mark);
    calc.Put(optical);
    calc.Flush();
    Drain(calc);
    // m = 50.5: the earlier frame wins the tie.
    EXPECT_TRUE(mark->buttonFlags.Get(14));
    EXPECT_EQ(mark->zazorRight.value, 3);
    EXPECT_EQ(optical->zazorRight.value, -1);
    EXPECT_EQ(calc.GetStatistics()[9].count, 1u);
    EXPECT_NEAR(calc.GetStatistics()[9].Mean(), 1.0, 1e-9);
}

TEST(JointCalculator, AnyFrameFlaggedByAMarkOrAValueOfZeroOrMore)
{
    using Channel = VRtFloatChannel VRtParameter::*;
    const Channel channels[] = {&VRtParameter::zazorLeft,    &VRtParameter::zazorRight,
                                &VRtParameter::magZazorLeft, &VRtParameter::magZazorRight};
    using PprChannel = VRtFloatChannel VRtPprBlock::*;
    const PprChannel pprChannels[] = {&VRtPprBlock::pprZazorLeft,    &VRtPprBlock::pprZazorRight,
                                      &VRtPprBlock::pprStepVertLeft, &VRtPprBlock::pprStepVertRight,
                                      &VRtPprBlock::pprStepHorLeft,  &VRtPprBlock::pprStepHorRight};
    // All ten values negative, both marks clear.
    auto bare = [&]
    {
        auto f = Bare(10);
        for (Channel c : channels)
            Measure((*f).*c, -0.5f);
        for (PprChannel c : pprChannels)
            Measure(f->ppr.*c, -0.5f);
        return f;
    };
    EXPECT_FALSE(IsAnyFrameFlagged(*bare()));
    for (Channel c : channels)
    {
        auto f = bare();
        ((*f).*c).value = 0;
        EXPECT_TRUE(IsAnyFrameFlagged(*f));
    }
    for (PprChannel c : pprChannels)
    {
        auto f = bare();
        (f->ppr.*c).value = 0;
        EXPECT_TRUE(IsAnyFrameFlagged(*f));
    }
    for (int mark : {VButtonFlags::LeftJointMark, VButtonFlags::RightJointMark})
    {
        auto f = bare();
        f->buttonFlags.Set(mark, true);
        EXPECT_TRUE(IsAnyFrameFlagged(*f)) << mark;
    }
    auto nan = bare();
    nan->zazorLeft.value = std::nanf("");
    EXPECT_FALSE(IsAnyFrameFlagged(*nan));
}

TEST(JointCalculator, GroupsEndAtARepeatedChannelOrBeyondTheBuffer)
{
    {
        // A repeated optical gap 3 m on starts the next group; a lone frame
        // leaves unchanged.
        VJointCalculator calc;
        auto first = Bare(10), free = Bare(11), second = Bare(13);
        Measure(first->zazorLeft, 4);
        Measure(second->zazorLeft, 6);
        calc.Put(first);
        calc.Put(free);
        EXPECT_TRUE(calc.Empty());
        calc.Put(second);
        EXPECT_EQ(Drain(calc), (std::vector<VRtParameterPtr>{first, free}));
        EXPECT_EQ(first->zazorLeft.value, 4);
        EXPECT_EQ(calc.GetPending().size(), 1u);
        calc.Flush();
        EXPECT_EQ(Drain(calc), std::vector<VRtParameterPtr>{second});
        EXPECT_EQ(second->zazorLeft.value, 6);
    }
    {
        // More than 10 m between the oldest and newest pending frame.
        VJointCalculator calc;
        auto a = Bare(0), b = Bare(10.5), c = Bare(11), d = Bare(12);
        Measure(a->zazorLeft, 1);
        Measure(d->magZazorLeft, 2);
        calc.Put(a);
        calc.Put(b);
        EXPECT_TRUE(calc.Empty());
        // c closes the group and, without joint data, goes straight out
        // behind it.
        calc.Put(c);
        EXPECT_EQ(Drain(calc), (std::vector<VRtParameterPtr>{a, b, c}));
        calc.Put(d);
        EXPECT_TRUE(calc.Empty());
        calc.Flush();
        EXPECT_EQ(Drain(calc), std::vector<VRtParameterPtr>{d});
        EXPECT_EQ(a->zazorLeft.value, 1);
        EXPECT_EQ(d->magZazorLeft.value, 2);
    }
    {
        // A NaN coordinate never keeps a group open.
        VJointCalculator calc;
        auto a = Bare(std::numeric_limits<double>::quiet_NaN()), b = Bare(1);
        Measure(a->zazorLeft, 1);
        calc.Put(a);
        calc.Put(b);
        EXPECT_EQ(Drain(calc), (std::vector<VRtParameterPtr>{a, b}));
        EXPECT_TRUE(calc.GetPending().empty());
    }
}

TEST(JointCalculator, PhasingIsLoggedAtDestruction)
{
    optest::LogMark mark;
    {
        VJointCalculator calc;
        // Two joints: the optical gap 1 m behind and then 3 m behind the
        // magnetic one.
        for (auto [x, offset] : {std::pair{100.0, 1.0}, std::pair{200.0, 3.0}})
        {
            auto o = Bare(x), m = Bare(x + offset);
            Measure(o->zazorLeft, 1);
            Measure(m->magZazorLeft, 1);
            calc.Put(o);
            calc.Put(m);
        }
        calc.Flush();
        Drain(calc);
    }
    const auto lines = mark.Since();
    size_t at = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].GetText() == L"Фазировка стыков:")
            at = i;
    ASSERT_LE(at + 13, lines.size());
    EXPECT_EQ(lines[at].GetLevel(), 4);
    // The earlier frame is the target on a tie: offsets 1 and 3 on the
    // magnetic channel, mean 2, spread sqrt(1 / 2).
    EXPECT_EQ(lines[at + 11].GetText(), L"2 2.00 0.71");
    EXPECT_EQ(lines[at + 1].GetText(), L"0 0.00 0.00");
    EXPECT_EQ(lines[at + 9].GetText(), L"0 0.00 0.00");
    EXPECT_EQ(lines[at + 12].GetText(), L"0 0.00 0.00");
}

TEST(JointOffsetStatistics, IncrementalVarianceIsThePopulationVariance)
{
    VJointOffsetStatistics s;
    for (double x : {2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0})
        s.Add(x);
    EXPECT_EQ(s.count, 8u);
    EXPECT_DOUBLE_EQ(s.Mean(), 5.0);
    EXPECT_NEAR(s.variance, 4.0, 1e-12);
    EXPECT_NEAR(s.Spread(), std::sqrt(0.5), 1e-12);
}

TEST(JointValidator, GapsNeedTwoSystems)
{
    struct Case
    {
        const char* name;
        void (*setup)(VRtParameter&);
        bool marked;
    };
    const Case cases[] = {
        {"magnetic left only", [](VRtParameter& f) { Measure(f.magZazorLeft, 2); }, true},
        {"magnetic 0 and optical",
         [](VRtParameter& f)
         {
             Measure(f.magZazorLeft, 0);
             Measure(f.zazorLeft, 3);
         },
         true},
        {"magnetic and optical",
         [](VRtParameter& f)
         {
             Measure(f.magZazorLeft, 2);
             Measure(f.zazorLeft, 3);
         },
         false},
        {"right mark and PPR right",
         [](VRtParameter& f)
         {
             f.buttonFlags.Set(14, true);
             Measure(f.ppr.pprZazorRight, 0);
         },
         false},
        {"nothing", [](VRtParameter&) {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VJointValidator validator;
        auto f = Bare(5);
        c.setup(*f);
        for (VRtFloatChannel* ch :
             {&f->zazorLeft, &f->zazorRight, &f->ppr.pprZazorLeft, &f->ppr.pprZazorRight})
            ch->handCorrupt = false;
        validator.Put(f);
        EXPECT_EQ(Drain(validator), std::vector<VRtParameterPtr>{f});
        for (VRtFloatChannel* ch :
             {&f->zazorLeft, &f->zazorRight, &f->ppr.pprZazorLeft, &f->ppr.pprZazorRight})
            EXPECT_EQ(ch->handCorrupt, c.marked);
    }
}

TEST(JointDetector, ReportsOnlyValidOpticalGaps)
{
    Detect();
    Calc();
    VSituation& situation = Situation();
    const size_t before = situation.GetPointCount();
    VJointValidator validator;
    VJointDetector detector;
    // The fixture's insulated joints lie at 1100 and 2100.
    auto lone = Bare(1103); // optical gap alone: marked by the validator
    Measure(lone->zazorLeft, 5);
    auto confirmed = Bare(2104); // optical and magnetic: reported
    Measure(confirmed->zazorRight, 5);
    Measure(confirmed->magZazorRight, 4);
    for (const auto& f : {lone, confirmed})
    {
        validator.Put(f);
        detector.Put(validator.Front());
        validator.Pop();
    }
    EXPECT_EQ(Drain(detector), (std::vector<VRtParameterPtr>{lone, confirmed}));
    ASSERT_EQ(situation.GetPointCount(), before + 1);
    EXPECT_EQ(situation.GetPoint(before).first, 2104);
    EXPECT_EQ(situation.GetPoint(before).second, L"Положение изостыка (4 м)");
}
