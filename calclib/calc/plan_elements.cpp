/*
 * Divides a ride into curves, side elements and the straights between them, and numbers the pieces
 * of straights cut at marks. BuildFrom collects elements from curves and sideways, sorts them,
 * fills the gaps with straights and sorts again; the position queries then scan the finished list.
 * Each step relies on the order left by the one before. VLineList::Build runs this twice, with and
 * without cuts, and walks both lists together. A failed build leaves its reason in the status and
 * the list not loaded.
 */
#include "calclib/calc/plan_elements.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/calc/curves.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/mark_lists.h"
#include "calclib/dataset/series_data.h"

#include <boost/format.hpp>

#include <algorithm>

namespace
{
// Accepts a whole curve as well as the pieces of a split one, so the queries work whichever way
// the list was built. An incomplete curve is not among them; it counts as a side element.
bool IsCurveElementKind(int32_t kind)
{
    return kind == PLAN_ELEMENT_CURVE || kind == PLAN_ELEMENT_CIRCULAR ||
           kind == PLAN_ELEMENT_TRANSITION;
}

// These are the two kinds that BuildFrom makes from sideways, not from the curve list.
bool IsSideElementKind(int32_t kind)
{
    return kind == PLAN_ELEMENT_SIDEWAY || kind == PLAN_ELEMENT_INCOMPLETE_CURVE;
}

// The coordinate of a frame; a frame past the ride takes the last one, so
// that an element reaching beyond the ride is reported, not read past.
double PlanElementCoordAt(const VAbsCoordData& absCoord, uint64_t frame)
{
    const std::vector<double>& c = absCoord.GetValues();
    // Needs at least one coordinate, since size() - 1 would wrap on an empty series; BuildFrom
    // tests the count beforehand. With 1000 frames, frame 1200 takes the coordinate of frame 999.
    return c[std::min<uint64_t>(frame, c.size() - 1)];
}

// "%1% км %2% м" with whole metres.
std::wstring PlanElementWayText(const VWayCoord& w)
{
    // The cast cuts the fraction off and does not round: 412.9 m is shown as 412.
    return (boost::wformat(L"%1% км %2% м") % w.km % static_cast<int32_t>(w.m)).str();
}

bool PlanElementBefore(const VPlanElement& a, const VPlanElement& b)
{
    // A strict order, as the sort algorithms require. An element 300-300 comes before 300-500, and
    // two elements with equal ends keep the order in which they were added.
    return a.first != b.first ? a.first < b.first : a.last < b.last;
}

// Stable order by start frame, ties by end frame. The elements from `sorted`
// on are appended behind the others; where both parts are in order already
// (curves come in ride order, straights are appended along the ride) the
// stable merge gives the same order as the stable sort.
void SortPlanElements(std::vector<VPlanElement>& items, size_t sorted)
{
    // sorted must not exceed the number of items.
    const auto middle = items.begin() + static_cast<std::ptrdiff_t>(sorted);
    if (std::is_sorted(items.begin(), middle, PlanElementBefore) &&
        std::is_sorted(middle, items.end(), PlanElementBefore))
        std::inplace_merge(items.begin(), middle, items.end(), PlanElementBefore);
    else
        std::stable_sort(items.begin(), items.end(), PlanElementBefore);
}
} // namespace

// BuildFrom puts these names into its message about intersecting elements; a kind not listed still
// yields a readable text.
std::wstring GetPlanElementKindName(int32_t kind)
{
    switch (kind)
    {
    case PLAN_ELEMENT_STRAIGHT:
        return L"прямая";
    case PLAN_ELEMENT_INCOMPLETE_STRAIGHT:
        return L"неполная прямая";
    case PLAN_ELEMENT_COMPOUND_STRAIGHT:
        return L"сложная прямая";
    case PLAN_ELEMENT_CURVE:
        return L"кривая";
    case PLAN_ELEMENT_INCOMPLETE_CURVE:
        return L"неполная кривая";
    case PLAN_ELEMENT_SIDEWAY:
        return L"боковой путь";
    case PLAN_ELEMENT_CIRCULAR:
        return L"круговая кривая";
    case PLAN_ELEMENT_TRANSITION:
        return L"переходная кривая";
    default:
        return L"неизвестный тип";
    }
}

