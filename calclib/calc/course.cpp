/*
 * Computes course and curvature channels from other channels of the data set. The course comes in
 * three forms: the recorded one corrected for meridian convergence, one integrated from a rail's
 * channel along the track, and one drawn as straight lines over the plan elements; two more
 * channels hold the converted and the band-filtered values of one rail. Each Load returns at once
 * when its channel is loaded, asks the data set for its inputs, and raises the loaded flag last. A
 * refused Load leaves the flag down and the reason in the status.
 */
#include "calclib/calc/course.h"

#include "baselib/fir_filter.h"
#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/calc/param_processing.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/dataset/data_set.h"
#include "calclib/options/calc_options.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// The geographic coordinates of the frames: the GNSS pair, else the
// gyroscope pair, else none.
struct CourseGeoSource
{
    // These point into the data set's own vectors, so a source must not outlive them or be kept
    // while the channels are reloaded. Latitude and longitude of a pair are set together, which is
    // why testing the latitude pointer is enough.
    const std::vector<double>* latitude = nullptr;
    const std::vector<double>* longitude = nullptr;
    const std::vector<float>* latitudeF = nullptr;
    const std::vector<float>* longitudeF = nullptr;

    bool Any() const { return latitude != nullptr || latitudeF != nullptr; }

    // False for a frame past the coordinates.
    bool Get(uint64_t i, double& lat, double& lon) const
    {
        if (latitude != nullptr)
        {
            if (i >= latitude->size() || i >= longitude->size())
                return false;
            lat = (*latitude)[i];
            lon = (*longitude)[i];
            return true;
        }
        if (latitudeF != nullptr)
        {
            if (i >= latitudeF->size() || i >= longitudeF->size())
                return false;
            lat = (*latitudeF)[i];
            lon = (*longitudeF)[i];
            return true;
        }
        return false;
    }
};

CourseGeoSource CourseGeoOf(VDataSet& dataSet)
{
    CourseGeoSource source;
    VTemplateParameter<double>& lat = dataSet.GetDoubleParameter(58);
    VTemplateParameter<double>& lon = dataSet.GetDoubleParameter(59);
    VParameter& latF = dataSet.GetParameter(52);
    VParameter& lonF = dataSet.GetParameter(53);
    // A pair counts only when both halves are loaded, so a latitude is not combined with a
    // longitude of the other source. The check does not load the channels; VCourse::Load requests
    // them beforehand.
    if (lat.IsLoaded() && lon.IsLoaded())
    {
        source.latitude = &lat.GetValues();
        source.longitude = &lon.GetValues();
    }
    else if (latF.IsLoaded() && lonF.IsLoaded())
    {
        source.latitudeF = &latF.GetValues();
        source.longitudeF = &lonF.GetValues();
    }
    return source;
}

bool CourseUsesConvergence()
{
    const VCalcOptions& options =
        VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance());
    return options.GetOption(L"USE_CONVERGENCE")->Is(L"Да");
}

double CourseConvergenceAt(const VDataSet& dataSet, const CourseGeoSource& source, uint64_t i)
{
    double lat = 0;
    double lon = 0;
    if (!source.Get(i, lat, lon))
        return 0;
    // Angles are in radians. At latitude 60 degrees and 2 degrees east of the reference meridian
    // this gives 0.866 * 2 = 1.73 degrees, or about 0.030. A frame without coordinates gets 0
    // above, which leaves its course unchanged.
    return std::sin(lat) * (lon - GetReferenceMeridian(dataSet, lon));
}

constexpr double courseDegree = std::numbers::pi / 180;

// Not computed: the loaded flag cleared, the reason in the status.
bool CourseRefused(VParameter& p, VStatusCode reason)
{
    p.SetLoaded(false);
    p.SetStatus(reason);
    return false;
}
} // namespace

