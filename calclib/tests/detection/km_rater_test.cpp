// The km rater: the four km assessments under "ЦП-617", and elsewhere the
// slope summaries and the service records over km records that the km
// processor fills from frames and records; the state of a new km record.
#include "calclib/tests/detection/rail_detector_kit.h"

#include "calclib/detection/canting_detectors.h"
#include "calclib/detection/km_rater.h"
#include "calclib/detection/overstep_construction.h"
#include "calclib/live/getters.h"
#include "calclib/live/km_processor.h"
#include "calclib/oversteps/gauge_oversteps.h"
#include "calclib/oversteps/group_oversteps.h"
#include "calclib/oversteps/rail_oversteps.h"
#include "calclib/oversteps/service_oversteps.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
// A record of the base type and degree, 1 m long at x, whose amount is
// given.
class VAmountRecord : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    // Returns the field as set, so a case can choose the sum that K100 and K60 reach without
    // building a geometry that yields it.
    uint64_t GetAmount() const override { return amount; }
    uint64_t amount = 1;
};

// Centres the 1 m record on x and gives it the same set and restriction speeds, so it starts with
// no restriction of its own. The speeds matter as much as the degree: they decide which
// assessments accept the record.
std::shared_ptr<VAmountRecord> Graded(uint32_t type, uint64_t degree, uint64_t amount,
                                      const VSpeeds& speeds, double x = 300)
{
    auto o = std::make_shared<VAmountRecord>(type, x);
    o->start = x - 0.5;
    o->end = x + 0.5;
    o->length = 1;
    o->value = 20;
    o->degree = degree;
    o->amount = amount;
    o->spdPrk = speeds;
    o->spdRestriction = speeds;
    return o;
}

// Categories 0 and 1 only.
VSpeeds Main(int32_t passenger, int32_t freight)
{
    // The third category is not touched here. MembershipOfTheAssessments relies on that when it
    // adds the category itself as present but unset.
    VSpeeds s;
    s.SetSpeed(0, passenger);
    s.SetSpeed(1, freight);
    return s;
}

// With first set to the record count before rating, this yields just what the rater appended, in
// order; with 0 it yields the whole km.
std::vector<uint32_t> TypesFrom(const VRTKmData& km, size_t first)
{
    std::vector<uint32_t> types;
    for (size_t i = first; i < km.oversteps.size(); ++i)
        types.push_back(km.oversteps[i]->GetType());
    return types;
}

class KmRaterTest : public setkit::DetectorSetTest
{
protected:
    // The rater's result for a km 1 record holding the records.
    static VRTKmDataPtr Rate(const std::vector<VBasicOverstepPtr>& records)
    {
        // The records go straight into the km, past the km processor, so they need no frames. The
        // rater works on this same object, as the pointer comparison below shows, and callers read
        // the appended assessments from it.
        auto km = boost::make_shared<VRTKmData>(1, 10, Situation());
        km->oversteps.assign(records.begin(), records.end());
        VKmRater rater;
        rater.Put(km);
        EXPECT_TRUE(rater.Ready());
        EXPECT_EQ(rater.Front(), km);
        return km;
    }
};
} // namespace

TEST_F(KmRaterTest, K100AndK60SumTheDegree2AmountsAboveTheirLimits)
{
    UseOptions("ЦП-617");
    replaykit::UseReplayWay();
    struct Case
    {
        const char* name;
        uint32_t kind;
        std::vector<uint64_t> amounts;
        std::vector<uint32_t> added;
    };
    // Both limits are strict: 101 exceeds 100 and 60 and adds both records, 100 adds 55 alone, and
    // 60 adds nothing. The last two rows show that the sums take different kinds: level at 101
    // reaches 54 but not 55, while kind 13 at 61 reaches 55.
    const Case cases[] = {
        {"pits summing to 101", 5, {50, 51}, {54, 55}},
        {"pits summing to 100", 5, {50, 50}, {55}},
        {"pits summing to 60", 6, {30, 30}, {}},
        {"level summing to 101", 9, {101}, {54}},
        {"alignment and twist to 61", 13, {61}, {55}},
    };
    for (const Case& c : cases)
    {
        std::vector<VBasicOverstepPtr> records;
        for (uint64_t a : c.amounts)
            records.push_back(Graded(c.kind, 2, a, Main(100, 80)));
        const auto km = Rate(records);
        EXPECT_EQ(TypesFrom(*km, records.size()), c.added) << c.name;
        for (size_t i = records.size(); i < km->oversteps.size(); ++i)
        {
            // An assessment must lower the speed to 60 or less yet leave it above zero. For the
            // row that adds nothing, this loop does not run.
            const VBasicOverstep& k = *km->oversteps[i];
            EXPECT_LE(k.GetRestrictionSpeeds().GetMaxSpeed(), 60) << c.name;
            EXPECT_GT(k.GetRestrictionSpeeds().GetMaxSpeed(), 0) << c.name;
        }
    }
}

