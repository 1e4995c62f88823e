// Where a loaded ride runs through curves, and how much its measured level
// counts for the level marking.
//
// Curve sections: the curve search over the smoothed curvature (119) with
// the threshold CURVE_DETECTION_RANGE, from the first to the last frame of
// the data set's curve search range (so that a ride starting or ending in a
// curve leaves those frames out); a found curve whose corrected course turns
// by more than the minimal curve angle and which is longer than
// MIN_CURVE_LENGTH gets +1 or -1 by the sign of its mean curvature.
//
// Level weight: the share of curve frames within LEVEL_WEIGHT_BASE metres
// ahead and behind, times LEVEL_WEIGHT_SCALE, at most 1; where the mean
// level leans against the mean curvature beyond
// WRONG_LEVEL_SIDE_CURVE_THRESHOLD it is divided by |mean curvature| (while
// ZERO_LEVEL_WEIGHT_ON_WRONG_SIDE is set).
//
// Missing inputs give false with the loaded flag cleared and no status text.
// The calculation options must exist (the singleton error otherwise).
#include "baselib/geometry.h"
#include "baselib/singleton.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/calc/derived_parameters.h"
#include "calclib/calc/find_curve.h"
#include "calclib/dataset/data_set.h"
#include "calclib/options/calc_options.h"
#include "calclib/calc/derived_tuning.h"
#include "calclib/options/debug_values.h"

#include <cmath>

bool VCurveSections::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    for (int32_t type : {1, 113, 119, 4})
        dataSet.Load(type);
    const uint64_t n = dataSet.absCoord.GetCount();
    Create(n, 0, 0.0f);
    VParameter& curv = dataSet.GetParameter(119);
    const VParameter& course = dataSet.GetParameter(113);
    if (!dataSet.absCoord.IsLoaded() || !curv.IsLoaded() || !course.IsLoaded())
    {
        loaded = false;
        return false;
    }
    const double threshold = CURVE_DETECTION_RANGE::Instance().value;
    const std::vector<double>& x = dataSet.absCoord.GetValues();
    const std::vector<float>& c = curv.GetValues();
    const std::vector<float>& kurs = course.GetValues();
    const auto [first, last] = dataSet.GetCurveSearchRange();
    std::unique_ptr<VFindCurveProcessor> search = MakeFindCurve(threshold);
    const VCalcOptions& options =
        VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance());
    const double minLength = options.GetOption(L"MIN_CURVE_LENGTH")->GetDouble();
    auto mark = [&](const VFoundCurve& found)
    {
        const int64_t k = dataSet.absCoord.FindIndex(found.first, true);
        const int64_t m = dataSet.absCoord.FindIndex(found.last, true);
        if (k < 0 || m < 0 || static_cast<uint64_t>(m) >= kurs.size())
            return;
        const double turn =
            std::fabs(static_cast<double>(kurs[static_cast<uint64_t>(m)]) - kurs[static_cast<uint64_t>(k)]);
        const double minutes = std::trunc(
            options.GetMinCurveAngle(dataSet.aprinfo.HasSpeedsOn(found.first, found.last)));
        // The course is in radians, the option in minutes of arc.
        const double minAngle = VAngle(0, static_cast<int32_t>(minutes), 0).Value();
        if (!(turn > minAngle && found.length > minLength))
            return;
        const float side = found.mean > 0 ? 1.0f : -1.0f;
        for (uint64_t i = static_cast<uint64_t>(k); i <= static_cast<uint64_t>(m) && i < n; ++i)
            values[i] = side;
    };
    for (uint64_t k = first; k < last && k < n && k < c.size(); ++k)
    {
        search->Put(VPoint(x[k], c[k]));
        while (!search->Empty())
        {
            mark(search->Front());
            search->Pop();
        }
    }
    loaded = true;
    return true;
}

bool VLevelWeight::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    for (int32_t type : {138, 4, 79, 78})
        dataSet.Load(type);
    const uint64_t n = dataSet.absCoord.GetCount();
    Create(n, 0, 0.0f);
    const VParameter& meanCurv = dataSet.GetParameter(79);
    if (!dataSet.absCoord.IsLoaded() || !meanCurv.IsLoaded())
    {
        loaded = false;
        return false;
    }
    const std::vector<float>& sections = dataSet.GetParameter(138).GetValues();
    const std::vector<float>& meanLevel = dataSet.GetParameter(78).GetValues();
    const std::vector<float>& curv = meanCurv.GetValues();
    const std::vector<double>& x = dataSet.absCoord.GetValues();
    const double base = LEVEL_WEIGHT_BASE::Instance().value;
    const double scale = LEVEL_WEIGHT_SCALE::Instance().value;
    const bool wrongSide = ZERO_LEVEL_WEIGHT_ON_WRONG_SIDE::Instance().value;
    const double wrongThreshold = WRONG_LEVEL_SIDE_CURVE_THRESHOLD::Instance().value;
    auto section = [&](uint64_t i) { return i < sections.size() ? std::fabs(sections[i]) : 0.0f; };
    // The window holds the frames with x in [x[i] - base, x[i] + base).
    uint64_t c = 0;
    uint64_t d = 0;
    double sum = 0;
    for (uint64_t i = 0; i < n; ++i)
    {
        while (d < n && x[d] < x[i] + base)
            sum += section(d++);
        while (c < d && x[c] < x[i] - base)
            sum -= section(c++);
        const uint64_t count = d - c;
        double weight = count == 0 ? 0.0 : std::min(1.0, std::fabs(sum * scale / count));
        if (wrongSide && i < curv.size())
        {
            const double s = i < meanLevel.size() && meanLevel[i] >= 0 ? 1.0 : -1.0;
            if (s * curv[i] < -wrongThreshold)
                weight /= std::fabs(curv[i]);
        }
        values[i] = static_cast<float>(weight);
    }
    loaded = true;
    return true;
}

bool VWeightedLevel::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    dataSet.Load(29);
    dataSet.Load(139);
    const uint64_t n = dataSet.absCoord.GetCount();
    Create(n, 0, 0.0f);
    const VParameter& level = dataSet.GetParameter(29);
    const VParameter& weight = dataSet.GetParameter(139);
    if (!level.IsLoaded() || !weight.IsLoaded())
    {
        loaded = false;
        return false;
    }
    const std::vector<float>& l = level.GetValues();
    const std::vector<float>& w = weight.GetValues();
    for (uint64_t i = 0; i < n && i < l.size() && i < w.size(); ++i)
    {
        values[i] = w[i] * l[i];
        if (level.IsCorrupt(i))
            corrupt->Set(i);
    }
    loaded = true;
    return true;
}
