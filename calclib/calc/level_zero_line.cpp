/*
 * Computes two per-frame float series over a ride: a piecewise linear target level, and the
 * difference between a level series and the level taken from a curve list. The target is built in
 * two stages: segments are first collected as frame ranges with a value at each end, then written
 * into the series in the order they were added. The difference is computed over an inclusive frame
 * range, so one routine serves both the full build and a refresh after one curve changed. The two
 * Load methods pass the data set's members to these builders, which leave a series that is already
 * loaded as it is.
 */
#include "calclib/calc/level_zero_line.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/calc/curves.h"
#include "calclib/calc/derived_parameters.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/series_data.h"

#include <algorithm>
#include <vector>

namespace
{
// The range is half-open: the frame at end belongs to the segment that starts there, though
// endValue still sets the slope towards it.
struct VLevelZeroSegment
{
    uint64_t begin = 0;
    uint64_t end = 0;
    double startValue = 0;
    double endValue = 0;
};

class VLevelZeroSegments
{
public:
    // Needs at least one coordinate, since last would wrap around at a count of 0. The coordinates
    // and aprinfo are kept by reference and pointer, so both must outlive this object.
    VLevelZeroSegments(const VAbsCoordData& coords, const VAprinfo* aprinfo)
        : coords(coords), aprinfo(aprinfo), last(coords.GetCount() - 1)
    {
    }

    uint64_t Frame(double x) const
    {
        const int64_t frame = coords.FindIndex(x, true);
        return frame < 0 ? 0 : static_cast<uint64_t>(frame);
    }
    // A frame of the ride: a stored mark may lie past it.
    uint64_t Clamp(uint64_t frame) const { return std::min(frame, last); }
    double X(uint64_t frame) const { return coords.GetItem(Clamp(frame)); }
    double Norm(double x) const { return aprinfo ? aprinfo->GetNormLevelStraight(x) : 0.0; }

    void Add(uint64_t begin, uint64_t end, double startValue, double endValue)
    {
        // Clamping here lets Write index the coordinates and values unchecked: with 1000 frames, a
        // mark at 1200 becomes 999.
        segments.push_back(VLevelZeroSegment{Clamp(begin), Clamp(end), startValue, endValue});
    }
    // The straight stretch between two frames: one segment per norm record
    // over it, or one segment at 0.
    void AddStraight(uint64_t begin, uint64_t end)
    {
        if (!aprinfo)
        {
            Add(begin, end, 0, 0);
            return;
        }
        const auto norms = aprinfo->GetNormLevelStraights(X(begin), X(end), true);
        for (size_t i = 0; i < norms.GetCount(); ++i)
        {
            const VAprinfoIndexRecord& r = norms.GetItem(i);
            Add(Frame(r.base), Frame(r.end), r.value, r.value);
        }
    }

    // Where segments overlap, the one added later wins. A segment whose begin is not below its end
    // writes nothing.
    void Write(std::vector<float>& values) const
    {
        const std::vector<double>& x = coords.GetValues();
        for (const VLevelZeroSegment& s : segments)
        {
            const double xb = x[s.begin];
            const double span = x[s.end] - xb;
            const double rise = s.endValue - s.startValue;
            // Interpolates by coordinate, not by frame number: from 0 at x = 100 to 80 at x = 140,
            // a frame at x = 110 gets 80 * 10 / 40 + 0 = 20. A zero span takes the start value to
            // avoid dividing by zero.
            for (uint64_t k = s.begin; k < s.end; ++k)
                values[k] = static_cast<float>(
                    span == 0 ? s.startValue : rise * (x[k] - xb) / span + s.startValue);
            // No later segment starts at the ride's last frame: it keeps the
            // end value of the segment that reaches it.
            if (s.end == last && s.begin < s.end)
                values[last] = static_cast<float>(s.endValue);
        }
    }

    std::vector<VLevelZeroSegment> segments;

private:
    const VAbsCoordData& coords;
    const VAprinfo* aprinfo;
    uint64_t last;
};
} // namespace

