/*
 * Checks how a kilometre's oversteps turn into scores, a grade and summary counts. Each test
 * builds a km from a short list of oversteps, sets the instruction, line class or speeds where
 * they matter, and reads the results back. Penalties and bonuses go into a main, a curve and an
 * extra score; under instruction 436 their sum is held against limits that depend on strictness,
 * while 515 and 617 grade by a count-based score. Excluded oversteps drop out of the scores, but
 * some counts still include them, and a service overstep stops the rating altogether.
 */
#include "calclib/tests/oversteps/km_test_kit.h"

#include "calclib/oversteps/km_score.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class KmGrades : public ::testing::Test
{
protected:
    void SetUp() override { kmkit::Ground(); }
};

// One km and the three scores expected of it, kept apart so that a penalty landing in the wrong
// group shows even when the total is right.
struct KmBonusCase
{
    const char* name;
    std::vector<kmkit::Ov> oversteps;
    int32_t main;
    int32_t curve;
    int32_t extra;
};
} // namespace

TEST_F(KmGrades, GroupScoresAddPenaltiesAndEachBonusOnce)
{
    // Penalties add up, but each bonus counts once per km. Two degree-2 pits on insulated joints
    // give 10 + 10 + 50 = 70, not 120. The modified code 0x100000d has base type 13, so it joins
    // the main score: 7 + 4 = 11, while the 100 points of type 10036 enter none of the three
    // scores. For rail gaps one restricted gap raises the bonus from 20 to 50, and the two amounts
    // are not added.
    const KmBonusCase cases[] = {
        {"empty km", {}, 0, 0, 0},
        {"penalties by base type, a modified code by its base type",
         {kmkit::Ov(13).Penalty(7), kmkit::Ov(0x100000d).Penalty(4), kmkit::Ov(56).Penalty(3),
          kmkit::Ov(4).Penalty(2), kmkit::Ov(10035 + 1).Penalty(100)},
         11, 3, 2},
        {"excluded oversteps neither score nor earn a bonus",
         {kmkit::Ov(13).Penalty(7).Excluded(),
          kmkit::Ov(0x2000005).Degree(2).Excluded(),
          kmkit::Ov(20100).Excluded()},
         0, 0, 0},
        {"unrestricted degree-2 pit on an insulated joint, twice",
         {kmkit::Ov(0x2000005).Degree(2).Penalty(10), kmkit::Ov(0x3000006).Degree(2).Penalty(10)},
         70, 0, 0},
        {"the same pit restricted", {kmkit::Ov(0x2000005).Degree(2).Penalty(10).Restricted()}, 10, 0, 0},
        {"the same pit of degree 3", {kmkit::Ov(0x2000005).Degree(3).Penalty(10)}, 10, 0, 0},
        {"a plain pit of degree 2", {kmkit::Ov(5).Degree(2).Penalty(10)}, 10, 0, 0},
        {"profile irregularity commented П, twice",
         {kmkit::Ov(90).Comment(L"П"), kmkit::Ov(90).Comment(L"П")}, 0, 0, 50},
        {"profile irregularity with another comment", {kmkit::Ov(90).Comment(L"ПП")}, 0, 0, 0},
        {"two unrestricted rail gaps", {kmkit::Ov(21), kmkit::Ov(21)}, 0, 0, 20},
        {"a restricted and an unrestricted rail gap",
         {kmkit::Ov(21).Restricted(), kmkit::Ov(22)}, 0, 0, 50},
        {"horizontal acceleration", {kmkit::Ov(20100), kmkit::Ov(20100)}, 0, 0, 50},
        {"additional unbalanced acceleration", {kmkit::Ov(10083), kmkit::Ov(10083)}, 0, 50, 0},
    };
    for (const KmBonusCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VRTKmData km = kmkit::Km4(c.oversteps);
        // Confirms that the km took every overstep in, so a zero score means that it was not
        // counted and not that it was lost on the way.
        ASSERT_EQ(km.GetOverstepCount(), c.oversteps.size());
        EXPECT_EQ(km.GetMainScore(), c.main);
        EXPECT_EQ(km.GetCurveScore(), c.curve);
        EXPECT_EQ(km.GetExtraScore(), c.extra);
        EXPECT_EQ(km.GetMainCurveScore(), c.main + c.curve);
        EXPECT_EQ(km.GetTotalScore(), c.main + c.curve + c.extra);
    }
}

