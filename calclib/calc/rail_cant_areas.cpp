#include "calclib/calc/rail_cant_areas.h"

#include "calclib/calc/record_cursor.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/series_data.h"
#include "calclib/situation/situation.h"

#include <algorithm>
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
// The statistics of one channel over frames f..g in one pass, with what
// VParameter's MinIf, MeanIf, MaxIf, CountIf and GetCorruptPercent give for
// the predicates "valid" (not blocked, not faulty), "valid and above the
// upper limit" and "valid and below the lower limit": the same sums in the
// same order, and zeros unless f < g < the frame count.
VPrNgrStatistics AreaStatistics(const VParameter& p, uint64_t f, uint64_t g,
                                const std::vector<uint8_t>& blocked, double step)
{
    VPrNgrStatistics s;
    if (!p.IsLoaded() || f >= g || g >= p.GetCount())
        return s;
    const std::vector<float>& values = p.GetValues();
    bool any = false;
    double sum = 0;
    uint64_t valid = 0, corrupt = 0, above = 0, below = 0;
    for (uint64_t i = f; i <= g; ++i)
    {
        const bool faulty = p.IsCorrupt(i);
        corrupt += faulty;
        if (faulty || blocked[i - f])
            continue;
        const double v = values[i];
        if (!any || v < s.min)
            s.min = v;
        if (!any || v > s.max)
            s.max = v;
        any = true;
        sum += values[i];
        ++valid;
        above += v > RAIL_CANT_UPPER_LIMIT;
        below += v < RAIL_CANT_LOWER_LIMIT;
    }
    s.mean = valid == 0 ? 0 : sum / static_cast<double>(valid);
    s.corruptPercent = 100.0 * static_cast<double>(corrupt) / static_cast<double>(g - f + 1);
    s.aboveUpper = static_cast<double>(above) * step;
    s.belowLower = static_cast<double>(below) * step;
    return s;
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
    VRecordCursor<VAprinfoSwitchRecord> switches(aprinfo.switchList);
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
        // statistic: marked once per frame, the switches walked along the
        // frames and the side ways laid over them.
        blocked.assign(last >= first ? last - first + 1 : 0, 0);
        for (uint64_t i = first; i <= last && i < absCoord.GetCount(); ++i)
            blocked[i - first] = switches.IsThere(absCoord.GetItem(i));
        for (const VSideway& s : sideways.GetItems())
            if (s.kind == 1 && s.first <= last && s.last >= first)
                for (uint64_t i = std::max(s.first, first); i <= std::min(s.last, last); ++i)
                    blocked[i - first] = 1;
        const double step = absCoord.GetMeanStep(first, last);
        for (size_t k = 0; k < parameters.size(); ++k)
            area.stats[k] = AreaStatistics(*parameters[k], first, last, blocked, step);
        items.push_back(area);
        loaded = true;
    }
    SetStatus(STATUS_OK);
    return true;
}
