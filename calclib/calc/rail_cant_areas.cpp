#include "calclib/calc/rail_cant_areas.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/series_data.h"
#include "calclib/situation/situation.h"

#include <set>
#include <vector>

namespace
{
// Begin of the first and end of every record, as boundaries of the areas.
template <class List> void AddAreaBoundaries(const List& records, std::set<double>& bounds)
{
    if (records.Empty())
        return;
    bounds.insert(records.GetItem(0).base);
    for (const auto& r : records)
        bounds.insert(r.end);
}

// The single record over [a, b] with a description: its value and text;
// false for none, several, or an empty description.
template <class List> bool SingleDescribedRecord(const List& records, int64_t& value,
                                                 std::wstring& descr)
{
    if (records.GetCount() != 1 || records.GetItem(0).descr.empty())
        return false;
    value = records.GetItem(0).value;
    descr = records.GetItem(0).descr;
    return true;
}
} // namespace

bool VPrNgrAreas::Load(VDataSet& dataSet)
{
    return Load(dataSet.aprinfo, dataSet.absCoord,
                {&dataSet.GetParameter(68), &dataSet.GetParameter(69), &dataSet.GetParameter(66),
                 &dataSet.GetParameter(67)},
                dataSet.situation, dataSet.sideways);
}

bool VPrNgrAreas::Load(const VAprinfo& aprinfo, const VAbsCoordData& absCoord,
                       const std::array<const VParameter*, 4>& parameters, const VSituation&,
                       const VSidewayList& sideways)
{
    if (loaded)
        return true;
    bool inputs = aprinfo.isLoaded && absCoord.IsLoaded() && absCoord.GetCount() > 0;
    for (const VParameter* p : parameters)
        inputs = inputs && p->IsLoaded();
    if (!inputs)
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }

    const double x0 = absCoord.GetItem(0);
    const double xN = absCoord.GetItem(absCoord.GetCount() - 1);
    std::set<double> bounds;
    AddAreaBoundaries(aprinfo.GetRailTypes(x0, xN, true), bounds);
    AddAreaBoundaries(aprinfo.GetRailsBrace(x0, xN, true), bounds);

    std::vector<uint8_t> blocked;
    for (auto next = bounds.begin(); next != bounds.end() && std::next(next) != bounds.end();
         ++next)
    {
        const double o = *next;
        const double t = *std::next(next);
        VPrNgrAreaDescr area;
        area.absBegin = o;
        area.absEnd = t;
        area.wayBegin = aprinfo.GetRealCoord(o);
        area.wayEnd = aprinfo.GetRealCoord(t);
        area.maxSpeed = static_cast<int16_t>(aprinfo.GetMaxSpeeds(o, t).GetMax(true));
        if (!SingleDescribedRecord(aprinfo.GetRailTypes(o, t, false), area.railType,
                                   area.railTypeDescr) ||
            !SingleDescribedRecord(aprinfo.GetRailsBrace(o, t, false), area.railBrace,
                                   area.railBraceDescr))
            continue;
        const int64_t f = absCoord.FindIndex(o, true);
        const int64_t g = absCoord.FindIndex(t, true);
        const uint64_t first = static_cast<uint64_t>(f < 0 ? 0 : f);
        const uint64_t last = static_cast<uint64_t>(g < 0 ? 0 : g);

        // Switch and side-way membership is the same for every channel and
        // statistic: found once per frame.
        blocked.assign(last >= first ? last - first + 1 : 0, 0);
        for (uint64_t i = first; i <= last && i < absCoord.GetCount(); ++i)
            blocked[i - first] = aprinfo.IsOnSwitch(absCoord.GetItem(i)) ||
                                 sideways.IsOnSideway(i);
        const double step = absCoord.GetMeanStep(first, last);

        for (size_t k = 0; k < parameters.size(); ++k)
        {
            const VParameter& p = *parameters[k];
            const VFramePredicate valid = [&](uint64_t i)
            { return !blocked[i - first] && !p.IsCorrupt(i); };
            const VFramePredicate above = [&](uint64_t i)
            { return valid(i) && static_cast<double>(p.GetItem(i)) > RAIL_CANT_UPPER_LIMIT; };
            const VFramePredicate below = [&](uint64_t i)
            { return valid(i) && static_cast<double>(p.GetItem(i)) < RAIL_CANT_LOWER_LIMIT; };
            VPrNgrStatistics& s = area.stats[k];
            s.min = p.MinIf(first, last, valid);
            s.mean = p.MeanIf(first, last, valid);
            s.max = p.MaxIf(first, last, valid);
            s.corruptPercent = p.GetCorruptPercent(first, last);
            s.aboveUpper = p.CountIf(first, last, above) * step;
            s.belowLower = p.CountIf(first, last, below) * step;
        }
        items.push_back(area);
        loaded = true;
    }
    SetStatus(STATUS_OK);
    return true;
}
