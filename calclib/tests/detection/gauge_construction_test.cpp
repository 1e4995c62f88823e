// The gauge records built from hand-made runs on the synthetic way:
// widening with its restriction, switch, closeness and excused-widening
// rules; narrowing with its switch, expansion-device, sleeper and closeness rules
// and its recalculation after a merge; the express narrowing with and
// without marker bindings; the taper with its exclusions, floors and length;
// the width difference and the equivalent conicity.
#include "calclib/detection/gauge_conditions.h"
#include "calclib/live/coord_correction.h"
#include "calclib/oversteps/gauge_oversteps.h"
#include "calclib/tests/detection/kind_construction_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
using constructfix::MakeRun;
using kindfix::MakePointRun;

// The text is compared whole with the reason a record gives. Widening, narrowing and taper records
// share it, for switches and expansion devices alike.
const wchar_t* const GAUGE_TEST_SWITCH_REASON = L"Стрелка или уравнительный прибор";

// The helpers build records straight from runs, with no detector involved, so the degree is
// whatever the test hands over. The constructor works out the rest from the run, the place on the
// way and the instruction in force.
class GaugeConstruction : public kindfix::KindConstructionTest
{
protected:
    void TearDown() override
    {
        // The correction is shared by the whole process, and a binding left in it would move the
        // ends of later express records. The lock is held to the end of the method, so the base
        // class's clean-up runs under it too and must not take this mutex again.
        std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
        VCoordCorrection::Instance().Clear();
        KindConstructionTest::TearDown();
    }

    // Three points a metre apart from x, the middle one the narrowest.
    std::shared_ptr<VNarrowOverstep> Narrow(double x, double width, uint64_t degree)
    {
        // The neighbours are 1 mm wider, so a record from x = 200 starts at 200, ends at 202 and
        // has its extreme at 201. Only the middle width decides the value.
        return std::make_shared<VNarrowOverstep>(MakeRun(x, {width + 1, width, width + 1}), degree,
                                                 Situation());
    }

    // Three points a metre apart from x, the middle one the widest.
    std::shared_ptr<VWidenOverstep> Widen(double x, double width, uint64_t degree)
    {
        // Mirrors the narrowing helper: a width of 1549 gives the run 1548, 1549, 1548.
        return std::make_shared<VWidenOverstep>(MakeRun(x, {width - 1, width, width - 1}), degree,
                                                Situation());
    }

    std::shared_ptr<VOtvodWidthOverstep> Taper(const VExcessPtr& run)
    {
        // The run holds slopes in mm/m, not widths, and may be negative. A taper has no degree to
        // hand over.
        return std::make_shared<VOtvodWidthOverstep>(run, Situation());
    }
};
} // namespace

TEST_F(GaugeConstruction, WideningRecordFromItsRun)
{
    // The value is the widest point rounded, 1537.6 to 1538, while the largest and smallest widths
    // keep their fractions. The place is the widest point's coordinate, 201, not the start. The
    // length is the distance between the ends, not the number of points.
    auto widen =
        std::make_shared<VWidenOverstep>(MakeRun(200, {1536, 1537.6, 1537.2}), 3, Situation());
    EXPECT_EQ(widen->type, 1u);
    EXPECT_EQ(widen->degree, 3u);
    EXPECT_EQ(widen->value, 1538);
    EXPECT_EQ(widen->maxValue, 1537.6);
    EXPECT_EQ(widen->minValue, 1536);
    EXPECT_EQ(widen->start, 200);
    EXPECT_EQ(widen->end, 202);
    EXPECT_EQ(widen->absCoord, 201);
    EXPECT_EQ(widen->length, 2);
    EXPECT_EQ(widen->norma, 1520);
    EXPECT_EQ(widen->nominalGauge, 1520);
    EXPECT_EQ(widen->spdRestriction, VSpeeds(140, 90, 90)) << "only degree 4 restricts";
    EXPECT_FALSE(widen->close_to_unsafe);
    EXPECT_TRUE(widen->comments.empty());
}

