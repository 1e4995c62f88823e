/*
 * Checks how oversteps added one by one to a VKmScore become a score and a grade under the
 * instruction indexes 0 to 3, and how instruction names, codes and indexes map to each other. Spec
 * rows describe the oversteps, Make builds them and Score feeds them in the order given. The score
 * tests pass the instruction directly, while the instruction test reads it from the process-wide
 * options, which it changes, unloads and loads again.
 */
#include "calclib/oversteps/km_score.h"

#include "calclib/tests/situation/fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Answers amount and penalty from plain fields, so a row decides them and the score is tested
// apart from the formulas of real overstep kinds.
class VScoredKind : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    uint64_t GetAmount() const override { return amount; }
    int32_t GetPenalty() const override { return penalty; }

    uint64_t amount = 1;
    int32_t penalty = 0;
};

// Rows fill this by position, so the field order is part of the tables below: {5, 4, 61, true,
// 150} is type 5, degree 4, passenger speed 61, restricted, penalty 150. A new field belongs at
// the end, with a default.
struct Spec
{
    uint32_t type;
    uint64_t degree;
    int32_t passengerSpeed;
    bool restricted = false;
    int32_t penalty = 0;
    const wchar_t* comment = L"";
    uint64_t amount = 1;
    bool excluded = false;
};

std::shared_ptr<VScoredKind> Make(const Spec& s)
{
    auto o = std::make_shared<VScoredKind>(s.type, 0);
    o->SetDegree(s.degree);
    o->spdPrk = VSpeeds(s.passengerSpeed, 50);
    // Starting from the set speeds means no restriction; a restricted row then lowers category 1
    // alone, which leaves the passenger speed that the rows vary untouched.
    o->spdRestriction = o->spdPrk;
    if (s.restricted)
        o->spdRestriction.SetSpeed(1, 25);
    o->penalty = s.penalty;
    if (*s.comment)
        o->AddComment(s.comment);
    o->amount = s.amount;
    if (s.excluded)
        o->Exclude(L"x");
    return o;
}

VKmScore Score(int32_t instruction, const std::vector<Spec>& specs)
{
    VKmScore score(instruction);
    // The overstep lives only until the end of the Add statement, so the score has to take what it
    // needs during the call and keep no reference to it.
    for (const Spec& s : specs)
        score.Add(*Make(s));
    return score;
}
} // namespace

TEST(Instruction, IndexNameAndCode)
{
    sitfix::Options();
    struct Case
    {
        const wchar_t* value;
        int32_t index;
    };
    // CHIEF takes any text, INSTRUCTION only its two values.
    for (const Case& c : {Case{L"ЦП-515", 1}, {L"ЦП-617", 3}, {L"ЦДИ-436/р", 2}, {L"x", 0}})
    {
        sitfix::SetOption(L"CHIEF", c.value);
        EXPECT_EQ(GetInstructionIndex(L"CHIEF"), c.index) << c.value;
    }
    sitfix::SetOption(L"CHIEF", L"");
    sitfix::SetOption(L"INSTRUCTION", L"ЦП-617");
    EXPECT_EQ(GetInstructionIndex(), 3);
    // The option held the value for index 3 just before, so the 2 below shows a return to the
    // default, not a leftover of the earlier value.
    sitfix::SetOption(L"INSTRUCTION", L"ЦП-515"); // not admitted: the default
    EXPECT_EQ(GetInstructionIndex(), 2);
    EXPECT_THROW(GetInstructionIndex(L"NO_SUCH_OPTION"), std::exception);
    sitfix::UnloadOptions();
    EXPECT_THROW(GetInstructionIndex(), std::runtime_error);
    // Later tests in the same process need the options loaded.
    sitfix::Options();

    struct Row
    {
        int32_t index;
        const wchar_t* name;
        int32_t code;
    };
    // Indexes outside 1 to 3, negative ones included, share the unknown name and code 0 instead of
    // raising.
    for (const Row& r : {Row{0, L"Неизвестно", 0},
                         {1, L"ЦП-515", 1},
                         {2, L"ЦДИ-436/р", 2},
                         {3, L"ЦП-617", 3},
                         {7, L"Неизвестно", 0},
                         {-1, L"Неизвестно", 0}})
    {
        EXPECT_EQ(GetInstructionName(r.index), r.name);
        EXPECT_EQ(InstructionCodeFromIndex(r.index), r.code);
    }
    for (int32_t code : {0, 4, 7, -2})
        EXPECT_EQ(InstructionIndexFromCode(code), 0);
    for (int32_t code : {1, 2, 3})
        EXPECT_EQ(InstructionIndexFromCode(code), code);
    EXPECT_EQ(GetInstructionName(InstructionIndexFromCode(7)), L"Неизвестно");
}

