// The longitudinal profile of a loaded ride and its binding to the height
// references: the GPS altitude of the frames, the GNSS labels and the
// profile labels of the a-priori information.
#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/piecewise_function.h"
#include "baselib/singleton.h"
#include "baselib/statistics.h"
#include "calclib/calc/derived_parameters.h"
#include "calclib/dataset/data_set.h"
#include "calclib/options/calc_options.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The option is looked up in the shared VCalcOptions instance on each call. The key must name an
// existing option, since the result of GetOption is dereferenced at once.
bool ProfileOption(const wchar_t* key, const wchar_t* value)
{
    const VCalcOptions& options =
        VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance());
    return options.GetOption(key)->Is(value);
}

bool HasValues(const VParameter& p, uint64_t n)
{
    return p.IsLoaded() && p.GetCount() >= n;
}

// The least-squares line through points (x, offset), subtracted from every
// value. Points that all share one coordinate give no slope: their mean
// offset is subtracted, where the line's zero denominator would turn
// rounding noise into a huge shift.
class VOffsetLine
{
public:
    void Put(double x, double y)
    {
        if (n == 0)
            firstX = x;
        oneX = oneX && x == firstX;
        n += 1;
        sumX += x;
        sumY += y;
        sumX2 += x * x;
        sumXY += x * y;
    }
    bool Empty() const { return n == 0; }
    // Needs at least one point, as it divides by n, and an x for each of the values. Points (0, 2)
    // and (10, 4) give slope 0.2 and shift 2, so the value at x = 5 is lowered by 3.
    void SubtractFrom(std::vector<float>& values, const std::vector<double>& x) const
    {
        double slope = 0;
        double shift = sumY / n;
        if (!oneX)
        {
            const VLine line = LeastSquaresLine(n, sumX, sumY, sumX2, sumXY);
            // The fitted line comes as Ax + By + C = 0 and is solved here for y.
            slope = -line.GetA() / line.GetB();
            shift = -line.GetC() / line.GetB();
        }
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<float>(values[i] - (slope * x[i] + shift));
    }

private:
    double n = 0, sumX = 0, sumY = 0, sumX2 = 0, sumXY = 0;
    double firstX = 0;
    bool oneX = true;
};

// The point (x of the label's frame, profile there - reference); false, with
// a log line, for a label whose coordinate has no frame.
bool LabelPoint(const VAbsCoordData& coord, const std::vector<float>& values, double at,
                double reference, point_t& point)
{
    const int64_t k = coord.FindIndex(at, false);
    if (k < 0 || static_cast<uint64_t>(k) >= values.size())
    {
        VLog::Instance().Write(VLogRecord(
            L"Профиль: опорная точка " + std::to_wstring(at) + L" м вне поездки пропущена", 2));
        return false;
    }
    // Takes the coordinate of the frame and not that of the label, so the offset sits exactly
    // where the profile value was read.
    point.x = coord.GetValues()[static_cast<uint64_t>(k)];
    point.y = values[static_cast<uint64_t>(k)] - reference;
    return true;
}

// Sorted by x; repeated points of one coordinate keep the first (a second
// offset at the same place would make a piece of zero length).
std::vector<point_t> PiecewisePoints(std::vector<point_t> points)
{
    // The sort has to be stable: labels with equal x keep their incoming order, which decides
    // which of them counts as the first below.
    std::stable_sort(points.begin(), points.end(),
                     [](const point_t& a, const point_t& b) { return a.x < b.x; });
    std::vector<point_t> kept;
    for (const point_t& p : points)
    {
        if (!kept.empty() && IsEqual(kept.back().x, p.x))
        {
            if (!IsEqual(kept.back().y, p.y))
                VLog::Instance().Write(VLogRecord(L"Профиль: опорные отметки " +
                                                      std::to_wstring(p.x) +
                                                      L" м расходятся, взята первая",
                                                  2));
            continue;
        }
        kept.push_back(p);
    }
    return kept;
}
} // namespace

// Sums the height step by step along the coordinate, starting from 0 at the first frame, so the
// result is relative to the start until Bind ties it to a reference. Heights are in centimetres:
// the sine of the pitch times metres times 100, or the gradient times metres over 10.
bool VProfile::Integrate(const VParameter& gradient, const VParameter& pitch,
                         const VAbsCoordData& coord, int rideSign)
{
    if (loaded)
        return true;
    const uint64_t n = coord.GetCount();
    // The pitch is used when the option asks for it and it covers the n frames; otherwise the
    // gradient has to cover them, or the load fails.
    const bool usePitch = ProfileOption(L"USE_TANGAGE", L"Да") && HasValues(pitch, n);
    if (!coord.IsLoaded() || (!usePitch && !HasValues(gradient, n)))
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }
    Create(n, 0, 0.0f);
    const std::vector<double>& x = coord.GetValues();
    double s = 0;
    if (usePitch)
    {
        const std::vector<float>& t = pitch.GetValues();
        for (uint64_t i = 1; i < n; ++i)
        {
            const float half = (t[i - 1] + t[i]) / 2.0f;
            // The mean angle of the two frames stands for the step between them: 0.01 rad over 0.5
            // m adds about 0.5 cm. The sum stays in double and just its copy is narrowed, so float
            // rounding does not build up.
            s += (x[i] - x[i - 1]) * std::sin(static_cast<double>(half)) * 100.0;
            values[i] = static_cast<float>(s * rideSign);
        }
    }
    else
    {
        const std::vector<float>& g = gradient.GetValues();
        for (uint64_t i = 1; i < n; ++i)
        {
            // Trapezoid rule: a gradient of 10 at both frames over 1 m gives (10 + 10) x 1 / 2 /
            // 10 = 1 cm.
            s += ((static_cast<double>(g[i - 1]) + g[i]) * (x[i] - x[i - 1]) / 2.0) / 10.0;
            values[i] = static_cast<float>(s);
        }
    }
    loaded = true;
    SetStatus(std::wstring());
    info = L"Профиль не привязан к опорным точкам.";
    return true;
}