bool VPlanElemList::Build(VDataSet& dataSet, bool model, bool splitCurves, bool splitStraights)
{
    if (loaded)
        return true;
    items.clear();
    loaded = false;
    reserved = 0;
    SetStatus(STATUS_NOT_LOADED);
    const int32_t curveType = model ? 23 : 22;
    // The results of these calls are not tested here. BuildFrom looks at the loaded flags itself:
    // it fails without coordinates or aprinfo, while curves or sideways that are not loaded merely
    // contribute no elements.
    dataSet.Load(4);
    dataSet.Load(20);
    dataSet.Load(curveType);
    dataSet.Load(19);
    return BuildFrom(dataSet.GetWayCoordRange(), dataSet.GetCurveList(curveType),
                     dataSet.lineMarks, dataSet.sideways, dataSet.aprinfo, dataSet.absCoord,
                     splitCurves, splitStraights);
}

// Returns false so that a caller can report and leave in one statement. The elements collected so
// far stay in the list, so the loaded flag has to be tested before they are used.
bool VPlanElemList::Fail(const std::wstring& reason)
{
    SetStatus(reason);
    loaded = false;
    return false;
}

VPlanElement VPlanElemList::MakeElement(int32_t kind, uint64_t first, uint64_t last,
                                        int64_t curve, const VAprinfo& aprinfo,
                                        const VAbsCoordData& absCoord) const
{
    // Looks up the way coordinates of both ends; the other overload takes them from callers that
    // already have them and saves the lookups.
    return MakeElement(kind, first, last, curve,
                       aprinfo.GetRealCoord(PlanElementCoordAt(absCoord, first)),
                       aprinfo.GetRealCoord(PlanElementCoordAt(absCoord, last)), absCoord);
}

VPlanElement VPlanElemList::MakeElement(int32_t kind, uint64_t first, uint64_t last,
                                        int64_t curve, VWayCoord wayFirst,
                                        VWayCoord wayLast,
                                        const VAbsCoordData& absCoord) const
{
    VPlanElement e;
    e.kind = kind;
    // Frames are stored in 32 bits, so they must stay below 2^32. They are kept as given even past
    // the ride, while the coordinates below are limited to its last frame; BuildFrom needs the
    // unchanged frame to notice such an element.
    e.first = static_cast<uint32_t>(first);
    e.last = static_cast<uint32_t>(last);
    e.absFirst = PlanElementCoordAt(absCoord, first);
    e.absLast = PlanElementCoordAt(absCoord, last);
    e.wayRange = VWaySection(wayFirst, wayLast);
    e.curve = curve;
    return e;
}