TEST_F(GaugeConstruction, WideningAbove1548ClosesTheTrackInEveryCategory)
{
    for (const char* instruction : {"ЦДИ-436/р", "ЦП-617"})
    {
        UseKinds(instruction);
        // 1549 is above 1548, which is degree 4 at any speed, so the search for a permitted speed
        // finds none and ends at 0. The set speeds are kept apart and do not change.
        auto widen = Widen(200, 1549, 4);
        for (VTrainCategory c : {0, 1, 2})
            EXPECT_EQ(widen->spdRestriction.GetSpeed(c), 0) << instruction << " category " << c;
        EXPECT_EQ(widen->spdPrk, VSpeeds(140, 90, 90));
    }
    // 21 mm is degree 4 at 140 km/h ((20, ...) under "ЦДИ-436/р") but not at
    // every rung below: the restriction stops above 0.
    auto lower = Widen(200, 1541, 4);
    // The restriction must be lower than the set speeds and yet not 0: lowering the speed is
    // enough to take 21 mm out of degree 4.
    EXPECT_TRUE(lower->spdRestriction.HasLowerSpeed(lower->spdPrk));
    EXPECT_GT(lower->spdRestriction.GetMaxSpeed(), 0);
}

TEST_F(GaugeConstruction, WideningOnASwitchAbove1546)
{
    // The switch of the way lies over [501, 534.363].
    auto wide = Widen(510, 1547, 2);
    // Degree 2 is handed over on purpose, since it restricts nothing by itself. The closure must
    // then come from the switch rule. The bound is strict: 1547 closes the track, 1546 does not,
    // and 1547 away from the switch gets no such comment.
    EXPECT_TRUE(wide->on_switch);
    EXPECT_EQ(wide->spdRestriction, VSpeeds(0, 0, 0));
    EXPECT_TRUE(wide->HasComment(L"ШК>1546"));
    auto limit = Widen(510, 1546, 2);
    EXPECT_EQ(limit->spdRestriction, VSpeeds(140, 90, 90));
    EXPECT_FALSE(limit->HasComment(L"ШК>1546"));
    EXPECT_FALSE(limit->IsExcluded()) << "the switch exclusion is the rule of \"ЦП-617\" only";
    EXPECT_FALSE(Widen(200, 1547, 2)->HasComment(L"ШК>1546"));

    UseKinds("ЦП-617");
    auto at617 = Widen(510, 1536, 2);
    EXPECT_TRUE(at617->HasComment(L"стр."));
    EXPECT_TRUE(at617->IsExcluded());
    EXPECT_EQ(at617->GetExclusionReason(), GAUGE_TEST_SWITCH_REASON);
}

TEST_F(GaugeConstruction, WideningClosenessUnder617)
{
    UseKinds("ЦП-617");
    // 140/90 on 1520 mm: degree 2 (8, 14], degree 4 above 16.
    // Degree 3 is close when 1 mm more would be degree 4: 16 mm.
    EXPECT_TRUE(Widen(200, 1536, 3)->closeToUpper);
    // 1535 is 15 mm, and one more makes 16, which still belongs to degree 3 because degree 4
    // begins above 16.
    EXPECT_FALSE(Widen(200, 1535, 3)->closeToUpper);
    // Degree 2: above ceil((8 + 3 * 14) / 4 - 0.5) = 12 mm.
    EXPECT_TRUE(Widen(200, 1533, 2)->closeToUpper);
    // 12 mm lies on the bound and the comparison is strict, so the first close width is 1533.
    EXPECT_FALSE(Widen(200, 1532, 2)->closeToUpper);
    // Close to unsafe: below degree 4 and within 1 mm of it.
    EXPECT_TRUE(Widen(200, 1536, 3)->close_to_unsafe);
    EXPECT_FALSE(Widen(200, 1535, 3)->close_to_unsafe);
    // A widening that already is degree 4 is not called close to it, although its deviation passes
    // the same bound.
    EXPECT_FALSE(Widen(200, 1537, 4)->close_to_unsafe);

    UseKinds("ЦДИ-436/р");
    EXPECT_FALSE(Widen(200, 1539, 3)->closeToUpper);
    EXPECT_FALSE(Widen(200, 1539, 3)->close_to_unsafe);
}

