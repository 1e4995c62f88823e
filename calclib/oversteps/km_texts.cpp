// The texts of a live km record: the header and rating lines of a tape page,
// the restriction texts of the live km list, and the overstep summary of the
// km reports. Each is built anew at every call from the record, the scores
// and the oversteps' own texts.
#include "calclib/live/km_record.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/km_score.h"
#include "calclib/oversteps/overstep_functions.h"
#include "calclib/situation/situation.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace
{
const VDetectOptions& KmTextOptions()
{
    return VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
}

bool KmSetHolds(const VOverstepTypeSet& types, uint32_t code)
{
    return types.count(static_cast<int32_t>(code)) > 0;
}

// The overstep with the largest value among those that pass the test; the
// first of equal maxima; null when none passes.
template <class Test>
const VBasicOverstep* LargestKmOverstep(const std::deque<VBasicOverstepPtr>& oversteps, Test test)
{
    const VBasicOverstep* largest = nullptr;
    for (const VBasicOverstepPtr& o : oversteps)
        if (o && test(*o) && (largest == nullptr || o->GetValue() > largest->GetValue()))
            largest = o.get();
    return largest;
}

// Short name, value "/" length, as the summary writes its chosen oversteps.
void WriteKmValueAndLength(std::wostream& out, const VBasicOverstep& o)
{
    // The closing blank separates this piece from whatever the summary writes next.
    out << o.GetShortName() << L" " << o.GetValueText() << L"/" << o.GetLengthText() << L" ";
}
} // namespace

std::wstring VRTKmData::FormatHeader(const VSituation& situation) const
{
    // A situation the ride has not set yet raises the singleton's error; the
    // check only reads the object.
    VSingleton<VSituation>::CheckInitialized(const_cast<VSituation&>(situation));
    std::wostringstream out;
    out << situation.GetDirName() << L"(" << situation.GetDirCode() << L") Путь:" << situation.GetWayName();
    // During a repair the header ends after the project and the set speeds; class, administrative
    // section and temporary speeds are not written.
    if (situation.CheckSpeedStatus())
    {
        const VAprinfoRepairProject& repair = situation.GetAprinfo().repairProject;
        out << L" Ремонт: " << repair.repairType << L" " << repair.endDate.RuDateW() << L" Планир: "
            << SpeedsToText(maxSpeeds);
        return out.str();
    }
    const int32_t wayClass = situation.GetWayClass(startCoord);
    if (wayClass > 0)
        out << L" класс: " << wayClass;
    out << L" " << situation.GetAdminSectionString(startCoord);
    out << L" Уст: " << SpeedsToText(maxSpeeds);
    if (minTempSpeeds.HasMainSpeed())
        out << L" Врем: " << SpeedsToText(minTempSpeeds);
    return out.str();
}

// kind has two uses: it picks the score line of the tape, 1 or 2, and further down it is passed on
// as the overstep group whose restrictions are counted and listed.
std::wstring VRTKmData::FormatRating(int32_t kind) const
{
    // Comes before the options are fetched, so a stopped km gets its text even when they are not
    // loaded.
    if (IsRatingStopped())
        return L"Оценка км прекращена ";
    const VDetectOptions& options = KmTextOptions();
    const bool is617 = options.IsInstruction617();
    const bool is436 = options.IsInstruction436p();
    std::wostringstream out;
    if (kind == 1)
    {
        if (is617)
        {
            // The layout follows the loaded options, but GetScore follows the record's own
            // instruction. A record rated by "ЦП-617" scores at least 10, so a zero means that the
            // two differ.
            const int32_t score = GetScore();
            if (score != 0)
                out << L"Балл: " << score << L" ";
            else
            {
                VLogMessage(1) << std::to_wstring(GetKmNumber()) << L"км: оценка километра не была произведена";
                out.str(std::wstring());
            }
        }
        else if (is436)
        {
            const int32_t main = GetMainScore();
            const int32_t curve = GetCurveScore();
            // The option changes the printed total and not just the breakdown: with main 20, curve
            // 10 and extra 50 the line shows 80 when it is on and 30 when it is off. The grade
            // includes the extra score either way.
            if (options.GetOption(L"SHOW_EXTRA_PENALTY")->IsYes())
            {
                const int32_t extra = GetExtraScore();
                out << boost::wformat(L"Балл: %1% (Осн: %2% Крив: %3% Доп: %4%)") % (main + curve + extra) %
                           main % curve % extra;
            }
            else
                out << boost::wformat(L"Балл: %1% (Осн: %2% Крив: %3%)") % (main + curve) % main % curve;
        }
        // The degree counts are those of the geometry group whatever the tape.
        out << L"Кол.ст. - ";
        // Degree 1 is listed under "ЦДИ-436/р" only; degrees 2 to 4 are listed under every
        // instruction.
        if (is436)
            out << L"1:" << SumAmountInGroupOfDegree(1, 1) << L"; ";
        for (uint64_t degree : {2, 3, 4})
            out << degree << L":" << SumAmountInGroupOfDegree(1, degree) << L"; ";
    }
    else if (kind == 2 && is436)
        out << L"Балл - " << GetExtraScore() << L" ";
    out << L"Кол.огр. " << FormatRestrictionCounts(kind) << L" ";
    out << L"Огр. " << FormatGroupRestriction(kind) << L" ";
    // The mean speed carries a sign, which is dropped for print. A km without frames shows 0.
    out << L"Скор." << std::fabs(GetMeanSpeed());
    if (is617)
    {
        const VSituation& situation = CheckedSituation();
        // Decided by whether a zero line section is found at the beginning of the km.
        out << (situation.FindZeroLineSection(GetBegin()).first ? L" [факт]" : L" [паспорт]");
    }
    return out.str();
}

