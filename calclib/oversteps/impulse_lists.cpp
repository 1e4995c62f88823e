/*
 * Finds impulse oversteps on one rail and gathers per-km statistics of the same kind of series.
 * Each list's Load prepares the data set, runs Calculate and marks the list loaded, after which
 * further calls return at once. Both lists share ImpulseSourceType, which picks the series by the
 * options, and the speed-band table behind FindImpulseThreshold. The overstep list passes frames
 * through a run finder and then filters whole runs, while the statistics filter frame by frame.
 * Options are read at each use, so a change between loading and calculating could select a
 * different series.
 */
#include "calclib/oversteps/impulse_lists.h"

#include "baselib/search.h"
#include "baselib/singleton.h"
#include "calclib/dataset/data_set.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/debug_values.h"
#include "calclib/oversteps/ride_quality_oversteps.h"
#include "calclib/oversteps/run_fields.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
const VCalcOptions& ImpulseOptions()
{
    return VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance());
}

double ImpulseThreshold10()
{
    return ImpulseOptions().GetOption(L"IMPULSE_THRESHOLD10")->GetDouble();
}

struct ImpulseThresholdRow
{
    VInterval values;
    // Both ends of the speed band belong to it.
    int32_t from;
    int32_t to;
    int32_t base;
};

const std::vector<ImpulseThresholdRow>& ImpulseThresholdRows()
{
    // Built on the first call and kept, giving one row for each of the five bands and three bases.
    // The bands join without a gap because speeds are whole numbers: 60 falls in the first, 61 in
    // the second.
    static const std::vector<ImpulseThresholdRow> rows = []
    {
        struct Band
        {
            int32_t from, to;
            double b2[2], b7[2], b15[2];
        };
        const Band bands[] = {{0, 60, {0.05, 0.6}, {0.2, 1.0}, {0.3, 1.3}},
                              {61, 100, {0.04, 0.5}, {0.15, 0.9}, {0.2, 1.2}},
                              {101, 140, {0.03, 0.4}, {0.1, 0.8}, {0.15, 1.1}},
                              {141, 200, {0.02, 0.3}, {0.08, 0.7}, {0.1, 1.0}},
                              {201, 250, {0.01, 0.2}, {0.06, 0.6}, {0.07, 0.9}}};
        std::vector<ImpulseThresholdRow> out;
        for (const Band& b : bands)
        {
            out.push_back({VInterval(b.b2[0], b.b2[1], false, false), b.from, b.to, 2});
            out.push_back({VInterval(b.b7[0], b.b7[1], false, false), b.from, b.to, 7});
            out.push_back({VInterval(b.b15[0], b.b15[1], false, false), b.from, b.to, 15});
        }
        return out;
    }();
    return rows;
}

bool ImpulseFault(const VParameter& p, uint64_t i)
{
    // The corrupt marks may be fewer than the values; a frame beyond their end counts as not
    // faulty, and the size test keeps the index in range.
    return i < p.GetCorrupt()->GetSize() && p.IsCorrupt(i);
}

// The six sources of the statistics in row order.
struct ImpulseSeries
{
    int32_t base;
    int32_t side;
};
// The two sides of a base stand next to each other, so row k belongs to base number k / 2.
// VRailJaggyKmList::Calculate relies on this order.
constexpr ImpulseSeries ImpulseRows[] = {{2, -1}, {2, 1}, {7, -1}, {7, 1}, {15, -1}, {15, 1}};
} // namespace

VInterval FindImpulseThreshold(int32_t base, int32_t speed)
{
    // An unset speed (-1) ranks above every band.
    if (speed >= 0)
        for (const ImpulseThresholdRow& row : ImpulseThresholdRows())
            if (row.base == base && speed >= row.from && speed <= row.to)
                return row.values;
    // An open interval from 0 to 0 admits no value, so frames with such a speed drop out of the
    // statistics. For base 7 at 80 km/h the loop above returns 0.15 to 0.9 instead.
    return VInterval(0, 0, false, false);
}

int32_t ImpulseSourceType(int32_t side, int32_t base)
{
    if (base == 10)
    {
        // The 1.0 m base has no series of its own here and borrows one: setting 1 takes base 2,
        // setting 2 base 7, any other value base 15.
        const int32_t source = IMPULSE_RANGE10_SOURCE::Instance().value;
        base = source == 1 ? 2 : source == 2 ? 7 : 15;
    }
    const bool ppr = ImpulseOptions().GetOption(L"IMPULSE_SOURCE")->Is(L"ППР");
    const int32_t left = base == 2 ? (ppr ? 213 : 159) : base == 7 ? (ppr ? 215 : 161)
                                                                   : (ppr ? 217 : 163);
    // The right rail's type follows the left one directly: base 7 under ППР gives 215 on the left
    // and 216 on the right.
    return side == -1 ? left : left + 1;
}