TEST_F(GaugeConstruction, WideningCommentsOfThePlace)
{
    // The two runs cover [1309, 1311] and [1312, 1314]; three metres decide whether the expansion
    // device is named. That comment is given under both instructions, the one at 1150 only under
    // "ЦДИ-436/р".
    EXPECT_TRUE(Widen(1309, 1536, 2)->HasComment(L"ур.пр."));
    EXPECT_FALSE(Widen(1312, 1536, 2)->HasComment(L"ур.пр."));
    EXPECT_TRUE(Widen(1150, 1536, 2)->HasComment(L"дз"));
    UseKinds("ЦП-617");
    EXPECT_FALSE(Widen(1150, 1536, 2)->HasComment(L"дз"));
    EXPECT_TRUE(Widen(1309, 1536, 2)->HasComment(L"ур.пр."));
}

TEST_F(GaugeConstruction, WideningExcusedByWearIsCloseToTheLimit)
{
    // Degree 0 marks the widening as excused. Such a record stays visible but does not count: it
    // carries the question mark, is excluded with its own reason and leaves the set speeds as they
    // are.
    auto excused = Widen(200, 1537, 0);
    EXPECT_EQ(excused->degree, 0u);
    EXPECT_TRUE(excused->close_to_unsafe);
    EXPECT_TRUE(excused->HasComment(L"?"));
    EXPECT_TRUE(excused->IsExcluded());
    EXPECT_EQ(excused->GetExclusionReason(), L"Близкое к предельному");
    EXPECT_EQ(excused->spdRestriction, VSpeeds(140, 90, 90));
}

TEST_F(GaugeConstruction, WideningRecalculatedAfterAMerge)
{
    // Beside the expansion device: 21 mm is degree 4 at 140 km/h.
    VExcessPtr run = MakeRun(1308, {1541, 1541});
    // The record and the test share the run. Points merged into it later reach the record without
    // being handed over again, but its fields follow only once Calculate is called.
    VWidenOverstep widen(run, 4, Situation());
    const VSpeeds before = widen.spdRestriction;
    EXPECT_GT(before.GetMaxSpeed(), 0);
    EXPECT_EQ(widen.length, 1);

    std::deque<VPoint> more = {constructfix::FindingPoint(1310.5, 1549.2),
                               constructfix::FindingPoint(1312, 1544)};
    // The merged points move the end from 1309 to 1312 and bring in 1549.2. The length goes from 1
    // to 4, counted between the ends whatever the gap between points, and the rounded 1549 now
    // closes the track.
    run->Merge(VExcess(more));
    widen.Calculate(Situation());
    EXPECT_EQ(widen.start, 1308);
    EXPECT_EQ(widen.end, 1312);
    EXPECT_EQ(widen.length, 4);
    EXPECT_EQ(widen.value, 1549);
    EXPECT_EQ(widen.degree, 4u);
    EXPECT_EQ(widen.spdRestriction.GetMaxSpeed(), 0);
    EXPECT_NE(widen.spdRestriction, before);
    // Calculate runs a second time on the same record, so the comment of the place must be there
    // once, not once per call.
    EXPECT_EQ(std::count(widen.comments.begin(), widen.comments.end(), L"ур.пр."), 1);
}

TEST_F(GaugeConstruction, NarrowingRecordFromItsRun)
{
    // The narrowest point gives the value and the place: 1513.6 at 201 rounds to 1514. The other
    // extreme, 1515, is kept unrounded as the largest width.
    auto narrow = std::make_shared<VNarrowOverstep>(MakeRun(200, {1514.4, 1513.6, 1515}), 2,
                                                    Situation());
    EXPECT_EQ(narrow->type, 2u);
    EXPECT_EQ(narrow->degree, 2u);
    EXPECT_EQ(narrow->value, 1514);
    EXPECT_EQ(narrow->minValue, 1513.6);
    EXPECT_EQ(narrow->maxValue, 1515);
    EXPECT_EQ(narrow->start, 200);
    EXPECT_EQ(narrow->end, 202);
    EXPECT_EQ(narrow->absCoord, 201);
    EXPECT_EQ(narrow->length, 2);
    EXPECT_EQ(narrow->norma, 1520);
    EXPECT_EQ(narrow->nominalGauge, 1520);
    EXPECT_FALSE(narrow->is1520);
    EXPECT_EQ(narrow->spdTemp, VSpeeds());
    EXPECT_EQ(narrow->spdRestriction, VSpeeds(140, 90, 90));
    EXPECT_TRUE(narrow->comments.empty());
    EXPECT_EQ(Narrow(200, 1514, 1)->length, 2);
    // A run of one point has no extent between its ends but still counts as 1 m, so the length is
    // not 0.
    EXPECT_EQ(std::make_shared<VNarrowOverstep>(MakeRun(200, {1514}), 1, Situation())->length, 1);
}

