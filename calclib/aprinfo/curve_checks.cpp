// The checks of a loaded curve set and the lines derived from its curves:
// the passport zero lines of level, plan and alignment, the gauge and wear
// norms and the reference rail thread over the whole loaded section.
#include "baselib/way_texts.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/aprinfo/curve_set.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace
{

// Metres of gauge transition per mm of gauge change, on each side.
constexpr int32_t GAUGE_TRANSITION = 5;
constexpr int32_t DEFAULT_THREAD = 1;

// Orders by base and, for equal bases, by end, so a zero-length record comes before a longer one
// starting at the same coordinate. The passes that compare neighbours by index depend on this
// order.
template <class T> void SortList(VAprinfoParameter<T>& list)
{
    std::sort(list.begin(), list.end(),
              [](const T& l, const T& r)
              { return l.base < r.base || (l.base == r.base && l.end < r.end); });
}

// Placeholder for a stretch without a curve. The cleared isThere is what makes BuildLevelLine and
// BuildPlanLines pass over it.
template <class Curve> Curve NoCurve(double base, double end)
{
    Curve curve;
    curve.base = base;
    curve.end = end;
    curve.isThere = false;
    curve.id = -1;
    return curve;
}

// Gaps closed with no-curve records, overlaps reported, the list sorted.
template <class Curve>
void NormaliseCurves(VAprinfoParameter<Curve>& list, double a, double b, const wchar_t* prefix,
                     std::vector<std::wstring>& messages)
{
    // An empty list has no first or last curve to measure from, so the whole section becomes one
    // placeholder.
    if (list.Empty())
    {
        list.Add(NoCurve<Curve>(a, b));
        return;
    }
    // The first base, the last end and the neighbours are read by index before the sort at the
    // end, so the list must already be in coordinate order on entry.
    const size_t count = list.GetCount();
    const double firstBase = list.GetItem(0).base;
    const double lastEnd = list.GetItem(count - 1).end;
    // New records wait in a side vector, so the list stays unchanged while its neighbours are
    // compared.
    std::vector<Curve> added;
    if (a < firstBase)
        added.push_back(NoCurve<Curve>(a, firstBase));
    for (size_t i = 1; i < count; ++i)
    {
        const Curve& prev = list.GetItem(i - 1);
        const Curve& cur = list.GetItem(i);
        // Curves 100-200 and 180-300 are reported as "180 - 200", in the list's own coordinates,
        // and no placeholder is added between them.
        if (prev.end > cur.base)
        {
            std::wostringstream text;
            text << prefix << cur.base << L" - " << prev.end;
            messages.push_back(text.str());
        }
        else
            added.push_back(NoCurve<Curve>(prev.end, cur.base));
    }
    if (b > lastEnd)
        added.push_back(NoCurve<Curve>(lastEnd, b));
    for (Curve& c : added)
        list.Add(std::move(c));
    SortList(list);
}

// The kind of the element between labels k-1 and k of a curve of n labels.
int32_t PairType(size_t k, size_t n)
{
    // With six labels, k = 1..5 gives 2, 3, 4, 3, 2: the outer pairs are 2, and inside the curve
    // even k gives 3 and odd k gives 4.
    if (k == 1 || k == n - 1)
        return 2;
    return (k % 2 == 1) ? 4 : 3;
}

// The label pair lies (partly) inside [a, b].
bool PairTaken(double c0, double c1, double a, double b)
{
    // Both comparisons include equality, so an element that only touches a or b is taken too;
    // CutElement then shrinks it to zero length at that coordinate.
    return c0 <= b && c1 >= a;
}

double LineAt(double base, double end, double v0, double v1, double x)
{
    // A zero-length element has no slope, and the division below would be by zero.
    if (end == base)
        return v0;
    return v0 + (v1 - v0) * (x - base) / (end - base);
}

// Cuts [base, end) with its values to [a, b], values following the line.
void CutElement(double& base, double& end, double& v0, double& v1, double a, double b)
{
    // The value must be computed before base moves, because LineAt needs the old start. For [0,
    // 100] with values 0 to 50 cut to [20, 60], v0 becomes 10 and base 20.
    if (a > base)
    {
        v0 = LineAt(base, end, v0, v1, a);
        base = a;
    }
    // Works from the start as already cut, which lies on the same line: in that example v1 = 10 +
    // 40 * 40 / 80 = 30, and end becomes 60.
    if (b < end)
    {
        v1 = LineAt(base, end, v0, v1, b);
        end = b;
    }
}

// Value of the norm record found at x, or none where no record is found. The caller picks the
// fallback: 0 for level, 1520 for gauge.
int32_t NormAt(const VAprinfoParameter<VAprinfoIndexRecord>& list, double x, int32_t none)
{
    size_t i = list.FindItem(x);
    return i == BAD_INDEX ? none : list.GetItem(i).value;
}

VAprinfoZLRecord MakeZL(double base, double end, int32_t type, double v0, double v1)
{
    VAprinfoZLRecord r;
    r.base = base;
    r.end = end;
    r.zlType = type;
    r.value_base = v0;
    r.value_end = v1;
    return r;
}

// Neighbours that overlap meet at the mean of the two coordinates.
void RepairOverlaps(VAprinfoParameter<VAprinfoZLRecord>& list, const wchar_t* prefix,
                    const VAprinfo& aprinfo, std::vector<std::wstring>& messages)
{
    // Needs a sorted list, since only index neighbours are compared. Elements 100-160 and 150-200
    // come to meet at 155; just the coordinates move, the values at the ends stay as they were.
    for (size_t i = 1; i < list.GetCount(); ++i)
    {
        VAprinfoZLRecord& prev = list.GetItem(i - 1);
        VAprinfoZLRecord& cur = list.GetItem(i);
        if (prev.end > cur.base)
        {
            // The message is built before the coordinates change, so it names the original
            // overlap, converted to way coordinates.
            messages.push_back(prefix + WayCoordToString(aprinfo.GetRealCoord(cur.base)) + L" - " +
                               WayCoordToString(aprinfo.GetRealCoord(prev.end)) + L"\n");
            double mean = (prev.end + cur.base) / 2.0;
            prev.end = mean;
            cur.base = mean;
        }
    }
}

// The stretches of straight track: before the first element, between the
// last part of one curve and the first of the next (also of zero length),
// after the last element.
std::vector<std::pair<double, double>> StraightGaps(const VAprinfoParameter<VAprinfoZLRecord>& list,
                                                    double a, double b)
{
    // The gaps are returned as a separate vector, so callers can append to the same list while
    // going through them.
    std::vector<std::pair<double, double>> gaps;
    const size_t n = list.GetCount();
    if (n == 0)
        return gaps;
    if (a < list.GetItem(0).base)
        gaps.emplace_back(a, list.GetItem(0).base);
    for (size_t i = 1; i < n; ++i)
    {
        const VAprinfoZLRecord& prev = list.GetItem(i - 1);
        const VAprinfoZLRecord& cur = list.GetItem(i);
        // Two neighbouring elements of type 2 are the exit of one curve and the entry of the next.
        // Neighbours that RepairOverlaps has moved together give a gap of zero length here.
        if (prev.zlType == 2 && cur.zlType == 2)
            gaps.emplace_back(prev.end, cur.base);
    }
    if (b > list.GetItem(n - 1).end)
        gaps.emplace_back(list.GetItem(n - 1).end, b);
    return gaps;
}

void AddStraightLevel(VAprinfoParameter<VAprinfoZLRecord>& list,
                      const VAprinfoParameter<VAprinfoIndexRecord>& norms, double l, double h,
                      int32_t type)
{
    auto cut = norms.GetItems(l, h, true);
    // Without a norm the stretch is level at 0; otherwise each norm record becomes a flat element
    // with the same value at both ends.
    if (cut.Empty())
    {
        list.Add(MakeZL(l, h, type, 0.0, 0.0));
        return;
    }
    for (const VAprinfoIndexRecord& r : cut)
        list.Add(MakeZL(r.base, r.end, type, r.value, r.value));
}

void AddStraightPlan(VAprinfoCurveSet& set, const VAprinfo& aprinfo, double l, double h,
                     int32_t type)
{
    // Straight track has zero plan and alignment values, so both lines get the same element; only
    // gauge and thread depend on the norms.
    set.zlPlanList.Add(MakeZL(l, h, type, 0.0, 0.0));
    set.zlRichList.Add(MakeZL(l, h, type, 0.0, 0.0));

    auto widths = aprinfo.nwidthStraightList.GetItems(l, h, true);
    if (widths.Empty())
    {
        VAprinfoWidthRecord w;
        w.base = l;
        w.end = h;
        w.zlType = type;
        w.width_begin = w.width_end = DEFAULT_GAUGE;
        set.widthList.Add(w);
    }
    else
    {
        // Copied into a plain vector because that is what ConvertGaugeNorms takes; it returns the
        // flat and sloping gauge elements for this stretch.
        std::vector<VAprinfoIndexRecord> norms(widths.begin(), widths.end());
        for (VAprinfoWidthRecord& w : ConvertGaugeNorms(norms, type))
            set.widthList.Add(std::move(w));
    }

    auto threads = aprinfo.threadStraightList.GetItems(l, h, true);
    if (threads.Empty())
    {
        VAprinfoIndexRecord t;
        t.base = l;
        t.end = h;
        t.value = DEFAULT_THREAD;
        set.threadList.Add(t);
    }
    else
    {
        // Touching curves produce zero-length stretches, so thread records without length are left
        // out.
        for (const VAprinfoIndexRecord& t : threads)
            if (t.base != t.end)
                set.threadList.Add(t);
    }
}

// A corner of the gauge line; ConvertGaugeNorms joins consecutive corners with straight segments.
struct VGaugePoint
{
    double coord;
    int32_t gauge;
};

// Joins consecutive records of equal value, also across a hole between them: 1520 over 0-100 and
// 1520 over 120-200 become 1520 over 0-200.
void MergeEqual(std::vector<VAprinfoIndexRecord>& records)
{
    std::vector<VAprinfoIndexRecord> merged;
    for (const VAprinfoIndexRecord& r : records)
    {
        if (!merged.empty() && merged.back().value == r.value)
            merged.back().end = r.end;
        else
            merged.push_back(r);
    }
    records.swap(merged);
}

} // namespace

