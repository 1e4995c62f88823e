// The control-section record built from hand-made runs on a control section
// of the synthetic way, its verdict rule by rule, its texts and visibility;
// and the corrupt-picket record.
#include "baselib/exception.h"
#include "calclib/oversteps/service_oversteps.h"
#include "calclib/tests/detection/kind_construction_kit.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace
{
using constructfix::MakeRun;
using kindfix::MakePointRun;

// Data types of the measured parameter: the gauge and the level.
constexpr int32_t CONTROL_GAUGE_PARAMETER = 31;
// Not to be confused with record type 29, which is the mean gauge; the mean level has type 30.
constexpr int32_t CONTROL_LEVEL_PARAMETER = 29;

// Builds records against the situation of the synthetic way, whose control sections supply the
// references.
class ControlSectionConstruction : public kindfix::KindConstructionTest
{
protected:
    // The type picks the statistic and the verdict rule, the parameter picks the reference columns
    // of the section. The two must fit together, as the constructor throws for a parameter without
    // such columns.
    VControlSectionOverstep Record(const VExcessPtr& run, uint32_t type, int32_t parameter)
    {
        return VControlSectionOverstep(run, Situation(), type, parameter);
    }
};
} // namespace

TEST_F(ControlSectionConstruction, VerdictRuleByRule)
{
    struct Case
    {
        uint32_t type;
        double value;
        double norma;
        bool within;
    };
    // Type 29 allows a difference of 1, inclusive. The float nearest to 1520.2 is about
    // 1520.19995, so 1521.2 is off by slightly more than 1 and still has to pass: the comparison
    // must absorb the error of a reference stored as float. The last two types pass with 1000
    // against 0, as no limit applies to them.
    std::vector<Case> cases = {
        {29, 1521, 1520, true},
        {29, 1521.1, 1520, false},
        {29, 1521.2, static_cast<float>(1520.2), true},
        {29, 1518.9, 1520, false},
        {30, 12.4, 10, true},
        {30, 12.5, 10, false},
        {30, -12.4, -10, true},
        {45, 125, 100, true},
        {45, 126, 100, false},
        {45, 1, 0, false},
        {10066, 20, 0, true},
        {10066, 20.1, 0, false},
        {10067, 120, 100, true},
        {10074, 10, 0, true},
        {10074, 10.1, 0, false},
        {10075, 1000, 0, true},
        {12345, 1000, 0, true},
    };
    // These types allow an absolute difference of 1 either way: 11 against 10 passes, 8.9 is off
    // by 1.1 and fails.
    for (uint32_t type : {10016u, 10017u, 10018u, 10036u, 10043u, 10044u, 10047u, 10048u, 10051u,
                          10052u, 10055u, 10056u, 10057u, 10058u, 10059u, 10060u})
    {
        cases.push_back({type, 11, 10, true});
        cases.push_back({type, 8.9, 10, false});
    }
    // These types are judged by the relative difference, rounded to whole percent, with 15
    // allowed: 115.4 against 100 rounds to 15 and passes, 84.5 is 15.5 off, rounds to 16 and
    // fails.
    for (uint32_t type : {44u, 10019u, 10020u, 10021u, 10037u, 10049u, 10050u, 10053u, 10054u,
                          10061u, 10062u, 10068u, 10069u})
    {
        cases.push_back({type, 115, 100, true});
        cases.push_back({type, 115.4, 100, true});
        cases.push_back({type, 116, 100, false});
        cases.push_back({type, 84.5, 100, false});
        // A reference of 0 leaves nothing to divide by.
        cases.push_back({type, 0, 0, false});
    }
    for (const Case& c : cases)
        EXPECT_EQ(VControlSectionOverstep::IsWithinNorm(c.type, c.value, c.norma), c.within)
            << c.type << " " << c.value << " " << c.norma;
    EXPECT_EQ(VControlSectionOverstep::MeanTypes().size(), 21u);
    // The set holds means only: 10059 comes from the absolute group above, 10061 from the
    // percentage group.
    EXPECT_EQ(VControlSectionOverstep::MeanTypes().count(10059), 1u);
    EXPECT_EQ(VControlSectionOverstep::MeanTypes().count(10061), 0u);
}

TEST_F(ControlSectionConstruction, MeansAgainstTheSectionReferences)
{
    // With the values hidden, the verdict is the only comment, so the whole vector can be compared
    // below.
    SetDetectOption(L"SHOW_CONTROL_SECTION_VALUES", L"Нет");
    VControlSectionOverstep within = Record(MakeRun(600, {1521, 1521.4, 1521.2}), 29,
                                            CONTROL_GAUGE_PARAMETER);
    EXPECT_DOUBLE_EQ(within.value, 1521.2);
    // The reference is a float widened to double, so it equals 1520.2f and not the double 1520.2.
    EXPECT_EQ(within.norma, static_cast<double>(1520.2f));
    EXPECT_EQ(within.comments, std::vector<std::wstring>{L"в норме!"});
    EXPECT_EQ(within.GetStatusLevel(), 3);
    EXPECT_EQ(within.GetShortName(), L"МО шаблон в норме!");
    EXPECT_EQ(within.maxValue, 1521.4);
    // Three points a metre apart span 600 to 602, so the length is the distance and not the number
    // of points.
    EXPECT_EQ(within.length, 2);
    // The record only informs: it carries no speed restriction and no degree.
    EXPECT_EQ(within.spdRestriction, VSpeeds());
    EXPECT_EQ(within.degree, 0u);

    // 1521.3 is 1.1 above the reference of 1520.2, just past the allowed 1.
    VControlSectionOverstep off = Record(MakeRun(600, {1521.3}), 29, CONTROL_GAUGE_PARAMETER);
    EXPECT_TRUE(off.HasComment(L"не в норме!"));
    EXPECT_EQ(off.GetStatusLevel(), 4);

    EXPECT_TRUE(Record(MakeRun(650, {12.4}), 30, CONTROL_LEVEL_PARAMETER).HasComment(L"в норме!"));
    EXPECT_TRUE(
        Record(MakeRun(650, {12.5}), 30, CONTROL_LEVEL_PARAMETER).HasComment(L"не в норме!"));
    // A run of 0.4 m is 1 m long.
    EXPECT_EQ(Record(MakePointRun({{600, 1520}, {600.4, 1520}}), 29, CONTROL_GAUGE_PARAMETER).length,
              1);
}

