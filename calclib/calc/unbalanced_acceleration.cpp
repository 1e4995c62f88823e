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
    VSpeedCursor speeds(aprinfo);
    VPlanElementCursor elements(dataSet.GetPlanElemList(93));
    for (uint64_t i = 1; i < n && i < curv.size() && i < level.size(); ++i)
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
            corrupt->Set(i);
        else
            values[i] = static_cast<float>(CalcAnp(v, curv[i], level[i]));
    }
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