// Works in stages: equal neighbours are merged, short norms dropped, the holes they leave closed,
// and the result is turned into corner points whose consecutive pairs become the elements. Records
// must come in coordinate order.
std::vector<VAprinfoWidthRecord> ConvertGaugeNorms(const std::vector<VAprinfoIndexRecord>& norms,
                                                   int32_t zlType)
{
    std::vector<VAprinfoWidthRecord> result;
    if (norms.empty())
        return result;
    // The input is const and the passes below change ends and values, so they work on a copy.
    std::vector<VAprinfoIndexRecord> records(norms);
    MergeEqual(records);

    // A norm shorter than its two transitions is dropped.
    std::vector<VAprinfoIndexRecord> kept;
    for (size_t i = 0; i < records.size(); ++i)
    {
        // The first and last norms stay whatever their length, so kept is never empty and the line
        // still reaches both ends of the stretch.
        if (i == 0 || i + 1 == records.size())
        {
            kept.push_back(records[i]);
            continue;
        }
        // For 1520, 1524, 1520 the middle norm needs 5 * 4 + 5 * 4 = 40 m. The neighbours are
        // those in records, whether or not they are dropped themselves. Widening to 64 bits keeps
        // the subtraction from overflowing.
        int64_t need =
            GAUGE_TRANSITION * std::llabs(int64_t(records[i].value) - records[i - 1].value) +
            GAUGE_TRANSITION * std::llabs(int64_t(records[i + 1].value) - records[i].value);
        // The comparison is strict: a norm exactly as long as its transitions is dropped, as no
        // flat part would remain.
        if (double(need) < records[i].end - records[i].base)
            kept.push_back(records[i]);
    }
    for (size_t i = 0; i + 1 < kept.size(); ++i)
    {
        // A dropped norm leaves a hole, which its neighbours share equally: with 1524 over 100-130
        // gone, both now meet at 115.
        if (kept[i].end < kept[i + 1].base)
        {
            double mean = (kept[i].end + kept[i + 1].base) / 2.0;
            kept[i].end = mean;
            kept[i + 1].base = mean;
        }
    }
    // Dropping a norm can bring equal values together, as with 1520 on both sides of a short 1524.
    // Merging again avoids a boundary without a gauge change.
    MergeEqual(kept);

    std::vector<VGaugePoint> points;
    points.push_back({kept.front().base, kept.front().value});
    for (size_t i = 0; i + 1 < kept.size(); ++i)
    {
        // For 1520 over 0-100 and 1524 over 100-200, t is 20. The points are 0 and 80 at 1520,
        // then 120 and 200 at 1524: flat, a slope over 80-120, flat.
        const double t =
            double(GAUGE_TRANSITION) * std::llabs(int64_t(kept[i + 1].value) - kept[i].value);
        // A corner is added only if the record is longer than t. Otherwise the slope runs on from
        // the previous point, or on to the next one, and the points stay in order.
        if (kept[i].end - kept[i].base > t)
            points.push_back({kept[i].end - t, kept[i].value});
        if (kept[i + 1].end - kept[i + 1].base > t)
            points.push_back({kept[i + 1].base + t, kept[i + 1].value});
    }
    points.push_back({kept.back().end, kept.back().value});

    // One element per pair of neighbouring points. A single norm has just its two end points and
    // gives one flat element.
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        VAprinfoWidthRecord w;
        w.base = points[i].coord;
        w.end = points[i + 1].coord;
        w.zlType = zlType;
        w.width_begin = float(points[i].gauge);
        w.width_end = float(points[i + 1].gauge);
        result.push_back(w);
    }
    return result;
}

