/*
 * Checks what a km record answers about its frames and oversteps, from restriction speeds and
 * frame ranges to direction, mean speed and checked length. Records are either built empty from
 * the current situation and filled by hand, or taken from kmkit::Process, which runs ridden frames
 * through the km processor. Situation and options are process-wide, so a test that needs others
 * replaces them before it makes its record. The checked length is held against literal numbers and
 * against a plain walk over the frames.
 */
#include "calclib/live/km_record.h"

#include "calclib/live/parameter.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/tests/live/test_kit.h"
#include "calclib/tests/oversteps/km_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

namespace
{
// Set speeds 120/80/70 with the given restriction.
VBasicOverstepPtr Restricting(uint32_t type, const VSpeeds& restriction)
{
    auto o = std::make_shared<VBasicOverstep>(type, 1200);
    o->spdPrk = VSpeeds(120, 80, 70);
    o->spdRestriction = restriction;
    return o;
}

// Loads options and situation anew before each test, so a test may replace them without touching
// the next one. The situation has to stand before Km5() is called, which reads it.
class KmQueries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rtkit::Detect();
        rtkit::Calc();
        rtkit::Situation();
    }

    // Km 5 of the synthetic way, opened at 1000: division ПЧ-12 up to 1500.
    VRTKmData Km5() const { return VRTKmData(5, 1000, VSingleton<VSituation>::Instance()); }
};
} // namespace

TEST_F(KmQueries, RestrictionsInTypeSets)
{
    VRTKmData km = Km5();
    // Type 1 lowers the passenger speed from 120 to 60 in its first overstep and lowers nothing in
    // its second; type 2 leaves the third category unset. The type 9 overstep has the lowest
    // speeds, 40/40, so a query that ignored the exclusion below would show it.
    km.oversteps = {Restricting(1, VSpeeds(60, 80, 70)), Restricting(2, VSpeeds(100, 50)),
                    Restricting(1, VSpeeds(120, 80, 70)), Restricting(9, VSpeeds(40, 40))};
    km.oversteps.back()->Exclude(L"исключено");

    EXPECT_FALSE(km.HasGrkFailure());
    EXPECT_FALSE(km.HasMissingSetSpeeds());
    EXPECT_TRUE(km.HasRestrictionInTypes({1, 2}));
    EXPECT_TRUE(km.HasRestrictionInTypes({2}));
    // Excluded or of another type.
    EXPECT_FALSE(km.HasRestrictionInTypes({9}));
    EXPECT_FALSE(km.HasRestrictionInTypes({5, 0x1000001}));

    // Per category the lowest; a category unset in one restriction takes the
    // other's speed.
    EXPECT_EQ(km.GetRestrictionSpeedsInTypes({1, 2}), VSpeeds(60, 50, 70));
    EXPECT_EQ(km.GetRestrictionSpeedsInTypes({1}), VSpeeds(60, 80, 70));
    EXPECT_TRUE(km.GetRestrictionSpeedsInTypes({9}).IsEmpty());

    // A service overstep, even excluded, withdraws every restriction.
    for (uint32_t service : {OVERSTEP_KM_NO_SPEEDS, OVERSTEP_KM_CORRUPT})
    {
        // The copy shares the overstep objects with km, but the push lands in the copy's own list
        // and the exclusion hits the new object, so each pass sees a single service overstep.
        VRTKmData marked = km;
        marked.oversteps.push_back(std::make_shared<VBasicOverstep>(service, 1100));
        marked.oversteps.back()->Exclude(L"исключено");
        EXPECT_EQ(marked.HasMissingSetSpeeds(), service == OVERSTEP_KM_NO_SPEEDS);
        EXPECT_EQ(marked.HasGrkFailure(), service == OVERSTEP_KM_CORRUPT);
        EXPECT_FALSE(marked.HasRestrictionInTypes({1, 2, 9}));
        EXPECT_TRUE(marked.GetRestrictionSpeedsInTypes({1, 2, 9}).IsEmpty());
    }
}

