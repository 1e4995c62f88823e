/*
 * Keeps a piecewise-linear line as a deque of points and answers queries about the element around
 * a coordinate. Constructors, merging and loading fill the points and finish in NotePoints, which
 * refreshes the order flag and the per-element flags that FindElement and IsProper read for the
 * queries. Candidate lines from passport curves wait in two repositories, apart from the points,
 * until marking selects from them. MergeCurve and SetCurve grow the line one curve at a time
 * between sentinels, while Load and Save carry it through a data block of 16-byte records.
 */
#include "calclib/calc/zero_line.h"

#include "baselib/log.h"
#include "baselib/platform/file_system.h"
#include "calclib/calc/zero_line_nodes.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "o5flib/data_block.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace
{
constexpr double ZERO_LINE_LARGEST = std::numeric_limits<double>::max();

// Compares the coordinate alone, so a stable sort leaves points of equal coordinate in the order
// they were inserted.
bool ByCoordinate(const point_t& a, const point_t& b)
{
    return a.x < b.x;
}

// The labels of a curve as points, each value passed through convert.
template <class Curve, class Convert>
VZeroLine::VPointSequence LabelPoints(const Curve& curve, Convert convert)
{
    VZeroLine::VPointSequence sequence;
    sequence.reserve(curve.label.size());
    for (const VAprinfoCrvLabel& label : curve.label)
        sequence.push_back({label.coord, convert(static_cast<double>(label.value))});
    return sequence;
}

// The identity conversion, which lets level labels go through the same template as plan labels.
double AsStored(double v)
{
    return v;
}

// The passport's 20 m chord versine on the car's 4.1 m + 17.4 m chord.
double ToCarChord(double v)
{
    // For one radius a versine is proportional to the product of the two parts of its chord: 10 *
    // 10 = 100 for a 20 m chord, 17.4 * 4.1 = 71.34 for the car's. A stored 100 thus becomes
    // 71.34.
    return v / (100.0 / (17.4 * 4.1));
}

double ToZeroLineScale(double v)
{
    return ScaleDown1_4017(v);
}

int32_t ZeroLineSign(double v)
{
    // NaN fails both comparisons and gives 0, as does a negative zero.
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}
} // namespace

VZeroLine::VZeroLine() : traits(std::make_shared<VZeroLineTraits>())
{
    AddSentinels();
}

// The traits pointer stays null here, and the marking code then falls back to neutral traits. The
// points are not sorted; NotePoints records whether they happen to be in order.
VZeroLine::VZeroLine(const VPointSequence& sequence) : points(sequence.begin(), sequence.end())
{
    NotePoints();
}

VZeroLine::VZeroLine(const VAprinfoParameter<VAprinfoLevelCurve>& curves, bool direct)
    : traits(std::make_shared<VZeroLineTraits>())
{
    BuildFromPresentCurves(curves, direct, AsStored);
}

VZeroLine::VZeroLine(const VAprinfoParameter<VAprinfoPlanCurve>& curves, bool direct)
    : traits(std::make_shared<VZeroLineTraits>())
{
    BuildFromPresentCurves(curves, direct, ToCarChord);
}

// Direct: the labels become the points, sorted by coordinate; otherwise each
// curve's labels go into the main repository.
template <class Curves, class Convert>
void VZeroLine::BuildFromPresentCurves(const Curves& curves, bool direct, Convert convert)
{
    for (const auto& curve : curves)
    {
        if (!curve.isThere)
            continue;
        VPointSequence sequence = LabelPoints(curve, convert);
        if (direct)
            points.insert(points.end(), sequence.begin(), sequence.end());
        else
            AddToMainRepository(sequence);
    }
    // With direct, the sentinels go in before the sort and still end up first and last, because
    // finite labels fall between them. Without direct, they are the line's only points and the
    // labels wait in the repository.
    AddSentinels();
    if (direct)
        std::stable_sort(points.begin(), points.end(), ByCoordinate);
    // AddSentinels noted the points before they were sorted, so the order flag and the element
    // flags must be taken again.
    NotePoints();
}

VZeroLine::VZeroLine(const VAprinfoParameter<VAprinfoPlanCurve>& curves,
                     std::shared_ptr<VZeroLineTraits> traits)
    : traits(std::move(traits))
{
    // Only the repository is filled: the points hold nothing but sentinels, so IsBuilt stays false
    // until a curve is merged.
    for (const VAprinfoPlanCurve& curve : curves)
        if (curve.isThere)
            AddToMainRepository(LabelPoints(curve, ToZeroLineScale));
    AddSentinels();
}