std::vector<std::wstring> VAprinfoCurveSet::CheckPlanOverlaps(double a, double b,
                                                              const VAprinfo& aprinfo)
{
    std::vector<std::wstring> messages;
    // Must run before the lines are built, as BuildPlanLines reads the curve list this call
    // completes and sorts.
    NormaliseCurves(curvePlanList, a, b, L"Перекрывающиеся кривые на плане на участке ", messages);
    std::vector<std::wstring> built = BuildPlanLines(a, b, aprinfo);
    messages.insert(messages.end(), built.begin(), built.end());
    return messages;
}

std::vector<std::wstring> VAprinfoCurveSet::CheckLevelOverlaps(double a, double b,
                                                               const VAprinfo& aprinfo)
{
    std::vector<std::wstring> messages;
    NormaliseCurves(curveLevelList, a, b, L"Перекрывающиеся кривые на уровне на участке ",
                    messages);
    std::vector<std::wstring> built = BuildLevelLine(a, b, aprinfo);
    messages.insert(messages.end(), built.begin(), built.end());
    return messages;
}

std::vector<std::wstring> VAprinfoCurveSet::FillPlanGaps(double a, double b)
{
    std::vector<std::wstring> messages;
    NormaliseCurves(curvePlanList, a, b, L"Перекрывающиеся кривые на плане на участке ", messages);
    return messages;
}