bool VImpulseCondition::Check(double value, double) const
{
    if (base == 10)
        return value > ImpulseThreshold10();
    return value > FindImpulseThreshold(base, speed).end;
}

VImpulseOverstep::VImpulseOverstep(const VExcess& run, int32_t side, bool welded, int32_t base,
                                   const VAprinfo& aprinfo)
    : base(base)
{
    // The position comes first because the coordinate read next, and with it the speeds and the
    // norm, depends on it.
    FillRunPosition(*this, run);
    const double x = std::floor(absCoord + 0.5);
    wayCoord = aprinfo.GetRealCoord(x);
    FillRunExtremes(*this, run);
    // Rounded to hundredths, halves upwards: 1.237 becomes 1.24.
    value = std::floor(maxValue * 100 + 0.5) / 100;
    length = GetRangeLength(start, end);
    this->side = side;
    type = 0;
    degree = 0;
    spdPrk = aprinfo.GetSpeeds(x);
    spdRestriction = spdPrk;
    norma = base == 10 ? ImpulseThreshold10()
                       : FindImpulseThreshold(base, spdPrk.GetMaxSpeed()).end;
    if (welded)
        AddComment(L"свар.ст.");
}

bool VImpulseOverstepList::Load(VDataSet& ds)
{
    if (IsLoaded())
        return true;
    if (!ds.IsLoaded(1))
        ds.Load(1);
    if (!ds.IsLoaded(175))
        ds.Load(175);
    ds.Load(20);
    GetRecords().clear();
    // Only the 1.0 m lists are searched; the others are loaded empty.
    if (GetBase() == 10)
    {
        // The source is checked but not loaded here, so the caller must have loaded it. On failure
        // the list stays empty and unloaded, and a later call tries again.
        if (!ds.GetParameter(ImpulseSourceType(GetSide(), 10)).IsLoaded())
        {
            SetStatus(StatusText(STATUS_PARAMETER_NOT_LOADED));
            return false;
        }
        Calculate(ds);
    }
    RebuildShown();
    SetLoaded(true);
    SetStatus(std::wstring());
    return true;
}

void VImpulseOverstepList::Calculate(VDataSet& ds)
{
    const int32_t side = GetSide();
    const int32_t base = GetBase();
    const VParameter& source = ds.GetParameter(ImpulseSourceType(side, base));
    const std::vector<double>& c = ds.absCoord.GetValues();
    // Coordinates and values can differ in number; the shorter one bounds the loop.
    const uint64_t n = std::min<uint64_t>(c.size(), source.GetCount());
    VFindExcess finder;
    for (uint64_t i = 0; i < n; ++i)
    {
        const bool corrupt = ImpulseFault(source, i);
        if (corrupt || ds.sideways.IsOnSideway(i))
            continue;
        // The comparison uses tenths: with a threshold of 1.0, a reading of 1.04 becomes 1.0 and
        // is not above it, while 1.05 would round up.
        const double value = std::floor(source.GetValues()[i] * 10 + 0.5) / 10;
        finder.Put(VPoint(c[i], value, corrupt),
                   VImpulseCondition(base, ds.aprinfo.GetSpeeds(c[i]).GetMaxSpeed()));
    }
    finder.Flush();
    for (; finder.Ready(); finder.Pop())
    {
        // This refers to the finder's front run, which Pop removes, so the run must not be used
        // after the loop step.
        const VExcess& run = *finder.Front();
        const double m = run.GetMiddleCoord();
        if (run.HasCorrupt() || ds.aprinfo.IsOnSwitch(m))
            continue;
        const bool nearJoint = ds.complexJoints.IsNearJoint(m);
        const bool welded = ds.complexJoints.IsNearJointOfKind(m, side);
        // A run is kept away from joints, or near a welded joint of its own side.
        if (!nearJoint || welded)
            GetRecords().push_back(
                std::make_shared<VImpulseOverstep>(run, side, welded, base, ds.aprinfo));
    }
}

void VRunningStat::Put(double x)
{
    count += 1;
    if (x > maximum)
        maximum = x;
    // The sum must include x before the variance step, which uses the new mean. For 1, 3, 5 the
    // variance goes 0, then 0 + 1 / 1 = 1, then 2 * 1 / 3 + 4 / 2 = 2.67. The first value is left
    // out of that step, since it would divide by zero.
    sum += x;
    if (count > 1)
    {
        const double c = static_cast<double>(count);
        variance = (c - 1) * variance / c + std::pow(x - sum / c, 2) / (c - 1);
    }
}

