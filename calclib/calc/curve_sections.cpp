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
// Missing inputs give false with the loaded flag cleared, no values and no
// status text.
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

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Missing inputs: false and not loaded, without the ride's length of values
// that nobody reads; the status text stays.
bool Refuse(VParameter& p)
{
    std::vector<float>().swap(p.GetValues());
    p.SetLoaded(false);
    return false;
}
} // namespace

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
        return Refuse(*this);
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
        return Refuse(*this);
    const std::vector<float>& sections = dataSet.GetParameter(138).GetValues();
    const std::vector<float>& meanLevel = dataSet.GetParameter(78).GetValues();
    const std::vector<float>& curv = meanCurv.GetValues();
    const std::vector<double>& x = dataSet.absCoord.GetValues();
    const double base = LEVEL_WEIGHT_BASE::Instance().value;
    const double scale = LEVEL_WEIGHT_SCALE::Instance().value;
    const bool wrongSide = ZERO_LEVEL_WEIGHT_ON_WRONG_SIDE::Instance().value;
    const double wrongThreshold = WRONG_LEVEL_SIDE_CURVE_THRESHOLD::Instance().value;
    const uint64_t marked = std::min<uint64_t>(n, sections.size());
    // A window without a curve frame weighs 0, and one whose scaled sum
    // reaches its count weighs 1 (a correctly rounded quotient of a >= b is
    // at least 1), both without the division.
    const bool noCurveIsZero = std::isfinite(scale);
    auto scaled = [&](double sum, uint64_t count)
    {
        if (count == 0)
            return 0.0;
        const double frames = static_cast<double>(count);
        return std::fabs(sum * scale) >= frames ? 1.0
                                                : std::min(1.0, std::fabs(sum * scale / frames));
    };
    const uint64_t levels = std::min<uint64_t>(curv.size(), meanLevel.size());
    auto onSide = [&](uint64_t i, double weight)
    {
        if (wrongSide && i < curv.size())
        {
            // The curvature times the level's side (+1 / -1) below the
            // threshold, without a branch on the side: on straights the level
            // changes its side at random.
            const bool up = i < levels && meanLevel[i] >= 0;
            const double c = curv[i];
            const bool wrong = (up & (c < -wrongThreshold)) | (!up & (-c < -wrongThreshold));
            if (wrong)
                weight /= std::fabs(curv[i]);
        }
        return static_cast<float>(weight);
    };
    // The window holds the frames with x in [x[i] - base, x[i] + base).
    // The curve sections hold 0 or ±1: the window's sum is then a count of
    // curve frames, kept exactly as an integer. A mark of another size seen
    // entering a window sends the whole ride to the summing walk.
    uint64_t c = 0;
    uint64_t d = 0;
    uint64_t curveFrames = 0;
    bool otherMarks = false;
    for (uint64_t i = 0; i < n; ++i)
    {
        for (; d < n && x[d] < x[i] + base; ++d)
        {
            const float m = d < marked ? std::fabs(sections[d]) : 0.0f;
            otherMarks |= (m != 0.0f) & (m != 1.0f);
            curveFrames += m != 0.0f ? 1 : 0;
        }
        for (; c < d && x[c] < x[i] - base; ++c)
            curveFrames -= c < marked && sections[c] != 0 ? 1 : 0;
        const double weight = curveFrames == 0 && noCurveIsZero
                                  ? 0.0
                                  : scaled(static_cast<double>(curveFrames), d - c);
        values[i] = onSide(i, weight);
    }
    if (otherMarks)
    {
        auto section = [&](uint64_t i) { return i < marked ? std::fabs(sections[i]) : 0.0f; };
        double sum = 0;
        c = 0;
        d = 0;
        for (uint64_t i = 0; i < n; ++i)
        {
            while (d < n && x[d] < x[i] + base)
                sum += section(d++);
            while (c < d && x[c] < x[i] - base)
                sum -= section(c++);
            const double weight = sum == 0 && noCurveIsZero ? 0.0 : scaled(sum, d - c);
            values[i] = onSide(i, weight);
        }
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
        return Refuse(*this);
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