std::vector<std::wstring> VAprinfoCurveSet::FillLevelGaps(double a, double b)
{
    std::vector<std::wstring> messages;
    NormaliseCurves(curveLevelList, a, b, L"Перекрывающиеся кривые на уровне на участке ",
                    messages);
    return messages;
}

std::vector<std::wstring> VAprinfoCurveSet::BuildLevelLine(double a, double b,
                                                           const VAprinfo& aprinfo)
{
    std::vector<std::wstring> messages;
    zlLevelList.Clear();
    const auto& norms = aprinfo.nlevelStraightList;
    for (const VAprinfoLevelCurve& curve : curveLevelList)
    {
        const size_t n = curve.label.size();
        // A label pair makes one element, so a curve with fewer than two labels has none.
        if (!curve.isThere || n < 2)
            continue;
        for (size_t k = 1; k < n; ++k)
        {
            double base = curve.label[k - 1].coord;
            double end = curve.label[k].coord;
            if (!PairTaken(base, end, a, b))
                continue;
            // The outer ends take the straight-track norm instead of the label value, so the curve
            // line meets the level of the adjoining straight. The lookup uses the uncut label
            // coordinates, so it must come before CutElement.
            double v0 = k == 1 ? NormAt(norms, base, 0) : curve.label[k - 1].value;
            double v1 = k == n - 1 ? NormAt(norms, end, 0) : curve.label[k].value;
            CutElement(base, end, v0, v1, a, b);
            zlLevelList.Add(MakeZL(base, end, PairType(k, n), v0, v1));
        }
    }
    // RepairOverlaps and StraightGaps both compare index neighbours, so the sort comes first; the
    // repair then settles the ends from which the gaps are measured.
    SortList(zlLevelList);
    RepairOverlaps(zlLevelList, L"Перекрывающиеся элементы паспортной линии на уровне в районе ",
                   aprinfo, messages);

    // StraightGaps answers nothing for an empty list, so a section without curve elements is
    // filled here as a whole, with type 0 instead of the 1 used around curves.
    if (zlLevelList.Empty())
        AddStraightLevel(zlLevelList, norms, a, b, 0);
    else
        for (const auto& [l, h] : StraightGaps(zlLevelList, a, b))
            AddStraightLevel(zlLevelList, norms, l, h, 1);
    SortList(zlLevelList);

    // Bridges the holes still left, such as between separate norm records. If level 0 ends at 100
    // and level 6 starts at 150, a type 1 element over 100-150 runs from 0 to 6. The side vector
    // keeps the list unchanged during the scan.
    std::vector<VAprinfoZLRecord> connecting;
    for (size_t i = 1; i < zlLevelList.GetCount(); ++i)
    {
        const VAprinfoZLRecord& prev = zlLevelList.GetItem(i - 1);
        const VAprinfoZLRecord& cur = zlLevelList.GetItem(i);
        if (prev.end < cur.base)
            connecting.push_back(MakeZL(prev.end, cur.base, 1, prev.value_end, cur.value_base));
    }
    for (VAprinfoZLRecord& r : connecting)
        zlLevelList.Add(std::move(r));
    SortList(zlLevelList);
    return messages;
}

