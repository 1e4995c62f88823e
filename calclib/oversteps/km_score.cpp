/*
 * Translates between the instruction option, its names and its stored codes, holds the limits of
 * the grades, and rates a km from its oversteps. VKmScore gathers counters as oversteps are passed
 * to Add, and UpdateScore turns them into one of four step values. Under "ЦП-515" and "ЦП-617"
 * GetScore returns that step value, under "ЦДИ-436/р" the penalty sum, and GetGrade holds the
 * result against the limits of the same instruction.
 */
#include "calclib/oversteps/km_score.h"

#include "baselib/singleton.h"
#include "baselib/words.h"
#include "calclib/options/detect_options.h"

#include <algorithm>
#include <unordered_set>

namespace
{
// Kinds whose degree-2 and degree-3 oversteps count toward the score.
const std::unordered_set<uint32_t> kScoreDegree2Kinds = {0, 1, 2, 5, 6, 9, 11, 13, 14, 92};
// Types 1 and 2 are left out because their degree 3 goes into degree3WidthAmount, which can raise
// the score to 150 but not to 500.
const std::unordered_set<uint32_t> kScoreDegree3Kinds = {0, 5, 6, 9, 11, 13, 14, 92};
// Restricting oversteps of these kinds decide the worst score at once.
const std::unordered_set<uint32_t> kScoreRestrictingMainKinds = {
    1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 13, 14, 17, 18, 19, 37, 38,
    53, 54, 55, 56, 57, 58, 59, 74, 75, 76, 77, 81, 84, 85, 92, 94};
} // namespace

int32_t GetInstructionIndex(const std::wstring& optionName)
{
    const VOptionPtr option =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance())
            .GetOption(optionName);
    if (option->Is(L"ЦП-515"))
        return INSTRUCTION_INDEX_515;
    if (option->Is(L"ЦП-617"))
        return INSTRUCTION_INDEX_617;
    if (option->Is(L"ЦДИ-436/р"))
        return INSTRUCTION_INDEX_436P;
    return INSTRUCTION_INDEX_UNKNOWN;
}

std::wstring GetInstructionName(int32_t index)
{
    switch (index)
    {
    case INSTRUCTION_INDEX_515:
        return L"ЦП-515";
    case INSTRUCTION_INDEX_436P:
        return L"ЦДИ-436/р";
    case INSTRUCTION_INDEX_617:
        return L"ЦП-617";
    default:
        return L"Неизвестно";
    }
}

int32_t InstructionCodeFromIndex(int32_t index)
{
    // Index and code are the same number, and the range test relies on the three constants being
    // consecutive.
    return index >= INSTRUCTION_INDEX_515 && index <= INSTRUCTION_INDEX_617 ? index : 0;
}

int32_t InstructionIndexFromCode(int32_t code)
{
    return code >= 1 && code <= 3 ? code : INSTRUCTION_INDEX_UNKNOWN;
}

// The "ЦП" limits lie one below the steps of the score, so a score of 10 earns 5, 40 earns 4, 150
// earns 3 and 500 earns none of them. A change to the steps in UpdateScore has to be matched here.
int32_t GetGradeLimit(int32_t instruction, int32_t grade, bool highSpeed)
{
    // Columns: grades 5, 4, 3.
    static const int32_t limits515[] = {39, 149, 499};
    static const int32_t limits436[] = {10, 40, 200};
    static const int32_t limits436High[] = {5, 25, 100};
    const size_t column = grade == 4 ? 1 : (grade == 3 ? 2 : 0);
    switch (instruction)
    {
    case INSTRUCTION_INDEX_515:
    case INSTRUCTION_INDEX_617:
        return limits515[column];
    case INSTRUCTION_INDEX_436P:
        return highSpeed ? limits436High[column] : limits436[column];
    default:
        return 0;
    }
}

