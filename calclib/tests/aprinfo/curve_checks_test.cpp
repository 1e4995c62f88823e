/*
 * Exercises how a curve set fills a section with records, reports overlapping curves and derives
 * zero lines, gauge widths and threads from the curve labels. The tests build curves with small
 * helpers, add them to a set and call CheckPlanOverlaps or CheckLevelOverlaps with the section's
 * ends and a VAprinfo that supplies the norms of straight track. These calls change the set in
 * place and return the messages, so results are read from the set afterwards. The level check
 * produces the level line; the plan check produces the plan and rich lines, the widths and the
 * threads. The conversion of gauge norms is tested on its own as a free function.
 */
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/tests/aprinfo/samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using aprsample::Coded;

namespace
{

template <class Curve>
Curve MakeCurve(double base, double end, std::vector<std::pair<double, float>> labels = {})
{
    Curve c;
    c.base = base;
    c.end = end;
    c.isThere = true;
    // An arbitrary id that marks the curves made here. The records added by the checks carry -1,
    // so the tests can tell the two apart.
    c.id = 7;
    for (auto [coord, value] : labels)
        c.label.emplace_back(coord, value);
    return c;
}

// The curve's base and end come from the first and last label, so the labels must not be empty. A
// radius entry stands for one circular part, in order along the curve.
VAprinfoPlanCurve PlanCurve(std::vector<std::pair<double, float>> labels, std::vector<double> radii,
                            int32_t orientation = 1)
{
    auto c = MakeCurve<VAprinfoPlanCurve>(labels.front().first, labels.back().first, labels);
    c.orientation = orientation;
    for (double r : radii)
    {
        VAprinfoPlanRadius part;
        part.radius = r;
        c.radius.push_back(part);
    }
    return c;
}

template <class T> std::vector<std::pair<double, double>> Ranges(const VAprinfoParameter<T>& list)
{
    std::vector<std::pair<double, double>> out;
    for (const T& r : list)
        out.emplace_back(r.base, r.end);
    return out;
}

struct ZL
{
    double base, end;
    // As the tests use it, 0 is the default over the whole section, 1 straight track, 2 a
    // transition at the outer side of a curve and 3 a circular part. The widths also know 4, the
    // transition between two circular parts.
    int32_t type;
    double v0, v1;
};

void ExpectZL(const VAprinfoParameter<VAprinfoZLRecord>& list, const std::vector<ZL>& expected)
{
    // The count is asserted first because the loop reads the list by the expected index. The
    // failure leaves this helper, not the test that called it.
    ASSERT_EQ(list.GetCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const VAprinfoZLRecord& r = list.GetItem(i);
        EXPECT_DOUBLE_EQ(r.base, expected[i].base) << i;
        EXPECT_DOUBLE_EQ(r.end, expected[i].end) << i;
        EXPECT_EQ(r.zlType, expected[i].type) << i;
        // Values can be interpolated between labels, so they are compared with a small tolerance,
        // while the types must match exactly.
        EXPECT_NEAR(r.value_base, expected[i].v0, 1e-9) << i;
        EXPECT_NEAR(r.value_end, expected[i].v1, 1e-9) << i;
    }
}

using Pairs = std::vector<std::pair<double, double>>;

} // namespace

