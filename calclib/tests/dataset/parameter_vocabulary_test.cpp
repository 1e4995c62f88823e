/*
 * Fixes the contents of the shared code sets, names, default texts and near-limit tables, so that
 * an accidental change to one of them fails here. Codes are looked up in the sets, grouped by
 * kind, and speeds are turned into a table row that then decides whether a value is close to its
 * limit. The tests are independent and keep no state.
 */
#include "calclib/dataset/parameter_vocabulary.h"

#include <gtest/gtest.h>

TEST(ParameterVocabulary, SetsHoldTheirMembers)
{
    const int32_t code = 0x03000005; // left pit with both the "м" and "ис" flags
    // The sets hold the code with its flag bits in place, so a lookup needs no masking first.
    EXPECT_TRUE(LeftPitOverstepTypes.contains(code));
    EXPECT_TRUE(PitOverstepTypes.contains(code));
    EXPECT_TRUE(StructurePitOverstepTypes.contains(code));
    EXPECT_TRUE(GeometryOverstepTypes.contains(code));
    EXPECT_FALSE(RightPitOverstepTypes.contains(code));

    // The sizes catch a kind that was added or dropped and that the single lookups would miss.
    EXPECT_EQ(GeometryOverstepTypes.size(), 46u);
    EXPECT_EQ(PitOverstepTypes.size(), 8u);
    EXPECT_EQ(ControlOverstepTypes.size(), 39u);
    EXPECT_TRUE(ControlOverstepTypes.contains(10038));
    // Reported: geometry without the six kinds left out, plus twelve.
    EXPECT_EQ(ReportedOverstepTypes.size(), 46u - 6u + 12u);
    // The size above would also fit if a wrong kind had been left out, so the six are checked by
    // number.
    for (int32_t left_out : {7, 8, 53, 54, 55, 81})
        EXPECT_FALSE(ReportedOverstepTypes.contains(left_out)) << left_out;
    EXPECT_TRUE(ReportedOverstepTypes.contains(10012));

    EXPECT_EQ(CurvePlanElementKinds, (std::set<int32_t>{3, 6, 7}));
    EXPECT_EQ(IncompleteOrSidewayPlanElementKinds, (std::set<int32_t>{4, 5}));
    EXPECT_EQ(BlockingSidewayKinds, (std::set<int32_t>{1, 2}));
    EXPECT_EQ(KmExclusionOverstepGroups, (std::unordered_set<int32_t>{1, 2, 7}));
}

TEST(ParameterVocabulary, OverstepGroupIsDecidedOnTheBaseKind)
{
    // The flags in the high byte don't change the group: 0x0100000B is kind 11 with a flag and
    // falls into group 1 like plain 11, and 0x01000015 is kind 21 in group 2. Group 0 means that
    // the kind belongs to no group.
    const struct
    {
        int32_t type;
        int32_t group;
    } cases[] = {{0x0100000B, 1},        {11, 1}, {56, 1}, {21, 2}, {0x01000015, 2}, {10036, 0},
                 {0x01000000 | 10036, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetOverstepGroup(c.type), c.group) << std::hex << c.type;
}

TEST(ParameterVocabulary, MarkSourceNames)
{
    // The lookup uses at, which throws for a code without an entry.
    EXPECT_EQ(MarkSourceNames.at(0), L"");
    EXPECT_EQ(MarkSourceNames.at(1), L"Км");
    for (int32_t code : {6, 7, 8})
        EXPECT_EQ(MarkSourceNames.at(code), L"ГНСС");
    EXPECT_EQ(MarkSourceNames.size(), 9u);
}

TEST(ParameterVocabulary, NearLimitRowByPassengerThenFreightSpeed)
{
    const struct
    {
        int passenger;
        int freight;
        int row;
    } cases[] = {{130, 80, 0},   {100, 80, 1}, {50, 80, 1},
                 {150, 100, -1}, {15, -1, 3},  {-1, -1, -1}};
    // Row -1 means that no row applies, as for 150/100. A passenger speed of -1 with the same
    // freight speed gives it too, but 15/-1 still finds row 3.
    for (const auto& c : cases)
        EXPECT_EQ(FindNearLimitRow(VSpeeds(c.passenger, c.freight)), c.row)
            << c.passenger << "/" << c.freight;
}

TEST(ParameterVocabulary, CloseToUpperUsesTheIntervalOfTheKind)
{
    const VSpeeds at125(125, 80);
    EXPECT_TRUE(IsCloseToUpper(VNearLimitKind::Pit, 15, 0, at125));
    EXPECT_FALSE(IsCloseToUpper(VNearLimitKind::Pit, 15.5, 0, at125));
    // For alignment the third argument selects the interval: 24.5 is close to the limit with 25
    // but not with 20, where 15 is.
    EXPECT_TRUE(IsCloseToUpper(VNearLimitKind::Alignment, 24.5, 25, at125));
    EXPECT_FALSE(IsCloseToUpper(VNearLimitKind::Alignment, 24.5, 20, at125));
    EXPECT_TRUE(IsCloseToUpper(VNearLimitKind::Alignment, 15, 20, at125));
    EXPECT_TRUE(IsCloseToUpper(VNearLimitKind::Twist, 12, 0, at125));
    EXPECT_TRUE(IsCloseToUpper(VNearLimitKind::Level, 16, 0, at125));
    EXPECT_FALSE(IsCloseToUpper(VNearLimitKind::Level, 16.5, 0, at125));
    // No row: never flagged.
    EXPECT_FALSE(IsCloseToUpper(VNearLimitKind::Pit, 15, 0, VSpeeds(150, 100)));
}

TEST(ParameterVocabulary, DefaultTexts)
{
    // The texts are compared letter by letter, so a Latin look-alike in place of a Cyrillic letter
    // fails.
    EXPECT_EQ(DefaultRailType, L"р65");
    EXPECT_EQ(DefaultClassText, L"К2");
    EXPECT_EQ(DefaultDivisionCode, L"ПЧ");
    EXPECT_EQ(UnknownDivisionName, L"ПЧ-0");
    EXPECT_EQ(DefaultScaleRange, L"0.1/100/0.1");
}