TEST_F(GaugeConstruction, NarrowingAtASwitchIsExcludedOnlyUnder617)
{
    auto other = Narrow(510, 1514, 2);
    // The switch is recognised under either instruction. Only "ЦП-617" turns it into a comment and
    // an exclusion, so the flag alone does not mean that the record is left out.
    EXPECT_TRUE(other->on_switch);
    EXPECT_FALSE(other->IsExcluded());
    EXPECT_FALSE(other->HasComment(L"стр."));

    UseKinds("ЦП-617");
    auto at617 = Narrow(510, 1514, 2);
    EXPECT_TRUE(at617->HasComment(L"стр."));
    EXPECT_TRUE(at617->IsExcluded());
    EXPECT_EQ(at617->GetExclusionReason(), GAUGE_TEST_SWITCH_REASON);
    EXPECT_FALSE(Narrow(200, 1514, 2)->IsExcluded());
}

TEST_F(GaugeConstruction, NarrowingClosenessUnder617)
{
    UseKinds("ЦП-617");
    // Degree 4 begins above 8 mm: 8 mm with one more is 9.
    EXPECT_TRUE(Narrow(200, 1512, 3)->closeToUpper);
    // 1513 is 7 mm, and one more makes 8, which is still degree 3.
    EXPECT_FALSE(Narrow(200, 1513, 3)->closeToUpper);
    // Degree 2 (4, 6]: above ceil((4 + 18) / 4 - 0.5) = 5.
    EXPECT_TRUE(Narrow(200, 1514, 2)->closeToUpper);
    // 1515 is 5 mm and lies on the bound, which is strict; 1514 with 6 mm is the first close
    // width.
    EXPECT_FALSE(Narrow(200, 1515, 2)->closeToUpper);

    UseKinds("ЦДИ-436/р");
    EXPECT_FALSE(Narrow(200, 1512, 3)->closeToUpper);
    EXPECT_FALSE(Narrow(200, 1514, 2)->closeToUpper);
}

TEST_F(GaugeConstruction, NarrowingCommentsOfThePlace)
{
    // The chamfered joint at 1300 lies within 10 m of [1309, 1311].
    EXPECT_TRUE(Narrow(1309, 1514, 2)->HasComment(L"ур.пр."));
    // [1312, 1314] starts 12 m from the joint at 1300, beyond the 10 m, while [1309, 1311] starts
    // 9 m from it.
    EXPECT_FALSE(Narrow(1312, 1514, 2)->HasComment(L"ур.пр."));
    // Sleepers of a 1520 mm track and the subgrade.
    auto sleepers = Narrow(1850, 1514, 2);
    // The same sleepers are named differently by the two instructions: "ЖБ96" under "ЦДИ-436/р"
    // and "ЖБ2005" under "ЦП-617". Each check also makes sure that the other name is absent.
    EXPECT_TRUE(sleepers->is1520);
    EXPECT_TRUE(sleepers->HasComment(L"ЖБ96"));
    EXPECT_FALSE(sleepers->HasComment(L"ЖБ2005"));
    EXPECT_TRUE(Narrow(1150, 1514, 2)->HasComment(L"дз"));

    UseKinds("ЦП-617");
    auto sleepers617 = Narrow(1850, 1514, 2);
    EXPECT_TRUE(sleepers617->HasComment(L"ЖБ2005"));
    EXPECT_FALSE(sleepers617->HasComment(L"ЖБ96"));
    EXPECT_FALSE(Narrow(1150, 1514, 2)->HasComment(L"дз"));
    EXPECT_TRUE(Narrow(1309, 1514, 2)->HasComment(L"ур.пр."));
}

