/*
 * Matches detected markers with known ones and turns the coordinate differences into a correction.
 * Bind drives the model: a new match adds a point, enough points give a line, and GetCorrection
 * evaluates the newest line less a fading offset that hides the jump from the previous one. Reset
 * has to come before Bind, since it supplies the known lists; without them nothing matches.
 */
#include "calclib/live/coord_correction.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/statistics.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/detect_options.h"

#include <boost/format.hpp>

#include <cmath>
#include <stdexcept>

void VWayMarkerList::Unload()
{
    markers.Clear();
    flag = false;
    loaded = false;
    status = StatusText(STATUS_NOT_LOADED);
}

namespace
{
// The resistant fit needs a point in each third: at least three, and not four.
bool CanFit(size_t n)
{
    return n >= 3 && n != 4;
}

VLine FitLine(const std::deque<point_t>& points)
{
    VResistantLine fit;
    fit.points = points;
    return fit.GetLine();
}
} // namespace

VCoordCorrection& VCoordCorrection::Instance()
{
    static VCoordCorrection instance;
    return instance;
}

std::mutex& VCoordCorrection::Mutex()
{
    static std::mutex mutex;
    return mutex;
}

void VCoordCorrection::Empty()
{
    known.clear();
    used.clear();
    points.clear();
    lines.clear();
    // Has to be zeroed along with the lines: Bind does not set the offset for a first fitted line,
    // so an old one would distort it.
    startOffset = 0;
    offsetOrigin = 0;
    trail.clear();
}

void VCoordCorrection::Reset(const VAprinfo& aprinfo, uint64_t minimumPoints,
                             uint64_t maximumPoints)
{
    minimum = minimumPoints;
    maximum = maximumPoints;
    // Empty also clears the known lists, so they are added after it. Bind searches them in this
    // order, and a match in the passport list wins.
    Empty();
    known.push_back(&aprinfo.markers_passport);
    known.push_back(&aprinfo.markers);
}

void VCoordCorrection::Clear()
{
    Empty();
    reason.clear();
}

void VCoordCorrection::Bind(const VCoordMarker& d)
{
    // A coordinate that is no number would spoil every line fitted after it.
    if (!std::isfinite(d.abscoord))
    {
        VLogMessage(4) << (boost::wformat(L"Маркер: [%s]. Не найдено соответствие в базе.") %
                           d.GetText());
        return;
    }
    // The search uses the corrected coordinate, which takes out drift already modelled. The point
    // added below keeps the raw one, because lines are functions of the raw coordinate.
    VCoordMarker c = d;
    if (HasBindings())
        c.abscoord = d.abscoord - GetCorrection(d.abscoord);

    const VCoordMarker* k = nullptr;
    for (const VMarkerList* list : known)
    {
        for (const VCoordMarker& candidate : list->markers)
            if (VCoordMarker::IsSame(candidate, c))
            {
                k = &candidate;
                break;
            }
        if (k)
            break;
    }
    if (!k)
    {
        VLogMessage(4) << (boost::wformat(L"Маркер: [%s]. Не найдено соответствие в базе.") %
                           d.GetText());
        return;
    }
    // Keyed by the known coordinate alone: passing a marker twice, or finding its twin at the same
    // coordinate in the other list, adds no second point.
    if (used.contains(k->abscoord))
    {
        VLogMessage(4) << (boost::wformat(L"Привязка: [%s] к [%s]. Маркер уже использован") %
                           d.GetText() % k->GetText());
        return;
    }

    const double h = d.abscoord - k->abscoord;
    points.push_back({d.abscoord, h});
    const VDetectOptions& options = CheckedDetectOptions();
    if (options.GetOption(L"NO_ALL_MARKERS")->IsYes() && points.size() > maximum)
        points.pop_front();

    if (lines.empty() && options.GetOption(L"NO_CORRECTION_DELAY")->IsYes() &&
        (d.type == VCoordMarker::KM_POST || d.type == VCoordMarker::RFID))
    {
        // A level line at h lets correction start from a single marker: detected at 10012 and
        // known at 10000, h is 12 and 12 m is subtracted everywhere until a fitted line follows.
        lines.push_back(VLine(0.0, 1.0, -h));
        startOffset = 0;
        offsetOrigin = 0;
    }
    else if (points.size() >= minimum && CanFit(points.size()))
    {
        const VLine line = FitLine(points);
        if (!lines.empty())
        {
            // Taken before the new line is stored and before the origin moves, while GetCorrection
            // still answers from the old line with its old offset. Otherwise the jump would not be
            // measured.
            startOffset = line.GetY(d.abscoord) - GetCorrection(d.abscoord);
            offsetOrigin = d.abscoord;
        }
        lines.push_back(line);
    }

    used.emplace(k->abscoord, *k);
    // What the correction in force before this binding left over; equal to h while there were no
    // lines.
    const double residual = c.abscoord - k->abscoord;
    if (k->type == VCoordMarker::KM_POST || k->type == VCoordMarker::GNSS)
    {
        const wchar_t* kind = k->type == VCoordMarker::KM_POST ? L"Км" : L"ГНСС";
        trail.emplace_back(d.abscoord, (boost::wformat(L"Привязка %1%: %2% м") % kind %
                                        static_cast<long long>(std::llround(residual)))
                                           .str());
    }
    VLogMessage(4) << (boost::wformat(L"Привязка: [%s] к [%s]. Поправка: %0.2f м [%0.2f]") %
                       d.GetText() % k->GetText() % h % residual);
}

void VCoordCorrection::FitAll()
{
    if (points.size() > 8)
    {
        lines.push_back(FitLine(points));
        startOffset = 0;
        offsetOrigin = 0;
    }
}

double VCoordCorrection::GetCorrection(double x) const
{
    if (lines.empty())
        return 0;
    // At the origin the whole offset applies and gives the old correction. If the old value was 12
    // and a level new line gives 15, the offset is 3: the result is 12 at the origin and about
    // 13.9 after 1000 m, in either direction.
    return lines.back().GetY(x) - std::exp(-std::fabs(offsetOrigin - x) / 1000.0) * startOffset;
}

double VCoordCorrection::Correct(double x) const
{
    return HasBindings() ? x - GetCorrection(x) : x;
}

double VCoordCorrection::GetCoordError() const
{
    if (lines.empty())
        return 0;
    // Every line made so far counts, a level first one included: slopes 0 and 0.002 average 0.001,
    // so the error is 1 m per km and the diameter factor 0.999.
    double sum = 0;
    for (const VLine& line : lines)
        sum += line.GetSlope();
    return 1000.0 * sum / static_cast<double>(lines.size());
}

double VCoordCorrection::GetDiameterFactor() const
{
    return 1.0 - GetCoordError() / 1000.0;
}

const std::pair<double, std::wstring>& VCoordCorrection::GetLogEntry(size_t i) const
{
    if (i >= trail.size())
        throw std::out_of_range("VCoordCorrection::GetLogEntry");
    return trail[i];
}

// Builds the list only; known lists, points and lines stay untouched, so binding is a separate
// step.
bool VCoordCorrection::Init(VMarkerList& wayMarkers, VDataSet& dataSet)
{
    reason.clear();
    return wayMarkers.BuildFromDataSet(dataSet, &reason);
}