bool VRailJaggyKmList::Load(VDataSet& ds)
{
    if (loaded)
        return true;
    ds.Load(4);
    ds.Load(42);
    ds.Load(43);
    if (!ds.IsLoaded(175))
        ds.Load(175);
    bool sources = ds.absCoord.IsLoaded();
    for (const ImpulseSeries& s : ImpulseRows)
    {
        const int32_t type = ImpulseSourceType(s.side, s.base);
        // Unlike the overstep list, this one loads its sources itself, and goes on through all six
        // even after one is missing.
        ds.Load(type);
        sources = sources && ds.GetParameter(type).IsLoaded();
    }
    ds.Load(20);
    if (!sources)
    {
        loaded = false;
        SetStatus(std::wstring());
        return false;
    }
    Calculate(ds);
    loaded = true;
    SetStatus(std::wstring());
    return true;
}

void VRailJaggyKmList::Calculate(VDataSet& ds)
{
    items.clear();
    const std::vector<double>& c = ds.absCoord.GetValues();
    // Taking the first and last coordinate below needs at least one frame.
    if (c.empty())
        return;
    const VParameter* sources[6];
    for (int k = 0; k < 6; ++k)
        sources[k] = &ds.GetParameter(ImpulseSourceType(ImpulseRows[k].side, ImpulseRows[k].base));
    const double range = JOINT_DETECTION_RANGE::Instance().value;
    const bool byJoints = ImpulseOptions().GetOption(L"JOINT_COORDINATE_SOURCE")->Is(L"КОС");
    // Coordinates of the operator marks, ascending, for the halving search.
    std::vector<double> marks;
    for (const VOpMark& m : ds.opMarks.GetItems())
        if (m.index < c.size())
            marks.push_back(c[m.index]);
    std::sort(marks.begin(), marks.end());
    auto nearMark = [&](double x)
    {
        // The first mark not below x - range decides. With range 2 and marks 10 and 20, x = 12
        // finds 10 and is near, while x = 15 finds 20, beyond 17, and is not.
        auto it = std::lower_bound(marks.begin(), marks.end(), x - range);
        return it != marks.end() && *it <= x + range;
    };

    const auto kms = ds.aprinfo.GetKms(c.front(), c.back(), true);
    for (const auto& km : kms)
    {
        const int64_t fromIndex = ds.absCoord.FindIndex(km.base, true);
        const int64_t toIndex = ds.absCoord.FindIndex(km.end, true);
        // Tested while still signed, as a negative index would turn into a huge one after the
        // casts.
        if (fromIndex < 0 || toIndex < fromIndex)
            continue;
        const uint64_t from = static_cast<uint64_t>(fromIndex);
        const uint64_t to = static_cast<uint64_t>(toIndex);
        VRailJaggyKmRecord record;
        record.km = (boost::wformat(L"%1%") % km.km).str();
        record.start = c[from];
        record.end = c[to];
        VRunningStat stats[6];
        for (uint64_t i = from; i <= to; ++i)
        {
            const double x = c[i];
            if (ds.sideways.IsOnSideway(i) || ds.aprinfo.IsOnSwitch(x))
                continue;
            if (byJoints ? ds.complexJoints.IsNearJoint(x) : nearMark(x))
                continue;
            // Read for each frame, so the admitted intervals follow a speed change inside the km.
            const int32_t speed = ds.aprinfo.GetSpeeds(x).GetMaxSpeed();
            const VInterval admitted[3] = {FindImpulseThreshold(2, speed),
                                           FindImpulseThreshold(7, speed),
                                           FindImpulseThreshold(15, speed)};
            for (int k = 0; k < 6; ++k)
            {
                const VParameter& p = *sources[k];
                if (i >= p.GetCount() || ImpulseFault(p, i))
                    continue;
                const double v = p.GetValues()[i];
                if (admitted[k / 2].Contains(v))
                    stats[k].Put(v);
            }
        }
        // All frames of the km count, including those skipped above: 400 admitted values in 1000
        // frames give a share of 0.4.
        const double n = static_cast<double>(to - from + 1);
        for (int k = 0; k < 6; ++k)
        {
            VRailJaggyRow row;
            row.base = ImpulseRows[k].base;
            row.side = ImpulseRows[k].side;
            // A series without values keeps the row's zeros, which avoids a division by zero and
            // the lowest() start value as maximum. The row is still added, so positions stay
            // fixed.
            if (stats[k].count > 0)
            {
                row.maximum = stats[k].maximum;
                row.mean = stats[k].sum / static_cast<double>(stats[k].count);
                row.deviation = std::sqrt(stats[k].variance);
                row.share = static_cast<double>(stats[k].count) / n;
            }
            record.rows.push_back(row);
        }
        items.push_back(std::move(record));
    }
}
