// The severity sums by which the D3, W10 and alignment-or-twist groups lower
// their speeds.
#include "calclib/oversteps/gauge_oversteps.h"
#include "calclib/oversteps/group_oversteps.h"
#include "calclib/oversteps/level_oversteps.h"
#include "calclib/oversteps/wave_oversteps.h"

#include "baselib/search_records.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/situation/situation.h"
#include "calclib/tests/situation/fixture.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>

namespace
{
// Where the members lie: straight track, gauge norm 1524, no 1520 mm
// sleepers.
constexpr double SEVERITY_X = 2500;

VSpeeds SeveritySpeeds(int32_t passenger, int32_t freight)
{
    VSpeeds speeds;
    speeds.SetSpeed(0, passenger);
    speeds.SetSpeed(1, freight);
    return speeds;
}

template <class Kind>
std::shared_ptr<Kind> SeverityMember(uint32_t type, uint64_t degree, double value, double length)
{
    auto m = std::make_shared<Kind>(type, SEVERITY_X);
    m->start = SEVERITY_X;
    m->end = SEVERITY_X + length;
    m->SetDegree(degree);
    m->value = value;
    m->length = length;
    m->spdPrk = SeveritySpeeds(120, 85);
    m->spdRestriction = m->spdPrk;
    return m;
}

// The smallest whole value inside the band (bands have whole bounds).
double FirstInside(const VInterval& band)
{
    const double v = band.beginClosed ? band.begin : band.begin + 1;
    EXPECT_TRUE(band.Contains(v)) << band.begin << " " << band.end;
    return v;
}

// A narrowing of degree 3 on norm 1524 whose run holds the widths given, one
// a metre from SEVERITY_X on.
std::shared_ptr<VNarrowOverstep> SeverityNarrow(uint64_t degree, double width, double length,
                                                std::initializer_list<double> run)
{
    auto m = SeverityMember<VNarrowOverstep>(2, degree, width, length);
    m->norma = 1524;
    m->nominalGauge = 1524;
    std::deque<VPoint> points;
    double x = SEVERITY_X;
    for (double w : run)
    {
        VPoint p;
        p.coordinate = x++;
        p.value = w;
        points.push_back(p);
    }
    m->run = boost::make_shared<VExcess>(points);
    return m;
}

class GroupSeverity : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sitfix::Options();
        situation = VSituation(sitfix::MakeAprinfo());
    }
    void TearDown() override { sitfix::Options(); }

    VSituation situation;
    const VSpeeds speeds = SeveritySpeeds(120, 85);
};
} // namespace

TEST_F(GroupSeverity, D3SumsTheSevereMembersOfItsFourKinds)
{
    const double pit3 = FirstInside(FindPitNorm(3, speeds, 4));
    const double pit4 = FirstInside(FindPitNorm(4, speeds, 4));
    const double distortion3 = FirstInside(FindGeometryNorm(3, speeds, 4));
    const double level4 = FirstInside(FindLevelNorm(4, speeds));
    const double rich3 = FirstInside(FindRichNorm(3, speeds, 10));

    VD3Overstep d3(81, SEVERITY_X);
    EXPECT_EQ(d3.GetSevereAmount(speeds, situation), 0);

    // An alignment member of type 14 adds nothing, however large.
    d3.members = {SeverityMember<VRichOverstep>(14, 4, rich3 + 20, 10),
                  SeverityMember<VPitOverstep>(5, 3, pit3, 4)};
    EXPECT_EQ(d3.GetSevereAmount(speeds, situation), 1);

    // Degree 4 but not 3 adds as well; a mild pit does not.
    d3.members.push_back(SeverityMember<VPitOverstep>(6, 4, pit4, 4));
    d3.members.push_back(SeverityMember<VPitOverstep>(6, 2, 1, 4));
    EXPECT_EQ(d3.GetSevereAmount(speeds, situation), 2);

    // Each member adds its own amount: a 45 m level of degree 3 counts 2.
    d3.members.push_back(SeverityMember<VLevelOverstep>(9, 3, level4, 45));
    EXPECT_EQ(d3.GetSevereAmount(speeds, situation), 4);
    d3.members.push_back(SeverityMember<VDistortionOverstep>(11, 3, distortion3, 4));
    EXPECT_EQ(d3.GetSevereAmount(speeds, situation), 5);
    d3.members.push_back(SeverityMember<VRichOverstep>(13, 3, rich3, 10));
    EXPECT_EQ(d3.GetSevereAmount(speeds, situation), 6);

    // At speeds without a main speed nothing is severe.
    EXPECT_EQ(d3.GetSevereAmount(VSpeeds(), situation), 0);
}