TEST_F(GaugeConstruction, NarrowingRecalculatedAfterAMerge)
{
    // Handed degree 4 while 7 mm is no degree-4 narrowing: nothing to restrict.
    VExcessPtr run = MakeRun(200, {1513, 1513});
    // The constructor keeps the degree it is given but works out the restriction from the width.
    // 1513 does not meet the degree-4 condition even at the set speeds, so these stay as they are.
    VNarrowOverstep narrow(run, 4, Situation());
    EXPECT_EQ(narrow.spdRestriction, VSpeeds(140, 90, 90));
    EXPECT_EQ(narrow.length, 1);

    std::deque<VPoint> more = {constructfix::FindingPoint(203, 1510.4),
                               constructfix::FindingPoint(204, 1512)};
    run->Merge(VExcess(more));
    // The merged 1510.4 rounds to 1510, a narrowing of 10 mm, and the restriction changes from
    // none to closed. The degree stays 4 as handed over.
    narrow.Calculate(Situation());
    EXPECT_EQ(narrow.start, 200);
    EXPECT_EQ(narrow.end, 204);
    EXPECT_EQ(narrow.length, 4);
    EXPECT_EQ(narrow.value, 1510);
    EXPECT_EQ(narrow.degree, 4u);
    // 10 mm is degree 4 down to the last rung.
    EXPECT_EQ(narrow.spdRestriction.GetMaxSpeed(), 0);
    EXPECT_EQ(narrow.spdPrk, VSpeeds(140, 90, 90));
}

TEST_F(GaugeConstruction, ExpressNarrowingBeforeAndAfterMarkerBindings)
{
    {
        // The first record needs a correction without bindings, whatever ran before. The braces
        // release the mutex before the record is built, since its ends depend on that same
        // correction.
        std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
        VCoordCorrection::Instance().Clear();
    }
    // Without bindings the ends are the measured ones and the record says that the coordinate is
    // inexact. The narrowest point is 1511.5 at 2801, and the half rounds up to 1512.
    VNarrowExpress loose(MakeRun(2800, {1513, 1511.5, 1512, 1514}), Situation());
    EXPECT_EQ(loose.start, 2800);
    EXPECT_EQ(loose.end, 2803);
    EXPECT_EQ(loose.absCoord, 2801);
    EXPECT_TRUE(loose.HasComment(L"неточная координата"));
    EXPECT_EQ(loose.value, 1512);
    EXPECT_EQ(loose.length, 3);
    EXPECT_EQ(loose.type, 2u);
    EXPECT_EQ(loose.degree, 0u);
    // The track is closed for the three main categories and no other.
    EXPECT_EQ(loose.spdPrk.GetSpeed(3), 150);
    for (VTrainCategory c : {0, 1, 2})
        EXPECT_EQ(loose.spdRestriction.GetSpeed(c), 0);
    for (VTrainCategory c = 3; c < TRAIN_CATEGORY_COUNT; ++c)
        EXPECT_FALSE(loose.spdRestriction.HasSpeed(c));

    VAprinfo known(1);
    for (int n = 1; n <= 4; ++n)
        known.markers_passport.Append(
            VCoordMarker(-1, n * 1000.0, n, 1, 0, 0, VDateTime(), L"паспорт"));
    SetDetectOption(L"NO_CORRECTION_DELAY", L"Да");
    {
        std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
        // Reset supplies the known markers and drops earlier state, so it comes before Bind. The
        // marker of km 1 stands at 1000 in the passport and was measured at 1003, so measured
        // coordinates run 3 m ahead.
        VCoordCorrection::Instance().Reset(known, 18, 30);
        VCoordCorrection::Instance().Bind(
            VCoordMarker(-1, 1003, 1, 1, 0, 0, VDateTime(), L"измерения"));
        ASSERT_TRUE(VCoordCorrection::Instance().HasBindings());
    }
    // The same run as before: its ends move by 3 m, from 2800 and 2803 to 2797 and 2800. The place
    // stays at the measured 2801 and so lies outside the corrected ends. The length does not
    // change.
    VNarrowExpress bound(MakeRun(2800, {1513, 1511.5, 1512, 1514}), Situation());
    EXPECT_EQ(bound.start, 2797);
    EXPECT_EQ(bound.end, 2800);
    EXPECT_EQ(bound.absCoord, 2801);
    EXPECT_EQ(bound.length, 3);
    EXPECT_FALSE(bound.HasComment(L"неточная координата"));
}