VZeroLine::VZeroLine(const VAprinfoParameter<VAprinfoLevelCurve>& levelCurves,
                     const VAprinfoParameter<VAprinfoPlanCurve>& planCurves,
                     std::shared_ptr<VZeroLineTraits> traits)
    : traits(std::move(traits))
{
    for (const VAprinfoLevelCurve& curve : levelCurves)
        if (curve.isThere)
            AddToMainRepository(LabelPoints(curve, AsStored));
    for (const VAprinfoPlanCurve& curve : planCurves)
        if (curve.isThere)
            AddToAdditionalRepository(LabelPoints(curve, ToZeroLineScale));
    AddSentinels();
}

VZeroLine::VZeroLine(const VAprinfoParameter<VAprinfoWidthRecord>& records, double defaultValue,
                     float VAprinfoWidthRecord::*beginField, float VAprinfoWidthRecord::*endField)
    : defaultValue(defaultValue), traits(std::make_shared<VZeroLineTraits>())
{
    // Records 0 to 100 with begin value 5 and 100 to 250 with begin value 7 and end value 9 give
    // the points (0, 5), (100, 7) and (250, 9). Between them the value runs linearly.
    for (const VAprinfoWidthRecord& record : records)
        points.push_back({record.base, static_cast<double>(record.*beginField)});
    // An empty list leaves no points at all, and each value query then answers the default.
    if (!records.Empty())
    {
        const VAprinfoWidthRecord& last = records.GetLastItem();
        points.push_back({last.end, static_cast<double>(last.*endField)});
    }
    NotePoints();
}

void VZeroLine::NotePoints()
{
    // NaN coordinates count as out of order: a search over them has no
    // answer that a local check could confirm.
    ordered = std::adjacent_find(points.begin(), points.end(),
                                 [](const point_t& a, const point_t& b)
                                 { return !(a.x <= b.x); }) == points.end();
    // Flag r describes the element that ends at point r. Position 0 ends no element and stays 0.
    properTo.assign(points.size(), 0);
    for (size_t r = 1; r < points.size(); ++r)
        properTo[r] = PointsDiffer(points[r - 1], points[r]) ? 1 : 0;
}

VZeroLine::VElement VZeroLine::FindElement(double x) const
{
    VElement e;
    // Written as a negated condition so that a NaN coordinate, for which each comparison is false,
    // finds no element.
    if (points.empty() || !(points.front().x <= x && x <= points.back().x))
        return e;
    const size_t n = points.size();
    // The value n means not yet settled; a hint that fits replaces it, otherwise the binary search
    // does.
    size_t r = n;
    // The hint may be left over from a longer or different set of points, hence the bound check
    // and the comparisons below. Relaxed order is enough because no other data is published
    // through it.
    const size_t guess = hint.r.load(std::memory_order_relaxed);
    if (ordered && guess < n)
    {
        // In ordered points the lower bound of x is the one position r whose
        // point is not below x while the point before it is: the remembered
        // one or, one point further, a neighbour.
        const auto at = points.begin() + static_cast<std::ptrdiff_t>(guess);
        // With points at 0, 10, 20, 30 and guess 2: x = 15 keeps r = 2, since 10 < 15 <= 20; x = 5
        // steps back to r = 1; x = 25 steps forward to r = 3. From guess 1, the same x = 25 is two
        // positions away and falls to the binary search.
        if (at->x >= x)
        {
            if (guess == 0 || std::prev(at)->x < x)
                r = guess;
            else if (guess == 1 || std::prev(at, 2)->x < x)
                r = guess - 1;
        }
        else if (guess + 1 < n && std::next(at)->x >= x)
            r = guess + 1;
    }
    if (r == n)
        r = static_cast<size_t>(std::lower_bound(points.begin(), points.end(), x,
                                                 [](const point_t& p, double v)
                                                 { return p.x < v; }) -
                                points.begin());
    // Storing only on a change spares threads that ask about the same element from writing to the
    // shared atomic.
    if (r != guess)
        hint.r.store(r, std::memory_order_relaxed);
    e.found = true;
    e.r = r;
    // At the first point l equals r, which IsProper rejects. Value queries therefore give the
    // default there, while element queries see a single point.
    e.l = e.r == 0 ? 0 : e.r - 1;
    return e;
}