bool VPlanElemList::BuildFrom(const VWaySection&, const VCurveList& curves,
                              const VLineMarkList& lineMarks, const VSidewayList& sideways,
                              const VAprinfo& aprinfo, const VAbsCoordData& absCoord,
                              bool splitCurves, bool splitStraights)
{
    // The function appends to items without clearing them, so a caller must start from an empty
    // list, as Build does by clearing and VLineList::Build by using new lists.
    if (loaded)
        return true;
    // A coordinate series without frames counts as missing: there is no
    // last frame to build up to.
    if (!absCoord.IsLoaded() || absCoord.GetCount() == 0 || !aprinfo.isLoaded)
        return Fail(StatusText(STATUS_PARAMETER_NOT_LOADED));

    // The whole list in one block: grown by doubling, its buffers of a long
    // ride reach the size the allocator maps and unmaps afresh on each build.
    uint64_t expected = 0;
    if (curves.IsLoaded())
        for (const VCurve& curve : curves.GetItems())
        {
            const size_t marks = curve.GetPlanMarks().size();
            // Split, n marks bound n - 1 pieces, so four marks count as three elements; unsplit, a
            // curve counts once. The total only sizes the reservation and does not decide what is
            // built.
            expected += marks == 0 ? 0 : (splitCurves ? marks - 1 : 1);
        }
    if (sideways.IsLoaded())
        for (const VSideway& s : sideways.GetItems())
            expected += s.kind == 1 || s.kind == 2 ? 1 : 0;
    // A straight before, between and after the elements found, each cut at
    // most once per straight mark.
    items.reserve(items.size() + 2 * expected + 1 +
                  (splitStraights ? lineMarks.GetItems().size() : 0));

    if (curves.IsLoaded())
    {
        const std::vector<VCurve>& list = curves.GetItems();
        for (size_t n = 0; n < list.size(); ++n)
        {
            const VCurveMarks& marks = list[n].GetPlanMarks();
            if (marks.empty())
                continue;
            // The position in the curve list, counted over curves without marks too, because
            // VIdealPlan::BuildCurve uses it as an index into that list.
            const int64_t number = static_cast<int64_t>(n);
            if (splitCurves)
            {
                // Pieces alternate, starting with a transition: marks m0 to m3 give transition,
                // circular, transition. Neighbouring pieces share the frame of their common mark,
                // and a curve with a single mark yields none.
                for (size_t i = 1; i < marks.size(); ++i)
                    items.push_back(MakeElement(i % 2 == 1 ? PLAN_ELEMENT_TRANSITION
                                                           : PLAN_ELEMENT_CIRCULAR,
                                                marks[i - 1].index, marks[i].index, number,
                                                aprinfo, absCoord));
            }
            else
                items.push_back(MakeElement(PLAN_ELEMENT_CURVE, marks.front().index,
                                            marks.back().index, number, aprinfo, absCoord));
        }
    }
    // Marks where the curves end and the side elements begin, the border at which the sort can
    // merge two parts already in order.
    const size_t curveElements = items.size();
    if (sideways.IsLoaded())
    {
        for (const VSideway& s : sideways.GetItems())
        {
            // Other kinds produce no element. The curve number -1 says that no curve belongs to
            // it.
            if (s.kind == 1 || s.kind == 2)
                items.push_back(MakeElement(s.kind == 1 ? PLAN_ELEMENT_SIDEWAY
                                                        : PLAN_ELEMENT_INCOMPLETE_CURVE,
                                            s.first, s.last, -1, aprinfo, absCoord));
        }
    }
    // The gaps are found by comparing neighbours, so the elements must be in ride order before the
    // walk below.
    SortPlanElements(items, curveElements);

    const uint64_t lastFrame = absCoord.GetCount() - 1;
    // Without curves and side elements the whole ride is one straight, which AddStraights may
    // still cut at the marks.
    if (items.empty())
    {
        AddStraights(0, lastFrame, splitStraights, lineMarks, aprinfo, absCoord);
        SetStatus(std::wstring());
        loaded = true;
        return true;
    }

    // Straights are appended behind the elements found above; the pairs are
    // walked over those alone.
    const size_t found = items.size();
    // The straights' ends are the elements' ends: their way coordinates are
    // taken from the elements.
    AddStraights(0, items.front().first, splitStraights, lineMarks, aprinfo, absCoord,
                 aprinfo.GetRealCoord(PlanElementCoordAt(absCoord, 0)),
                 items.front().wayRange.start);
    for (size_t k = 1; k < found; ++k)
    {
        // Copies and not references: AddStraights appends to items, and a reallocation would leave
        // references dangling.
        const VPlanElement previous = items[k - 1];
        const VPlanElement next = items[k];
        // The way coordinates of these frames, as the elements hold them.
        const VWayCoord w1 = previous.wayRange.end;
        const VWayCoord w2 = next.wayRange.start;
        // The order is judged by way coordinates, kilometre first and then metre, and equal
        // positions are allowed. From 12 km 950 m to 13 km 20 m is in order; from 12 km 950 m to
        // 12 km 940 m is an intersection.
        const bool ordered = w1.km < w2.km || (w1.km == w2.km && w2.m >= w1.m);
        // Two default coordinates are equal and would pass the order test, so they are rejected
        // separately.
        const bool bothZero = w1 == VWayCoord() && w2 == VWayCoord();
        if (!ordered || bothZero)
            return Fail(L"Элементы плана пересекаются: " + GetPlanElementKindName(previous.kind) +
                        L" (конец " + PlanElementWayText(w1) + L") и " +
                        GetPlanElementKindName(next.kind) + L" (начало " +
                        PlanElementWayText(w2) + L")");
        // The straight runs from the last frame of one element to the first frame of the next and
        // shares both with them.
        AddStraights(previous.last, next.first, splitStraights, lineMarks, aprinfo, absCoord, w1,
                     w2);
    }
    // back() would be a straight by now; the last element found sits at found - 1.
    const uint64_t lastEnd = items[found - 1].last;
    // The test has to use frames, because the coordinate of a frame past the ride is limited to
    // the last one and would look valid.
    if (lastEnd > lastFrame)
        return Fail(L"Элемент плана пересекается с концом пути");
    AddStraights(lastEnd, lastFrame, splitStraights, lineMarks, aprinfo, absCoord,
                 items[found - 1].wayRange.end,
                 aprinfo.GetRealCoord(PlanElementCoordAt(absCoord, lastFrame)));
    // Brings the appended straights into their places. Ties on the start frame go by the end
    // frame, so a straight 300-300 lands before a curve 300-500.
    SortPlanElements(items, found);
    SetStatus(std::wstring());
    loaded = true;
    return true;
}

