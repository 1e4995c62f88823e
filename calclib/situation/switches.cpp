// Switches and insulated joints of the ride situation: the corrections that
// the ride's detectors report, the switch queries of the detectors and the
// switch table written at ride end.
#include "calclib/situation/situation.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/detect_options.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <limits>
#include <locale>
#include <stdexcept>

namespace
{
// The halving search of an ordered sequence: the first position whose key
// is not below v.
template <class Seq, class Key> size_t FirstNotBelow(const Seq& items, double v, Key key)
{
    // The keys must ascend. [lo, hi) holds the positions still open, and mid stays below hi, so
    // each round shrinks it. With keys 10, 20, 30 and v = 20 the answer is 1; when all keys are
    // below v it is the size, and a scan from there visits nothing. A NaN v compares false with
    // each key and gives 0, a scan from the start.
    size_t lo = 0;
    size_t hi = items.size();
    while (lo < hi)
    {
        size_t mid = lo + (hi - lo) / 2;
        if (key(items[mid]) < v)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Testing the two ends is enough, since an interval has no gap between them.
bool Covers(const VInterval& outer, const VInterval& inner)
{
    return outer.Contains(inner.begin) && outer.Contains(inner.end);
}

// The second field is true while no detector correction has been received for the switch, so the
// caller can tell a purely a-priori position from a corrected one.
VSwitchAnswer Found(const VSituationSwitch& s)
{
    return {true, s.corrections.empty()};
}

// The lowest coordinate at which any switch query can meet s: its ends,
// centre and frog, shifted by a correction below zero, less 10 m (the search
// interval reaches 10 m past the rear, the frog zone 7.5 m around the frog).
// Minus infinity when a coordinate is not a number, so that no scan stops at it.
double LowestReach(const VSituationSwitch& s)
{
    const double own[] = {s.base, s.end, s.frontEnd, s.rearEnd, s.o, s.x};
    double low = std::numeric_limits<double>::infinity();
    for (double v : own)
    {
        // std::min(low, v) keeps low when v is NaN, so without this test the coordinate would be
        // dropped silently.
        if (std::isnan(v))
            return -std::numeric_limits<double>::infinity();
        low = std::min(low, v);
    }
    const double correction = s.GetCorrection();
    if (std::isnan(correction))
        return -std::numeric_limits<double>::infinity();
    // With a lowest coordinate of 1000, a correction of -3 gives 987 and one of +4 gives 990. A
    // positive correction must not raise the bound, because a switch without a direction is still
    // met at its uncorrected base to end.
    return low + std::min(correction, 0.0) - 10;
}

std::string Fixed2(double v)
{
    // The classic locale keeps the decimal point whatever the global locale is; a decimal comma
    // would look like a further column of the table.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(2) << v;
    return out.str();
}
} // namespace

// Where the scans of the queries begin: the first switch whose interval ends at l - 60 or later,
// so for l = 1000 one ending at 939 is passed over. The margin keeps switches whose search
// interval or frog zone reaches past their own end. The halving relies on the interval ends
// ascending along the list.
size_t VSituation::SearchStart(double l) const
{
    return FirstNotBelow(switches->list.items, l - 60,
                         [](const VSituationSwitch& s) { return s.GetInterval().end; });
}

// One past the last switch that a scan has to visit. floors[i] is the lowest reach of switch i and
// all after it, so from the first floor above the interval on, no switch can meet it. With floors
// 100, 250, 400 and a top of 250 the answer is 2.
size_t VSituation::SearchEnd(const VInterval& interval) const
{
    const size_t count = switches->list.items.size();
    // Floors that do not match the list, or a NaN bound, give no usable limit, so the scan runs to
    // the end of the list.
    if (switches->floors.size() != count || std::isnan(interval.begin) || std::isnan(interval.end))
        return count;
    const double top = std::max(interval.begin, interval.end);
    return static_cast<size_t>(
        std::upper_bound(switches->floors.begin(), switches->floors.end(), top) -
        switches->floors.begin());
}

// Brings lows and floors up to date after switch upTo has changed; upTo equal to the count
// rebuilds both. Floors behind the changed switch do not depend on it and stay. Lows 90, 240, 200
// give floors 90, 200, 200, which ascend as the upper_bound in SearchEnd needs.
void VSituation::UpdateSwitchFloors(VSwitchState& state, size_t upTo)
{
    const auto& items = state.list.items;
    std::vector<double>& lows = state.lows;
    std::vector<double>& floors = state.floors;
    const size_t count = items.size();
    // With another number of switches the stored lows no longer belong to their positions, so they
    // are all computed again.
    if (lows.size() != count)
        upTo = count;
    lows.resize(count);
    floors.resize(count);
    if (upTo >= count)
        for (size_t i = 0; i < count; ++i)
            lows[i] = LowestReach(items[i]);
    else
        lows[upTo] = LowestReach(items[upTo]);
    // The floors from the changed switch (or the last) down to the first.
    for (size_t i = std::min(upTo + 1, count); i-- > 0;)
        floors[i] = i + 1 < count ? std::min(lows[i], floors[i + 1]) : lows[i];
}

// Attaches a detected point to the switch whose own coordinate of that point is nearest, if it is
// closer than the option's distance. Distances are taken from uncorrected coordinates, so earlier
// corrections do not influence the match. A NaN coordinate leaves best NaN, fails the comparison
// and ends in the "not found" message.
void VSituation::CorrectSwitch(const VSwitchCorrection& correction)
{
    const double threshold =
        CheckedDetectOptions().GetOption(L"MAX_SWITCH_CORRECTION_DISTANCE")->GetDouble();
    const int32_t point = correction.point;
    const double c = correction.coord;
    const auto& items = switches->list.items;
    // Switches whose point lies more than 100 m before c are not considered, however large the
    // threshold is.
    size_t start = FirstNotBelow(
        items, c - 100, [point](const VSituationSwitch& s) { return s.GetOwnCoord(point); });
    size_t nearest = BAD_INDEX;
    double best = 0;
    for (size_t i = start; i < items.size(); ++i)
    {
        double d = std::fabs(items[i].GetOwnCoord(point) - c);
        if (nearest == BAD_INDEX || d < best)
        {
            nearest = i;
            best = d;
        }
    }
    if (nearest != BAD_INDEX && best < threshold)
    {
        // Only a switch that is found changes the list: the copies drawn
        // from keep theirs.
        VSwitchState& state = switches.Write();
        // The switch is taken again by its index from the written state, since items was bound
        // before Write.
        VSituationSwitch& found = state.list.items[nearest];
        found.corrections.push_back(correction);
        // A correction below zero moves the switch's lowest reach down; with the old floors
        // SearchEnd could stop before it.
        UpdateSwitchFloors(state, nearest);
        VLogMessage(4) << (boost::wformat(L"%1% - Положение стрелки %2%") %
                           (boost::wformat(L"%.2f") % c).str() % found.num)
                              .str();
    }
    else
    {
        VLogMessage(4) << (boost::wformat(L"%1% - Положение стрелки (не найдена в БПД) x") %
                           (boost::wformat(L"%.2f") % c).str())
                              .str();
    }
}

// Answers with the first matching switch in list order, not the nearest. With intersect a touch of
// the search interval is enough, otherwise the interval must lie wholly inside it. A switch with
// an unknown side (0) matches either side.
VSwitchAnswer VSituation::FindSwitch(const VInterval& interval, int32_t side, bool intersect) const
{
    for (size_t i = SearchStart(interval.begin), last = SearchEnd(interval); i < last; ++i)
    {
        const VSituationSwitch& s = switches->list.items[i];
        VInterval search = s.GetSearchInterval();
        bool hit = intersect ? search.Intersects(interval) : Covers(search, interval);
        if (hit && s.IsOnSide(side))
            return Found(s);
    }
    return {};
}

// Uses the plain interval, without the 10 m behind the rear that FindSwitch adds, and ignores the
// side.
VSwitchAnswer VSituation::FindSwitchInRange(const VInterval& interval) const
{
    for (size_t i = SearchStart(interval.begin), last = SearchEnd(interval); i < last; ++i)
        if (switches->list.items[i].GetInterval().Intersects(interval))
            return Found(switches->list.items[i]);
    return {};
}

VSwitchAnswer VSituation::FindSwitchAt(double x) const
{
    return FindSwitchInRange(VInterval(x, x));
}

VSwitchAnswer VSituation::FindSwitch1to22(const VInterval& interval) const
{
    for (size_t i = SearchStart(interval.begin), last = SearchEnd(interval); i < last; ++i)
    {
        const VSituationSwitch& s = switches->list.items[i];
        if (s.GetInterval().Intersects(interval) && Is1to22Mark(s.cross_mark))
            return Found(s);
    }
    return {};
}

// The counterpart of FindSwitch's side test: finds a switch whose known branch side does not match
// the given one. Switches with side 0 are skipped here, whereas FindSwitch accepts them.
VSwitchAnswer VSituation::GetSwitchSideCorrection(const VInterval& interval, int32_t side,
                                                  bool intersect) const
{
    for (size_t i = SearchStart(interval.begin), last = SearchEnd(interval); i < last; ++i)
    {
        const VSituationSwitch& s = switches->list.items[i];
        VInterval range = s.GetInterval();
        bool hit = intersect ? range.Intersects(interval) : Covers(range, interval);
        if (!hit)
            continue;
        int32_t switchSide = s.GetSide();
        // For side 1 and direction 1, a switch side of 1 gives 1 != -1 and is found; a switch side
        // of -1 gives -1 and is passed over.
        if (switchSide != 0 && s.GetDirection() * switchSide != -side)
            return Found(s);
    }
    return {};
}

bool VSituation::IsSwitchOnSide(const VInterval& interval, int32_t side) const
{
    for (size_t i = SearchStart(interval.begin), last = SearchEnd(interval); i < last; ++i)
    {
        const VSituationSwitch& s = switches->list.items[i];
        // The coordinate first: the side reads the options and the marks.
        if (interval.Contains(s.GetCorrectedCoord(2)) && s.GetDirection() * s.GetSide() == -side)
            return true;
    }
    return false;
}

bool VSituation::IsSwitchFrontInRange(const VInterval& interval) const
{
    for (size_t i = SearchStart(interval.begin), last = SearchEnd(interval); i < last; ++i)
        if (interval.Contains(switches->list.items[i].GetCorrectedFront()))
            return true;
    return false;
}

// Side 0 asks for a rear joint of any side and then skips the side test.
bool VSituation::IsSwitchRearInRange(const VInterval& interval, int32_t side) const
{
    for (size_t i = SearchStart(interval.begin), last = SearchEnd(interval); i < last; ++i)
    {
        const VSituationSwitch& s = switches->list.items[i];
        if (interval.Contains(s.GetCorrectedRear()) &&
            (side == 0 || s.GetDirection() * s.GetSide() == -side))
            return true;
    }
    return false;
}

bool VSituation::IsOnSwitchPoints(const VInterval& interval) const
{
    for (size_t i = SearchStart(interval.begin), last = SearchEnd(interval); i < last; ++i)
        if (switches->list.items[i].GetPointsInterval().Intersects(interval))
            return true;
    return false;
}

bool VSituation::IsOutsideFrogZone(double x) const
{
    return IsOutsideFrogZone(VInterval(x, x));
}

// A double crossover blocks its whole interval, other switches just the surroundings of the
// corrected frog: for a frog at 1000 that is 992.5 to 1007.5, or 997.5 to 1002.5 with a short-frog
// mark.
bool VSituation::IsOutsideFrogZone(const VInterval& interval) const
{
    for (size_t i = SearchStart(interval.begin), last = SearchEnd(interval); i < last; ++i)
    {
        const VSituationSwitch& s = switches->list.items[i];
        if (IsDoubleCrossoverMark(s.cross_mark) && s.GetInterval().Intersects(interval))
            return false;
        double frog = s.GetCorrectedCoord(2);
        double halfWidth = s.IsShortFrogMark() ? 2.5 : 7.5;
        if (VInterval(frog - halfWidth, frog + halfWidth).Intersects(interval))
            return false;
    }
    return true;
}

// Returns copies, which keep the corrections as they are at this moment. The start has no 60 m
// margin, because only the plain interval counts here.
std::vector<VSituationSwitch> VSituation::GetSwitches(const VInterval& interval) const
{
    std::vector<VSituationSwitch> result;
    size_t i = FirstNotBelow(switches->list.items, interval.begin,
                             [](const VSituationSwitch& s) { return s.GetInterval().end; });
    for (; i < switches->list.items.size(); ++i)
    {
        // Relies on the interval begins ascending: the first one past the end closes the result.
        if (switches->list.items[i].GetInterval().begin > interval.end)
            break;
        result.push_back(switches->list.items[i]);
    }
    return result;
}

// The first mark closer than 20 m in list order, not the nearest; the index means something only
// when the flag is true.
std::pair<bool, size_t> VSituation::IsNearSwitchPointMark(double x) const
{
    for (size_t i = 0; i < switches->list.switchPointMarks.size(); ++i)
        if (std::fabs(switches->list.switchPointMarks[i].coord - x) < 20)
            return {true, i};
    return {false, 0};
}

void VSituation::WriteSwitches(const std::wstring& path) const
{
    // Binary mode keeps the written CR LF from being translated again on Windows. If the file
    // cannot be opened, the table is silently left out.
    std::ofstream out(ToNarrow(path), std::ios::binary | std::ios::trunc);
    if (!out)
        return;
    out.imbue(std::locale::classic());
    // A table for people: CR LF line ends.
    out << "Номер, Тип, Координата по БПД (км:м), Координата (км:м), Коррекция (м)\r\n";
    for (const VSituationSwitch& s : switches->list.items)
    {
        if (s.corrections.empty())
            continue;
        double correction = s.GetCorrection();
        out << ToNarrow(s.num) << ", " << ToNarrow(s.cross_mark) << ", "
            << ToNarrow(WayCoordToShortString(Info().GetRealCoord(s.o))) << ", "
            << ToNarrow(WayCoordToShortString(Info().GetRealCoord(s.o + correction))) << ", "
            << Fixed2(correction) << "\r\n";
    }
    out << "\r\n";
}

// Moves the nearest joint label to the detected x when it is 1 to 6 m away, and leaves a mark with
// the shift. A label at 1500 and x = 1503.4 give a label at 1503.4 and a mark of 3 m. Nearer or
// farther detections change nothing.
void VSituation::CorrectInsulatedJoint(double x, int32_t /*side*/)
{
    const std::vector<VAprinfoBasicLabel>& labels = joints->labels;
    size_t i = FirstNotBelow(labels, x - 100, [](const VAprinfoBasicLabel& l) { return l.coord; });
    size_t nearest = BAD_INDEX;
    double best = 0;
    for (; i < labels.size(); ++i)
    {
        double d = std::fabs(labels[i].coord - x);
        if (nearest == BAD_INDEX || d < best)
        {
            nearest = i;
            best = d;
        }
    }
    // Also stops for a NaN, which is at no distance.
    if (nearest == BAD_INDEX || !(best >= 1 && best <= 6))
        return;
    // The set holds the new coordinates of labels already moved, so a moved label stays put. The
    // lookup compares doubles exactly and works because the same x goes into the label and the
    // set.
    if (joints->corrected.count(labels[nearest].coord))
        return;
    VJointState& state = joints.Write();
    VAprinfoBasicLabel& label = state.labels[nearest];
    // Must be taken before the label's coordinate is overwritten; it is negative when the joint
    // was found before its label.
    double shift = x - label.coord;
    label.coord = x;
    state.marks.push_back({x, (boost::wformat(L"Положение изостыка (%0.0f м)") % shift).str()});
    state.corrected.insert(x);
}

// index counts the joint marks in the order they were added; at() throws std::out_of_range past
// the last one.
std::pair<double, std::wstring> VSituation::GetPoint(size_t index) const
{
    const VCorrectionMark& mark = joints->marks.at(index);
    return {mark.coord, mark.text};
}