TEST_F(KmQueries, OwnFrameRangeLeavesTheNeighboursOut)
{
    const VSituation& s = VSingleton<VSituation>::Instance();
    VRTKmData km = Km5();
    // Without a change of index at 1500 the frames beyond it would count as own, and the ranges
    // below would say nothing about divisions.
    ASSERT_NE(s.GetKmAndDivisionIndex(1499), s.GetKmAndDivisionIndex(1500));
    // Km 4, own frames (one of another division in between), the next division.
    for (double x : {990.0, 995.0, 1000.0, 1200.0, 1600.0, 1499.0, 1500.0, 1700.0})
        km.frames.push_back(rtkit::Bare(x));
    // Half-open: indexes 0 and 1 are 990 and 995, indexes 2 to 5 are 1000, 1200, 1600 and 1499,
    // index 6 is 1500. The frame at 1600 stays inside, so a caller that needs own frames alone has
    // to test each one in the range.
    EXPECT_EQ(km.GetOwnFrameRange(s), std::make_pair(size_t{2}, size_t{6}));

    km.frames.erase(km.frames.begin(), km.frames.begin() + 2);
    EXPECT_EQ(km.GetOwnFrameRange(s), std::make_pair(size_t{0}, size_t{4}));

    VRTKmData none = Km5();
    for (double x : {990.0, 1600.0})
        none.frames.push_back(rtkit::Bare(x));
    // No frame belongs here, so both ends equal the frame count 2 and a loop over the range does
    // not run.
    EXPECT_EQ(none.GetOwnFrameRange(s), std::make_pair(size_t{2}, size_t{2}));
    none.frames.clear();
    EXPECT_EQ(none.GetOwnFrameRange(s), std::make_pair(size_t{0}, size_t{0}));
}

TEST_F(KmQueries, FrameSpanAndTexts)
{
    VRTKmData km = Km5();
    EXPECT_EQ(km.GetFrameSpan(), 0);
    // The span ends as |102.5 - 105| = 2.5, positive although the last value is lower; the widest
    // spread would be 17.5.
    for (double passed : {105.0, 120.0, 102.5})
    {
        km.frames.push_back(rtkit::Bare(1000 + passed));
        km.frames.back()->wayPassed = passed;
        if (km.frames.size() == 1)
        {
            EXPECT_EQ(km.GetFrameSpan(), 0);
        }
    }
    // The last against the first, not the widest spread.
    EXPECT_EQ(km.GetFrameSpan(), 2.5);

    EXPECT_EQ(km.GetPchNum(), L"12");
    EXPECT_EQ(km.GetPchuNum(), L"3");
    EXPECT_EQ(km.GetAdminSectionPostfix(),
              VSingleton<VSituation>::Instance().GetAdminSectionPostfix(1000));
}

TEST_F(KmQueries, PlainQueriesOfAKmWithoutFrames)
{
    const VRTKmData km = Km5();
    EXPECT_EQ(km.GetKmNumber(), 5);
    EXPECT_EQ(km.GetBegin(), 1000);
    // The km runs to 2000 although its division ends at 1500: end and length describe the whole
    // km.
    EXPECT_EQ(km.GetEnd(), 2000);
    EXPECT_EQ(km.GetLength(), 1000);
    EXPECT_EQ(km.GetFrameCount(), 0u);
    EXPECT_EQ(km.GetDirection(), 0);
    EXPECT_FALSE(km.GetFirstFrameValue());
    EXPECT_EQ(km.GetMeanSpeed(), 0);
    // Direction is 0 without frames but the sign is still 1, so it can serve as a factor without
    // wiping out a product.
    EXPECT_EQ(km.GetDirectionSign(), 1);
    // Checked access, never a read past the queue.
    EXPECT_THROW(km.GetFrame(0), std::out_of_range);
    EXPECT_THROW(km.GetOverstep(0), std::out_of_range);
    EXPECT_THROW(km.GetFirstFrameTime(), std::out_of_range);
    EXPECT_THROW(km.GetLowestFrameCoord(), std::out_of_range);
    EXPECT_EQ(km.GetCheckedLength(VSingleton<VSituation>::Instance()), 0);
}