void VPlanElemList::AddStraights(uint64_t first, uint64_t last, bool split,
                                 const VLineMarkList& lineMarks, const VAprinfo& aprinfo,
                                 const VAbsCoordData& absCoord)
{
    // Leaves before the way coordinates are looked up, as a reversed range adds nothing.
    if (last < first)
        return;
    AddStraights(first, last, split, lineMarks, aprinfo, absCoord,
                 aprinfo.GetRealCoord(PlanElementCoordAt(absCoord, first)),
                 aprinfo.GetRealCoord(PlanElementCoordAt(absCoord, last)));
}

void VPlanElemList::AddStraights(uint64_t first, uint64_t last, bool split,
                                 const VLineMarkList& lineMarks, const VAprinfo& aprinfo,
                                 const VAbsCoordData& absCoord, VWayCoord wayFirst,
                                 VWayCoord wayLast)
{
    // Equal ends pass, so elements that touch at a frame get a straight of that single frame
    // between them; a reversed range adds nothing.
    if (last < first)
        return;
    // Used in both modes: split, the marks are the cutting points; unsplit, their mere presence
    // makes the straight a compound one.
    const std::vector<uint64_t> inside = lineMarks.GetMarksInRange(first, last);
    if (split && lineMarks.IsLoaded() && lineMarks.GetCount() != 0)
    {
        uint64_t from = first;
        VWayCoord wayFrom = wayFirst;
        // Each piece starts where the previous one ended, so the marks must come in ascending
        // order. Marks 300 and 700 in 0-1000 give 0-300, 300-700 and, after the loop, 700-1000.
        for (uint64_t mark : inside)
        {
            const VWayCoord wayMark = aprinfo.GetRealCoord(PlanElementCoordAt(absCoord, mark));
            items.push_back(
                MakeElement(PLAN_ELEMENT_STRAIGHT, from, mark, -1, wayFrom, wayMark, absCoord));
            from = mark;
            wayFrom = wayMark;
        }
        // The rest behind the last mark, or the whole range when no mark lies inside.
        items.push_back(
            MakeElement(PLAN_ELEMENT_STRAIGHT, from, last, -1, wayFrom, wayLast, absCoord));
        return;
    }
    items.push_back(MakeElement(inside.empty() ? PLAN_ELEMENT_STRAIGHT
                                               : PLAN_ELEMENT_COMPOUND_STRAIGHT,
                                first, last, -1, wayFirst, wayLast, absCoord));
}

// The first element that holds x decides, both ends included. Where a straight 0-100 meets a curve
// 100-300, x = 100 belongs to the straight and the answer is false. A position outside all
// elements gives false too.
bool VPlanElemList::IsOnCurve(double x) const
{
    for (const VPlanElement& e : items)
        if (e.absFirst <= x && x <= e.absLast)
            return IsCurveElementKind(e.kind);
    return false;
}