double GetReferenceMeridian(const VDataSet& dataSet, double longitude)
{
    const double start = dataSet.GetStartLongitude();
    // Zero means that no start longitude is set, so the meridian is then derived from the
    // longitude given.
    if (start != 0)
        return start;
    const double zone = 6 * courseDegree;
    // Takes the middle of the 6-degree zone holding the longitude: for 37.6 degrees the floor is
    // 6, the zone ends at 42 and the meridian is 39. Because floor rounds down, western longitudes
    // work too: -1 degree gives -3.
    return zone * (std::floor(longitude / zone) + 1) - 3 * courseDegree;
}

double GetMeridianConvergence(VDataSet& dataSet, uint64_t frame)
{
    if (!CourseUsesConvergence())
        return 0;
    return CourseConvergenceAt(dataSet, CourseGeoOf(dataSet), frame);
}

bool VCourse::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    const uint64_t n = dataSet.absCoord.GetCount();
    Create(n, 0, 0.0f);
    if (!dataSet.Load(26))
        return CourseRefused(*this, STATUS_PARAMETER_NOT_LOADED);
    const bool gnss = dataSet.Load(58) && dataSet.Load(59);
    const bool gyro = dataSet.Load(52) && dataSet.Load(53);
    // Missing coordinates do not refuse the course; it is computed with a convergence of 0 and the
    // log says so.
    if (!gnss && !gyro)
        VLog::Instance().Write(VLogRecord(L"Курс рассчитан без учета схождения меридианов.", 2));

    VParameter& recorded = dataSet.GetParameter(26);
    const uint64_t first = recorded.GetFirstNonZero();
    // For an empty ride n - 1 wraps to the largest value, which is harmless because the n > 0 test
    // below skips the block. Frames outside first..last keep the 0 from Create.
    const uint64_t last = std::min<uint64_t>(recorded.GetLastNonZero(), n - 1);
    if (first != VParameter::NoFrame && n > 0)
    {
        const bool convergence = CourseUsesConvergence();
        const CourseGeoSource source = CourseGeoOf(dataSet);
        const std::vector<float>& course = recorded.GetValues();
        for (uint64_t j = first; j <= last; ++j)
            values[j] = static_cast<float>(
                course[j] + (convergence ? CourseConvergenceAt(dataSet, source, j) : 0.0));
        // A single frame off by more than a quarter turn against both
        // neighbours is a spike; the repaired value serves the next frame.
        const double quarter = std::numbers::pi / 2;
        for (uint64_t i = first; i <= last; ++i)
        {
            if (i == 0 || i + 1 >= n)
                continue;
            // Both neighbours must disagree: 1.0, 3.0, 1.1 becomes 1.0, 1.05, 1.1, while a lasting
            // jump such as 0.1, 6.2, 6.2 differs on one side only and stays. The first and last
            // frames of the ride lack a neighbour and are skipped above.
            if (std::fabs(values[i - 1] - values[i]) > quarter &&
                std::fabs(values[i + 1] - values[i]) > quarter)
                values[i] = (values[i + 1] + values[i - 1]) / 2;
        }
    }
    loaded = true;
    return true;
}

bool VCourseRich::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    const uint64_t n = dataSet.absCoord.GetCount();
    Create(n, 0, 0.0f);
    const int32_t type = side < 0 ? 38 : 39;
    if (!dataSet.Load(type) || !dataSet.Load(4) || n == 0)
        return CourseRefused(*this, STATUS_PARAMETER_NOT_LOADED);
    // The integration yields only changes of course, so the recorded course at frame 0 supplies
    // the start. It is optional: without it the result starts from 0.
    if (dataSet.Load(26) && dataSet.GetParameter(26).GetCount() > 0)
        values[0] = dataSet.GetParameter(26).GetValues()[0];
    const std::vector<float>& rich = dataSet.GetParameter(type).GetValues();
    const std::vector<double>& x = dataSet.absCoord.GetValues();
    const uint64_t frames = std::min<uint64_t>(n, rich.size());
    // Compensated running sum: the increments are tiny against the course.
    double course = values[0];
    double carry = 0;
    for (uint64_t i = 1; i < frames; ++i)
    {
        // Trapezoid rule: the sum of both end values over 100000 is their mean over 50000, times
        // the distance. Two scaled values of 50 over a step of 0.2 add 100 * 0.2 / 100000 =
        // 0.0002.
        const double g =
            (ScaleUp1_4017(rich[i - 1]) + ScaleUp1_4017(rich[i])) * (x[i] - x[i - 1]) / 100000;
        const double h = course + g;
        // The digits lost in h are recovered from the smaller operand, so the larger one has to be
        // subtracted from first. Swapping the branches would lose the correction.
        if (std::fabs(course) >= std::fabs(g))
            carry += (course - h) + g;
        else
            carry += (g - h) + course;
        // The carry is added only to the stored value. Folding it into the running sum as well
        // would count it again at each later frame.
        values[i] = static_cast<float>(h + carry);
        course = h;
    }
    loaded = true;
    return true;
}

