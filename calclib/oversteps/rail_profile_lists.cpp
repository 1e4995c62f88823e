/*
 * Turns per-frame channels of a ride into overstep records. Each Calculate walks the frames
 * alongside the ride's coordinates and feeds the points to a run finder, whose finished runs
 * become records if they pass the list's own tests. Load runs this once, then rebuilds the shown
 * list and sets the loaded flag. The first list also sets aside the points of runs lying on
 * switches and logs their median as a check of the measurement. The channels, coordinates,
 * a-priori information and situation are only read here, so the data set must hold them before
 * Load.
 */
#include "calclib/oversteps/rail_profile_lists.h"

#include "baselib/geometry.h"
#include "baselib/interval.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/way_texts.h"
#include "calclib/dataset/data_set.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/options/calc_options.h"
#include "calclib/oversteps/gauge_oversteps.h"
#include "calclib/oversteps/rail_oversteps.h"

#include <boost/accumulators/accumulators.hpp>
#include <boost/accumulators/statistics/median.hpp>
#include <boost/accumulators/statistics/stats.hpp>
#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
const VCalcOptions& RailProfileCalcOptions()
{
    return VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance());
}

double RailProfileNumber(const wchar_t* name)
{
    return RailProfileCalcOptions().GetOption(name)->GetDouble();
}

// The source parameter of a one-sided list: the left type for side -1, the
// next code for any other side.
int32_t RailProfileSource(int32_t leftType, int32_t side)
{
    // Channel 68 stays 68 for side -1 and becomes 69 for side 1; 72 and 73 pair up likewise.
    return side == -1 ? leftType : leftType + 1;
}

// Frame i of a channel that may be shorter than the ride.
bool RailProfileFault(const VParameter& p, uint64_t i)
{
    // The size test must come first, as it keeps IsCorrupt from being asked past the end. Frames
    // beyond the fault flags count as valid: with 90 flags for 100 values, frames 90 to 99 are
    // never faulty.
    return i < p.GetCorrupt()->GetSize() && p.IsCorrupt(i);
}

// The loaded-once frame of the computed lists.
template <class List, class Compute> bool RailProfileLoad(List& list, Compute compute)
{
    // The loaded flag is set only after the computing and the rebuild. If either throws, the list
    // stays unloaded and the next Load starts afresh; each Calculate clears the records first, so
    // nothing is doubled.
    if (list.IsLoaded())
        return true;
    compute();
    list.RebuildShown();
    list.SetLoaded(true);
    list.SetStatus(std::wstring());
    return true;
}
} // namespace

std::wstring VExtWearOverstep::GetDescription() const
{
    return (boost::wformat(L"%d / %0.1f") % type % value).str();
}

bool VCantingOverstepList::Load(VDataSet& ds)
{
    return RailProfileLoad(*this, [&] { Calculate(ds); });
}

void VCantingOverstepList::Calculate(VDataSet& ds)
{
    GetRecords().clear();
    switchPoints.clear();
    const int32_t side = GetSide();
    const VParameter& cant = ds.GetParameter(RailProfileSource(68, side));
    const std::vector<double>& coords = ds.absCoord.GetValues();
    // The shorter of the two lengths bounds the loop, so both arrays can be indexed by i.
    const uint64_t n = std::min<uint64_t>(coords.size(), cant.GetCount());

    VFindExcess finder;
    for (uint64_t i = 0; i < n; ++i)
    {
        const double x = coords[i];
        const double level = ds.aprinfo.GetPassportZeroLevel(x);
        // The raised rail of a curve is its outer rail, opposite the side the
        // plan curve turns to.
        const int32_t raisedSide = ds.aprinfo.GetOppositeCurveOrientation(x);
        const VPoint point(x, cant.GetValues()[i], RailProfileFault(cant, i));
        // Skipped frames never reach the finder, so a fault or a sideway does not by itself close
        // an open run.
        if (point.Corrupt() || ds.sideways.IsOnSideway(i))
            continue;
        // The condition is built anew for each point because the limits depend on the level there
        // and on whether this rail is the raised one; one run may therefore cross changing limits.
        finder.Put(point, VCantingCondition(std::fabs(level), raisedSide == side));
    }
    // Runs are collected only after all frames are in. Flush has to precede the loop, or a run
    // still open at the last frame would not be seen.
    finder.Flush();
    for (; finder.Ready(); finder.Pop())
    {
        const VExcessPtr& run = finder.Front();
        // Written as a negated comparison, so a length of exactly 4 is rejected and so is a NaN.
        if (run->HasCorrupt() || !(run->GetLength() > 4.0))
            continue;
        const double a = run->GetFrontCoord();
        const double b = run->GetBackCoord();
        // Coordinates may fall along the ride, so the ends are put in order before they form an
        // interval.
        if (ds.situation.FindSwitchInRange(VInterval(std::min(a, b), std::max(a, b))).found)
        {
            for (const VPoint& p : run->GetPoints())
                if (!p.Corrupt())
                    switchPoints.push_back(p);
        }
        else
            GetRecords().push_back(std::make_shared<VCantingOverstep>(run, side, ds.situation));
    }

    // The cant at switches checks the rail-profile equipment.
    namespace acc = boost::accumulators;
    // The P-square method estimates the median as the points stream in, without storing or sorting
    // them, so the result is approximate.
    acc::accumulator_set<double, acc::stats<acc::tag::median(acc::with_p_square_quantile)>> median;
    for (const VPoint& p : switchPoints)
        median(p.value);
    // The points are percent, the text and the limit take a plain slope: a median of 1.25 gives
    // 0.0125, or 1/80, and asks for a check, while 0.8 gives 0.008 and is in the norm. With no
    // points m is 0.
    const double m = switchPoints.empty() ? 0.0 : acc::median(median) / 100.0;
    const bool inNorm = std::fabs(m) <= 0.01;
    VLog::Instance().Write(VLogRecord(L"Подуклонка на стрелках [" + SideToString(side) +
                                          SlopeToText(m) +
                                          (inNorm ? L"] в норме" : L"] требуется проверка"),
                                      inNorm ? 4 : 2));
}

