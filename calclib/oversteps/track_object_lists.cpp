/*
 * Builds the switch list and the rail list of a loaded ride; each is filled by its Load, which
 * does nothing more once it has succeeded. The switch list copies the section's switches, moves
 * them to the operator's marks and only then gathers wear, because the sampled extent follows the
 * moved point. The rail list passes one side's gaps and lengths to Build, which checks their
 * frames, derives a common length scale and joins each kept rail to its nearest gaps.
 */
#include "calclib/oversteps/track_object_lists.h"

#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/header_fields.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The corrupt flags may be shorter than the values; an index past them counts as no fault.
bool TrackObjectFault(const VParameter& p, uint64_t i)
{
    return i < p.GetCorrupt()->GetSize() && p.IsCorrupt(i);
}

// The switch-point flags of an operator mark: left and right, by the
// operator and by the rail-profile system.
constexpr int SwitchMarkFlags[] = {7, 8, 11, 12};

bool IsSwitchMark(const VOpMark& mark)
{
    for (int f : SwitchMarkFlags)
        if (mark.flags.Get(f))
            return true;
    return false;
}

// The item whose frame is nearest to the frame, the first of equals; the
// items in ascending frame order. Null for none. hint: where the previous
// search of a rising series of frames ended; the halving starts from there
// with steps doubling ahead, or over the whole list for a frame behind it.
const VZazor* NearestGap(const std::vector<VZazor>& gaps, uint64_t frame, size_t& hint)
{
    if (gaps.empty())
        return nullptr;
    auto less = [](const VZazor& g, uint64_t f) { return g.index < f; };
    size_t lo = 0;
    size_t hi = gaps.size();
    if (hint < gaps.size() && gaps[hint].index < frame)
    {
        lo = hint;
        size_t step = 1;
        // The item at lo stays before the frame, and hi takes in the probe that stopped the loop.
        // From hint 0 with the answer at item 6, the probes are 1, 3 and 7, so items 3 to 7 are
        // searched.
        while (lo + step < gaps.size() && gaps[lo + step].index < frame)
        {
            lo += step;
            step *= 2;
        }
        hi = std::min(gaps.size(), lo + step + 1);
    }
    auto it = std::lower_bound(gaps.begin() + static_cast<std::ptrdiff_t>(lo),
                               gaps.begin() + static_cast<std::ptrdiff_t>(hi), frame, less);
    hint = static_cast<size_t>(it - gaps.begin());
    hint = hint == 0 ? 0 : hint - 1;
    if (it == gaps.end())
        return &gaps.back();
    if (it == gaps.begin())
        return &*it;
    // Of equal frames below, the first.
    auto below = std::prev(it);
    // Neither unsigned difference can wrap, as below lies before the frame and it does not. With
    // gaps at 200, 200 and 320 and frame 260 both are 60; the tie goes to the lower side, and the
    // walk back ends at the first 200.
    const uint64_t up = it->index - frame;
    const uint64_t down = frame - below->index;
    if (down <= up)
    {
        const uint64_t index = below->index;
        while (below != gaps.begin() && std::prev(below)->index == index)
            --below;
        return &*below;
    }
    return &*it;
}
} // namespace

// Adds to points and the totals without resetting them, so a second call would count the same
// frames twice.
void VRailSwitchRecord::CollectWear(const VParameter& wearLeft, const VParameter& wearRight,
                                    const VAbsCoordData& absCoord)
{
    if (record.side != -1 && record.side != 1)
        return;
    const VParameter& wear = record.side == -1 ? wearLeft : wearRight;
    if (!wear.IsLoaded())
        return;
    const double a = record.dir != 0 ? record.frontEnd : record.base;
    const double b = record.dir != 0 ? record.rearEnd : record.end;
    // Both ends move with the switch point: with o 500, measured 502.5 and ends 498 and 530, wear
    // is taken from 500.5 to 532.5.
    const double shift = measured - record.o;
    const int64_t from = absCoord.FindIndex(shift + std::min(a, b), false);
    const int64_t to = absCoord.FindIndex(shift + std::max(a, b), false);
    if (from < 0 || to < 0)
        return;
    const std::vector<double>& c = absCoord.GetValues();
    // The frame found for the far end is left out. The wear may have fewer values than there are
    // coordinates, hence the break.
    for (uint64_t i = static_cast<uint64_t>(from); i < static_cast<uint64_t>(to); ++i)
    {
        if (i >= wear.GetCount())
            break;
        const double v = wear.GetValues()[i];
        const bool fault = TrackObjectFault(wear, i);
        points.emplace_back(c[i], v, fault);
        // A faulty value stays in points with its flag but out of the totals. While count is 0,
        // minimum and maximum hold their starting limits, so test count before using them.
        if (fault)
            continue;
        count += 1;
        sum += v;
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
    }
}