TEST(AprinfoCurveChecks, NormalisationClosesGapsAndSorts)
{
    VAprinfo info;
    struct Case
    {
        std::vector<std::pair<double, double>> curves;
        double a, b;
        Pairs expected;
    };
    // Touching curves still get a record of length 0 between them, 300 to 300 in the second case,
    // so two curves give five records. A curve that covers the whole section gets none, and an
    // empty list gets one record for the section.
    std::vector<Case> cases = {
        {{}, 0, 5000, {{0, 5000}}},
        {{{100, 300}, {300, 500}},
         0,
         1000,
         {{0, 100}, {100, 300}, {300, 300}, {300, 500}, {500, 1000}}},
        {{{100, 300}, {400, 500}},
         0,
         1000,
         {{0, 100}, {100, 300}, {300, 400}, {400, 500}, {500, 1000}}},
        {{{0, 1000}}, 0, 1000, {{0, 1000}}},
    };
    for (const Case& c : cases)
    {
        VAprinfoCurveSet set;
        for (auto [base, end] : c.curves)
            set.curveLevelList.Add(MakeCurve<VAprinfoLevelCurve>(base, end));
        set.curveLevelList.isDefault = true;
        auto messages = set.CheckLevelOverlaps(c.a, c.b, info);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(Ranges(set.curveLevelList), c.expected);
        // Only an appended record clears the flag.
        EXPECT_EQ(set.curveLevelList.isDefault, c.expected.size() == c.curves.size());
        for (const VAprinfoLevelCurve& r : set.curveLevelList)
            if (r.id != 7)
            {
                EXPECT_FALSE(r.isThere);
                EXPECT_EQ(r.id, -1);
                EXPECT_TRUE(r.label.empty());
            }
    }
}

TEST(AprinfoCurveChecks, OverlappingCurvesAreReportedAndKept)
{
    VAprinfo info;
    VAprinfoCurveSet set;
    set.curvePlanList.Add(MakeCurve<VAprinfoPlanCurve>(100, 350));
    set.curvePlanList.Add(MakeCurve<VAprinfoPlanCurve>(300, 500));
    auto messages = set.CheckPlanOverlaps(0, 1000, info);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], L"Перекрывающиеся кривые на плане на участке 300 - 350");
    // The overlap from 300 to 350 stays in the list and no record goes between the two curves;
    // fillers appear at the outer ends alone.
    EXPECT_EQ(Ranges(set.curvePlanList), (Pairs{{0, 100}, {100, 350}, {300, 500}, {500, 1000}}));

    VAprinfoCurveSet far;
    far.curveLevelList.Add(MakeCurve<VAprinfoLevelCurve>(1234000, 1234600));
    far.curveLevelList.Add(MakeCurve<VAprinfoLevelCurve>(1234567, 1235000));
    messages = far.CheckLevelOverlaps(1234000, 1235000, info);
    ASSERT_FALSE(messages.empty());
    // The coordinates are printed with six significant digits: 1234567 turns into 1.23457e+06, and
    // 1234600 into 1.2346e+06 with its trailing zero dropped. The text is therefore no exact
    // position on long lines.
    EXPECT_EQ(messages[0], L"Перекрывающиеся кривые на уровне на участке 1.23457e+06 - 1.2346e+06");
}

TEST(AprinfoCurveChecks, NoCurvesGiveWholeSectionLines)
{
    VAprinfo info;
    VAprinfoCurveSet set;
    EXPECT_TRUE(set.CheckPlanOverlaps(0, 10000, info).empty());
    EXPECT_TRUE(set.CheckLevelOverlaps(0, 10000, info).empty());
    // Without curves the line is one record of type 0, not the type 1 that straight stretches have
    // beside a curve.
    ExpectZL(set.zlLevelList, {{0, 10000, 0, 0, 0}});
    ExpectZL(set.zlPlanList, {{0, 10000, 0, 0, 0}});
    ExpectZL(set.zlRichList, {{0, 10000, 0, 0, 0}});
    ASSERT_EQ(set.widthList.GetCount(), 1u);
    const auto& w = set.widthList.GetItem(0);
    EXPECT_EQ(w.zlType, 0);
    // With no gauge norm in the container the width is 1520 at both ends.
    EXPECT_EQ(w.width_begin, 1520.0f);
    EXPECT_EQ(w.width_end, 1520.0f);
    EXPECT_EQ(Ranges(set.widthList), (Pairs{{0, 10000}}));
    ASSERT_EQ(set.threadList.GetCount(), 1u);
    EXPECT_EQ(set.threadList.GetItem(0).value, 1);
    // A list that holds nothing but its default record keeps the flag, so a later reader can tell
    // it from computed widths.
    EXPECT_TRUE(set.widthList.isDefault);
    EXPECT_TRUE(set.threadList.isDefault);
}

