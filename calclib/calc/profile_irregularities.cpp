#include "calclib/calc/profile_irregularities.h"

#include "calclib/calc/derived_parameters.h"
#include "calclib/calc/derived_tuning.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/calc/plan_irregularities.h"
#include "calclib/calc/series_walks.h"
#include "calclib/dataset/data_set.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/options/speed_base.h"
#include "calclib/oversteps/jaggy_plan_overstep.h"
#include "calclib/oversteps/overstep_lists.h"
#include "calclib/oversteps/ride_quality_oversteps.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Whether a closed window meets a vertical curve of a slope list, along the
// frames (windows moving forward).
class VVerticalCurveCursor
{
public:
    explicit VVerticalCurveCursor(const VSlopeList& slopes)
    {
        if (!slopes.IsLoaded())
            return;
        for (const VSlope& s : slopes.GetItems())
            if (s.isCurve)
                curves.push_back({s.x1, s.x2});
    }
    bool Meets(double a, double b)
    {
        const uint64_t n = curves.size();
        if (at > 0 && at <= n && curves[at - 1].second >= a)
            at = 0;
        while (at < n && curves[at].second < a)
            ++at;
        return at < n && curves[at].first <= b && a <= b;
    }

private:
    std::vector<std::pair<double, double>> curves;
    uint64_t at = 0;
};

// The degree code of a half-wave: 0 none, 1 or 2.
int32_t JaggyProfileDegree(int32_t speed, double length, double value)
{
    double low;
    double high;
    if (speed >= 141 && speed <= 160)
    {
        low = 40;
        high = 70;
    }
    else if (speed >= 161 && speed <= 200)
    {
        low = length < 100 ? 30 : 40;
        high = length < 100 ? 60 : 90;
    }
    else if (speed >= 201 && speed <= 250)
    {
        low = length < 150 ? 35 : 50;
        high = length < 150 ? 70 : 100;
    }
    else
        return 0;
    if (value >= high)
        return 2;
    return value >= low ? 1 : 0;
}
} // namespace

bool VJaggyProfile::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    for (int32_t type : {97, 104, 28, 186, 7})
        dataSet.Load(type);
    const VAbsCoordData& coord = dataSet.absCoord;
    VProfile local;
    if (!local.Integrate(dataSet.GetParameter(28), dataSet.GetParameter(186), coord,
                         dataSet.GetMoveDirection() * dataSet.GetSpeedSign()))
    {
        SetStatus(local.GetStatus());
        return false;
    }
    const bool onCurves = JAGGY_PROFILE_CURVES::Instance().value;
    const uint64_t n = coord.GetCount();
    Create(n, 0, 0.0f);
    const std::vector<float>& p = local.GetValues();
    const std::vector<double>& x = coord.GetValues();
    const VWindowMeans means(p);
    const JAGGY_BASE jaggyBase;
    VSpeedBaseMean base(dataSet.aprinfo, jaggyBase);
    VVerticalCurveCursor curves(dataSet.profileSlopeElement);
    VPlanElementCursor elements(dataSet.GetPlanElemList(97));
    VFrameCursor from(coord);
    VFrameCursor to(coord);
    for (uint64_t i = 0; i < n; ++i)
    {
        const double h = base.At(x[i]) / 2;
        const double a = x[i] - h;
        const double e = x[i] + h;
        if ((!onCurves && curves.Meets(a, e)) || elements.IntersectsSideElement(a, e))
        {
            corrupt->Set(i);
            continue;
        }
        const int64_t j = from.Find(a);
        const int64_t k = to.Find(e);
        if (j < 0 || k < 0)
            continue;
        const double mean = means.Mean(static_cast<uint64_t>(j), static_cast<uint64_t>(k));
        if (mean != 0)
            values[i] = static_cast<float>(10.0 * (p[i] - mean));
    }
    info.clear();
    SetStatus(std::wstring());
    loaded = true;
    return true;
}

bool VAccelerationVertical::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    VParameter& jaggy = dataSet.GetParameter(102);
    const VAbsCoordData& coord = dataSet.absCoord;
    if (!jaggy.IsLoaded() || !coord.IsLoaded())
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }
    CalculateIrregularityAcceleration(*this, jaggy, coord, dataSet.aprinfo);
    return true;
}

void RateJaggyProfileWave(VOverstepList& list, double start, double end, double position,
                          double value, double largestSlope, const VAprinfo& aprinfo)
{
    const double length = std::fabs(end - start);
    const double amplitude = std::fabs(value);
    if (!std::isfinite(length) || !std::isfinite(amplitude))
        return;
    const int32_t speed = aprinfo.GetSpeeds((start + end) / 2).GetMaxSpeed();
    const int32_t degree = JaggyProfileDegree(speed, length, amplitude);
    if (degree == 0)
        return;
    list.GetRecords().push_back(std::make_shared<VJaggyProfileOverstep>(
        start, end, position, value, largestSlope, degree, aprinfo));
}

bool CalculateJaggyProfileOversteps(VOverstepList& list, VDataSet& dataSet)
{
    if (list.IsLoaded())
        return true;
    WalkIrregularityHalfWaves(dataSet.GetParameter(102), dataSet,
                              [&](const VHalfWave& wave, uint64_t)
                              {
                                  RateJaggyProfileWave(list, wave.start, wave.end,
                                                       wave.ExtremeAt(), wave.Extreme(),
                                                       wave.slope, dataSet.aprinfo);
                              });
    list.RebuildShown();
    list.SetLoaded(true);
    return true;
}

bool CalculateVerticalAccelerationOversteps(VOverstepList& list, VDataSet& dataSet)
{
    if (list.IsLoaded())
        return true;
    const VAccelerationRunKind kind{
        [](VFindExcess& excess, const VPoint& p, const VSpeeds& speeds)
        { excess.Put(p, VAccelerationVerticalCondition(speeds)); },
        [&](const VExcessPtr& run) -> std::shared_ptr<VBasicOverstep>
        { return std::make_shared<VAccelerationVerticalOverstep>(run, dataSet.aprinfo); }};
    FindAccelerationRuns(list, dataSet, dataSet.GetParameter(101), false, kind);
    return true;
}