bool VZeroLine::IsProper(const VElement& e) const
{
    // The found test comes first because r is a meaningful index only when an element was found.
    return e.found && e.l + 1 == e.r && properTo[e.r] != 0;
}

double VZeroLine::GetValue(double x) const
{
    VElement e = FindElement(x);
    if (!IsProper(e))
        return defaultValue;
    // In ordered points l.x < x <= r.x, so the line through them is not vertical. Between (10, 0)
    // and (20, 4) the value at 15 is 2.
    return VLine(points[e.l], points[e.r]).GetY(x);
}

double VZeroLine::GetMaxAbsValue(double x) const
{
    VElement e = FindElement(x);
    if (!IsProper(e))
        return defaultValue;
    return std::max(std::fabs(points[e.l].y), std::fabs(points[e.r].y));
}

double VZeroLine::GetMinAbsValue(double x) const
{
    VElement e = FindElement(x);
    if (!IsProper(e))
        return defaultValue;
    return std::min(std::fabs(points[e.l].y), std::fabs(points[e.r].y));
}

point_t VZeroLine::GetPeakPoint(double x) const
{
    VElement e = FindElement(x);
    if (!IsProper(e))
        return {x, defaultValue};
    const point_t& l = points[e.l];
    const point_t& r = points[e.r];
    return std::fabs(r.y) > std::fabs(l.y) ? r : l;
}

VLine VZeroLine::GetElementLine(double x) const
{
    VElement e = FindElement(x);
    if (!IsProper(e))
        return VLine(defaultValue);
    return VLine(points[e.l], points[e.r]);
}

VInterval VZeroLine::GetElementRange(double x) const
{
    VElement e = FindElement(x);
    // Asks only for a found element, not a proper one, so at the first point the range shrinks to
    // that one coordinate.
    if (!e.found)
        return VInterval(0, 0, false, false);
    double a = points[e.l].x;
    double b = points[e.r].x;
    // Points from a sequence or from width records keep their given order, so the left one need
    // not have the smaller coordinate.
    return VInterval(std::min(a, b), std::max(a, b));
}

double VZeroLine::GetElementLength(double x) const
{
    VElement e = FindElement(x);
    if (!e.found)
        return 0;
    // Gives 0 at the first point. On a line of sentinels alone the difference exceeds the largest
    // double and becomes infinity.
    return std::fabs(points[e.r].x - points[e.l].x);
}

int32_t VZeroLine::GetSide(double x) const
{
    VElement e = FindElement(x);
    if (!e.found)
        return 0;
    double yl = points[e.l].y;
    double yr = points[e.r].y;
    // Positive is tested on both ends before negative, so an element from -3 to 2 counts as side
    // 1.
    if (yl > 0 || yr > 0)
        return 1;
    if (yl < 0 || yr < 0)
        return -1;
    return 0;
}

int32_t VZeroLine::GetElementKind(double x) const
{
    VElement e = FindElement(x);
    if (!e.found)
        return 0;
    double yl = points[e.l].y;
    double yr = points[e.r].y;
    // Examples by end values: 0 and 12 give 2, 12 and 20 give 4, 12 and 12 give 3, 0.5 and 0.5
    // give 1. Unequal ends are never kind 1: 0.2 and 0.6 give 2 although both lie within 1 of
    // zero.
    if (yl != yr)
        return std::fabs(yl) <= 1 || std::fabs(yr) <= 1 ? 2 : 4;
    return std::fabs(yl) > 1 ? 3 : 1;
}

bool VZeroLine::HasPointOfSide(const VInterval& interval, int32_t side) const
{
    // The search relies on points in ascending order. It starts at the first point not below the
    // interval's begin; Contains then drops a point lying exactly on an open end.
    auto first = std::lower_bound(points.begin(), points.end(), interval.begin,
                                  [](const point_t& p, double v) { return p.x < v; });
    for (auto it = first; it != points.end() && it->x <= interval.end; ++it)
        if (interval.Contains(it->x) && ZeroLineSign(it->y) == side)
            return true;
    return false;
}

size_t VZeroLine::CountPoints(const VInterval& interval) const
{
    auto first = std::lower_bound(points.begin(), points.end(), interval.begin,
                                  [](const point_t& p, double v) { return p.x < v; });
    size_t count = 0;
    for (auto it = first; it != points.end() && it->x <= interval.end; ++it)
        if (interval.Contains(it->x))
            ++count;
    return count;
}