TEST(AprinfoCurveChecks, LevelZeroLine)
{
    VAprinfo info;
    auto curve =
        MakeCurve<VAprinfoLevelCurve>(100, 500, {{100, 0}, {200, 60}, {400, 60}, {500, 0}});
    {
        VAprinfoCurveSet set;
        set.curveLevelList.Add(curve);
        set.CheckLevelOverlaps(0, 1000, info);
        ExpectZL(set.zlLevelList, {{0, 100, 1, 0, 0},
                                   {100, 200, 2, 0, 60},
                                   {200, 400, 3, 60, 60},
                                   {400, 500, 2, 60, 0},
                                   {500, 1000, 1, 0, 0}});
    }
    {
        VAprinfoCurveSet set;
        set.curveLevelList.Add(curve);
        // The section starts halfway up the transition from 100 to 200, where the level goes from
        // 0 to 60, so the first value is 60 * 50 / 100 = 30. No straight piece comes before it.
        set.CheckLevelOverlaps(150, 1000, info);
        ExpectZL(set.zlLevelList, {{150, 200, 2, 30, 60},
                                   {200, 400, 3, 60, 60},
                                   {400, 500, 2, 60, 0},
                                   {500, 1000, 1, 0, 0}});
    }
    {
        // The outer ends take the level norm of straight track; norms split
        // the straight stretches and a connecting piece joins a cut curve.
        VAprinfo normed;
        normed.nlevelStraightList.Add(Coded(0, 50, 5));
        normed.nlevelStraightList.Add(Coded(50, 1000, 10));
        VAprinfoCurveSet set;
        set.curveLevelList.Add(curve);
        set.CheckLevelOverlaps(0, 1000, normed);
        // The norm in force at 100 is 10, so the transition climbs from 10 to 60 and not from the
        // label's 0, and the last one comes down to 10 in the same way. The change of norm at 50
        // cuts the first straight stretch in two.
        ExpectZL(set.zlLevelList, {{0, 50, 1, 5, 5},
                                   {50, 100, 1, 10, 10},
                                   {100, 200, 2, 10, 60},
                                   {200, 400, 3, 60, 60},
                                   {400, 500, 2, 60, 10},
                                   {500, 1000, 1, 10, 10}});
    }
}

TEST(AprinfoCurveChecks, OverlappingLevelElementsMeetHalfway)
{
    VAprinfo info;
    VAprinfoCurveSet set;
    set.curveLevelList.Add(MakeCurve<VAprinfoLevelCurve>(100, 300, {{100, 0}, {300, 0}}));
    set.curveLevelList.Add(MakeCurve<VAprinfoLevelCurve>(250, 400, {{250, 0}, {400, 0}}));
    auto messages = set.CheckLevelOverlaps(0, 1000, info);
    // The first message is about the curves, the second about the line elements built from their
    // labels. The second reads the coordinates as km and metre, and its text ends with a line
    // break.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], L"Перекрывающиеся кривые на уровне на участке 250 - 300");
    EXPECT_EQ(
        messages[1],
        L"Перекрывающиеся элементы паспортной линии на уровне в районе 0 км 250 м - 0 км 300 м\n");
    // The common stretch from 250 to 300 is split at its middle, (250 + 300) / 2 = 275. Between
    // the curves a straight piece of length 0 remains.
    ExpectZL(set.zlLevelList, {{0, 100, 1, 0, 0},
                               {100, 275, 2, 0, 0},
                               {275, 275, 1, 0, 0},
                               {275, 400, 2, 0, 0},
                               {400, 1000, 1, 0, 0}});
}