TEST_F(KmQueries, DirectionAndMeanSpeedOfTheFrames)
{
    rtkit::Detect({{L"DATE_TIME_SOURCE", L"системное время"}});
    // Km 4 ridden backwards at 60 km/h.
    auto backwards = kmkit::Frames(995, 0, 10, -60);
    backwards.front()->hadrware = true;
    backwards.front()->localTime = 1773469560; // 2026-03-14 09:26:00 MSK
    const VRTKmData km = *kmkit::Process(backwards).at(0);
    ASSERT_EQ(km.GetFrameCount(), 100u);
    EXPECT_EQ(km.GetKmNumber(), 4);
    EXPECT_EQ(km.GetDirection(), -1);
    EXPECT_EQ(km.GetMeanSpeed(), -60);
    EXPECT_EQ(km.GetDirectionSign(), -1);
    EXPECT_EQ(km.GetLowestFrameCoord(), 5);
    EXPECT_TRUE(km.GetFirstFrameValue());
    EXPECT_EQ(km.GetFirstFrameTime().RuDateTimeW(), L"14.03.2026 09:26:00");
    EXPECT_THROW(km.GetFrame(100), std::out_of_range);
    EXPECT_EQ(km.GetFrame(99)->absCoord, 5);

    // The mean of the signed speeds, rounded half away from zero.
    struct Case
    {
        std::vector<float> speeds;
        double mean;
        int32_t sign;
    };
    // 5 - 5 gives 0; -5/2 = -2.5 becomes -3; 2.5 becomes 3; -0.4 becomes 0; -0.5 becomes -1; 70/3
    // = 23.3 becomes 23. The sign agrees with the rounded mean, 0 counting as forward, so -0.4
    // yields sign 1.
    const Case cases[] = {{{5, -5}, 0, 1},    {{-2, -3}, -3, -1}, {{2, 3}, 3, 1},
                          {{-0.4f}, 0, 1},     {{-0.5f}, -1, -1},  {{10, 20, 40}, 23, 1}};
    for (const Case& c : cases)
    {
        VRTKmData part = km;
        part.frames.clear();
        double x = 100;
        for (float v : c.speeds)
        {
            // Coordinates rise whatever the speed, so direction and sign can disagree: speeds -2
            // and -3 give direction 1 but sign -1. One frame alone has no direction, hence 0.
            part.frames.push_back(rtkit::Bare(x += 1));
            part.frames.back()->speed = v;
        }
        EXPECT_EQ(part.GetMeanSpeed(), c.mean) << c.speeds.size() << " " << c.speeds.front();
        EXPECT_EQ(part.GetDirectionSign(), c.sign);
        EXPECT_EQ(part.GetDirection(), c.speeds.size() == 1 ? 0 : 1);
    }
}

TEST_F(KmQueries, LineSpecialisationIsTheLowestPositiveOverlappingTheKm)
{
    VAprinfo a = sitfix::MakeAprinfo();
    for (auto [base, end, cls, spec] : {std::tuple{0.0, 500.0, 2, 9}, std::tuple{400.0, 1000.0, 0, 7},
                                        std::tuple{900.0, 1200.0, 1, 0}, std::tuple{1000.0, 1500.0, 4, 3}})
    {
        auto r = sitfix::Range<VAprinfoLineClassRecord>(base, end);
        r.value_line_class = cls;
        r.value_line_spec = spec;
        a.lineClassList.Add(r);
    }
    VSituation& current = VSingleton<VSituation>::Instance();
    current = VSituation(a);
    current.SetInitialized();
    const VRTKmData km4(4, 10, current);
    // Specialisations 9, 7 and 0 overlap km 4, [0, 1000); 0 counts as unset, which leaves 7. The
    // record with 3 starts at 1000, where km 4 has ended, and must not count. Classes 2, 0 and 1
    // give 1 in the same way.
    EXPECT_EQ(km4.lineSpec, 7);
    EXPECT_EQ(km4.lineClass, 1);
    const VRTKmData km5 = Km5();
    EXPECT_EQ(km5.lineSpec, 3);
    EXPECT_EQ(km5.lineClass, 1);
    // No record over km 7.
    EXPECT_EQ(VRTKmData(7, 2100, current).lineSpec, 0);
}

