// The unbalanced acceleration of a train category, its rate of change, the
// model acceleration of the model curves and the wheel-rise speed over a
// loaded ride.
//
// The speed of a category is its a-priori speed at the frame (the smoothed
// speed while SPEED_CHANGE_ALGORITHM is 2); category 3 runs at 0.75 of the
// speed of category 1, rounded half to even. Where the speed is unset the
// acceleration, the rate and the wheel-rise speed are 0 without a fault
// mark; in a side element (side way or incomplete curve) the acceleration
// and the rate are 0 and faulty. The rate is taken over PSI_BASE (35 m)
// centred on the frame; a frame whose window leaves the ride keeps 0.
#include "baselib/geometry.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/calc/curves.h"
#include "calclib/calc/derived_parameters.h"
#include "calclib/calc/frame_stages.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/calc/series_walks.h"
#include "calclib/dataset/data_set.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/speed_base.h"

#include <algorithm>
#include <cmath>

namespace
{
// The smoothed curvature and level of the category: over all trains for the
// high-speed categories, without them for the others.
std::pair<int32_t, int32_t> AnpSources(uint16_t category)
{
    const bool all = std::find(HighSpeedCategories.begin(), HighSpeedCategories.end(),
                               category) != HighSpeedCategories.end();
    return all ? std::pair{119, 120} : std::pair{121, 122};
}

// Category 3 (empty freight) runs at three quarters of category 1.
uint16_t AnpSpeedCategory(uint16_t category)
{
    return category == 3 ? 1 : category;
}

int32_t AnpSpeedOfCategory(uint16_t category, int32_t speed)
{
    if (category != 3 || speed == UNSET_SPEED)
        return speed;
    return static_cast<int32_t>(std::nearbyint(speed * 0.75));
}

bool AnpSmoothedSpeeds()
{
    return SPEED_CHANGE_ALGORITHM::Instance().value == 2;
}
} // namespace

namespace
{
// The unbalanced acceleration at v km/h, written out as CalcAnp has it (the
// same operations in the same order, so the same value) for a loop over the
// frames of one speed.
inline float AnpAt(double v, float curvature, float level)
{
    return static_cast<float>(v * v * static_cast<double>(curvature) / 650000 -
                              0.0061 * static_cast<double>(level));
}

// Frames [from, to) of a coordinate in order: those with x at or after a.
inline uint64_t FirstFrameFrom(const std::vector<double>& x, double a)
{
    return static_cast<uint64_t>(std::lower_bound(x.begin(), x.end(), a) - x.begin());
}

inline uint64_t FirstFrameAfter(const std::vector<double>& x, double a)
{
    return static_cast<uint64_t>(std::upper_bound(x.begin(), x.end(), a) - x.begin());
}

// The a-priori speeds and the elements found by searches instead of walked
// frame by frame; only when the coordinate, the records and the elements
// all run in order, where both give the same frames. False otherwise.
bool AnpRealByRuns(std::vector<float>& out, VFaultMarks& faults, VDataSet& dataSet,
                   uint16_t category, uint64_t frames, const std::vector<float>& curv,
                   const std::vector<float>& level)
{
    const std::vector<double>& x = dataSet.absCoord.GetValues();
    const auto& records = dataSet.aprinfo.speedList;
    std::vector<double> bases;
    std::vector<double> ends;
    for (const auto& r : records)
    {
        bases.push_back(r.base);
        ends.push_back(r.end);
    }
    const VElementRanges elements = CollectElementRanges(
        dataSet.GetPlanElemList(93), [](int32_t kind)
        { return kind == PLAN_ELEMENT_SIDEWAY || kind == PLAN_ELEMENT_INCOMPLETE_CURVE ? 1 : 0; });
    if (!IsInOrder(x) || !IsInOrder(bases) || !IsInOrder(ends) || !elements.ordered)
        return false;
    // The frames of each side element: those whose first element ending at
    // or after them is this one and starts at or before them.
    std::vector<uint64_t> sideFrom;
    std::vector<uint64_t> sideTo;
    for (uint64_t k = 0; k < elements.kinds.size(); ++k)
    {
        if (elements.kinds[k] != 1)
            continue;
        uint64_t a = FirstFrameFrom(x, elements.firsts[k]);
        if (k > 0)
            a = std::max(a, FirstFrameAfter(x, elements.lasts[k - 1]));
        const uint64_t b = FirstFrameAfter(x, elements.lasts[k]);
        if (a < b)
        {
            sideFrom.push_back(a);
            sideTo.push_back(b);
        }
    }
    const uint16_t speedCategory = AnpSpeedCategory(category);
    uint64_t side = 0;
    for (uint64_t r = 0; r < bases.size(); ++r)
    {
        // The first record ending after a frame holds it, if it starts at or
        // before the frame.
        uint64_t i = FirstFrameFrom(x, bases[r]);
        if (r > 0)
            i = std::max(i, FirstFrameFrom(x, ends[r - 1]));
        i = std::max<uint64_t>(i, 1);
        const uint64_t to = std::min(frames, FirstFrameFrom(x, ends[r]));
        const int32_t v = AnpSpeedOfCategory(
            category, int32_t(records.GetItem(r).spd.GetSpeed(speedCategory)));
        if (v == UNSET_SPEED || i >= to)
            continue;
        const double speed = v;
        while (i < to)
        {
            while (side < sideTo.size() && sideTo[side] <= i)
                ++side;
            const uint64_t free = side < sideTo.size() ? std::clamp(sideFrom[side], i, to) : to;
            for (; i < free; ++i)
                out[i] = AnpAt(speed, curv[i], level[i]);
            if (i < to)
            {
                const uint64_t end = std::min(to, sideTo[side]);
                faults.MarkRange(i, end);
                i = end;
            }
        }
    }
    return true;
}
} // namespace