bool BuildLevelZeroLine(VParameter& parameter, const VAbsCoordData& coords,
                        const VCurveList& curves, const VAprinfo* aprinfo)
{
    if (parameter.IsLoaded())
        return true;
    if (!coords.IsLoaded())
    {
        // The parameter stays not loaded, so a later call tries again.
        parameter.SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }
    const uint64_t n = coords.GetCount();
    parameter.Create(n, 0, 0.0f);
    if (n > 0)
    {
        const bool withNorms = aprinfo && aprinfo->isLoaded;
        VLevelZeroSegments segments(coords, withNorms ? aprinfo : nullptr);
        std::vector<const VCurveMarks*> used;
        // A segment needs two marks, so a curve with fewer is passed over and the straight stretch
        // runs on across it.
        for (const VCurve& c : curves.GetItems())
            if (c.GetLevelMarks().size() > 1)
                used.push_back(&c.GetLevelMarks());
        if (used.empty())
            segments.AddStraight(0, n - 1);
        else
        {
            segments.AddStraight(0, used.front()->front().index);
            for (size_t k = 1; k < used.size(); ++k)
                segments.AddStraight(used[k - 1]->back().index, used[k]->front().index);
            for (const VCurveMarks* marks : used)
            {
                const size_t m = marks->size();
                for (size_t j = 1; j < m; ++j)
                {
                    const VCurveMark& a = (*marks)[j - 1];
                    const VCurveMark& b = (*marks)[j];
                    // The stored values of a curve's outer marks give way to the norm at their
                    // coordinates, so the line meets the straights. With a norm of 0, marks of 5,
                    // 80, 80, 3 give segments 0 to 80, 80 to 80 and 80 to 0.
                    const double start = j == 1 ? segments.Norm(segments.X(a.index)) : a.value;
                    const double end = j + 1 == m ? segments.Norm(segments.X(b.index)) : b.value;
                    segments.Add(a.index, b.index, start, end);
                }
            }
            segments.AddStraight(used.back()->back().index, n - 1);
        }
        segments.Write(parameter.GetValues());
    }
    parameter.ResetCache();
    parameter.SetStatus(STATUS_OK);
    parameter.SetLoaded(true);
    return true;
}

namespace
{
void LevelDeviationFill(VParameter& parameter, const VCurveList& curves, const VParameter& level,
                        const VAbsCoordData& coords, uint64_t first, uint64_t last)
{
    // The levels come in pieces through a small buffer that stays in the
    // cache, rather than as a second array the size of the ride.
    constexpr uint64_t piece = 4096;
    double levels[piece];
    std::vector<float>& values = parameter.GetValues();
    const std::vector<float>& measured = level.GetValues();
    // Both bounds are inclusive: 0 to 9999 runs as 0–4095, 4096–8191 and 8192–9999. Callers must
    // rule out an empty ride first, as n - 1 would wrap.
    for (uint64_t from = first; from <= last; from += piece)
    {
        const uint64_t to = std::min(last, from + piece - 1);
        curves.GetLevels(from, to, coords, levels);
        for (uint64_t i = from; i <= to; ++i)
        {
            // Frames past the end of the measured series count as 0, so they get the negated curve
            // level.
            const double v = i < measured.size() ? measured[i] : 0.0f;
            values[i] = static_cast<float>(v - levels[i - from]);
        }
        if (to == last)
            break;
    }
    parameter.ResetCache();
}

bool LevelDeviationInputs(VParameter& parameter, const VCurveList& curves,
                          const VParameter& level, const VAbsCoordData& coords)
{
    if (curves.IsLoaded() && level.IsLoaded() && coords.IsLoaded())
        return true;
    parameter.SetStatus(STATUS_PARAMETER_NOT_LOADED);
    return false;
}
} // namespace

bool BuildLevelDeviation(VParameter& parameter, const VCurveList& curves, const VParameter& level,
                         const VAbsCoordData& coords)
{
    if (parameter.IsLoaded())
        return true;
    if (!LevelDeviationInputs(parameter, curves, level, coords))
        return false;
    const uint64_t n = coords.GetCount();
    parameter.Create(n, 0, 0.0f);
    if (n > 0)
        LevelDeviationFill(parameter, curves, level, coords, 0, n - 1);
    parameter.SetStatus(STATUS_OK);
    parameter.SetLoaded(true);
    return true;
}

bool UpdateLevelDeviation(VParameter& parameter, const VCurveList& curves, const VParameter& level,
                          const VAbsCoordData& coords, uint64_t curveNumber)
{
    if (!parameter.IsLoaded())
    {
        // The result is dropped, so a failed build shows only in the parameter's status and loaded
        // flag.
        BuildLevelDeviation(parameter, curves, level, coords);
        return true;
    }
    const uint64_t n = parameter.GetCount();
    if (n == 0)
        return true;
    if (curveNumber >= curves.GetItems().size())
    {
        LevelDeviationFill(parameter, curves, level, coords, 0, n - 1);
        return true;
    }
    const VCurveMarks& marks = curves.GetItems()[curveNumber].GetLevelMarks();
    if (marks.empty())
        return true;
    // Marks may lie past the ride: with 1000 frames, marks from 950 to 1200 refresh frames 950 to
    // 999.
    const uint64_t first = std::min(marks.front().index, n - 1);
    const uint64_t last = std::min(marks.back().index, n - 1);
    if (first <= last)
        LevelDeviationFill(parameter, curves, level, coords, first, last);
    return true;
}

bool VZLine::Load(VDataSet& dataSet)
{
    // The aprinfo pointer is never null here, so its isLoaded flag decides whether norms are used.
    return BuildLevelZeroLine(*this, dataSet.absCoord, dataSet.curveMarks, &dataSet.aprinfo);
}

bool VDiffLevel::Load(VDataSet& dataSet)
{
    // The builder checks this too, but only after its arguments, GetParameter(29) among them, have
    // been evaluated.
    if (IsLoaded())
        return true;
    return BuildLevelDeviation(*this, model ? dataSet.modelCurves : dataSet.curveMarks,
                               dataSet.GetParameter(29), dataSet.absCoord);
}