std::vector<std::wstring> VAprinfoCurveSet::BuildPlanLines(double a, double b,
                                                           const VAprinfo& aprinfo)
{
    std::vector<std::wstring> messages;
    zlPlanList.Clear();
    zlRichList.Clear();
    widthList.Clear();
    threadList.Clear();

    auto gaugeAt = [&](double x) { return float(NormAt(aprinfo.nwidthStraightList, x, 1520)); };
    for (const VAprinfoPlanCurve& curve : curvePlanList)
    {
        const size_t n = curve.label.size();
        const auto& parts = curve.radius;
        if (!curve.isThere || n == 0 || parts.empty())
            continue;
        // Labels and radius parts out of step: the missing parts are taken
        // as the last one, so the lines stay continuous.
        auto part = [&](size_t f) -> const VAprinfoPlanRadius&
        { return parts[std::min(f, parts.size() - 1)]; };
        // Six labels go with two radius parts: k = 2 is part 0, k = 3 leads from part 0 to part 1,
        // k = 4 is part 1, and k = 1 and 5 join the curve to the straight.
        for (size_t k = 1; k < n; ++k)
        {
            double base = curve.label[k - 1].coord;
            double end = curve.label[k].coord;
            if (!PairTaken(base, end, a, b))
                continue;
            double v0 = curve.label[k - 1].value;
            double v1 = curve.label[k].value;
            CutElement(base, end, v0, v1, a, b);
            const int32_t type = PairType(k, n);

            VAprinfoWidthRecord w;
            w.base = base;
            w.end = end;
            w.zlType = type;
            float wear = 0.0f;
            if (k == 1)
            {
                // The entry leads from the straight-track gauge to that of the first part, with
                // that part's wear; the exit below mirrors it with the last part.
                w.width_begin = gaugeAt(base);
                w.width_end = float(parts.front().width);
                wear = float(parts.front().wear);
            }
            else if (k == n - 1)
            {
                w.width_begin = float(parts.back().width);
                w.width_end = gaugeAt(end);
                wear = float(parts.back().wear);
            }
            else if (k % 2 == 1)
            {
                // At k = 3, f is 1, so the element lies between parts 0 and 1. The gauge goes from
                // one to the other, while the wear norm is that of the smaller radius, or of the
                // earlier part if they are equal.
                const size_t f = (k - 1) / 2;
                const VAprinfoPlanRadius& before = part(f - 1);
                const VAprinfoPlanRadius& after = part(f);
                w.width_begin = float(before.width);
                w.width_end = float(after.width);
                wear = float(after.radius < before.radius ? after.wear : before.wear);
            }
            else
            {
                // k = 2 gives part 0 and k = 4 part 1. Only these elements get a radius here,
                // signed by the curve's orientation, and their gauge is constant.
                const VAprinfoPlanRadius& p = part(k / 2 - 1);
                w.Radius = float(curve.orientation * p.radius);
                w.width_begin = w.width_end = float(p.width);
                wear = float(p.wear);
            }
            w.wear_begin = w.wear_end = wear;

            zlPlanList.Add(MakeZL(base, end, type, v0, v1));
            // The alignment line repeats the plan element's coordinates and type, with the values
            // divided by ALIGNMENT_SCALE.
            zlRichList.Add(MakeZL(base, end, type, v0 / ALIGNMENT_SCALE, v1 / ALIGNMENT_SCALE));
            widthList.Add(w);
        }
        // One thread record per curve, with the orientation's sign reversed: orientation 1 gives
        // thread -1.
        VAprinfoIndexRecord thread;
        thread.base = curve.base;
        thread.end = curve.end;
        thread.value = -curve.orientation;
        threadList.Add(thread);
    }
    SortList(zlPlanList);
    SortList(zlRichList);
    SortList(widthList);
    SortList(threadList);
    RepairOverlaps(zlPlanList, L"Перекрывающиеся элементы паспортной линии на плане в районе ",
                   aprinfo, messages);

    // With no curve elements the whole section is straight, and its gauge and thread are marked
    // default. Otherwise the gaps are collected before the first AddStraightPlan call, which
    // appends to the very list they came from.
    if (zlPlanList.Empty())
    {
        AddStraightPlan(*this, aprinfo, a, b, 0);
        widthList.isDefault = true;
        threadList.isDefault = true;
    }
    else
        for (const auto& [l, h] : StraightGaps(zlPlanList, a, b))
            AddStraightPlan(*this, aprinfo, l, h, 1);

    // The straight stretches were appended behind the curve elements, so the four lists are sorted
    // once more.
    SortList(zlPlanList);
    SortList(zlRichList);
    SortList(widthList);
    SortList(threadList);
    return messages;
}

void VAprinfoCurveSet::FillPlanDefaults(double a, double b, const VAprinfo& aprinfo)
{
    // On an empty curve list the check leaves one placeholder, and BuildPlanLines itself marks the
    // gauge and thread lists default. That leaves three flags to set here.
    CheckPlanOverlaps(a, b, aprinfo);
    curvePlanList.isDefault = true;
    zlPlanList.isDefault = true;
    zlRichList.isDefault = true;
}

void VAprinfoCurveSet::FillLevelDefaults(double a, double b, const VAprinfo& aprinfo)
{
    // BuildLevelLine sets no default flags, so both are set here, after the check has filled the
    // lists.
    CheckLevelOverlaps(a, b, aprinfo);
    curveLevelList.isDefault = true;
    zlLevelList.isDefault = true;
}

// Appends to widthList without emptying it, so records already there remain beside the default
// one.
void VAprinfoCurveSet::AddDefaultWidth(double a, double b)
{
    VAprinfoWidthRecord w;
    w.base = a;
    w.end = b;
    w.zlType = 0;
    w.Radius = 50000.0f;
    w.width_begin = w.width_end = DEFAULT_GAUGE;
    widthList.Add(w);
    widthList.isDefault = true;
}