TEST_F(ControlSectionConstruction, DeviationsAndValueComment)
{
    // Deviation 2.3 against 2 is 15 % off; 2.4 is 20 %.
    VControlSectionOverstep within = Record(MakeRun(600, {1517.7, 1522.3}), 44,
                                            CONTROL_GAUGE_PARAMETER);
    // The mean is 1520 and both points lie 2.3 away, so the deviation is 2.3 when the squares are
    // divided by the number of points. Dividing by one less would give about 3.25.
    EXPECT_DOUBLE_EQ(within.value, 2.3);
    EXPECT_EQ(within.norma, 2);
    EXPECT_TRUE(within.HasComment(L"в норме!"));
    EXPECT_TRUE(within.HasComment(L"(2.3/2)"));
    EXPECT_TRUE(Record(MakeRun(600, {1517.6, 1522.4}), 44, CONTROL_GAUGE_PARAMETER)
                    .HasComment(L"не в норме!"));
    // The level's deviation reference is 0 there.
    EXPECT_TRUE(Record(MakeRun(600, {1, 3}), 45, CONTROL_LEVEL_PARAMETER).HasComment(L"не в норме!"));

    // Without valid points the statistic is 0.
    std::deque<VPoint> corrupt = {VPoint(600, 1530, true), VPoint(601, 1540, true)};
    VControlSectionOverstep none(VExcessPtr(new VExcess(corrupt)), Situation(), 29,
                                 CONTROL_GAUGE_PARAMETER);
    // The corrupt points are left out of the mean, and the resulting 0 is far from any gauge
    // reference, so the verdict is negative instead of an error.
    EXPECT_EQ(none.value, 0);
    EXPECT_TRUE(none.HasComment(L"не в норме!"));
    std::deque<VPoint> corrupt2 = {VPoint(600, 1530, true), VPoint(601, 1540, true)};
    EXPECT_EQ(VControlSectionOverstep(VExcessPtr(new VExcess(corrupt2)), Situation(), 44,
                                      CONTROL_GAUGE_PARAMETER)
                  .value,
              0);

    // The canting means and the head-width means.
    EXPECT_DOUBLE_EQ(Record(MakeRun(600, {5.04}), 10051, 68).value, 0.05);
    // Both types convert the mean before storing it: 5.04 became 0.05 above and 1.04 becomes 73.5
    // here, so the value is not in the units of the points.
    EXPECT_DOUBLE_EQ(Record(MakeRun(600, {1.04}), 10055, 70).value, 73.5);
}

TEST_F(ControlSectionConstruction, DisplayAndBadParameter)
{
    VControlSectionOverstep mean = Record(MakeRun(600, {1521}), 29, CONTROL_GAUGE_PARAMETER);
    VControlSectionOverstep deviation = Record(MakeRun(600, {1, 2}), 44, CONTROL_GAUGE_PARAMETER);
    VControlSectionOverstep front = Record(MakeRun(600, {1521}), 10016, 32);
    EXPECT_TRUE(mean.IsDisplayed());
    EXPECT_FALSE(deviation.IsDisplayed());
    EXPECT_FALSE(front.IsDisplayed());
    EXPECT_FALSE(mean.IsReported());
    // The record built before this change now answers differently, so IsDisplayed reads the option
    // at each call. The option opens deviations only; the type 10016 mean stays hidden.
    SetDetectOption(L"SHOW_CONTROL_SECTION_SKO", L"Да");
    EXPECT_TRUE(deviation.IsDisplayed());
    EXPECT_FALSE(front.IsDisplayed());

    // The error's details are checked too, which EXPECT_THROW could not do.
    try
    {
        Record(MakeRun(600, {1521}), 29, 999);
        ADD_FAILURE() << "no error for a parameter without reference columns";
    }
    catch (const VSimpleException& e)
    {
        EXPECT_NE(std::wstring(e.GetDetails()).find(L"имя типа контрольной секции"),
                  std::wstring::npos);
    }
}

TEST_F(ControlSectionConstruction, CorruptPicketLiesMidway)
{
    // The picket record takes only coordinates and a type, so it finds its kilometre through the
    // shared situation, which has to be filled before the record is built.
    VSituation& current = VSingleton<VSituation>::Instance();
    current = Situation();
    current.SetInitialized();
    VPkCorruptOverstep<3> picket(1100, 1198, 12.5, 10023);
    // Halfway between 1100 and 1198. Kilometre 2 begins at 1000, so this is metre 149, in the
    // second picket.
    EXPECT_EQ(picket.absCoord, 1149);
    EXPECT_EQ(picket.length, 98);
    EXPECT_EQ(picket.value, 12.5);
    EXPECT_EQ(picket.type, 10023u);
    EXPECT_EQ(picket.wayCoord.km, 2);
    EXPECT_EQ(picket.wayCoord.m, 149);
    EXPECT_EQ(picket.GetMetreText(), L"ПК2");
    // The ends may come in either order; the length stays positive.
    EXPECT_EQ(VPkCorruptOverstep<3>(1198, 1100, 1, 10023).length, 98);
}