TEST_F(KmRaterTest, MembershipOfTheAssessments)
{
    UseOptions("ЦП-617");
    replaykit::UseReplayWay();
    VSpeeds unset = Main(100, 80);
    // This bare subscript has an effect: it creates the category without giving it a speed.
    // Dropping it as a no-op would leave plain 100/80 speeds, with which a degree-2 pit does join
    // K100 and K60.
    unset[2]; // present, unset
    auto nan = Graded(5, 2, 1, Main(100, 80));
    nan->value = std::numeric_limits<double>::quiet_NaN();
    auto excluded = Graded(5, 2, 1, Main(100, 80));
    excluded->Exclude(L"x");
    struct Case
    {
        const char* name;
        VBasicOverstepPtr record;
        bool k100, k60, w10, d3;
    };
    // Each row changes one property against a neighbour to pin a boundary. Narrowing at 26 joins
    // W10 and at 25 does not; a degree-2 pit at 140 joins K100 and K60 and at 60 joins neither.
    // The unset category keeps a degree-2 pit out but does not keep a degree-3 pit out of D3.
    const Case cases[] = {
        {"degree-2 pit at 140", Graded(5, 2, 1, Main(140, 90)), true, true, false, false},
        {"degree-2 pit at 60", Graded(5, 2, 1, Main(60, 60)), false, false, false, false},
        {"degree-2 level at 100", Graded(9, 2, 1, Main(100, 80)), true, false, false, false},
        {"degree-2 widening at 100", Graded(1, 2, 1, Main(100, 80)), true, false, false, false},
        {"unset category, degree 2", Graded(5, 2, 1, unset), false, false, false, false},
        {"unset category, degree 3", Graded(5, 3, 1, unset), false, false, false, true},
        {"NaN value", nan, false, false, false, false},
        {"excluded", excluded, false, false, false, false},
        {"degree-3 widening at 140", Graded(1, 3, 1, Main(140, 90)), false, false, true, false},
        {"degree-3 narrowing at 26", Graded(2, 3, 1, Main(26, 26)), false, false, true, false},
        {"degree-3 narrowing at 25", Graded(2, 3, 1, Main(25, 25)), false, false, false, false},
        {"degree-3 level at 200", Graded(9, 3, 1, Main(200, 90)), false, false, false, true},
        {"degree-3 alignment 92", Graded(92, 3, 1, Main(100, 80)), false, false, false, true},
        {"degree-3 twist", Graded(11, 3, 1, Main(100, 80)), false, false, false, true},
        {"degree-3 widening (no D3 kind)", Graded(1, 3, 1, Main(50, 50)), false, false, true, false},
    };
    for (const Case& c : cases)
    {
        // Fresh detectors for each row keep the member count at 0 or 1. Every record goes to all
        // four, so a row also proves which assessments must refuse it.
        VK100OverstepDetector k100;
        VK60OverstepDetector k60;
        VW10OverstepDetector w10;
        VD3OverstepDetector d3;
        k100.Put(c.record);
        k60.Put(c.record);
        w10.Put(c.record);
        d3.Put(c.record);
        EXPECT_EQ(k100.GetMembers().size(), c.k100 ? 1u : 0u) << c.name;
        EXPECT_EQ(k60.GetMembers().size(), c.k60 ? 1u : 0u) << c.name;
        EXPECT_EQ(w10.GetMembers().size(), c.w10 ? 1u : 0u) << c.name;
        EXPECT_EQ(d3.GetMembers().size(), c.d3 ? 1u : 0u) << c.name;
    }
}