std::wstring VRTKmData::FormatRestrictionCounts(int32_t group) const
{
    std::wostringstream out;
    // Other instructions get a single number for the group; "ЦДИ-436/р" gets one count per train
    // category, separated by slashes.
    if (GetInstruction() != INSTRUCTION_INDEX_436P)
    {
        out << CountRestrictionsInGroup(group);
        return out.str();
    }
    // The order of the rows is the order of print. A row appears only if the km has a set speed
    // for its category, even when its count is 0.
    static const std::pair<VTrainCategory, const wchar_t*> highSpeedLabels[] = {
        {4, L"сапс"}, {5, L"стр"}, {6, L"лст"}, {7, L"алгр"}, {8, L"алгр(нк)"}, {9, L"н.э."}, {13, L"эксп."}};
    for (const auto& [category, label] : highSpeedLabels)
        if (maxSpeeds.HasSpeed(category))
            out << label << CountRestrictedForCategory(group, category) << L"/";
    // Categories 0 and 1 are written in every case and without a label, while 12 and 11 appear
    // together as soon as one of them has a set speed. With category 4 set, 11 and 12 unset, and
    // counts of 1, 2 and 0, the text is "сапс1/2/0".
    out << CountRestrictedForCategory(group, 0) << L"/";
    if (maxSpeeds.HasSpeed(12) || maxSpeeds.HasSpeed(11))
        out << CountRestrictedForCategory(group, 12) << L"/" << CountRestrictedForCategory(group, 11) << L"/";
    out << CountRestrictedForCategory(group, 1);
    return out.str();
}

namespace
{
// The lowest set speeds of the restricting oversteps that pass the test,
// excluded ones included, reduced by the restriction speeds.
template <class Test>
std::wstring KmReductionText(const std::deque<VBasicOverstepPtr>& oversteps, const VSpeeds& restriction, Test test)
{
    VSpeeds set;
    for (const VBasicOverstepPtr& o : oversteps)
        if (o && o->HasRestriction() && test(*o))
            set = VSpeeds::Min(set, o->GetSetSpeeds());
    return SpeedsToText(VSpeeds::GetReduction(set, restriction));
}
} // namespace

std::wstring VRTKmData::FormatGroupRestriction(int32_t group) const
{
    // The test has to choose the same group as the restriction speeds passed beside it, or the
    // reduction would set the speeds of one group against the restrictions of another.
    return KmReductionText(oversteps, GetRestrictionSpeedsInGroup(group),
                           [group](const VBasicOverstep& o) { return o.GetGroup() == group; });
}

std::wstring VRTKmData::FormatRestriction() const
{
    return KmReductionText(oversteps, GetRestrictionSpeeds(), [](const VBasicOverstep&) { return true; });
}

std::wstring VRTKmData::GetKmText() const
{
    // Without frames the text is empty and the km number is not asked for.
    return frames.empty() ? std::wstring() : std::to_wstring(GetKmNumber());
}