TEST_F(KmGrades, AServiceOverstepStopsTheRating)
{
    for (uint32_t service : {OVERSTEP_KM_CORRUPT, OVERSTEP_KM_NO_SPEEDS})
    {
        SCOPED_TRACE(service);
        // Without the service overstep this km would score 40 main, 3 curve and 50 extra for type
        // 20100. The service overstep is excluded and still stops the rating, so exclusion does
        // not shield a km from it.
        VRTKmData km = kmkit::Km4({kmkit::Ov(13).Degree(2).Penalty(40),
                                   kmkit::Ov(service).Excluded(),
                                   kmkit::Ov(20100),
                                   kmkit::Ov(56).Penalty(3)});
        EXPECT_TRUE(km.IsRatingStopped());
        EXPECT_EQ(km.GetMainScore(), 0);
        EXPECT_EQ(km.GetCurveScore(), 0);
        EXPECT_EQ(km.GetExtraScore(), 0);
        // 0 is outside the grades 2 to 5 and marks a km without a grade; its text is a dash.
        EXPECT_EQ(km.GetGrade436(), 0);
        EXPECT_EQ(km.GetGrade(), 0);
        EXPECT_EQ(km.GetGradeText(), L"-");
        // This sum is zeroed by the stopped rating, although the same overstep of type 13 is still
        // found by the sum for a single type below.
        EXPECT_EQ(km.SumAmountOfTypes(MainScoreTypes, 2), 0u);
        // The sums by type or group do not look at the rating.
        EXPECT_EQ(km.SumAmount(13, 2), 1u);
    }
}

TEST_F(KmGrades, Grade436ByTheSumOfTheThreeScoresAndTheStrictness)
{
    struct Case
    {
        int32_t lineSpec;
        VSpeeds maxSpeeds;
        int32_t total;
        int32_t grade;
    };
    const VSpeeds fast(120, 80);
    const VSpeeds slow(60, 60);
    // Totals sit on both sides of each limit. Strict rating allows 5, 25 and 100 points for grades
    // 5, 4 and 3; the lenient one allows 10, 40 and 200. Strict needs a highest speed above 60 and
    // a line class other than 7, so 61 with 6 points gives 4, while class 7 with 10 points still
    // gives 5. Empty or negative speeds count as lenient.
    const Case cases[] = {
        {0, fast, 5, 5},   {0, fast, 6, 4},    {0, fast, 25, 4},   {0, fast, 26, 3},
        {0, fast, 100, 3}, {0, fast, 101, 2},  {0, slow, 10, 5},   {0, slow, 11, 4},
        {0, slow, 40, 4},  {0, slow, 200, 3},  {0, slow, 201, 2},  {7, fast, 10, 5},
        {7, fast, 40, 4},  {3, VSpeeds(61, 40), 6, 4},             {0, VSpeeds(-1), 10, 5},
        {0, VSpeeds(), 10, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "spec " << c.lineSpec << " max " << c.maxSpeeds.GetMaxSpeed()
                                        << " total " << c.total);
        // Spread over the three groups: the grade sums them, GetScore is the
        // main score alone.
        const int32_t main = c.total - c.total / 3 - c.total / 4;
        // The main part takes what the integer divisions leave, so the parts always add up to the
        // total: 26 splits into 12 + 8 + 6. Types 1, 57 and 97 stand for the main, curve and extra
        // sets.
        VRTKmData km = kmkit::Km4({kmkit::Ov(1).Penalty(main),
                                   kmkit::Ov(57).Penalty(c.total / 3),
                                   kmkit::Ov(97).Penalty(c.total / 4)});
        km.instruction = INSTRUCTION_INDEX_436P;
        km.lineSpec = c.lineSpec;
        km.maxSpeeds = c.maxSpeeds;
        EXPECT_EQ(km.GetTotalScore(), c.total);
        EXPECT_EQ(km.GetGrade436(), c.grade);
        EXPECT_EQ(km.GetGrade(), c.grade);
        EXPECT_EQ(km.GetScore(), main);
        // The bound is strict: a highest speed of exactly 60 is still rated leniently.
        EXPECT_EQ(km.IsStrictlyRated(), c.maxSpeeds.GetMaxSpeed() > 60 && c.lineSpec != 7);
    }
}

TEST_F(KmGrades, ARestrictionOfTheScoreSetsGivesGrade2)
{
    // No penalty is given, so the sum alone would earn grade 5; the restriction by itself pulls
    // the grade down to 2.
    VRTKmData km = kmkit::Km4({kmkit::Ov(13).Restricted()});
    km.instruction = INSTRUCTION_INDEX_436P;
    EXPECT_EQ(km.GetTotalScore(), 0);
    EXPECT_EQ(km.GetGrade(), 2);
    EXPECT_EQ(km.GetGradeText(), L"Неуд.");

    // Excluded, or of a kind outside the three sets: no effect.
    for (const kmkit::Ov& other : {kmkit::Ov(13).Restricted().Excluded(),
                                   kmkit::Ov(10006).Restricted()})
    {
        // With the restriction out of account the zero sum decides again and gives the top grade.
        VRTKmData free = kmkit::Km4({other});
        free.instruction = INSTRUCTION_INDEX_436P;
        EXPECT_EQ(free.GetGrade(), 5);
        EXPECT_EQ(free.GetGradeText(), L"Отл.");
        EXPECT_EQ(free.GetScore(), 0);
    }
}