bool VAnpReal::Load(VDataSet& dataSet, uint16_t category)
{
    if (loaded)
        return true;
    const auto [curvType, levelType] = AnpSources(category);
    if (!dataSet.Load(curvType) || !dataSet.Load(levelType))
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }
    const std::vector<float>& curv = dataSet.GetParameter(curvType).GetValues();
    const std::vector<float>& level = dataSet.GetParameter(levelType).GetValues();
    const std::vector<double>& x = dataSet.absCoord.GetValues();
    const uint64_t n = dataSet.absCoord.GetCount();
    Create(n, 0, 0.0f);
    const VAprinfo& aprinfo = dataSet.aprinfo;
    const bool smoothed = AnpSmoothedSpeeds();
    const uint16_t speedCategory = AnpSpeedCategory(category);
    const uint64_t frames = std::min({n, curv.size(), level.size()});
    VFaultMarks faults(n);
    if (smoothed || !AnpRealByRuns(values, faults, dataSet, category, frames, curv, level))
    {
        VSpeedCursor speeds(aprinfo);
        VPlanElementCursor elements(dataSet.GetPlanElemList(93));
        for (uint64_t i = 1; i < frames; ++i)
        {
            int32_t v;
            if (smoothed)
                v = aprinfo.GetSmoothedSpeed(speedCategory, x[i]);
            else
            {
                const int64_t r = speeds.Find(x[i]);
                v = r < 0 ? UNSET_SPEED
                          : int32_t(aprinfo.speedList.GetItem(static_cast<uint64_t>(r))
                                        .spd.GetSpeed(speedCategory));
            }
            v = AnpSpeedOfCategory(category, v);
            if (v == UNSET_SPEED)
                continue;
            if (elements.IsOnSideElement(x[i]))
                faults.Mark(i);
            else
                values[i] = AnpAt(v, curv[i], level[i]);
        }
    }
    faults.ApplyTo(*corrupt);
    SetStatus(std::wstring());
    loaded = true;
    return true;
}

