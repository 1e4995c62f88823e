/*
 * Builds ballast records from a data set in two ways. The arm and depth lists search a parameter
 * for runs under a condition, and a callback turns each run into a record with the shared fields
 * filled first. The sleeper list instead walks the sleeper marks and samples the parameters at
 * each mark's frame, then sorts the result by coordinate.
 */
#include "calclib/oversteps/ballast_lists.h"

#include "baselib/search.h"
#include "baselib/singleton.h"
#include "calclib/dataset/data_set.h"
#include "calclib/options/calc_options.h"
#include "calclib/oversteps/run_fields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace
{
// The fields both ballast kinds share: position, extremes, length between
// whole metres, the speeds (no restriction copy) and the passport radius.
void BallastRunFields(VBasicOverstep& r, const VExcess& run, const VAprinfo& aprinfo)
{
    // The position comes first because the passport lookups below go by r.absCoord, rounded to a
    // whole metre.
    FillRunPosition(r, run);
    const double x = std::floor(r.absCoord + 0.5);
    r.wayCoord = aprinfo.GetRealCoord(x);
    FillRunExtremes(r, run);
    // The ends are rounded before the subtraction: 10.4 and 12.6 become 10 and 13, so the length
    // is 3, not 2.2. The absolute value keeps it positive where coordinates fall.
    r.length = std::fabs(std::floor(r.end + 0.5) - std::floor(r.start + 0.5));
    r.spdPrk = aprinfo.GetSpeeds(x);
    r.bpd_radius = aprinfo.GetPassportRadius(x);
}

// Runs of the frame points of the type under the condition: an invalid
// point closes the open run; each finished run longer than 1 m is handed
// over. The run open at the end is closed too.
template <class Take>
void BallastRuns(VDataSet& ds, int32_t type, const VOverstepCondition& condition, Take take)
{
    const VParameter& p = ds.GetParameter(type);
    if (!p.IsLoaded())
        return;
    // The two series may differ in length; only frames present in both are read.
    const uint64_t n = std::min<uint64_t>(ds.absCoord.GetCount(), p.GetCount());
    VFindExcess finder;
    auto drain = [&]
    {
        // Short runs are popped as well, so they do not block the queue. The test uses the run's
        // own length, not the rounded one stored in the record.
        for (; finder.Ready(); finder.Pop())
            if (finder.Front()->GetLength() > 1)
                take(*finder.Front());
    };
    for (uint64_t i = 0; i < n; ++i)
    {
        const VPoint point = ds.GetFramePoint(type, i);
        if (point.IsValid())
            finder.Put(point, condition);
        else
            finder.Flush();
        drain();
    }
    finder.Flush();
    drain();
}

constexpr double BallastBig = std::numeric_limits<double>::max();
} // namespace

bool VBallastArmOverstepList::Load(VDataSet& ds)
{
    return LoadOnce([&] { Calculate(ds); });
}

void VBallastArmOverstepList::Calculate(VDataSet& ds)
{
    // Read once per calculation, so all runs are judged by the same threshold even if the options
    // change meanwhile.
    const double t = VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance())
                         .GetOption(L"BALLAST_ARM_THRESHOLD")
                         ->GetDouble();
    const VRangeCondition narrow(VInterval(0, t, true, false), VInterval(0, BallastBig));
    const int32_t side = GetSide();
    // The same test on the side sets the record type below: parameter 228 goes with 10063 and 229
    // with 10064, so change them together.
    BallastRuns(ds, side == -1 ? 228 : 229, narrow,
                [&](const VExcess& run)
                {
                    auto r = std::make_shared<VBallastArmOverstep>();
                    BallastRunFields(*r, run, ds.aprinfo);
                    const double x = std::floor(r->absCoord + 0.5);
                    // The arm record keeps the run's minimum, while the depth record keeps its
                    // mean.
                    r->value = std::floor(r->minValue + 0.5);
                    r->side = side;
                    r->type = side == -1 ? 10063 : 10064;
                    r->sleeperType = ds.aprinfo.GetSpalaType(x);
                    // No way-class record means the first class.
                    const int32_t wayClass = ds.aprinfo.GetWayClass(x);
                    r->lineClass = wayClass < 0 ? 1 : wayClass;
                    GetRecords().push_back(r);
                });
}

