/*
 * Subtracts from a ride's profile its mean over a moving window, derives the vertical acceleration
 * from the remaining irregularity and rates both against norms. The window's length follows the
 * speed records around the frame, and frames near masked elements are left out. The acceleration
 * and the half-wave rating both start from parameter 102, the acceleration runs from parameter
 * 101. The two functions that fill a whole overstep list return at once when that list is already
 * loaded.
 */
#include "calclib/calc/profile_irregularities.h"

#include "calclib/calc/derived_parameters.h"
#include "calclib/calc/derived_tuning.h"
#include "calclib/calc/frame_stages.h"
#include "calclib/calc/irregularity_stages.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/calc/plan_irregularities.h"
#include "calclib/calc/series_walks.h"
#include "calclib/dataset/data_set.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/options/speed_base.h"
#include "calclib/oversteps/jaggy_plan_overstep.h"
#include "calclib/oversteps/overstep_lists.h"
#include "calclib/oversteps/ride_quality_oversteps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// The degree code of a half-wave: 0 none, 1 or 2.
int32_t JaggyProfileDegree(int32_t speed, double length, double value)
{
    double low;
    double high;
    // The limits depend on the speed band and, above 160, on the length; reaching a limit counts.
    // At speed 180 a value of 35 gives degree 1 for a length of 80 (limit 30) but 0 for a length
    // of 120 (limit 40).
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
    // The inputs are requested before the first of them is read: profileSlopeElement is taken
    // below as a plain member, and if it is not loaded by then no vertical curve is masked.
    for (int32_t type : {97, 104, 28, 186, 7})
        dataSet.Load(type);
    const VAbsCoordData& coord = dataSet.absCoord;
    // A separate profile, so the data set's own stays untouched and bends that binding may add at
    // the reference marks do not show up as irregularities.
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
    VPrefixMeans means(p);
    const uint64_t first = means.GetFirstNonZero();
    const uint64_t last = means.GetLastNonZero();
    const JAGGY_BASE jaggyBase;
    const VSpeedBaseMean bases(dataSet.aprinfo, jaggyBase);
    VSpeedCursor speeds(dataSet.aprinfo);
    VRangeWalk curves;
    if (dataSet.profileSlopeElement.IsLoaded())
        for (const VSlope& s : dataSet.profileSlopeElement.GetItems())
            if (s.isCurve)
                curves.Add(s.x1, s.x2);
    VRangeWalk sides;
    const VPlanElemList& elements = dataSet.GetPlanElemList(97);
    for (uint64_t e = 0; e < elements.GetCount(); ++e)
    {
        const VPlanElement& el = elements.GetItem(e);
        if (el.kind == PLAN_ELEMENT_SIDEWAY || el.kind == PLAN_ELEMENT_INCOMPLETE_CURVE)
            sides.Add(el.absFirst, el.absLast);
    }
    VFrameWalk from(x);
    VFrameWalk to(x);
    // The value at frame i whose window is clear of the masks.
    auto put = [&](uint64_t i, double a, double e)
    {
        const int64_t j = from.Find(a);
        const int64_t k = to.Find(e);
        if (j < 0 || k < 0)
            return;
        const double mean = means.Mean(static_cast<uint64_t>(j), static_cast<uint64_t>(k));
        // The factor 10 turns centimetres into millimetres: a profile of 12.5 over a mean of 12.0
        // gives 5.
        if (mean != 0)
            values[i] = static_cast<float>(10.0 * (p[i] - mean));
    };
    // Frame i with half the base h; false when masked.
    auto frame = [&](uint64_t i, double h)
    {
        const double a = x[i] - h;
        const double e = x[i] + h;
        // A window that merely meets a mask is enough. The value stays at the 0 set by Create and
        // the frame is marked corrupt, which tells it from a true 0.
        if ((!onCurves && curves.Meets(a, e)) || sides.Meets(a, e))
        {
            corrupt->Set(i);
            return false;
        }
        put(i, a, e);
        return true;
    };
    // Frames [i, end) of one half base h whose windows lie within the frames;
    // the prefix sums are carried along with the windows' ends.
    auto stretchMeans = [&](uint64_t i, uint64_t end, double h)
    {
        if (i >= end)
            return;
        uint64_t j = from.Within(x[i] - h);
        uint64_t k = to.Within(x[i] + h);
        uint64_t done = means.Summed();
        double sum = means.SumOfSummed();
        const float* profile = p.data();
        float* out = values.data();
        for (;;)
        {
            // The sums must reach the window's end k before PrefixMean is asked for a mean up to
            // it.
            means.Carry(k, done, sum);
            if (j < k && j >= first && k <= last)
            {
                const double m = means.PrefixMean(j, k);
                if (m != 0)
                    out[i] = static_cast<float>(10.0 * (profile[i] - m));
            }
            if (++i >= end)
                break;
            j = from.Walk(x[i] - h);
            k = to.Walk(x[i] + h);
        }
        means.SetCarried(done);
    };
    // Along coordinates that never go back, a frame clear of the masks starts
    // a stretch of one speed record (all 21 base points in it) over which the
    // windows move forward without reaching the next mask.
    const bool staged = IsInOrder(x) && RecordsInOrder(dataSet.aprinfo.speedList);
    const double c0 = n > 0 ? x[0] : 0;
    const double cLast = n > 0 ? x[n - 1] : 0;
    for (uint64_t i = 0; i < n;)
    {
        // The base points span x - 10 to x + 10. With a record ending at 1000 a frame at 989 has
        // them all in one record, while 990 does not, as the comparison is strict.
        const int64_t r = speeds.Find(x[i] - 10);
        const bool oneRecord = r >= 0 && x[i] + 10 < speeds.End(r);
        const double h = bases.AtRecord(x[i], r) / 2;
        const bool clear = frame(i, h);
        // Each round settles at least this one frame, so the loop moves on even where no stretch
        // can start.
        ++i;
        if (!staged || !clear || !oneRecord || !(h > 0) || !std::isfinite(h))
            continue;
        const double end = speeds.End(r);
        const double maskFrom =
            std::min(onCurves ? std::numeric_limits<double>::infinity() : curves.ClearBelow(),
                     sides.ClearBelow());
        // The stretch's frames, then those whose window starts before the
        // first frame or ends past the last one, which are asked alone.
        const auto at = [&](auto it) { return static_cast<uint64_t>(it - x.begin()); };
        // Binary search, valid because the coordinates are in order. With the record's end at
        // 1000, h = 20 and the next mask at 950, the stretch holds the frames below 930: the mask
        // ends it before the record would at 990.
        const uint64_t stop = at(std::partition_point(
            x.begin() + static_cast<int64_t>(i), x.end(),
            [&](double c) { return c + 10 < end && c + h < maskFrom; }));
        const uint64_t inside = at(std::partition_point(
            x.begin() + static_cast<int64_t>(i), x.begin() + static_cast<int64_t>(stop),
            [&](double c) { return !(c - h >= c0); }));
        const uint64_t outside = at(std::partition_point(
            x.begin() + static_cast<int64_t>(inside), x.begin() + static_cast<int64_t>(stop),
            [&](double c) { return !(c + h > cLast); }));
        for (; i < inside; ++i)
            put(i, x[i] - h, x[i] + h);
        // A single NaN or infinity would spoil the running sums after it, so such a profile goes
        // window by window through put.
        if (means.AllFinite())
            stretchMeans(i, outside, h);
        else
            for (; i < outside; ++i)
                put(i, x[i] - h, x[i] + h);
        // stretchMeans got i by value, so i has to be set to outside here.
        for (i = outside; i < stop; ++i)
            put(i, x[i] - h, x[i] + h);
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
    // The degree comes from the magnitude, while the record keeps the signed value and the order
    // of start and end.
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
    // Comes after the last record is appended. The list is marked loaded even without any
    // overstep, so an empty result is not worked out again.
    list.RebuildShown();
    list.SetLoaded(true);
    return true;
}

bool CalculateVerticalAccelerationOversteps(VOverstepList& list, VDataSet& dataSet)
{
    if (list.IsLoaded())
        return true;
    // Two callbacks describe the kind of run: the first puts a point to the test of the condition
    // for its speeds, the second turns a run into an overstep record.
    const VAccelerationRunKind kind{
        [](VFindExcess& excess, const VPoint& p, const VSpeeds& speeds)
        { excess.Put(p, VAccelerationVerticalCondition(speeds)); },
        [&](const VExcessPtr& run) -> std::shared_ptr<VBasicOverstep>
        { return std::make_shared<VAccelerationVerticalOverstep>(run, dataSet.aprinfo); }};
    FindAccelerationRuns(list, dataSet, dataSet.GetParameter(101), false, kind);
    return true;
}