TEST(KmScore, GradeLimits)
{
    struct Row
    {
        int32_t instruction;
        bool highSpeed;
        int32_t limits[3]; // grades 5, 4, 3
    };
    for (const Row& r : {Row{1, false, {39, 149, 499}},
                         {1, true, {39, 149, 499}},
                         {3, true, {39, 149, 499}},
                         {2, false, {10, 40, 200}},
                         {2, true, {5, 25, 100}},
                         {0, false, {0, 0, 0}},
                         {9, true, {0, 0, 0}}})
    {
        EXPECT_EQ(GetGradeLimit(r.instruction, 5, r.highSpeed), r.limits[0]);
        EXPECT_EQ(GetGradeLimit(r.instruction, 4, r.highSpeed), r.limits[1]);
        EXPECT_EQ(GetGradeLimit(r.instruction, 3, r.highSpeed), r.limits[2]);
        // Grades without a limit of their own, here 2 and 7, fall back to the limit of grade 5.
        EXPECT_EQ(GetGradeLimit(r.instruction, 2, r.highSpeed), r.limits[0]);
        EXPECT_EQ(GetGradeLimit(r.instruction, 7, r.highSpeed), r.limits[0]);
    }
}

TEST(KmScore, ScoresAndGradesUnderEachInstruction)
{
    const Spec pit4{5, 4, 61, true, 150};
    const Spec pit3Insulated{5, 3, 61, true, 150, L"ис"};
    const Spec pit3Outgoing{5, 3, 61, true, 150, L"исх"};
    // The number of pits allowed depends on speed: at 80 five still score 10 and the sixth brings
    // 40, at 60 three score 10 and the fourth brings 40.
    const Spec pit2At80{5, 2, 80};
    const Spec pit2At60{6, 2, 60};
    struct Case
    {
        const char* name;
        std::vector<Spec> specs;
        // Score and grade under the indexes 0, 1, 2, 3.
        int32_t expected[4][2];
    };
    // Under index 2 the score is the penalty sum and a restriction forces grade 2: 150 is within
    // the grade-3 limit of 200, yet pit4 gets 2. Penalty 30 gets grade 4 at speed 59 (limit 40)
    // but 3 at 60, where the limits are 5, 25 and 100. In the excluded row four pits at 50 score
    // 10, not 40, because the excluded overstep still brings in speed 120.
    const Case cases[] = {
        {"no oversteps", {}, {{0, 5}, {10, 5}, {0, 5}, {10, 5}}},
        {"restricting degree-4 pit", {pit4}, {{0, 5}, {500, 2}, {150, 2}, {500, 2}}},
        {"degree-3 pit at an insulated joint", {pit3Insulated}, {{0, 5}, {150, 3}, {150, 2}, {150, 3}}},
        {"\"ис\" only as a word", {pit3Outgoing}, {{0, 5}, {500, 2}, {150, 2}, {500, 2}}},
        {"\"t+\" excuses alignment", {{13, 3, 61, true, 150, L"a t+"}}, {{0, 5}, {150, 3}, {150, 2}, {150, 3}}},
        {"five degree-2 pits at 80", std::vector<Spec>(5, pit2At80), {{0, 5}, {10, 5}, {0, 5}, {10, 5}}},
        {"six degree-2 pits at 80", std::vector<Spec>(6, pit2At80), {{0, 5}, {40, 4}, {0, 5}, {40, 4}}},
        {"three degree-2 pits at 60", std::vector<Spec>(3, pit2At60), {{0, 5}, {10, 5}, {0, 5}, {10, 5}}},
        {"four degree-2 pits at 60", std::vector<Spec>(4, pit2At60), {{0, 5}, {40, 4}, {0, 5}, {40, 4}}},
        {"penalty 30 below 60", {{1, 2, 59, false, 30}}, {{0, 5}, {10, 5}, {30, 4}, {10, 5}}},
        {"penalty 30 at 60", {{1, 2, 60, false, 30}}, {{0, 5}, {10, 5}, {30, 3}, {10, 5}}},
        {"degree-3 width at 40", {{2, 3, 40}}, {{0, 5}, {150, 3}, {0, 5}, {150, 3}}},
        {"degree-3 width at 160", {{1, 3, 160}}, {{0, 5}, {150, 3}, {0, 5}, {150, 3}}},
        {"profile irregularity", {{90, 2, 80, true, 50}}, {{0, 5}, {10, 5}, {0, 2}, {10, 5}}},
        {"worn rail", {{4, 2, 80, true, 50}}, {{0, 5}, {10, 5}, {50, 2}, {10, 5}}},
        {"excluded oversteps count for the speed only",
         {{5, 4, 120, true, 150, L"", 1, true}, {5, 2, 50}, {5, 2, 50}, {5, 2, 50}, {5, 2, 50}},
         {{0, 5}, {10, 5}, {0, 5}, {10, 5}}},
        {"61 degree-2 pits at 100", {{5, 2, 100, false, 0, L"", 61}},
         {{0, 5}, {150, 3}, {0, 5}, {500, 2}}},
        {"seven degree-3 twists at 100", {{11, 3, 100, false, 0, L"", 7}},
         {{0, 5}, {500, 2}, {0, 5}, {500, 2}}},
    };
    for (const Case& c : cases)
        for (int32_t instruction = 0; instruction < 4; ++instruction)
        {
            const VKmScore score = Score(instruction, c.specs);
            EXPECT_EQ(score.GetScore(), c.expected[instruction][0]) << c.name << " " << instruction;
            EXPECT_EQ(score.GetGrade(), c.expected[instruction][1]) << c.name << " " << instruction;
        }

    // Base type 90 adds its penalty to nothing; its restriction counts.
    const VKmScore profile = Score(2, {{90, 2, 80, true, 50}});
    EXPECT_EQ(profile.penaltySum, 0);
    EXPECT_EQ(profile.restrictionCount, 1u);
    EXPECT_EQ(Score(2, {{90, 2, 80, false, 50}}).restrictionCount, 0u);
}

TEST(KmScore, OrderOfAdditionDoesNotMatter)
{
    // Forward the first four oversteps stand at 50, backward the first stands at 70 and the
    // highest speed, 120, comes in between, so a threshold fixed by the speed seen so far could
    // tell the two orders apart.
    const std::vector<Spec> specs = {
        {5, 2, 50}, {5, 2, 50}, {6, 2, 50}, {11, 2, 50}, {13, 3, 90, true, 150, L"t+"},
        {1, 3, 40}, {9, 2, 120, false, 20}, {5, 2, 90}, {4, 2, 70, true, 10},
    };
    for (int32_t instruction = 0; instruction < 4; ++instruction)
    {
        const VKmScore forward = Score(instruction, specs);
        const VKmScore backward =
            Score(instruction, std::vector<Spec>(specs.rbegin(), specs.rend()));
        EXPECT_EQ(forward.GetScore(), backward.GetScore());
        EXPECT_EQ(forward.GetGrade(), backward.GetGrade());
        EXPECT_EQ(forward.score, backward.score);
    }
    // Low speeds come first one way: the score must not keep their thresholds.
    EXPECT_EQ(Score(1, specs).GetScore(), 150);
}