TEST_F(GroupSeverity, W10ReevaluatesItsGaugeMembers)
{
    VW10Overstep w10(53, SEVERITY_X);
    EXPECT_EQ(w10.GetSevereAmount(speeds, situation), 0);

    // "ЦП-617": the run decides, not the record's own value.
    sitfix::SetOption(L"INSTRUCTION", L"ЦП-617");
    const double narrow3 = 1524 - FirstInside(FindNarrowNorm(3, speeds, 1524));
    w10.members = {SeverityNarrow(3, narrow3, 10, {1523, 1523, 1523})};
    EXPECT_EQ(w10.GetSevereAmount(speeds, situation), 0);
    // Points 0, 1 and 9 m in are severe: 9 m count up(2.25) = 3.
    w10.members = {SeverityNarrow(3, narrow3, 10,
                                  {narrow3, narrow3, 1523, 1523, 1523, 1523, 1523, 1523, 1523,
                                   narrow3})};
    EXPECT_EQ(w10.GetSevereAmount(speeds, situation), 3);
    // Degree 4 counts 1 whatever its run.
    w10.members = {SeverityNarrow(4, narrow3, 10, {1523})};
    EXPECT_EQ(w10.GetSevereAmount(speeds, situation), 1);

    // Any other instruction: a quarter of the record's length, to nearest.
    sitfix::SetOption(L"INSTRUCTION", L"ЦДИ-436/р");
    const double narrow3Other = 1524 - FirstInside(FindNarrowNorm(3, speeds, 1524));
    const double widen3 = 1524 + FirstInside(FindWidenNorm(3, speeds, 1524, 50000));
    auto widen = SeverityMember<VWidenOverstep>(1, 3, widen3, 6);
    widen->norma = 1524;
    widen->nominalGauge = 1524;
    w10.members = {SeverityNarrow(3, narrow3Other, 10, {1523}), widen};
    EXPECT_EQ(w10.GetSevereAmount(speeds, situation), 3 + 2);

    // A mild member, and a record of type 2 that is no narrowing, add nothing.
    w10.members = {SeverityNarrow(3, 1523, 10, {1523}),
                   SeverityMember<VBasicOverstep>(2, 3, narrow3Other, 10)};
    EXPECT_EQ(w10.GetSevereAmount(speeds, situation), 0);
}

TEST_F(GroupSeverity, RichOrDistortionCountsAtItsOwnRestriction)
{
    const double rich3 = FirstInside(FindRichNorm(3, speeds, 10));
    const double rich4 = FirstInside(FindRichNorm(4, speeds, 10));
    const double distortion3 = FirstInside(FindGeometryNorm(3, speeds, 4));
    const double pit3 = FirstInside(FindPitNorm(3, speeds, 4));

    VRichOrDistortionGroupOverstep group(86, SEVERITY_X);
    group.spdPrk = speeds;
    group.spdRestriction = speeds;
    EXPECT_EQ(group.CountSevereMembers(speeds, situation), 0);
    group.members = {SeverityMember<VRichOverstep>(13, 3, rich3, 10),
                     SeverityMember<VRichOverstep>(92, 4, rich4, 10),
                     // The modifier bits leave the base type: counted as 14.
                     SeverityMember<VRichOverstep>(0x100000E, 3, rich3, 10),
                     SeverityMember<VDistortionOverstep>(11, 3, distortion3, 4),
                     SeverityMember<VPitOverstep>(5, 3, pit3, 4),
                     SeverityMember<VRichOverstep>(13, 1, 1, 10)};
    EXPECT_EQ(group.CountSevereMembers(speeds, situation), 4);
    // The speeds passed are not read.
    EXPECT_EQ(group.CountSevereMembers(VSpeeds(), situation), 4);
    group.spdRestriction = VSpeeds();
    EXPECT_EQ(group.CountSevereMembers(speeds, situation), 0);
}