namespace
{
// A degree-3 narrowing of 1500 mm on a 1520 mm norm whose run of ten points
// a metre apart is as narrow.
VBasicOverstepPtr SevereNarrowing(double x)
{
    auto m = std::make_shared<VNarrowOverstep>(2, x);
    m->start = x;
    // Ten points a metre apart span nine metres, hence x + 9 here and a length of 9 below.
    m->end = x + 9;
    m->SetDegree(3);
    m->value = 1500;
    m->length = 9;
    m->norma = 1520;
    m->nominalGauge = 1520;
    m->spdPrk = Main(140, 90);
    m->spdRestriction = m->spdPrk;
    // The run must agree with the value and norm set above: 1500 on 1520 is 20 mm too narrow at
    // every point. That keeps the narrowing severe at each lower speed, which the W10 ladder in
    // the next test depends on.
    std::deque<VPoint> points;
    for (int i = 0; i < 10; ++i)
        points.emplace_back(x + i, 1500);
    m->run = boost::make_shared<VExcess>(points);
    return m;
}
} // namespace

TEST_F(KmRaterTest, AssessmentsInOrderAndW10DownToTheFirstRungNotAbove25)
{
    UseOptions("ЦП-617");
    replaykit::UseReplayWay();
    std::vector<VBasicOverstepPtr> records;
    // Degree-2 pits above 100 (K100 and K60), degree-3 pits that restrict
    // nothing as a cluster (no D3), severe narrowings (W10).
    records.push_back(Graded(5, 2, 120, Main(140, 90), 100));
    records.push_back(Graded(6, 3, 1, Main(140, 90), 150));
    // Gives six narrowings, at 200, 300 and so on to 700.
    for (double x = 200; x < 800; x += 100)
        records.push_back(SevereNarrowing(x));
    const auto km = Rate(records);
    // The order is part of the check: K100 (54), K60 (55), then W10 (53). No D3 record may appear,
    // although a degree-3 pit is present.
    ASSERT_EQ(TypesFrom(*km, records.size()), (std::vector<uint32_t>{54, 55, 53}));

    const VBasicOverstep& w10 = *km->oversteps.back();
    EXPECT_EQ(w10.start, 200);
    // The range ends at the coordinate of the last narrowing, 700, and not at that record's own
    // end, 709. The length is therefore 700 - 200 = 500, and the record is placed one metre before
    // the end, at 699.
    EXPECT_EQ(w10.end, 700);
    EXPECT_EQ(w10.GetAbsCoord(), 699);
    EXPECT_EQ(w10.GetLength(), 500);
    // The set speeds are read from the way over the whole range, not copied from the members'
    // 140/90.
    EXPECT_EQ(w10.GetSetSpeeds(), Situation().GetMaxSpeedsOnRange(200, 700));
    // Every rung keeps the narrowings severe: the lowering ends at the first
    // rung whose highest speed is not above 25.
    VSpeeds expected = w10.GetSetSpeeds();
    // Repeats the lowering step by step, so the expected speeds follow the ladder and the way's
    // speeds. The comparison with the previous rung ends the loop if the ladder stops lowering;
    // without it the loop could run forever.
    while (expected.GetMaxSpeed() > 25)
    {
        const VSpeeds next = StepSpeedsDown(expected, VSpeedStep::Ladder);
        if (next == expected)
            break;
        expected = next;
    }
    EXPECT_EQ(w10.GetRestrictionSpeeds(), expected);
    EXPECT_LE(w10.GetRestrictionSpeeds().GetMaxSpeed(), 25);
    EXPECT_GT(w10.GetRestrictionSpeeds().GetMaxSpeed(), 0);
}

TEST_F(KmRaterTest, UnderTheKazInstructionNoSummaryOrServiceRecords)
{
    UseOptions("ЦП-617");
    replaykit::UseReplayWay();
    // Km 5 has no set speeds; a canting record would be summed elsewhere.
    auto km = boost::make_shared<VRTKmData>(5, 4000, Situation());
    auto canting = Graded(10039, 0, 1, Main(140, 90), 4100);
    km->oversteps.push_back(canting);
    VKmRater rater;
    rater.Put(km);
    // The canting record is still the only one. Under the other instruction, the missing speeds
    // alone would have added a 10080 record.
    ASSERT_EQ(km->oversteps.size(), 1u);
}