bool VBallastDepthOverstepList::Load(VDataSet& ds)
{
    return LoadOnce([&] { Calculate(ds); });
}

void VBallastDepthOverstepList::Calculate(VDataSet& ds)
{
    // The limit is repeated as the record's norma below; the two must stay equal.
    const VRangeCondition low(VInterval(0, 75, true, false), VInterval(0, BallastBig));
    BallastRuns(ds, 137, low,
                [&](const VExcess& run)
                {
                    auto r = std::make_shared<VBallastDepthOverstep>();
                    BallastRunFields(*r, run, ds.aprinfo);
                    r->norma = 75;
                    // Rounding can reach the norm: a mean of 74.6 is stored as 75.
                    r->value = std::floor(run.GetMeanValue() + 0.5);
                    r->type = 10065;
                    r->sleeperType = ds.aprinfo.GetSpalaType(std::floor(r->absCoord + 0.5));
                    GetRecords().push_back(r);
                });
}

bool VSleeperList::Load(VDataSet& ds)
{
    if (loaded)
        return true;
    // Emptied before the checks, so a failed load leaves no earlier records behind.
    items.clear();
    if (!ds.dpp.IsLoaded() || !ds.absCoord.IsLoaded() || !ds.aprinfo.isLoaded ||
        !ds.sleepers.IsLoaded())
    {
        SetStatus(std::wstring());
        return false;
    }
    const uint64_t n = ds.absCoord.GetCount();
    const std::vector<VUgon>& marks = ds.sleepers.GetItems();
    // All marks are checked before any record is built, since their indexes are used unchecked
    // below. With 1000 frames, index 1000 fails the whole load.
    for (const VUgon& m : marks)
        if (m.index >= n || m.index >= ds.dpp.GetCount())
        {
            SetStatus(STATUS_BAD_RECORD);
            return false;
        }
    const std::vector<double>& c = ds.absCoord.GetValues();
    VParameter& percent = ds.GetParameter(137);
    // The count check lets the averaging below read any frame under n without a test of its own.
    const bool depths = ds.GetParameter(230).IsLoaded() && ds.GetParameter(231).IsLoaded() &&
                        percent.IsLoaded() && percent.GetCount() >= n;
    // Leaves the target untouched when the parameter is not loaded or too short, so the record
    // keeps its initial value.
    auto valueAt = [&](int32_t type, uint64_t i, double& out)
    {
        const VParameter& p = ds.GetParameter(type);
        if (p.IsLoaded() && i < p.GetCount())
            out = p.GetValues()[i];
    };
    // The first and last marks get no record: five marks give three, and two or fewer give none.
    // Adding to k avoids subtracting from an unsigned size, which would wrap for an empty list.
    for (uint64_t k = 1; k + 1 < marks.size(); ++k)
    {
        const uint64_t b = marks[k].index;
        VSleeperRecord r;
        r.dpp = ds.dpp.GetValues()[b];
        r.coordinate = c[b];
        r.wayCoord = ds.aprinfo.GetRealCoord(c[b]);
        r.sleeperType = ds.aprinfo.GetSpalaType(c[b]);
        r.railType = ds.aprinfo.GetRailType(c[b]);
        auto mean = [&](uint64_t from, uint64_t to)
        {
            double sum = 0;
            for (uint64_t i = from; i <= to; ++i)
                sum += percent.GetValues()[i];
            return sum / static_cast<double>(to - from + 1);
        };
        // The boxes reach from the frame before the sleeper and to the frame
        // after it.
        if (depths && b > 0)
            r.fillingBefore = mean(b - 1, b);
        // At the last frame there is no frame after, and fillingAfter keeps its initial value.
        if (depths && b + 1 < n)
            r.fillingAfter = mean(b, b + 1);
        valueAt(228, b, r.shoulderLeft);
        valueAt(229, b, r.shoulderRight);
        double zshp = 0;
        valueAt(132, b, zshp);
        r.zshp = std::fabs(zshp);
        items.push_back(r);
    }
    // Sleepers with equal coordinates stay in mark order.
    std::stable_sort(items.begin(), items.end(),
                     [](const VSleeperRecord& a, const VSleeperRecord& b)
                     { return a.coordinate < b.coordinate; });
    // Set only after success, so a load that failed is tried again on the next call.
    loaded = true;
    SetStatus(std::wstring());
    return true;
}