void VRailSwitchList::CorrectSwitch(double y, double distance)
{
    VRailSwitchRecord* nearest = nullptr;
    for (VRailSwitchRecord& s : items)
        if (!nearest || std::fabs(s.measured - y) < std::fabs(nearest->measured - y))
            nearest = &s;
    // The comparison uses measured, which an earlier mark may have changed. With distance 10 and a
    // lone switch at 100, marks at 108 and then 116 move it to 108 and on to 116; a mark exactly
    // 10 away moves nothing.
    if (nearest && std::fabs(nearest->measured - y) < distance)
        nearest->measured = y;
}

bool VRailSwitchList::Load(VDataSet& ds)
{
    if (loaded)
        return true;
    items.clear();
    switches.clear();
    for (const VAprinfoSwitchRecord& s : ds.aprinfo.GetSectionSwitches())
        switches.push_back(s);
    rideDate = ds.aprinfo.dateRide;
    wayDescription = ds.aprinfo.GetWayDescription();
    const char* name = reinterpret_cast<const char*>(ds.header.data() + header_field::WAY_NAME);
    // The name may fill its field without a closing zero byte, so the scan stops at 32 bytes.
    wayText = DecodeText(std::string(name, strnlen(name, 32)));
    for (const VAprinfoSwitchRecord& s : switches)
    {
        VRailSwitchRecord r;
        r.record = s;
        r.measured = s.o;
        items.push_back(r);
    }
    const double distance =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance())
            .GetOption(L"MAX_SWITCH_CORRECTION_DISTANCE")
            ->GetDouble();
    const std::vector<double>& c = ds.absCoord.GetValues();
    for (const VOpMark& mark : ds.opMarks.GetItems())
        if (mark.index < c.size() && IsSwitchMark(mark))
            CorrectSwitch(c[mark.index], distance);
    for (VRailSwitchRecord& r : items)
        r.CollectWear(ds.GetParameter(74), ds.GetParameter(75), ds.absCoord);
    loaded = true;
    SetStatus(std::wstring());
    return true;
}

// The caller must keep gap.index below the coordinate count, as that read is not tested. The dpp
// and temperature reads are, and a series that is too short leaves its fields at their defaults.
VJointSide MakeJointRecord(const VZazor& gap, const VDPPData& dpp, const VAbsCoordData& absCoord,
                           const VAprinfo& aprinfo, const VParameter& temperature, int32_t kind)
{
    VJointSide j;
    j.index = gap.index;
    j.gap = gap.value;
    if (gap.index < dpp.GetCount())
        j.dpp = dpp.GetValues()[gap.index];
    j.absCoord = absCoord.GetValues()[gap.index];
    if (temperature.IsLoaded() && gap.index < temperature.GetCount())
    {
        j.temperatureLoaded = true;
        j.temperature = temperature.GetValues()[gap.index];
    }
    j.wayCoord = aprinfo.GetRealCoord(j.absCoord);
    j.kind = kind;
    j.stepVertical = -1;
    j.stepHorizontal = -1;
    j.rating2 = 3;
    return j;
}

bool VRailList::Load(VDataSet& ds)
{
    if (loaded)
        return true;
    const bool left = side == -1;
    // A failed Build leaves loaded false, so the next call tries again.
    if (!Build(left ? ds.GetZazorListLeft() : ds.GetZazorListRight(),
               left ? ds.railLenLeft : ds.railLenRight, ds.dpp, ds.absCoord, ds.aprinfo,
               ds.GetParameter(left ? 40 : 41), ds.GetParameter(84), ds.GetMoveDirection()))
        return false;
    loaded = true;
    return true;
}