bool VEquivalentConicityOverstepList::Load(VDataSet& ds)
{
    return RailProfileLoad(*this, [&] { Calculate(ds); });
}

void VEquivalentConicityOverstepList::Calculate(VDataSet& ds)
{
    GetRecords().clear();
    const VEquivalentConicityCondition condition;
    const VParameter& conicity = ds.GetParameter(243);
    const std::vector<double>& coords = ds.absCoord.GetValues();
    const uint64_t n = std::min<uint64_t>(coords.size(), conicity.GetCount());

    VFindExcess finder;
    // Called after each frame and once more after the flush, so finished runs leave the finder at
    // once.
    auto takeRuns = [&]
    {
        for (; finder.Ready(); finder.Pop())
        {
            const VExcessPtr& run = finder.Front();
            // The length threshold is read for every run.
            if (!run->HasCorrupt() &&
                run->GetLength() > RailProfileNumber(L"EQUIVALENT_CONICITY_LENGTH"))
                GetRecords().push_back(
                    std::make_shared<VEquivalentConicityOverstep>(run, ds.situation));
        }
    };
    for (uint64_t i = 0; i < n; ++i)
    {
        const double x = coords[i];
        // Frames outside the direction are passed over without telling the finder, so they do not
        // close a run themselves.
        if (!ds.aprinfo.IsInsideDirection(x))
            continue;
        finder.Put(VPoint(x, conicity.GetValues()[i]), condition);
        takeRuns();
    }
    // A run reaching the end of the recording is judged like the others.
    finder.Flush();
    takeRuns();
}

bool VExtWearOverstepList::Load(VDataSet& ds)
{
    return RailProfileLoad(*this, [&] { Calculate(ds); });
}

void VExtWearOverstepList::Add(const VExcess& run, double threshold)
{
    auto record = std::make_shared<VExtWearOverstep>();
    record->start = run.GetFrontCoord();
    record->end = run.GetBackCoord();
    record->maxValue = run.GetMaxValue();
    // Holds the threshold the run was judged against, not the run's smallest value: a peak of 16.3
    // over a threshold of 13 is kept as value 16.3 and minValue 13.
    record->minValue = threshold;
    record->value = run.GetMaxValue();
    record->length = std::fabs(record->end - record->start);
    record->type = GetSide() == -1 ? 10014 : 10015;
    record->extraValue = run.GetMeanValue();
    GetRecords().push_back(record);
}

void VExtWearOverstepList::Calculate(VDataSet& ds)
{
    GetRecords().clear();
    const VParameter& wear = ds.GetParameter(RailProfileSource(72, GetSide()));
    const std::vector<double>& coords = ds.absCoord.GetValues();
    const uint64_t n = std::min<uint64_t>(coords.size(), wear.GetCount());

    VFindExcess finder;
    double threshold = 0;
    // The threshold is captured by reference, so a run is recorded with the one read for the
    // latest frame, which is the last frame's for the run closed by the flush.
    auto takeRuns = [&]
    {
        for (; finder.Ready(); finder.Pop())
            Add(*finder.Front(), threshold);
    };
    for (uint64_t i = 0; i < n; ++i)
    {
        // The threshold is read for every frame.
        threshold = RailProfileNumber(L"EXT_WEAR_THRESHOLD");
        if (RailProfileFault(wear, i))
            continue;
        const VRangeCondition condition(VInterval::AtLeast(threshold),
                                        VInterval(0, VInterval::Unbounded));
        finder.Put(VPoint(coords[i], wear.GetValues()[i]), condition);
        takeRuns();
    }
    // A run reaching the end of the recording is judged like the others.
    finder.Flush();
    takeRuns();
}