// --- Rating under the other instructions, over the km processor's records

namespace
{
// Its tests do not call UseOptions themselves, unlike those above that load "ЦП-617". They pass
// real frames through the km processor, because the failure share and the side-track check are
// judged from a km's frames.
class KmServiceTest : public KmRaterTest
{
protected:
    // The km records of frames every `step` m over [first, last) with the
    // records put after them, all released.
    static std::vector<VRTKmDataPtr> Kms(double first, double last, double step,
                                         const std::function<void(VRtParameter&)>& shape,
                                         const std::vector<VBasicOverstepPtr>& records = {})
    {
        VRTKmProcessor processor;
        for (double x = first; x < last; x += step)
        {
            VRtParameterPtr f = setkit::FrameAt(x);
            // Every geometry channel measured: the geometry system stands.
            for (VRtFloatChannel* w : {&f->width, &f->widthFront, &f->widthBack, &f->ppr.pprWidth})
                railkit::SetValid(*w, 1520);
            for (VRtFloatChannel* c : {&f->pitLeft, &f->pitRight, &f->richLeft, &f->richRight, &f->level})
                railkit::SetValid(*c, 0);
            // Guards the setup: a frame that already counted as corrupt would distort the failure
            // counts. It runs before shape, so a test can still break a channel on purpose.
            EXPECT_FALSE(GetFrameGeometryCorrupt()(*f).corrupt);
            shape(*f);
            processor.Put(f);
        }
        for (const VBasicOverstepPtr& r : records)
        {
            // Records get their situation before they enter the processor, and the way must
            // already be in use by then. That is why each test calls UseReplayWay before Kms.
            r->AttachSituation(Situation());
            processor.Put(r);
        }
        // Flushing comes before draining so that the km still being filled is released too.
        processor.Flush();
        return framekit::DrainAll<VRTKmDataPtr>(processor);
    }

    static VRTKmDataPtr KmNumber(const std::vector<VRTKmDataPtr>& kms, int32_t number)
    {
        for (const auto& km : kms)
            if (km->GetKmNumber() == number)
                return km;
        // ADD_FAILURE marks the test as failed but does not leave it, so null is still returned.
        ADD_FAILURE() << "no km " << number;
        return nullptr;
    }

    // The rater changes the km in place; the same pointer is returned so that calls can be
    // chained.
    static VRTKmDataPtr RateKm(const VRTKmDataPtr& km)
    {
        VKmRater rater;
        rater.Put(km);
        return km;
    }
};

// Starting at 0.5, this step puts exactly 300 frames on km 1: the last falls near 997.2 and the
// next at about 1000.5. The half metre keeps both clear of the boundary at 1000 despite rounding
// in the repeated addition.
const double KM1_STEP = 1000.0 / 300;
} // namespace