TEST_F(KmGrades, OtherInstructionsRateWithTheCountBasedScore)
{
    // Degree 3 at a passenger speed above 60: 150 points, grade 3, whatever
    // the penalties.
    const std::vector<kmkit::Ov> list = {kmkit::Ov(5).Degree(3).Penalty(3)};
    // The 3 penalty points would mean grade 5 by the sum, so the grade 3 below can come only from
    // the count-based score.
    for (int32_t code : {INSTRUCTION_INDEX_515, INSTRUCTION_INDEX_617})
    {
        VRTKmData km = kmkit::Km4(list);
        km.instruction = code;
        EXPECT_EQ(km.GetScore(), 150);
        EXPECT_EQ(km.GetGrade(), 3);
        EXPECT_EQ(km.GetGradeText(), L"Уд.");
        // The 436 grade is still the sum against the limits of the code.
        EXPECT_EQ(km.GetGrade436(), 5);
        EXPECT_EQ(km.GetCurveScore436(), 0);
        EXPECT_EQ(km.GetExtraScore436(), 0);
    }
    // An unknown instruction has no scoring rule: the score stays 0, and a zero score reads as
    // grade 5, not as an unrated km.
    VRTKmData unknown = kmkit::Km4(list);
    unknown.instruction = INSTRUCTION_INDEX_UNKNOWN;
    EXPECT_EQ(unknown.GetScore(), 0);
    EXPECT_EQ(unknown.GetGrade(), 5);

    VRTKmData km436 = kmkit::Km4({kmkit::Ov(56).Penalty(4), kmkit::Ov(4).Penalty(2)});
    km436.instruction = INSTRUCTION_INDEX_436P;
    EXPECT_EQ(km436.GetCurveScore436(), 4);
    EXPECT_EQ(km436.GetExtraScore436(), 2);
}

TEST_F(KmGrades, SumsAndCountsOverTheOversteps)
{
    // The list sets near-duplicates side by side: the same type excluded and not, a modified code
    // in group 2, and a value that is not a number. That last one must not spoil the sums, which
    // add amounts and never the value.
    VRTKmData km = kmkit::Km4({
        kmkit::Ov(5).Degree(2).Amount(3),
        kmkit::Ov(5).Degree(2).Excluded().Amount(4),
        kmkit::Ov(6).Degree(3).Restricted(),
        kmkit::Ov(6).Degree(3).Restricted().Excluded(),
        kmkit::Ov(0x1000005).Degree(2).Group(2).Amount(5),
        kmkit::Ov(21).Degree(2).Restricted().Group(2).Amount(2),
        kmkit::Ov(9).Degree(2).Amount(7).Value(std::nan("")),
    });
    // The results are computed while the table is built, so the km must be complete before it.
    struct Case
    {
        const char* what;
        uint64_t got;
        uint64_t expected;
    };
    // An overstep without a set amount counts 1. Group 1 therefore sums to 3 + 1 + 7 = 11, with
    // both excluded ones left out, while the count for degree 2 is 3 because it includes the
    // excluded pit. The sum for type 5 is 3 + 5 = 8: it matches base types across groups, which is
    // also why asking for the modified code itself finds nothing.
    const Case cases[] = {
        {"CountInGroupOfDegree counts the excluded", km.CountInGroupOfDegree(1, 2), 3},
        {"SumAmountInGroupOfDegree does not", km.SumAmountInGroupOfDegree(1, 2), 10},
        {"SumAmountInGroupOfDegree of group 2", km.SumAmountInGroupOfDegree(2, 2), 7},
        {"SumAmountInGroup", km.SumAmountInGroup(1), 11},
        {"SumAmountInGroup of a group without oversteps", km.SumAmountInGroup(0), 0},
        {"SumAmount by base type", km.SumAmount(5, 2), 8},
        {"SumAmount of a modified code", km.SumAmount(0x1000005, 2), 0},
        {"SumAmountOfTypes", km.SumAmountOfTypes({5, 6, 9}, 2), 15},
        {"SumAmountOfTypes of degree 3", km.SumAmountOfTypes({5, 6, 9}, 3), 1},
        {"CountRestrictionsInGroup counts the excluded", km.CountRestrictionsInGroup(1), 2},
        {"CountRestrictedForCategory skips them", km.CountRestrictedForCategory(1, 0), 1},
        {"CountRestrictedForCategory of an unrestricted category", km.CountRestrictedForCategory(1, 1), 0},
        {"CountRestrictedForCategory of group 2", km.CountRestrictedForCategory(2, 0), 1},
        {"CountRestrictions counts the excluded", km.CountRestrictions(), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_TRUE(km.HasRestrictionsInGroup(2));
    EXPECT_FALSE(km.HasRestrictionsInGroup(0));
    // Only the passenger speed is restricted, to 60; 80 is the freight speed, which agrees with
    // the zero count for category 1 above.
    EXPECT_EQ(km.GetRestrictionSpeedsInGroup(1), VSpeeds(60, 80));
    // A group without restrictions gives empty speeds, not the speeds of the line.
    EXPECT_TRUE(km.GetRestrictionSpeedsInGroup(0).IsEmpty());
    EXPECT_EQ(km.GetRestrictionSpeeds(), VSpeeds(60, 80));
}