bool VIdealCourse::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    VPlanElemList elements;
    const bool built = elements.Build(dataSet, model, true, true);
    if (!dataSet.Load(113) || !dataSet.Load(4) || !built)
        return CourseRefused(*this, STATUS_PARAMETER_NOT_LOADED);
    const uint64_t n = dataSet.absCoord.GetCount();
    Create(n, 0, 0.0f);
    const std::vector<float>& course = dataSet.GetParameter(113).GetValues();
    const std::vector<double>& x = dataSet.absCoord.GetValues();
    const uint64_t limit = std::min<uint64_t>(n, course.size());
    for (const VPlanElement& e : elements.GetItems())
    {
        // An element reaching past the coordinates or the course is skipped whole, not shortened,
        // and leaves its frames at 0 unless another element covers them.
        if (e.last >= limit || e.first > e.last)
            continue;
        // One frame gives no two distinct points for a line, so the course value is copied.
        if (e.first == e.last)
        {
            values[e.first] = course[e.first];
            continue;
        }
        // The line joins the course at the element's two ends and drops what lies between: with
        // 0.10 at coordinate 100 and 0.20 at 200, the frame at 150 gets 0.15.
        const VLine line(point_t{x[e.first], course[e.first]}, point_t{x[e.last], course[e.last]});
        for (uint64_t i = e.first; i <= e.last; ++i)
            values[i] = static_cast<float>(line.GetY(x[i]));
    }
    loaded = true;
    return true;
}

bool VKrivSDMI::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    Create(dataSet.absCoord.GetCount(), 0, 0.0f);
    const int32_t type = side < 0 ? 38 : 39;
    if (!dataSet.Load(type))
        return CourseRefused(*this, STATUS_PARAMETER_NOT_LOADED);
    // Reads the same rail channel that VCourseRich integrates, but converts it to inverse radius.
    InverseRadiusFromVersine(dataSet.GetParameter(type), *this);
    loaded = true;
    return true;
}

bool VKrivFSDMI::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    const VAbsCoordData& c = dataSet.absCoord;
    const uint64_t n = c.GetCount();
    Create(n, 0, 0.0f);
    const int32_t type = side < 0 ? 133 : 134;
    if (!dataSet.Load(type) || !dataSet.Load(4))
        return CourseRefused(*this, STATUS_PARAMETER_NOT_LOADED);
    // No spacing to cut at: one frame, or coordinates that do not increase.
    const double spacing = n < 2 ? 0 : (c.GetValues().back() - c.GetValues().front()) / (n - 1);
    // Written as a negation so that a NaN spacing is refused too. The n < 2 test above keeps n - 1
    // from being zero or wrapping.
    if (!(spacing > 0))
        return CourseRefused(*this, STATUS_INVALID_ARGUMENTS);
    // The band is tied to distance rather than to a number of frames: at a mean spacing of 0.2 the
    // limits are 1/45 and 1/30, and 45 and 30 frames span 9 and 6 coordinate units. Uneven frames
    // are represented by their mean spacing.
    ApplyFilter(dataSet.GetParameter(type), *this, c,
                boost::make_shared<VBandPassSinc>(spacing / 9, spacing / 6));
    loaded = true;
    return true;
}