// Follows the same rule: at a shared end the earlier element in the list decides.
bool VPlanElemList::IsOnSideElement(double x) const
{
    for (const VPlanElement& e : items)
        if (e.absFirst <= x && x <= e.absLast)
            return IsSideElementKind(e.kind);
    return false;
}

bool VPlanElemList::IntersectsCurve(const VInterval& interval) const
{
    // Unlike IsOnCurve, the search goes on past elements of other kinds, so a straight that also
    // meets the interval does not hide a curve.
    for (const VPlanElement& e : items)
        if (IsCurveElementKind(e.kind) && VInterval(e.absFirst, e.absLast).Intersects(interval))
            return true;
    return false;
}

bool VPlanElemList::IntersectsSideElement(const VInterval& interval) const
{
    for (const VPlanElement& e : items)
        if (IsSideElementKind(e.kind) && VInterval(e.absFirst, e.absLast).Intersects(interval))
            return true;
    return false;
}

void VPlanElemList::Clear()
{
    // The swap gives the memory back. With the list empty and the loaded flag cleared, BuildFrom
    // can fill it again.
    std::vector<VPlanElement>().swap(items);
    loaded = false;
    std::wstring().swap(status);
}

bool VLineList::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    return Build(dataSet.GetCurveList(23), dataSet.lineMarks, dataSet.sideways, dataSet.aprinfo,
                 dataSet.absCoord);
}

bool VLineList::Build(const VCurveList& curves, const VLineMarkList& lineMarks,
                      const VSidewayList& sideways, const VAprinfo& aprinfo,
                      const VAbsCoordData& absCoord)
{
    // Build starts over on each call; only Load returns early for a loaded list.
    items.clear();
    loaded = false;
    if (!aprinfo.isLoaded || !absCoord.IsLoaded() || absCoord.GetCount() == 0)
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }
    const VWaySection range(aprinfo.GetRealCoord(absCoord.GetValues().front()),
                            aprinfo.GetRealCoord(absCoord.GetValues().back()));
    // The elements cut at the marks, and the same without the cuts: a cut
    // piece lies inside one uncut straight, which numbers its pieces.
    VPlanElemList cut, whole;
    // Curves stay whole in both lists, so the two differ only in how the straights are cut. A
    // failure of either passes its status on and leaves no sections.
    if (!cut.BuildFrom(range, curves, lineMarks, sideways, aprinfo, absCoord, false, true))
    {
        SetStatus(cut.GetStatus());
        return false;
    }
    if (!whole.BuildFrom(range, curves, lineMarks, sideways, aprinfo, absCoord, false, false))
    {
        SetStatus(whole.GetStatus());
        return false;
    }
    const std::vector<VPlanElement>& b = whole.GetItems();
    // k is the uncut element being walked and piece the number of the current part within it; both
    // carry over from one cut element to the next.
    uint64_t k = 0;
    int32_t piece = 0;
    for (const VPlanElement& a : cut.GetItems())
    {
        // One test per element.
        if (k < b.size())
        {
            // Take the uncut elements 0-1000 and 1000-1500 and cuts at 300 and 700. Piece 0-300
            // starts with its element and stays 0, 300-700 becomes 1 and 700-1000 becomes 2. The
            // curve 1000-1500 starts at the end of the first element, which resets piece and moves
            // k on.
            if (b[k].first < a.first && b[k].last >= a.last)
                ++piece;
            else if (a.first == b[k].last)
            {
                piece = 0;
                ++k;
            }
        }
        // Curves and side elements are not stored, but they have to pass through the step above so
        // that k keeps pace with the list.
        if (a.kind == PLAN_ELEMENT_STRAIGHT || a.kind == PLAN_ELEMENT_INCOMPLETE_STRAIGHT)
            items.push_back(VLineSection{a.first, a.last, static_cast<float>(piece)});
    }
    SetStatus(std::wstring());
    loaded = true;
    return true;
}