TEST_F(GaugeConstruction, ExpressWideningTakesTheWidestPoint)
{
    // The widest point, 1550.6, rounds to 1551. No marker is bound here, so the record carries the
    // comment on the inexact coordinate.
    VWidenExpress express(MakeRun(2800, {1548, 1550.6, 1549.2}), Situation());
    EXPECT_EQ(express.type, 1u);
    EXPECT_EQ(express.degree, 0u);
    EXPECT_EQ(express.value, 1551);
    EXPECT_EQ(express.length, 2);
    EXPECT_TRUE(express.HasComment(L"неточная координата"));
    for (VTrainCategory c : {0, 1, 2})
        EXPECT_EQ(express.spdRestriction.GetSpeed(c), 0);
}

TEST_F(GaugeConstruction, TaperAtSwitchesAndExpansionDevices)
{
    for (double x : {505.0, 1305.0})
    {
        // The steepest slope counts whatever its sign, rounded to hundredths, so -6.004 gives 6.
        // The exclusion comes before everything else: a slope this steep neither restricts the
        // speed nor is marked as close to the limit.
        auto taper = Taper(MakeRun(x, {3, -6.004, 2}));
        EXPECT_EQ(taper->value, 6);
        EXPECT_TRUE(taper->IsExcluded());
        EXPECT_EQ(taper->GetExclusionReason(), GAUGE_TEST_SWITCH_REASON);
        EXPECT_EQ(taper->spdRestriction, taper->spdPrk);
        EXPECT_FALSE(taper->close_to_unsafe);
        EXPECT_FALSE(taper->HasComment(L"?"));
    }
    EXPECT_TRUE(Taper(MakeRun(505, {6}))->HasComment(L"стр."));
    EXPECT_TRUE(Taper(MakeRun(1305, {6}))->HasComment(L"ур.пр."));
    EXPECT_FALSE(Taper(MakeRun(1305, {6}))->HasComment(L"стр."));
}

TEST_F(GaugeConstruction, TaperRestrictionFloors)
{
    // 6 is over the norm at every speed from 1 km/h on.
    auto toZero = Taper(MakeRun(3010, {6}));
    // "ЦДИ-436/р" lets the restriction go down to 0 at this place. The same slope at the same
    // place ends at 23 under "ЦП-617" further below, so the instruction decides the floor together
    // with the way class.
    EXPECT_EQ(toZero->spdRestriction, VSpeeds(0, 0, 0));
    EXPECT_FALSE(toZero->HasComment(L"класс 3"));
    // Way class 4 keeps 25 km/h as the floor.
    auto class4 = Taper(MakeRun(3060, {6}));
    EXPECT_EQ(class4->spdRestriction, VSpeeds(23, 23, 23));
    EXPECT_TRUE(class4->HasComment(L"класс 4"));
    EXPECT_FALSE(class4->IsExcluded());
    EXPECT_TRUE(Taper(MakeRun(1250, {6}))->HasComment(L"класс 4"));

    UseKinds("ЦП-617");
    EXPECT_EQ(Taper(MakeRun(3010, {6}))->spdRestriction, VSpeeds(23, 23, 23));
    // 140/90/90 to 25 by fives: 6 holds at every step above it.
    EXPECT_EQ(Taper(MakeRun(200, {6}))->spdRestriction.GetMaxSpeed(), 25);
}

TEST_F(GaugeConstruction, TaperRestrictingNothingIsCloseToTheLimit)
{
    // At 140 km/h the norm is 2.5 mm/m. A slope of 1.5 lowers nothing and is therefore excluded as
    // close to the limit, while 2.5 itself already restricts: reaching the norm is enough.
    auto small = Taper(MakeRun(200, {1.5}));
    EXPECT_EQ(small->spdRestriction, small->spdPrk);
    EXPECT_TRUE(small->close_to_unsafe);
    EXPECT_TRUE(small->HasComment(L"?"));
    EXPECT_EQ(small->GetExclusionReason(), L"Близкое к предельному");
    auto restricting = Taper(MakeRun(200, {2.5}));
    EXPECT_TRUE(restricting->HasRestriction());
    EXPECT_FALSE(restricting->IsExcluded());
    // Subgrade under "ЦДИ-436/р".
    EXPECT_TRUE(Taper(MakeRun(1150, {6}))->HasComment(L"дз"));
}