TEST(AprinfoCurveChecks, PlanLinesAlignmentGaugeAndThread)
{
    VAprinfo info;
    // A value other than the default thread 1, so the test sees that straight track takes it from
    // this list.
    info.threadStraightList.Add(Coded(0, 1000, -1));
    VAprinfoCurveSet set;
    auto curve = PlanCurve({{100, 0}, {200, 100}, {300, 100}, {400, 0}}, {600}, -1);
    curve.radius[0].width = 1530;
    curve.radius[0].wear = 4;
    set.curvePlanList.Add(curve);
    // Labels but no radius parts, and radius parts but no labels: nothing.
    set.curvePlanList.Add(PlanCurve({{500, 0}, {600, 0}}, {}));
    // PlanCurve needs a label to find the base and end, so one is given here and removed again on
    // the next line.
    auto unlabelled = PlanCurve({{700, 0}}, {500});
    unlabelled.label.clear();
    set.curvePlanList.Add(unlabelled);
    set.CheckPlanOverlaps(0, 1000, info);

    ExpectZL(set.zlPlanList, {{0, 100, 1, 0, 0},
                              {100, 200, 2, 0, 100},
                              {200, 300, 3, 100, 100},
                              {300, 400, 2, 100, 0},
                              {400, 1000, 1, 0, 0}});
    ASSERT_EQ(set.zlRichList.GetCount(), 5u);
    // The rich line does not repeat the 100 of the plan label but has a value of its own, checked
    // here to two decimals.
    EXPECT_NEAR(set.zlRichList.GetItem(1).value_end, 71.34, 0.005);
    EXPECT_EQ(set.zlRichList.GetItem(1).value_base, 0.0);

    struct W
    {
        double base, end;
        float radius, w0, w1, wear;
    };
    // The width climbs from 1520 to 1530 over the first transition and falls back over the last
    // one. The wear of the circular part, 4, holds unchanged over both transitions. The radius
    // appears on the circular part alone, with the sign of the orientation, hence -600; elsewhere
    // it is 0.
    std::vector<W> widths = {{0, 100, 0, 1520, 1520, 0},
                             {100, 200, 0, 1520, 1530, 4},
                             {200, 300, -600, 1530, 1530, 4},
                             {300, 400, 0, 1530, 1520, 4},
                             {400, 1000, 0, 1520, 1520, 0}};
    ASSERT_EQ(set.widthList.GetCount(), widths.size());
    for (size_t i = 0; i < widths.size(); ++i)
    {
        const auto& w = set.widthList.GetItem(i);
        EXPECT_EQ(w.base, widths[i].base) << i;
        EXPECT_EQ(w.end, widths[i].end) << i;
        EXPECT_EQ(w.Radius, widths[i].radius) << i;
        EXPECT_EQ(w.width_begin, widths[i].w0) << i;
        EXPECT_EQ(w.width_end, widths[i].w1) << i;
        EXPECT_EQ(w.wear_begin, widths[i].wear) << i;
        EXPECT_EQ(w.wear_end, widths[i].wear) << i;
    }
    // The curve's thread is the negated orientation; straight track takes
    // the thread of straight track.
    EXPECT_EQ(Ranges(set.threadList), (Pairs{{0, 100}, {100, 400}, {400, 1000}}));
    EXPECT_EQ(set.threadList.GetItem(0).value, -1);
    EXPECT_EQ(set.threadList.GetItem(1).value, 1);
    EXPECT_FALSE(set.widthList.isDefault);
}

TEST(AprinfoCurveChecks, ThreadOfACurveOutsideTheSection)
{
    VAprinfo info;
    VAprinfoCurveSet set;
    set.curvePlanList.Add(PlanCurve({{2000, 0}, {2100, 50}, {2200, 0}}, {800}, 1));
    set.CheckPlanOverlaps(0, 1000, info);
    // No label pair is taken: plan and gauge are the default, the thread
    // still carries the curve.
    ExpectZL(set.zlPlanList, {{0, 1000, 0, 0, 0}});
    // The thread records are not cut to the section, so a reader of this list may meet coordinates
    // beyond its end.
    EXPECT_EQ(Ranges(set.threadList), (Pairs{{0, 1000}, {2000, 2200}}));
    EXPECT_EQ(set.threadList.GetItem(1).value, -1);
}