int32_t VZeroLine::GetMark(size_t index) const
{
    if (index >= points.size())
        throw std::out_of_range("VZeroLine::GetMark: point index out of range");
    // Marks are keyed by the exact coordinate rather than by index, so they stay with their points
    // when a merge shifts positions.
    auto found = marks.find(points[index].x);
    return found == marks.end() ? 0 : found->second;
}

void VZeroLine::AddSentinels()
{
    // Nothing checks for sentinels already present, so a second call would add a second pair.
    // MergeCurve removes the old pair before it comes here.
    points.push_front({-ZERO_LINE_LARGEST, 0});
    points.push_back({ZERO_LINE_LARGEST, 0});
    NotePoints();
}

namespace
{
VZeroLine::VPointSequence WithoutDuplicates(const VZeroLine::VPointSequence& sequence)
{
    VZeroLine::VPointSequence copy = sequence;
    // RemoveDuplicateNodes returns the new end of the kept nodes, and the erase cuts off the
    // leftover tail. The work is done on a copy, so the caller's sequence stays as it was.
    copy.erase(RemoveDuplicateNodes(copy.begin(), copy.end()), copy.end());
    return copy;
}
} // namespace

void VZeroLine::AddToMainRepository(const VPointSequence& sequence)
{
    mainRepository.push_back(WithoutDuplicates(sequence));
}

void VZeroLine::AddToAdditionalRepository(const VPointSequence& sequence)
{
    additionalRepository.push_back(WithoutDuplicates(sequence));
}

void VZeroLine::MergeCurve(const VPointSequence& curve)
{
    VPointSequence added = curve;
    // The curve may have been recorded in decreasing coordinates; the joint logic below needs its
    // smallest coordinate in front and its largest at the back.
    std::stable_sort(added.begin(), added.end(), ByCoordinate);
    if (added.size() <= 3)
        return;
    if (points.size() >= 2)
    {
        // The first and last points are taken to be sentinels. On a line without them this would
        // drop two real points.
        points.pop_front();
        points.pop_back();
    }
    else
        points.clear();
    if (!points.empty())
    {
        // A ride in increasing coordinates: the curve begins inside the end
        // of the line built so far.
        if (points.front().x < added.front().x && added.front().x < points.back().x)
        {
            // The second assignment uses the start just moved. With the line ending at 100 and the
            // curve beginning at 90, the curve's start goes to 95 and the line's end to 97.5.
            added.front().x = (points.back().x + added.front().x) / 2;
            points.back().x = (added.front().x + points.back().x) / 2;
        }
        // A ride in decreasing coordinates: it ends inside the beginning.
        if (points.front().x <= added.back().x && added.back().x <= points.back().x)
        {
            // The mirror case: with the line beginning at 100 and the curve ending at 110, the
            // curve's end goes to 105 and the line's beginning to 102.5.
            added.back().x = (points.front().x + added.back().x) / 2;
            points.front().x = (added.back().x + points.front().x) / 2;
        }
    }
    points.insert(points.end(), added.begin(), added.end());
    AddSentinels();
    // The curve was appended whatever its place, so one ridden in decreasing coordinates reaches
    // its position only here. At equal coordinates the older line's points stay before the new
    // ones.
    std::stable_sort(points.begin(), points.end(), ByCoordinate);
    NotePoints();
}

namespace
{
// Truncated towards zero, held to the 32-bit range (NaN gives 0).
int32_t ZeroLineMarkOf(double v)
{
    if (std::isnan(v))
        return 0;
    // Converting a double outside the integer's range is undefined behaviour, so both limits are
    // tested before the cast. For example, -2.7 gives -2 and 3e9 gives 2147483647.
    v = std::trunc(v);
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}
} // namespace

void VZeroLine::SetCurve(const VPointSequence& curve, const VPointSequence& markSource)
{
    MergeCurve(curve);
    if (markSource.empty())
        return;
    for (const point_t& p : curve)
    {
        // A full scan for each point, so the mark source needs no particular order. The strict
        // comparison keeps the earlier entry on a tie.
        const point_t* nearest = &markSource.front();
        for (const point_t& entry : markSource)
            if (std::fabs(entry.x - p.x) < std::fabs(nearest->x - p.x))
                nearest = &entry;
        marks[p.x] = ZeroLineMarkOf(nearest->y);
    }
}