void VKmScore::Add(const VBasicOverstep& overstep)
{
    // Read before the exclusion test, so an excluded overstep still takes part in the highest
    // speed.
    maxPassengerSpeed = MaxSpeed(maxPassengerSpeed, overstep.GetSetSpeeds().GetSpeed(0));
    if (overstep.IsExcluded())
        return;

    const uint32_t type = overstep.GetBaseType();
    const bool restricted = overstep.HasRestriction();
    const int32_t penalty = overstep.GetPenalty();
    const uint64_t amount = overstep.GetAmount();
    const uint64_t degree = overstep.GetDegree();

    if (penalty > 0)
    {
        // Type 90 never enters the penalty sum; with a positive penalty and a restriction it only
        // adds to the restriction count.
        if (type == 90)
        {
            if (restricted)
                ++restrictionCount;
        }
        else
            penaltySum += penalty;
    }
    if (restricted && (type == 21 || type == 22))
        ++restrictionCount;
    bool excusedWord = false;
    if (restricted && type == 4)
        ++restrictionCount;
    else
    {
        if ((type == 20100 || type == 20101) && restricted)
            ++restrictionCount;
        if (type == 13 || type == 14 || type == 92)
            excusedWord = ContainsWord(overstep.GetCommentText(), L"t+");
    }
    if (type == 5 || type == 6)
        excusedWord = excusedWord || ContainsWord(overstep.GetCommentText(), L"ис");
    // Raises the restriction count by the amount, while the single types above add one. None of
    // those types is in this set, so no overstep is counted twice.
    if (restricted && kScoreRestrictingMainKinds.count(type))
    {
        restrictionCount += amount;
        // The comment word excuses degree 3 only. Such an overstep still enters degree3Amount
        // below, so with amount 1 it leads to 150 and not to 500.
        if (!(degree == 3 && excusedWord))
            restrictedMainAmount += amount;
    }
    if (degree == 2 && kScoreDegree2Kinds.count(type))
        degree2Amount += amount;
    if (degree == 3 && kScoreDegree3Kinds.count(type))
        degree3Amount += amount;
    if (degree == 3 && (type == 1 || type == 2))
        degree3WidthAmount += amount;
    // A separate tally that only the "ЦП-617" rule of UpdateScore reads; the same oversteps are in
    // degree2Amount too.
    if (degree == 2 && (type == 5 || type == 6 || type == 11 || type == 13 || type == 14))
        degree2PitRichAmount += amount;
    UpdateScore();
}

void VKmScore::UpdateScore()
{
    // An unset speed takes the slower branch with its lower thresholds. A degree-2 amount of 20
    // gives 40 at speed 80, being above 5 but not above 25, and 150 at speed 60, being above 12.
    if (IsSpeedSet(maxPassengerSpeed) && maxPassengerSpeed > 60)
    {
        if (restrictedMainAmount > 0 || degree3Amount > 6 ||
            (instruction == INSTRUCTION_INDEX_617 && (degree2PitRichAmount > 60 || degree2Amount > 100)))
            score = 500;
        else if (degree3Amount > 0 || degree3WidthAmount > 0 || degree2Amount > 25)
            score = 150;
        else
            score = degree2Amount > 5 ? 40 : 10;
    }
    else
    {
        if (restrictedMainAmount > 0 || degree3Amount > 3)
            score = 500;
        else if (degree3Amount > 0 || degree3WidthAmount > 0 || degree2Amount > 12)
            score = 150;
        else
            score = degree2Amount > 3 ? 40 : 10;
    }
}

int32_t VKmScore::GetScore() const
{
    switch (instruction)
    {
    case INSTRUCTION_INDEX_515:
    case INSTRUCTION_INDEX_617:
        return score;
    case INSTRUCTION_INDEX_436P:
        // The step value in score is not used here. The cast drops the fraction.
        return static_cast<int32_t>(penaltySum * coefficient);
    default:
        return 0;
    }
}

int32_t VKmScore::GetGrade() const
{
    // Under the other instructions restrictions act through restrictedMainAmount, which raises the
    // score to 500.
    if (instruction == INSTRUCTION_INDEX_436P && restrictionCount > 0)
        return 2;
    const int32_t s = GetScore();
    const bool highSpeed = IsSpeedSet(maxPassengerSpeed) && maxPassengerSpeed >= 60;
    for (int32_t grade : {5, 4, 3})
        if (s <= GetGradeLimit(instruction, grade, highSpeed))
            return grade;
    return 2;
}
