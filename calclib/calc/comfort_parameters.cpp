// The ride-comfort, tilt, course-curvature and sleeper-box parameters of a
// loaded ride. The data set loads the sources before it asks; each Load
// answers true at once for a parameter already computed.
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/calc/derived_parameters.h"
#include "calclib/calc/param_processing.h"
#include "calclib/calc/ride_comfort.h"
#include "calclib/dataset/data_set.h"

#include <cmath>

namespace
{
// The frame count of the ride, or none: the sources then are not enough.
bool ComfortSourcesLoaded(VDataSet& ds, std::initializer_list<int32_t> types)
{
    // Stops at the first source that is not loaded, so a true answer covers the whole list. An
    // empty list also gives true.
    for (int32_t t : types)
        if (!ds.GetParameter(t).IsLoaded())
            return false;
    return true;
}

bool ComfortMissing(VParameter& p)
{
    // The constant false lets a Load finish in one return statement that also leaves the parameter
    // unloaded and with the not-loaded status.
    p.Unload();
    p.SetStatus(STATUS_PARAMETER_NOT_LOADED);
    return false;
}

// Sources of other lengths than the ride would be read past their end.
bool ComfortSameLength(VDataSet& ds, std::initializer_list<int32_t> types, uint64_t n)
{
    // The loaders call this after the loaded test in the same condition, so the count of an
    // unloaded source is not compared. One mismatch refuses the whole calculation.
    for (int32_t t : types)
        if (ds.GetParameter(t).GetCount() != n)
            return false;
    return true;
}
} // namespace

bool VTilt::Load(VDataSet& ds)
{
    if (loaded)
        return true;
    if (!ComfortSourcesLoaded(ds, {29, 31}))
        return ComfortMissing(*this);
    // The output is sized to the ride's frame count before CalcTilt receives it to fill.
    Create(ds.absCoord.GetCount(), 0, 0.0f);
    CalcTilt(ds.GetParameter(29), ds.GetParameter(31), *this);
    return true;
}

bool VSummaryAcceleration::Load(VDataSet& ds)
{
    if (loaded)
        return true;
    const uint64_t n = ds.absCoord.GetCount();
    if (!ComfortSourcesLoaded(ds, {49, 50}) || !ComfortSameLength(ds, {49, 50}, n))
        return ComfortMissing(*this);
    Create(n, 0, 0.0f);
    Magnitude2(ds.GetParameter(49), ds.GetParameter(50), *this);
    return true;
}

bool VIntegralAcceleration::Load(VDataSet& ds)
{
    if (loaded)
        return true;
    const uint64_t n = ds.absCoord.GetCount();
    if (!ComfortSourcesLoaded(ds, {49, 50, 51}) || !ComfortSameLength(ds, {49, 50, 51}, n))
        return ComfortMissing(*this);
    Create(n, 0, 0.0f);
    Magnitude3(ds.GetParameter(49), ds.GetParameter(50), ds.GetParameter(51), *this);
    return true;
}

bool VComfortIndicatorDiscrete::Load(VDataSet& ds)
{
    if (loaded)
        return true;
    if (!ds.absCoord.IsLoaded() || !ComfortSourcesLoaded(ds, {182, 7}))
        return ComfortMissing(*this);
    Create(ds.absCoord.GetCount(), 0, 0.0f);
    CalcComfortIndicator(ds.GetParameter(182), ds.GetParameter(7), ds.absCoord, *this);
    return true;
}

bool VCurvFromKurs::Load(VDataSet& ds)
{
    if (loaded)
        return true;
    VParameter& course = ds.GetParameter(113);
    const uint64_t n = ds.absCoord.GetCount();
    // The regression reads the course and the coordinates side by side, so both must be loaded and
    // equally long.
    if (!ds.absCoord.IsLoaded() || !course.IsLoaded() || course.GetCount() != n)
        return ComfortMissing(*this);
    Create(n, 0, 0.0f);
    SlidingRegressionSlope(course, *this, ds.absCoord, 20.0);
    // Scales the slope in place: a slope of 0.001 becomes 50.
    for (float& v : values)
        v *= 50000;
    // The values were changed directly after the regression, so anything cached from them earlier
    // would no longer match.
    ResetCache();
    return true;
}

bool VBallastDepthPercent::Load(VDataSet& ds)
{
    if (loaded)
        return true;
    const uint64_t n = ds.absCoord.GetCount();
    const VParameter& left = ds.GetParameter(230);
    const VParameter& right = ds.GetParameter(231);
    // One rail's depth is enough; the calculation is refused only when both are unloaded.
    if (!ds.absCoord.IsLoaded() || (!left.IsLoaded() && !right.IsLoaded()))
        return ComfortMissing(*this);
    Create(n, 0, 0.0f);
    const std::vector<double>& c = ds.absCoord.GetValues();
    auto usable = [](const VParameter& p, uint64_t i)
    {
        // The size of the corrupt marks is tested before IsCorrupt is asked, and a frame past
        // their end counts as usable.
        return p.IsLoaded() && i < p.GetCount() &&
               !(i < p.GetCorrupt()->GetSize() && p.IsCorrupt(i));
    };
    for (uint64_t i = 0; i < n; ++i)
    {
        double sum = 0;
        int count = 0;
        for (const VParameter* p : {&left, &right})
            if (usable(*p, i))
            {
                sum += p->GetValues()[i];
                ++count;
            }
        // The mean covers just the usable depths: 400 and 500 give 450, a lone 400 gives 400. The
        // zero avoids dividing by a count of zero.
        const double m = count ? sum / count : 0;
        if (count && m > 0)
        {
            const double h = ds.aprinfo.GetRailHeight(c[i]);
            // Concrete sleepers of kind 2 stand 30 mm lower under the rail foot.
            const double o = ds.aprinfo.GetSpalaType(c[i]) == 2 ? 30 : 50;
            // Rounds to the nearest whole percent: height 180, offset 50 and mean depth 460 give
            // 230 * 100 / 460 = 50; with offset 30 it is 45.65, stored as 46.
            values[i] = static_cast<float>(std::floor((h + o) * 100 / m + 0.5));
        }
        else
        {
            // Neither depth tells the filling here.
            values[i] = 0;
            // The mark is what distinguishes this zero from a computed percentage.
            corrupt->Set(i, true);
        }
    }
    return true;
}