// Writes the summary in two parts: first picket by picket the restricting oversteps, then for the
// whole km the kinds that have a rule of their own. A part about a kind appears only if the
// caller's set holds its code.
std::wstring VRTKmData::FormatOverstepSummary(const VOverstepTypeSet& types) const
{
    if (IsRatingStopped())
    {
        // Both reasons are written when the km has both markers.
        std::wstring stopped;
        if (HasGrkFailure())
            stopped += L"отказ ГРК ";
        if (HasMissingSetSpeeds())
            stopped += L"не заданы установленные скорости ";
        return stopped;
    }
    auto inSet = [&types](const VBasicOverstep& o) { return KmSetHolds(types, o.GetBaseType()); };
    std::wostringstream out;
    for (const VPkInfo& pk : km.GetPkInfos())
    {
        auto onPicket = [&pk](const VBasicOverstep& o) {
            const double x = o.GetAbsCoord();
            // The end is left out, so an overstep on the border of two pickets is written once:
            // with pickets 100 to 200 and 200 to 300, one at 200 belongs to the second.
            return x >= pk.absStart && x < pk.absEnd;
        };
        // The picket number is written before its first restricting overstep only, so a picket
        // without any gets no heading.
        bool heading = false;
        for (const VBasicOverstepPtr& o : oversteps)
        {
            if (!o || !o->HasRestriction() || !inSet(*o) || !onPicket(*o))
                continue;
            if (!heading)
                out << L"пк" << pk.pk << L" ";
            heading = true;
            out << L"V=" << o->GetRestrictionText() << L" " << o->GetShortName() << L" ";
            const std::wstring value = o->GetValueText();
            // A zero value or length is left out together with its slash. A restriction text of
            // 40, a value text of 12 and a length text of 3 give "V=40", the short name and
            // "12/3".
            if (value != L"0")
                out << value;
            if (o->GetLength() != 0)
                out << L"/" << o->GetLengthText();
            out << L" " << o->GetListComment() << L" ";
        }
        // A second pass over the same picket, so that the non-restricting oversteps of types 20100
        // and 20101 follow all of its restricting ones.
        for (const VBasicOverstepPtr& o : oversteps)
        {
            if (!o || o->HasRestriction() || !inSet(*o) || !onPicket(*o))
                continue;
            if (o->IsOfType(20100) || o->IsOfType(20101))
                out << o->GetShortName() << L" " << o->GetValueText() << L" " << o->GetListComment() << L" ";
        }
    }
    if (KmSetHolds(types, 76))
        for (const VBasicOverstepPtr& o : oversteps)
            if (o && !o->IsExcluded() && o->IsOfType(76))
                WriteKmValueAndLength(out, *o);
    for (uint32_t gap : {21u, 22u})
        if (KmSetHolds(types, gap))
            for (const VBasicOverstepPtr& o : oversteps)
                if (o && o->IsOfType(gap) && !o->HasRestriction())
                    out << o->GetShortName() << L" " << o->GetValueText() << L" " << o->FindComment(L"стр.к");
    if (KmSetHolds(types, 93))
        for (const VBasicOverstepPtr& o : oversteps)
            if (o && o->IsOfType(93))
                out << o->GetShortName() << L" " << o->GetValueText() << L" ";
    if (KmSetHolds(types, 90))
    {
        // A type 90 overstep is a candidate only if its value and length meet the condition built
        // from degree 2 and its own set speeds. Of those, only the one with the largest value is
        // written.
        const VBasicOverstep* profile = LargestKmOverstep(oversteps, [](const VBasicOverstep& o) {
            return o.IsOfType(90) && VJaggyProfileCondition(2, o.GetSetSpeeds()).Check(o.GetValue(), o.GetLength());
        });
        if (profile)
            WriteKmValueAndLength(out, *profile);
    }
    if (KmSetHolds(types, 10083))
    {
        const VBasicOverstep* anp = LargestKmOverstep(
            oversteps, [](const VBasicOverstep& o) { return !o.IsExcluded() && o.IsOfType(10083); });
        if (anp)
            WriteKmValueAndLength(out, *anp);
    }
    // The pit is written only if the caller's set holds all four pit codes, as MainScoreTypes
    // does; a set with just some of them gets none.
    const bool allPitsOnStructure = std::all_of(PitOnStructureTypes.begin(), PitOnStructureTypes.end(),
                                                [&types](int32_t code) { return types.count(code) > 0; });
    if (allPitsOnStructure)
    {
        const VBasicOverstep* pit = LargestKmOverstep(oversteps, [](const VBasicOverstep& o) {
            return KmSetHolds(PitOnStructureTypes, o.GetType()) && o.GetDegree() == 2;
        });
        if (pit)
        {
            WriteKmValueAndLength(out, *pit);
            out << pit->GetListComment() << L" ";
        }
    }
    // Marks a km that no single overstep of the set restricts but whose score exceeds the limit of
    // grade 3. Under "ЦДИ-436/р" with the ordinary limit of 200, a group score of 210 adds the
    // mark and 200 does not.
    if (!HasRestrictionInTypes(types) &&
        GetGroupScore(types) > GetGradeLimit(GetInstruction(), 3, IsStrictlyRated()))
        out << L"сумм. ";
    return out.str();
}