bool VRailList::Build(const VZazorList& gapList, const VZazorList& lengths, const VDPPData& dpp,
                      const VAbsCoordData& absCoord, const VAprinfo& aprinfo,
                      const VParameter& temperature, const VParameter& wear, int direction)
{
    items.clear();
    SetStatus(std::wstring());
    if (lengths.GetItems().empty())
        return true;
    const std::vector<double>& c = absCoord.GetValues();
    const uint64_t n = c.size();
    auto outside = [n](const VZazor& z) { return z.index >= n; };
    // Coordinates are later read at these frames without a test, so a single frame at or past n
    // rejects the whole list.
    if (n == 0 || std::any_of(lengths.GetItems().begin(), lengths.GetItems().end(), outside) ||
        std::any_of(gapList.GetItems().begin(), gapList.GetItems().end(), outside))
    {
        SetStatus(L"Ошибка при загрузке длин рельсов");
        return false;
    }
    // The halving search wants the gaps in frame order, as they are stored.
    auto byFrame = [](const VZazor& a, const VZazor& b) { return a.index < b.index; };
    std::vector<VZazor> sorted;
    const bool inOrder =
        std::is_sorted(gapList.GetItems().begin(), gapList.GetItems().end(), byFrame);
    if (!inOrder)
    {
        sorted = gapList.GetItems();
        // Stable, so that gaps of equal frame keep their list order, on which the choice among
        // them depends.
        std::stable_sort(sorted.begin(), sorted.end(), byFrame);
    }
    const std::vector<VZazor>& gaps = inOrder ? gapList.GetItems() : sorted;
    double sum = 0;
    for (const VZazor& g : gaps)
        sum += g.value / 100.0;
    const double first = c.front();
    const double last = c.back();
    auto inside = [&](double p, double t) { return p >= first && p + t <= last; };
    double total = 0;
    for (const VZazor& r : lengths.GetItems())
    {
        const double p = direction < 0 ? c[r.index] : c[r.index] - r.value;
        if (inside(p, r.value))
            total += r.value;
    }
    const double f = c[lengths.GetItems().front().index];
    const double g = c[lengths.GetItems().back().index];
    // With closing joints 505 apart, rails adding up to 495 and gaps to 5, k is 505 / 500 = 1.01.
    // The test for a positive sum avoids a division by zero.
    const double k =
        RAIL_LENGTH_SCALE::Instance().value && sum + total > 0 ? std::fabs(f - g) / (sum + total)
                                                               : 1.0;
    const bool wearLoaded = wear.IsLoaded();
    items.reserve(lengths.GetItems().size());
    // Starts and ends are two series of frames, so each has its own hint; a shared one would lie
    // ahead of many starts and force searches of the whole list.
    size_t startHint = 0;
    size_t endHint = 0;
    for (const VZazor& r : lengths.GetItems())
    {
        const uint64_t j = r.index;
        const double t = r.value;
        uint64_t startFrame, endFrame;
        if (direction > 0)
        {
            endFrame = j;
            startFrame = static_cast<uint64_t>(absCoord.FindIndex(c[j] - t * k, true));
        }
        else
        {
            startFrame = j;
            endFrame = static_cast<uint64_t>(absCoord.FindIndex(t * k + c[j], true));
        }
        const VZazor* ws = NearestGap(gaps, startFrame, startHint);
        const VZazor* we = NearestGap(gaps, endFrame, endHint);
        const double s = direction < 0 ? c[j] : c[j] - t;
        VRailRecord rail;
        if (wearLoaded)
        {
            double largest = std::numeric_limits<double>::lowest();
            double total = 0;
            uint64_t count = 0;
            const uint64_t a = std::min(startFrame, endFrame);
            const uint64_t b = std::max(startFrame, endFrame);
            // Both end frames count. Wears of 2.4, 3.1 and 4.6 give a maximum of 5 and a mean of
            // 10.1 / 3, rounded to 3.
            for (uint64_t i = a; i <= b && i < wear.GetCount(); ++i)
                if (!TrackObjectFault(wear, i))
                {
                    largest = std::max<double>(largest, wear.GetValues()[i]);
                    total += wear.GetValues()[i];
                    ++count;
                }
            if (count)
            {
                rail.maxWear = std::floor(largest + 0.5);
                rail.meanWear = std::floor(total / static_cast<double>(count) + 0.5);
            }
        }
        // Without gaps both pointers are null and no rail is kept, yet Build still returns true;
        // items can hold fewer entries than lengths.
        if (!ws || !we || !inside(s, t))
            continue;
        rail.endJoint =
            MakeJointRecord(*we, dpp, absCoord, aprinfo, temperature, we->corrupt ? 1 : 0);
        rail.startJoint =
            MakeJointRecord(*ws, dpp, absCoord, aprinfo, temperature, ws->corrupt ? 1 : 0);
        rail.item = r;
        rail.wayStart = aprinfo.GetRealCoord(s);
        // The scaled length is rounded to 0.01: 12.5 at a k of 1.001 is 12.5125 and adds 12.51.
        rail.wayEnd = aprinfo.GetRealCoord(s + std::floor(t * k * 100 + 0.5) / 100);
        rail.scale = k;
        rail.start = s;
        items.push_back(rail);
    }
    return true;
}