// Runs up to three corrections in a fixed order, each on the values the one before has left, so
// the last one that applies decides the final heights and the text in info. With no reference at
// hand the values stay as integrated.
void VProfile::Bind(const VAprinfo& aprinfo, const VAbsCoordData& coord,
                    const VTemplateParameter<double>& gpsAltitude)
{
    const std::vector<double>& x = coord.GetValues();
    const uint64_t n = std::min<uint64_t>(values.size(), x.size());
    if (n == 0)
        return;
    if (ProfileOption(L"USE_GPS_ALTITUDE", L"Да") && gpsAltitude.IsLoaded() &&
        gpsAltitude.GetCount() >= n)
    {
        VOffsetLine line;
        const std::vector<double>& altitude = gpsAltitude.GetValues();
        // The altitude is in metres, hence the factor 100. Subtracting the fitted line of the
        // differences gives the profile the level and overall tilt of the GPS track, while its
        // short waves stay.
        for (uint64_t i = 0; i < n; ++i)
            line.Put(x[i], values[i] - altitude[i] * 100.0);
        line.SubtractFrom(values, x);
        info = L"Профиль рассчитан с учетом данных GPS.";
    }
    if (ProfileOption(L"USE_GNSS_ALTITUDE", L"Да"))
    {
        std::vector<point_t> points;
        for (const VAprinfoGNSSLabel& label : aprinfo.GetGnssLabels(x.front(), x[n - 1]))
        {
            point_t p;
            if (LabelPoint(coord, values, label.coord, label.altitude * 100.0, p))
                points.push_back(p);
        }
        if (!points.empty())
        {
            VOffsetLine line;
            for (const point_t& p : points)
                line.Put(p.x, p.y);
            line.SubtractFrom(values, x);
            info = L"Профиль рассчитан с учетом данных ГНСС из БПД.";
        }
    }
    if (ProfileOption(L"USE_PROFILE_REFERENCE_POINTS", L"Да"))
    {
        std::vector<point_t> points;
        for (const VAprinfoProfLabel& label : aprinfo.GetProfileLabels(x.front(), x[n - 1]))
        {
            point_t p;
            if (LabelPoint(coord, values, label.coord, label.value, p))
                points.push_back(p);
        }
        if (!points.empty())
        {
            // One straight line keeps the profile's shape but for tilt and shift, and fits the
            // marks just on average. The piecewise shift is built from the offsets at the marks
            // themselves, so it can bend the profile between them.
            if (ProfileOption(L"BIND_PROFILE", L"Нет"))
            {
                VOffsetLine line;
                for (const point_t& p : points)
                    line.Put(p.x, p.y);
                line.SubtractFrom(values, x);
            }
            else
            {
                const VPiecewiseFunction shift(PiecewisePoints(points));
                for (uint64_t i = 0; i < n; ++i)
                    values[i] = static_cast<float>(values[i] - shift.Value(x[i]));
            }
            info = L"Профиль рассчитан с учетом опорных отметок.";
        }
    }
}

bool VProfile::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    const VAbsCoordData& coord = dataSet.absCoord;
    const int rideSign = dataSet.GetMoveDirection() * dataSet.GetSpeedSign();
    if (!Integrate(dataSet.GetParameter(28), dataSet.GetParameter(186), coord, rideSign))
        return false;
    // Loaded only once bound: a failed binding must not leave a half-bound
    // profile that later requests take as done.
    loaded = false;
    Bind(dataSet.aprinfo, coord, dataSet.GetDoubleParameter(60));
    const VParameter& level = dataSet.GetParameter(29);
    // For this profile type half the level's magnitude is taken off, whichever its sign; the
    // division by 10 brings it to centimetres, so a level of 100 lowers the profile by 5.
    if (ProfileOption(L"PROFILE_TYPE", L"по нижней нити") && level.IsLoaded() && !values.empty())
    {
        const std::vector<float>& h = level.GetValues();
        for (uint64_t i = 0; i < values.size() && i < h.size(); ++i)
            values[i] = static_cast<float>(values[i] - std::fabs(h[i] * 0.5) / 10.0);
    }
    loaded = true;
    SetStatus(std::wstring());
    return true;
}