namespace
{
// The checked length by walking the own frames pair by pair: a step counts
// unless both its frames lie on the side track.
double WalkCheckedLength(const VRTKmData& km, const VSituation& situation)
{
    double checked = 0;
    const VRtParameter* previous = nullptr;
    for (const VRtParameterPtr& f : km.frames)
    {
        // previous stays at the last own frame, so a step over a neighbour's frame joins the own
        // frames on either side.
        if (situation.GetKmAndDivisionIndex(f->absCoord) != km.kmIndex)
            continue;
        if (previous && !(previous->sideway && f->sideway))
            checked += std::fabs(f->absCoord - previous->absCoord);
        previous = f.get();
    }
    return std::min(km.GetLength(), std::ceil(checked));
}
} // namespace

TEST_F(KmQueries, CheckedLengthLeavesSideTrackRunsAndNeighbourFramesOut)
{
    const VSituation& s = VSingleton<VSituation>::Instance();
    struct Run
    {
        double from;
        double to; // included
    };
    struct Case
    {
        const char* name;
        std::vector<Run> runs;
        double checked;
        std::vector<Run> intervals;
    };
    // Own frames run from 1000 to 1499.5, and 499.5 m is rounded up to 500. The run 1100..1199
    // takes away 99: 400.5 becomes 401. The two runs take 49 + 49.5, leaving 401. In the last case
    // the runs, clipped to own frames, take 10 + 49 + 9.5 = 68.5, leaving 431.
    const Case cases[] = {
        {"no side track", {}, 500, {}},
        {"one run", {{1100, 1199}}, 401, {{1100, 1199}}},
        // Before: the binary search took the first run to end with the
        // second, and the main track between them (1149.5..1299.5) was lost.
        {"two runs", {{1100, 1149}, {1300, 1349.5}}, 401, {{1100, 1149}, {1300, 1349.5}}},
        {"neighbour frames on the side track at both ends",
         {{900, 1010}, {1200, 1249}, {1490, 1600}},
         431,
         {{1000, 1010}, {1200, 1249}, {1490, 1499.5}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Km 4, km 5 up to its division change at 1500, then km 5 beyond: the
        // record of km 5 also holds frames of both neighbours.
        auto frames = kmkit::Frames(900, 1600, 0.5);
        for (const VRtParameterPtr& f : frames)
            for (const Run& r : c.runs)
                f->sideway = f->sideway || (f->absCoord >= r.from && f->absCoord <= r.to);
        const auto records = kmkit::Process(frames);
        ASSERT_EQ(records.size(), 3u);
        const VRTKmData& km = *records[1];
        // The middle record must start at 1000 and hold frames beyond either end, or the clipping
        // of neighbours would go unchecked.
        ASSERT_EQ(km.startCoord, 1000);
        ASSERT_LT(km.frames.front()->absCoord, 1000);
        ASSERT_GT(km.frames.back()->absCoord, 1500);

        const auto intervals = km.GetSidewayIntervals(s);
        ASSERT_EQ(intervals.size(), c.intervals.size());
        for (size_t i = 0; i < intervals.size(); ++i)
        {
            EXPECT_EQ(intervals[i].begin, c.intervals[i].from);
            EXPECT_EQ(intervals[i].end, c.intervals[i].to);
            EXPECT_TRUE(intervals[i].beginClosed && intervals[i].endClosed);
        }
        EXPECT_EQ(km.GetCheckedLength(s), c.checked);
        EXPECT_EQ(km.GetCheckedLength(s), WalkCheckedLength(km, s));
    }
}