std::vector<VZeroLine::VPointSequence> VZeroLine::SplitIntoCurves() const
{
    std::vector<VPointSequence> curves;
    VPointSequence piece;
    // Skips the first and last points as sentinels. Writing i + 1 < size instead of i < size - 1
    // avoids unsigned wrap-around on an empty line.
    for (size_t i = 1; i + 1 < points.size(); ++i)
    {
        // Values 0, 5, 5, 0, 0, 7, 7, 0 are cut between the two middle zeros into 0, 5, 5, 0 and
        // 0, 7, 7, 0. The size test keeps a piece that holds just its opening zero from being cut
        // off alone.
        if (piece.size() > 1 && piece.back().y == 0 && points[i].y == 0)
        {
            curves.push_back(std::move(piece));
            // A moved-from vector has an unspecified content, so it is cleared before the next
            // piece starts.
            piece.clear();
        }
        piece.push_back(points[i]);
    }
    if (!piece.empty())
        curves.push_back(std::move(piece));
    return curves;
}

static_assert(std::endian::native == std::endian::little,
              "zero-line files and blocks hold little-endian doubles");

void VZeroLine::Dump(const std::wstring& fileName) const
{
    std::vector<double> values;
    values.reserve(points.size() * 2);
    for (size_t i = 0; i < points.size(); ++i)
    {
        values.push_back(static_cast<double>(GetMark(i)));
        values.push_back(points[i].y);
    }
    std::ofstream out(platform::ToNativePath(fileName), std::ios::binary | std::ios::trunc);
    if (!out)
    {
        VLogMessage(2) << L"Не удалось открыть файл нулевой линии: " << fileName;
        return;
    }
    out.write(reinterpret_cast<const char*>(values.data()),
              static_cast<std::streamsize>(values.size() * sizeof(double)));
    // The stream buffers its output, so a failed write may show only at the flush. An earlier
    // failure also stays set and is reported here.
    if (!out.flush())
        VLogMessage(2) << L"Не удалось записать файл нулевой линии: " << fileName;
}

namespace
{
// Two 8-byte doubles, coordinate then value.
constexpr uint64_t ZERO_LINE_RECORD_SIZE = 16;
} // namespace

bool VZeroLine::Load(VDataSet& dataSet, int32_t dataType)
{
    if (points.size() > 2)
        return true;
    if (!dataSet.file.IsOpen())
        return false;
    VDataBlock block;
    if (!block.LoadNoThrow(dataSet.file, GetDataTypeBlockType(dataType), true))
        return false;
    // The check below divides the data length instead of multiplying the count, so a huge count
    // cannot overflow 64 bits. A length of 100 bytes holds at most 100 / 16 = 6 records.
    const uint64_t count = block.GetRecordCount();
    // The data must hold every record the header counts before any is read.
    if (block.GetRecordSize() != ZERO_LINE_RECORD_SIZE || count == 0 ||
        count > block.GetDataLength() / ZERO_LINE_RECORD_SIZE)
        return false;
    // Read into a local deque first, so a record that fails halfway leaves the line unchanged.
    std::deque<point_t> read;
    uint64_t offset = 0;
    for (uint64_t i = 0; i < count; ++i)
    {
        point_t p;
        if (!block.ReadDouble(&p.x, offset) || !block.ReadDouble(&p.y, offset))
            return false;
        read.push_back(p);
    }
    channel = static_cast<uint32_t>(block.GetChannel());
    // No sentinels are added: Save writes them as ordinary records, and they return with the rest.
    points = std::move(read);
    NotePoints();
    return true;
}

bool VZeroLine::Save(VDataSet& dataSet, int32_t dataType) const
{
    const uint64_t count = points.size();
    VDataBlock block;
    // The block is sized for all points up front: 6 points need 96 bytes.
    if (!block.Allocate(GetDataTypeBlockType(dataType), VALUE_OTHER, count * ZERO_LINE_RECORD_SIZE,
                        count, ZERO_LINE_RECORD_SIZE, static_cast<int32_t>(channel), false, false))
        return false;
    uint64_t offset = 0;
    // Coordinate before value, the order in which Load reads them.
    for (const point_t& p : points)
        if (!block.WriteBytes(&p.x, 8, offset) || !block.WriteBytes(&p.y, 8, offset))
            return false;
    return block.Save(dataSet.file);
}