TEST_F(KmServiceTest, AKmFailedOnMoreThanAThirdIsTakenOutOfTheRating)
{
    struct Case
    {
        const char* name;
        int failed;
        int32_t speedStatus;
        bool record;
        bool excluded;
    };
    // A third of 300 is 100, so 100 failed frames are still accepted and 101 are too many. Speed
    // status 4 separates the two effects: the failure record is added, but the other records stay
    // in the rating.
    const Case cases[] = {
        {"100 of 300", 100, 0, false, false},
        {"101 of 300", 101, 0, true, true},
        {"101 of 300, speed status 4", 101, 4, true, false},
    };
    for (const Case& c : cases)
    {
        VAprinfo way = replaykit::MakeReplayWay();
        way.speedStatus = c.speedStatus;
        replaykit::UseReplayWay(way);
        // 300 frames on km 1, the first `failed` with a failed level.
        int index = 0;
        const auto kms = Kms(
            0.5, 1200, KM1_STEP,
            [&](VRtParameter& f)
            {
                // Only km 1 frames advance the index, so later frames keep the valid level from
                // Kms. With failed at 101, indices 0 to 100 fail.
                if (f.absCoord < 1000)
                    railkit::SetValid(f.level, 0, index++ < c.failed);
            },
            {framekit::Span(100, 110, 5), framekit::Span(200, 210, 4)});
        const VRTKmDataPtr km = KmNumber(kms, 1);
        ASSERT_TRUE(km);
        const auto [first, last] = km->GetOwnFrameRange(Situation());
        // Confirms the divisor behind the one-third limit. If the step or the way changed, the 100
        // and 101 cases would no longer sit on either side of it.
        ASSERT_EQ(last - first, 300u) << c.name;
        // A switched-off-channel notice (group 3) stays rated.
        auto notice = std::make_shared<VFallbackOverstep>(62, 500);
        notice->group = 3;
        km->oversteps.push_back(notice);
        // Taken after the notice is appended, so the loop below checks the notice along with the
        // two spans, while TypesFrom sees only what rating adds.
        const size_t before = km->oversteps.size();
        RateKm(km);
        const auto added = TypesFrom(*km, before);
        EXPECT_EQ(added, c.record ? std::vector<uint32_t>{10035} : std::vector<uint32_t>{})
            << c.name;
        for (size_t i = 0; i < before; ++i)
        {
            const VBasicOverstep& o = *km->oversteps[i];
            const bool rated = o.GetGroup() == 1 || o.GetGroup() == 2;
            // Exclusion reaches groups 1 and 2 only, so the group 3 notice must stay as it was
            // even when the km is taken out.
            EXPECT_EQ(o.IsExcluded(), c.excluded && rated) << c.name << " " << o.GetType();
            if (o.IsExcluded())
            {
                EXPECT_EQ(o.exclReason, L"Км исключен из оценки");
            }
        }
        if (!c.record)
            continue;
        const VBasicOverstep& failure = *km->oversteps.back();
        // The failure record covers the whole km, 0 to 1000, and is placed on its last metre, 999.
        // It carries no measured value or degree, hence the zeros.
        EXPECT_EQ(failure.start, 0);
        EXPECT_EQ(failure.end, 1000);
        EXPECT_EQ(failure.GetAbsCoord(), 999);
        EXPECT_EQ(failure.GetLength(), 1000);
        EXPECT_EQ(failure.GetValue(), 0);
        EXPECT_EQ(failure.GetDegree(), 0u);
        EXPECT_EQ(failure.GetWayCoord(), Situation().GetRealCoord(999));
    }
}

TEST_F(KmServiceTest, SideTrackFramesStrictlyInsideExcludeAnOverstep)
{
    replaykit::UseReplayWay();
    const auto kms = Kms(
        0.5, 1200, 0.5, [](VRtParameter& f) { f.sideway = f.absCoord == 205 || f.absCoord == 310; },
        {framekit::Span(200, 210, 5), framekit::Span(300, 310, 5), framekit::Span(400, 410, 5)});
    const VRTKmDataPtr km = RateKm(KmNumber(kms, 1));
    ASSERT_GE(km->oversteps.size(), 3u);
    EXPECT_TRUE(km->oversteps[0]->IsExcluded());
    EXPECT_EQ(km->oversteps[0]->exclReason, L"Съезд на боковой путь");
    // At the end of its range, and away from every side-track frame.
    EXPECT_FALSE(km->oversteps[1]->IsExcluded());
    EXPECT_FALSE(km->oversteps[2]->IsExcluded());
}

TEST_F(KmServiceTest, CantingSummariesJoinTheKm)
{
    replaykit::UseReplayWay();
    // Builds a 5 m record on side -1 with degree 0. The tests vary only position, value and type.
    auto left = [](double x, double value, uint32_t type)
    {
        auto o = framekit::Span(x, x + 5, type);
        o->side = -1;
        o->value = value;
        o->degree = 0;
        return o;
    };
    const auto kms = Kms(0.5, 1200, 1, [](VRtParameter&) {},
                         {left(100, 6, 10039), left(200, 7, 10041), left(300, 3, 10039),
                          left(400, 8, 10076)});
    const VRTKmDataPtr km = RateKm(KmNumber(kms, 1));
    // Four records went in, so the summaries start at index 4, and their order is checked as well.
    ASSERT_EQ(TypesFrom(*km, 4), (std::vector<uint32_t>{1079, 79, 106}));
    // The value 7 agrees with the larger of 6 and 7, and the length 10 with the two 5 m records at
    // 100 and 200 taken together. The 10039 record of value 3 has its own summary, 79, so records
    // of one type can end up in different summaries.
    EXPECT_EQ(km->oversteps[4]->GetValue(), 7);
    EXPECT_EQ(km->oversteps[4]->GetLength(), 10);
    EXPECT_TRUE(km->oversteps[4]->HasComment(L">85 мм"));
    EXPECT_EQ(km->oversteps[5]->GetValue(), 3);
    EXPECT_EQ(km->oversteps[6]->GetValue(), 8);
}

