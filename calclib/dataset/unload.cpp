// Returning data types of a data set to the not-loaded state, so that the
// next load reads or computes them again.
#include "baselib/exception.h"
#include "baselib/log.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"

#include <algorithm>
#include <vector>

namespace
{
// The derived parameters, in the order they are reset (146 twice).
const int32_t DerivedTypes[] = {
    7,   80,  81,  82,  78,  79,  84,  85,  86,  87,  88,  89,  83,  94,  112, 102, 96,  109, 145,
    98,  111, 146, 100, 101, 146, 103, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124,
    130, 131, 132, 178, 179, 180, 182, 183, 197, 198, 133, 134, 135, 136, 137, 138, 139, 140, 239};

// Works for float and double parameters alike, since it needs only Unload and SetStatus.
template <class P> void Reset(P& p)
{
    p.Unload();
    p.SetStatus(STATUS_NOT_LOADED);
}

// Float parameters also carry a cache, which has to go with the values it belongs to.
void ResetFloat(VParameter& p)
{
    Reset(p);
    p.ResetCache();
}
} // namespace

// Walks a fixed sequence of rows, each tying a type code to the way its data is dropped. Code 266
// runs every row; another code runs just the rows that carry it, and a code without a row changes
// nothing and returns an empty set. The result holds the codes whose rows ran.
std::set<int32_t> VDataSet::Unload(int32_t type)
{
    std::set<int32_t> done;
    const bool all = type == 266;
    // Runs the action when the row applies to the code, and reports it.
    auto row = [&](int32_t code, auto&& action)
    {
        // Several rows may carry one code, and all of them run. For 100 the derived row resets the
        // float parameter and a later row unloads jaggyAccelerationHorizontal, yet the set reports
        // 100 once.
        if (!all && type != code)
            return;
        // Runs before the bookkeeping: if the action throws, the code stays in loadedTypes and is
        // not reported.
        action();
        loadedTypes.erase(code);
        done.insert(code);
    };

    row(4, [&] { absCoord.Unload(); });
    row(1, [&] { aprinfo.Clear(); });
    row(6, [&] { corruption.Clear(); });
    for (int32_t code : GenericFloatTypes)
        row(code, [&] { ResetFloat(GetParameter(code)); });
    for (int32_t code : DerivedTypes)
        row(code,
            [&]
            {
                // Caught inside the action, so one parameter that fails does not stop the rows
                // after it, and its code is still erased from loadedTypes and reported. The
                // repeated 146 only resets the same parameter again.
                try
                {
                    ResetFloat(GetParameter(code));
                }
                catch (const VSimpleException&)
                {
                    VLog::Instance().Write(
                        VLogRecord(L"Не удалось выгрузить параметр: " + GetDataTypeName(code), 1));
                }
            });
    for (int32_t code : {57, 58, 59, 60})
        row(code, [&] { Reset(GetDoubleParameter(code)); });
    // Only the status and the flag change here; the records in ovrs3 are not touched.
    row(13,
        [&]
        {
            ovrs3.SetStatus(StatusText(STATUS_NOT_LOADED));
            ovrs3.SetLoaded(false);
        });
    row(14, [&] { opMarks.Unload(); });
    row(15, [&] { magZazor.Unload(); });
    for (int32_t code : {42, 43, 44, 45, 241, 242, 171, 172})
        row(code, [&] { GetZazorList(code).Unload(); });
    row(16, [&] { ugonLeft.Unload(); });
    row(17, [&] { ugonRight.Unload(); });
    row(18, [&] { rfid.Unload(); });
    for (int32_t code : {22, 23})
        row(code,
            [&]
            {
                VCurveList& curves = GetCurveList(code);
                curves.Unload();
                curves.Clear();
            });
    row(24, [&] { profMarks.Unload(); });
    VSlopeList* slopes[] = {&profileSlopeElement, &profileSlopeKm, &profileSlopePk,
                            &profileSlopeHpk, &profileSlopeFiction};
    // The array order is bound to the codes: 104 is index 0 and 106 is index 2, profileSlopePk. A
    // new slope list has to keep both in step.
    for (int32_t code = 104; code <= 108; ++code)
        row(code, [&] { slopes[code - 104]->Unload(); });
    row(20, [&] { sideways.Unload(); });
    row(90, [&] { statistics.Unload(); });
    row(91, [&] { plan.Clear(); });
    row(92, [&] { idealPlan.Clear(); });
    row(93, [&] { planElemList.Unload(); });
    row(97, [&] { modelPlanElemList.Unload(); });
    row(21, [&] { history.Clear(); });
    row(8, [&] { comment.Clear(); });
    // The option values and their text stay: only the status goes.
    row(9, [&] { options.ResetStatus(); });
    row(147, [&] { wayMarkers.Unload(); });
    row(148, [&] { coordCorrection.Clear(); });
    row(100, [&] { jaggyAccelerationHorizontal.Unload(); });
    // These keep their values: only the status and the loaded flag go.
    for (int32_t code : {101, 178, 179, 180, 182, 183})
        row(code,
            [&]
            {
                VParameter& p = GetParameter(code);
                p.SetStatus(STATUS_NOT_LOADED);
                p.SetLoaded(false);
            });
    return done;
}

// Drops one train category's entry from the map the type selects; other types and absent
// categories change nothing. The returned set is always empty and loadedTypes is left as it was,
// so a caller cannot tell from the result whether an entry was dropped.
std::set<int32_t> VDataSet::UnloadCategory(int32_t type, uint16_t category)
{
    auto drop = [category](auto& map, auto&& clear)
    {
        auto it = map.find(category);
        if (it == map.end())
            return;
        // A null entry has nothing to clear but is still erased, so the category is gone from the
        // map either way.
        if (it->second)
            clear(*it->second);
        map.erase(it);
    };
    if (type == 98)
        drop(anpReal, [](VAnpReal& p) { p.Unload(); });
    else if (type == 146)
        drop(psiReal, [](VPsiReal& p) { p.Unload(); });
    else if (type == 99)
        drop(anpModelPsp, [](VAnpModel& m) { m.Clear(); });
    return {};
}