TEST(AprinfoCurveChecks, TransitionBetweenCircularPartsTakesTheSharperWear)
{
    VAprinfo info;
    VAprinfoCurveSet set;
    // Six labels make five pieces: transition, circular 150 to 250, transition 250 to 300,
    // circular 300 to 400, transition. The radii 600 and 400 belong to the circular pieces in that
    // order.
    auto curve =
        PlanCurve({{100, 0}, {150, 50}, {250, 50}, {300, 80}, {400, 80}, {450, 0}}, {600, 400});
    curve.radius[0].wear = 2;
    curve.radius[1].wear = 6;
    curve.radius[1].width = 1535;
    set.curvePlanList.Add(curve);
    // The section matches the curve's ends exactly, so no straight piece is added and index 2 is
    // the transition in the middle.
    set.CheckPlanOverlaps(100, 450, info);
    ASSERT_EQ(set.widthList.GetCount(), 5u);
    const auto& transition = set.widthList.GetItem(2);
    EXPECT_EQ(transition.zlType, 4);
    EXPECT_EQ(transition.width_begin, 1520.0f);
    EXPECT_EQ(transition.width_end, 1535.0f);
    // The part with radius 400 is sharper than the one with 600, so its wear of 6 is taken and not
    // the 2 of the part before. The width, by contrast, changes from one part's value to the
    // other's.
    EXPECT_EQ(transition.wear_begin, 6.0f);
    EXPECT_EQ(set.widthList.GetItem(3).Radius, 400.0f);
}

TEST(AprinfoCurveChecks, GaugeNormConversion)
{
    auto run = [](std::vector<VAprinfoIndexRecord> norms) { return ConvertGaugeNorms(norms, 1); };
    auto widths = run({Coded(0, 1000, 1520), Coded(1000, 2000, 1535)});
    struct P
    {
        double base, end;
        float w0, w1;
    };
    // The transition takes 10 m for each unit of difference: 1535 - 1520 = 15 gives 150 m, laid
    // half before and half after the change at 1000, so from 925 to 1075.
    std::vector<P> expected = {
        {0, 925, 1520, 1520}, {925, 1075, 1520, 1535}, {1075, 2000, 1535, 1535}};
    ASSERT_EQ(widths.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(widths[i].base, expected[i].base);
        EXPECT_EQ(widths[i].end, expected[i].end);
        EXPECT_EQ(widths[i].width_begin, expected[i].w0);
        EXPECT_EQ(widths[i].width_end, expected[i].w1);
        EXPECT_EQ(widths[i].zlType, 1);
    }

    widths = run({Coded(0, 1000, 1520), Coded(1000, 1080, 1530), Coded(1080, 3000, 1520)});
    // A difference of 10 needs 100 m, 50 m of them inside the middle norm at either end. Its 80 m
    // cannot hold both halves, so the norm is dropped and its neighbours of 1520 join into one
    // record.
    ASSERT_EQ(widths.size(), 1u);
    EXPECT_EQ(widths[0].base, 0);
    EXPECT_EQ(widths[0].end, 3000);
    EXPECT_EQ(widths[0].width_begin, 1520.0f);
    EXPECT_EQ(widths[0].width_end, 1520.0f);

    // The same middle norm long enough for its transitions stays.
    widths = run({Coded(0, 1000, 1520), Coded(1000, 1200, 1530), Coded(1200, 3000, 1520)});
    // With 200 m the two halves of 50 m fit and leave 1050 to 1150 at the full 1530, which makes
    // three level pieces and two transitions.
    ASSERT_EQ(widths.size(), 5u);
    EXPECT_EQ(widths[1].base, 950);
    EXPECT_EQ(widths[1].end, 1050);
    EXPECT_EQ(widths[3].base, 1150);
    EXPECT_EQ(widths[3].end, 1250);
}