bool VPsiReal::Load(VDataSet& dataSet, uint16_t category)
{
    if (loaded)
        return true;
    const auto [curvType, levelType] = AnpSources(category);
    if (!dataSet.Load(curvType) || !dataSet.Load(levelType))
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }
    const std::vector<float>& curv = dataSet.GetParameter(curvType).GetValues();
    const std::vector<float>& level = dataSet.GetParameter(levelType).GetValues();
    const std::vector<double>& x = dataSet.absCoord.GetValues();
    const uint64_t n = std::min({dataSet.absCoord.GetCount(), curv.size(), level.size()});
    Create(dataSet.absCoord.GetCount(), 0, 0.0f);
    const VAprinfo& aprinfo = dataSet.aprinfo;
    const bool smoothed = AnpSmoothedSpeeds();
    const uint16_t speedCategory = AnpSpeedCategory(category);
    const double half = PSI_BASE::GetFixedBase() / 2;
    VFrameCursor back(dataSet.absCoord);
    VFrameCursor ahead(dataSet.absCoord);
    VPlanElementCursor elements(dataSet.GetPlanElemList(93));
    for (uint64_t i = 1; i < n; ++i)
    {
        const int64_t e = back.Find(x[i] - half);
        const int64_t f = ahead.Find(x[i] + half);
        if (e < 0 || f < 0 || static_cast<uint64_t>(f) >= n)
            continue;
        const uint64_t ue = static_cast<uint64_t>(e);
        const uint64_t uf = static_cast<uint64_t>(f);
        if (elements.IsOnSideElement(x[i]))
        {
            corrupt->Set(i);
            continue;
        }
        const int32_t v = AnpSpeedOfCategory(
            category, smoothed ? aprinfo.GetSmoothedSpeed(speedCategory, x[i])
                               : aprinfo.GetMinSpeed(speedCategory, x[ue], x[uf]));
        // Without a speed there is no rate: 0, as for the acceleration.
        if (v == UNSET_SPEED)
            continue;
        const double a1 = CalcAnp(v, curv[ue], level[ue]);
        const double a2 = CalcAnp(v, curv[uf], level[uf]);
        values[i] = static_cast<float>(CalcPsi(v, a1, a2, x[ue], x[uf]));
    }
    SetStatus(std::wstring());
    loaded = true;
    return true;
}

bool VClimbingSpeed::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    const VParameter& level = dataSet.GetParameter(29);
    if (!level.IsLoaded())
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }
    const std::vector<double>& x = dataSet.absCoord.GetValues();
    const uint64_t n = dataSet.absCoord.GetCount();
    Create(n, 0, 0.0f);
    VSpeedCursor speeds(dataSet.aprinfo);
    for (uint64_t i = 0; i < n; ++i)
    {
        const int64_t r = speeds.Find(x[i]);
        const int32_t v =
            r < 0 ? UNSET_SPEED
                  : dataSet.aprinfo.speedList.GetItem(static_cast<uint64_t>(r)).spd.GetMaxSpeed();
        // Without a speed no wheel rises: 0.
        if (v == UNSET_SPEED)
            continue;
        values[i] = static_cast<float>(level.GetDerivative(i, 20.0, dataSet.absCoord) * v *
                                       0.2777777777777778);
    }
    SetStatus(std::wstring());
    loaded = true;
    return true;
}

bool VAnpModel::Load(VDataSet& dataSet, uint16_t category)
{
    return Build(dataSet.absCoord, dataSet.GetCurveList(23), category);
}

bool VAnpModel::Build(const VAbsCoordData& absCoord, const VCurveList& curves, uint16_t category)
{
    if (loaded)
        return true;
    if (!absCoord.IsLoaded() || !curves.IsLoaded())
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }
    items.clear();
    for (const VCurve& curve : curves.GetItems())
        for (const auto& [frame, value] : curve.GetAnpMarks(absCoord, category))
            items.push_back(VAnp{frame, value});
    SetStatus(std::wstring());
    loaded = true;
    return true;
}
