// The penalty scores and grades of a live km record. Every result is worked
// out anew from the record's oversteps at each call.
#include "calclib/live/km_record.h"

#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/km_score.h"

#include <map>

// Matched against the base type of an overstep. The main, curve and extra sets share no code, so a
// penalty falls into at most one of the three groups; keep it so when adding a code.
const VOverstepTypeSet MainScoreTypes = {
    1,         2,         3,         5,         6,         7,         8,         9,        11,
    12,        13,        14,        17,        101,       102,       103,       104,      18,
    37,        38,        74,        77,        84,        85,        86,        87,       92,
    93,        96,        10011,     0x1000005, 0x1000006, 0x2000005, 0x2000006, 0x3000005, 0x3000006,
    0x100000d, 0x100000e, 0x1000009, 0x100000b, 0x400000b, 0x500000b, 53,        54,       55,
    81};
const VOverstepTypeSet CurveScoreTypes = {56, 57, 58, 59, 94, 76, 10083};
const VOverstepTypeSet ExtraScoreTypes = {21, 22, 4, 97, 90, 20101, 20100, 83};
// Unlike the score sets, this one is compared with the full type from GetType.
const VOverstepTypeSet PitOnStructureTypes = {0x2000005, 0x2000006, 0x3000005, 0x3000006};

namespace
{
constexpr int32_t KM_BONUS = 50;
constexpr int32_t KM_GAP_BONUS = 20;

bool IsKmScoreType(const VOverstepTypeSet& types, uint32_t code)
{
    return types.count(static_cast<int32_t>(code)) > 0;
}
} // namespace

bool VRTKmData::IsStrictlyRated() const
{
    // An unset highest speed is -1 and so never above 60.
    return lineSpec != 7 && maxSpeeds.GetMaxSpeed() > 60;
}

// Adds up the penalties of the set's oversteps and only notes on the way which bonus conditions
// occurred. The bonuses follow after the loop, so a condition met by several oversteps is charged
// once.
int32_t VRTKmData::GetGroupScore(const VOverstepTypeSet& types) const
{
    if (IsRatingStopped())
        return 0;
    int32_t score = 0;
    bool pitOnStructure = false;
    bool profileMarked = false;
    bool gap = false;
    bool restrictingGap = false;
    bool horizontalAcceleration = false;
    bool additionalAnp = false;
    for (const VBasicOverstepPtr& o : oversteps)
    {
        if (!o || o->IsExcluded())
            continue;
        const uint32_t base = o->GetBaseType();
        if (!IsKmScoreType(types, base))
            continue;
        score += o->GetPenalty();
        // The base type filter above has already run, so this bonus needs the base type in the
        // caller's set as well as the full type among the pits.
        if (IsKmScoreType(PitOnStructureTypes, o->GetType()) && o->GetDegree() == 2 && !o->HasRestriction())
            pitOnStructure = true;
        if (base == 90 && o->HasComment(L"П"))
            profileMarked = true;
        if (base == 21 || base == 22)
        {
            gap = true;
            restrictingGap = restrictingGap || o->HasRestriction();
        }
        horizontalAcceleration = horizontalAcceleration || base == 20100;
        additionalAnp = additionalAnp || base == 10083;
    }
    // Two gaps with a penalty of 5 each and no restriction give 10 + 20 = 30; if one of them
    // restricts, they give 10 + 50 = 60.
    for (bool bonus : {pitOnStructure, profileMarked, restrictingGap, horizontalAcceleration, additionalAnp})
        if (bonus)
            score += KM_BONUS;
    // The gap bonus is either 50 or 20, since a restricting gap has already been charged above.
    if (gap && !restrictingGap)
        score += KM_GAP_BONUS;
    return score;
}

int32_t VRTKmData::GetCurveScore436() const
{
    return GetInstruction() == INSTRUCTION_INDEX_436P ? GetCurveScore() : 0;
}

int32_t VRTKmData::GetExtraScore436() const
{
    return GetInstruction() == INSTRUCTION_INDEX_436P ? GetExtraScore() : 0;
}

namespace
{
VKmScore RateKmOversteps(const VRTKmData& record)
{
    // Excluded oversteps are passed on too, because Add reads their set speed before it drops
    // them.
    VKmScore rating(InstructionIndexFromCode(record.GetInstruction()));
    for (const VBasicOverstepPtr& o : record.oversteps)
        if (o)
            rating.Add(*o);
    return rating;
}
} // namespace

int32_t VRTKmData::GetScore() const
{
    // Under this instruction the score is the main group alone, while the grade also weighs the
    // curve and extra groups.
    if (GetInstruction() == INSTRUCTION_INDEX_436P)
        return GetMainScore();
    return RateKmOversteps(*this).GetScore();
}

int32_t VRTKmData::GetGrade436() const
{
    const int32_t total = GetMainScore() + GetCurveScore() + GetExtraScore();
    if (IsRatingStopped())
        return 0;
    // One restriction in any of the three groups settles the grade, however small the total is.
    if (HasRestrictionInTypes(MainScoreTypes) || HasRestrictionInTypes(CurveScoreTypes) ||
        HasRestrictionInTypes(ExtraScoreTypes))
        return 2;
    const bool strict = IsStrictlyRated();
    // The best grade is tried first, as the limits grow toward 3. Under "ЦДИ-436/р" a total of 30
    // earns 4 by the ordinary limits (10, 40, 200) but 3 by the strict ones (5, 25, 100).
    for (int32_t grade : {5, 4, 3})
        if (total <= GetGradeLimit(GetInstruction(), grade, strict))
            return grade;
    return 2;
}

int32_t VRTKmData::GetGrade() const
{
    if (GetInstruction() == INSTRUCTION_INDEX_436P)
        return GetGrade436();
    return RateKmOversteps(*this).GetGrade();
}

std::wstring VRTKmData::GetGradeText() const
{
    static const std::map<int32_t, std::wstring> words = {
        {2, L"Неуд."}, {3, L"Уд."}, {4, L"Хор."}, {5, L"Отл."}};
    // The grade 0 of a stopped rating has no word and comes out as "-".
    const auto it = words.find(GetGrade());
    return it == words.end() ? L"-" : it->second;
}