TEST_F(GaugeConstruction, TaperLengthAndValue)
{
    // The points lie 7.4 m apart, which gives a length of 9 under "ЦДИ-436/р" and 7 under
    // "ЦП-617". The value is the larger magnitude rounded to hundredths, 2.346 to 2.35.
    auto taper = Taper(MakePointRun({{200, 1.234}, {207.4, -2.346}}));
    EXPECT_EQ(taper->length, 9);
    EXPECT_DOUBLE_EQ(taper->value, 2.35);
    EXPECT_EQ(taper->type, 3u);
    UseKinds("ЦП-617");
    EXPECT_EQ(Taper(MakePointRun({{200, 1.234}, {207.4, -2.346}}))->length, 7);
    EXPECT_FALSE(Taper(MakeRun(1150, {6}))->HasComment(L"дз"));
}

TEST_F(GaugeConstruction, TaperConditionByTheSpeedBand)
{
    struct Case
    {
        int speed;
        double value;
        bool holds;
    };
    // The magnitude is rounded to hundredths before it is compared, and equality counts. At 28
    // km/h the norm is 4.5: 4.494 becomes 4.49 and fails, -4.495 becomes 4.50 and holds. At 25
    // km/h it takes 5, and at speed 0 no slope is an overstep.
    for (const Case& c : std::vector<Case>{{28, 4.5, true},
                                           {28, 4.494, false},
                                           {28, -4.495, true},
                                           {25, 4.9, false},
                                           {25, 5, true},
                                           {0, 9, false}})
        EXPECT_EQ(VOtvodWidthCondition(VSpeeds(c.speed, c.speed, c.speed), 0).Check(c.value, 1),
                  c.holds)
            << c.speed << " " << c.value;
    // The second argument is an allowance in the slope's favour: 4 with 0.5 reaches the norm of
    // 4.5.
    EXPECT_TRUE(VOtvodWidthCondition(VSpeeds(28, 28, 28), 0.5).Check(4, 1));
}

TEST_F(GaugeConstruction, WidthDifferenceAndConicity)
{
    // The value and the place come from different points. The largest magnitude is 3.6 at 202,
    // rounded to 4, while the place is 201, where the largest signed value, 3.4, lies.
    VDiffWidthOverstep diff(MakePointRun({{200, 1}, {201, 3.4}, {202, -3.6}, {203, 0}}),
                            Situation());
    EXPECT_EQ(diff.value, 4);
    EXPECT_EQ(diff.absCoord, 201);
    EXPECT_EQ(diff.wayCoord.m, 201);
    EXPECT_EQ(diff.type, 83u);
    EXPECT_EQ(diff.length, 3);
    EXPECT_EQ(diff.spdRestriction, VSpeeds(140, 90, 90));
    EXPECT_EQ(VDiffWidthOverstep(MakePointRun({{200, -3.5}, {201, 3.5}}), Situation()).value, 4);
    // 0.4 m would round to 0, so the length has a minimum of 1.
    EXPECT_EQ(VDiffWidthOverstep(MakePointRun({{200, 5}, {200.4, 1}}), Situation()).length, 1);
    EXPECT_TRUE(VDiffWidthOverstep(MakeRun(1150, {6}), Situation()).onSubgrade);

    VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
    // The calculation options are filled in and marked as initialized before the conicity record
    // is built.
    calc.SetDefaults();
    calc.SetInitialized(true);
    // Conicity is rounded to hundredths, 0.304 to 0.3. The place at 1150 is on the subgrade, as
    // the width difference above shows, so the flag that stays down at the end is a real check.
    VEquivalentConicityOverstep conicity(MakePointRun({{1150, 0.304}, {1151, -0.296}}),
                                         Situation());
    EXPECT_DOUBLE_EQ(conicity.value, 0.3);
    EXPECT_DOUBLE_EQ(conicity.norma, 0.4);
    EXPECT_EQ(conicity.type, 10081u);
    EXPECT_EQ(conicity.absCoord, 1150);
    // No a-priori attributes are attached to a conicity record.
    EXPECT_FALSE(conicity.onSubgrade);
}