TEST_F(KmServiceTest, AKmWithoutMainSpeedsGetsItsNoSpeedsRecord)
{
    // Km 5 of the standard way has no speeds.
    replaykit::UseReplayWay();
    {
        // The frames start before 3600 and run past 4600, so km 5 is covered from end to end and
        // the missing speeds are the only thing left to report.
        const auto kms = Kms(3550, 4700, 1, [](VRtParameter&) {});
        const VRTKmDataPtr km = RateKm(KmNumber(kms, 5));
        ASSERT_EQ(TypesFrom(*km, 0), std::vector<uint32_t>{10080});
        // Placed on the last metre of the km, 4600 - 1, while the range covers all of it.
        EXPECT_EQ(km->oversteps[0]->GetAbsCoord(), 4599);
        EXPECT_EQ(km->oversteps[0]->start, 3600);
        EXPECT_EQ(km->oversteps[0]->end, 4600);
    }
    // Without frames: the no-speeds record and nothing else.
    {
        auto km = boost::make_shared<VRTKmData>(5, 4000, Situation());
        RateKm(km);
        ASSERT_EQ(TypesFrom(*km, 0), std::vector<uint32_t>{10080});
    }
    // A km of 8 m holds it at its middle.
    replaykit::VWayBuilder builder;
    // Km 2 occupies 1000 to 1008. The speeds below stop at 990 and resume at 1020, so the whole of
    // this short km lies in the gap.
    builder.Km(1, 1000).Km(2, 8).Km(3, 1000);
    builder.Division(0, 2008, L"12", L"3");
    builder.Speeds(0, 990, VSpeeds(120, 80)).Speeds(1020, 2008, VSpeeds(120, 80));
    replaykit::UseReplayWay(builder.Build());
    auto shortKm = boost::make_shared<VRTKmData>(2, 1004, Situation());
    RateKm(shortKm);
    ASSERT_EQ(TypesFrom(*shortKm, 0), std::vector<uint32_t>{10080});
    // Here the place is 1000 + 8 / 2 = 1004. The last-metre rule of the longer km would have given
    // 1007.
    EXPECT_EQ(shortKm->oversteps[0]->GetExactAbsCoord(), 1004);
    EXPECT_EQ(shortKm->oversteps[0]->GetLength(), 8);
}

TEST_F(KmServiceTest, NewKmRecordsOfAOneKmDirection)
{
    replaykit::VWayBuilder builder;
    builder.Km(7, 1000);
    builder.Division(0, 1000, L"12", L"3");
    builder.Speeds(0, 1000, VSpeeds(120, 80));
    replaykit::UseReplayWay(builder.Build());
    const VRTKmData only(7, 500, Situation());
    // With a single km in the direction, the same record is both first and last.
    EXPECT_TRUE(only.isFirstKm);
    EXPECT_TRUE(only.isLastKm);
    EXPECT_EQ(only.lineClass, 0);
    // 1500 lies beyond the 1000 m way. The number is asked of the situation, so the test does not
    // fix what a coordinate out there is numbered.
    const VRTKmData outside(Situation().GetKmNum(1500), 1500, Situation());
    EXPECT_EQ(outside.stationInfo, L"Выход за пределы направления");
}

TEST_F(KmServiceTest, WithoutLoadedOptionsTheRaterAndTheDetectorsRaiseTheSingletonsError)
{
    replaykit::UseReplayWay();
    auto km = boost::make_shared<VRTKmData>(1, 10, Situation());
    // The detector, km and frame are built while the options are still loaded, so a throw below
    // can only come from Put. The rater is constructed after unloading and outside EXPECT_THROW,
    // so its constructor must work without options.
    VCantingOverstepDetector canting(-1);
    const VRtParameterPtr frame = setkit::FrameAt(100);
    UnloadOptions();
    VKmRater rater;
    EXPECT_THROW(rater.Put(km), std::runtime_error);
    EXPECT_THROW(canting.Put(frame), std::runtime_error);
}
