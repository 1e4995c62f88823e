/*
 * Turns two per-frame channels of a loaded ride into overstep records. Calculate feeds a finder
 * one rounded point per frame, drains finished runs into records after every point, then flushes
 * the finder and drains once more. The record constructors take position, extremes, length and
 * speeds from the run through the shared run_fields steps and round the value on the same grid as
 * the points.
 */
#include "calclib/oversteps/ride_comfort_lists.h"

#include "baselib/search.h"
#include "calclib/dataset/data_set.h"
#include "calclib/oversteps/ride_quality_oversteps.h"
#include "calclib/oversteps/run_fields.h"

#include <cmath>
#include <limits>
#include <memory>

namespace
{
// Rounds to steps of 1/p with halves going up: 2.304 at p = 100 gives floor(230.9) / 100 = 2.3.
double ComfortRound(double v, double p)
{
    return std::floor(v * p + 0.5) / p;
}

// The position step has to come first: it sets absCoord, which the way coordinate and speed steps
// read, and start and end, which the length is computed from.
void ComfortRunFields(VBasicOverstep& r, const VExcess& run, const VAprinfo& aprinfo)
{
    FillRunPosition(r, run);
    FillRunWayCoord(r, aprinfo);
    FillRunExtremes(r, run);
    r.length = GetRangeLength(r.start, r.end);
    FillRunSpeeds(r, aprinfo);
}

} // namespace

bool VSummmaryAccelerationCondition::Check(double x, double) const
{
    switch (degree)
    {
    case 2:
        // Upper bounds belong to the lower band, so the bands meet without overlap: 2.3 is degree
        // 2, 2.31 is degree 3.
        return x > 1.1 && x <= 2.3;
    case 3:
        return x > 2.3 && x <= 3;
    case 4:
        return x > 3;
    default:
        return x <= 1.1;
    }
}

VSummaryAccelerationOverstep::VSummaryAccelerationOverstep(const VExcess& run,
                                                           const VAprinfo& aprinfo)
{
    ComfortRunFields(*this, run, aprinfo);
    value = ComfortRound(std::max(std::fabs(maxValue), std::fabs(minValue)), 100);
    // Degree 1 stands only when no band accepts the value; the bands are disjoint, so the order of
    // testing does not change the result.
    degree = 1;
    for (int32_t d : {2, 3, 4})
        if (VSummmaryAccelerationCondition(d).Check(value, length))
        {
            degree = d;
            break;
        }
    type = 20002;
}

VComfortIndicatorDiscreteOverstep::VComfortIndicatorDiscreteOverstep(const VExcess& run,
                                                                     const VAprinfo& aprinfo)
{
    ComfortRunFields(*this, run, aprinfo);
    value = std::floor(std::max(std::fabs(maxValue), std::fabs(minValue)) + 0.5);
    degree = 0;
    type = 20001;
}

bool VSummaryAccelerationOverstepList::Load(VDataSet& ds)
{
    return LoadOnce([&] { Calculate(ds); });
}

void VSummaryAccelerationOverstepList::Calculate(VDataSet& ds)
{
    const VParameter& usk = ds.GetParameter(180);
    if (!usk.IsLoaded())
        return;
    const std::vector<double>& c = ds.absCoord.GetValues();
    // The shorter of the two arrays bounds the loop, so neither index runs past its end.
    const uint64_t n = std::min<uint64_t>(c.size(), usk.GetCount());
    const VSummmaryAccelerationCondition conditions[] = {VSummmaryAccelerationCondition(2),
                                                         VSummmaryAccelerationCondition(3),
                                                         VSummmaryAccelerationCondition(4)};
    // Each band has its own finder, paired by index with its condition. A rise from 2.2 to 2.5
    // stops meeting band 2 and starts meeting band 3.
    VFindExcess finders[3];
    // Runs of 1 m or less are popped without becoming a record.
    auto drain = [&]
    {
        for (VFindExcess& f : finders)
            for (; f.Ready(); f.Pop())
                if (f.Front()->GetLength() > 1)
                    GetRecords().push_back(
                        std::make_shared<VSummaryAccelerationOverstep>(*f.Front(), ds.aprinfo));
    };
    for (uint64_t i = 0; i < n; ++i)
    {
        // Rounding comes before the band test, so 2.304 is judged as 2.3 and stays in degree 2, in
        // agreement with the rounded value of the record.
        const VPoint p(c[i], ComfortRound(usk.GetValues()[i], 100));
        for (int k = 0; k < 3; ++k)
            finders[k].Put(p, conditions[k]);
        drain();
    }
    // Flush must precede the last drain, or a run reaching the last frame would not be recorded.
    for (VFindExcess& f : finders)
        f.Flush();
    drain();
}

bool VComfortOverstepList::Load(VDataSet& ds)
{
    return LoadOnce([&] { Calculate(ds); });
}

void VComfortOverstepList::Calculate(VDataSet& ds)
{
    const VParameter& comfort = ds.GetParameter(183);
    if (!comfort.IsLoaded())
        return;
    const std::vector<double>& c = ds.absCoord.GetValues();
    const uint64_t n = std::min<uint64_t>(c.size(), comfort.GetCount());
    const double big = std::numeric_limits<double>::max();
    const VRangeCondition above10(VInterval(10, big, false, false), VInterval(0, big, true, true));
    VFindExcess finder;
    // There is no length filter here, unlike in the acceleration list.
    auto drain = [&]
    {
        for (; finder.Ready(); finder.Pop())
            GetRecords().push_back(
                std::make_shared<VComfortIndicatorDiscreteOverstep>(*finder.Front(), ds.aprinfo));
    };
    for (uint64_t i = 0; i < n; ++i)
    {
        // Rounding to whole units before the test moves the effective limit: 10.5 becomes 11 and
        // counts, 10.4 becomes 10 and does not.
        finder.Put(VPoint(c[i], std::floor(comfort.GetValues()[i] + 0.5)), above10);
        drain();
    }
    finder.Flush();
    drain();
}
