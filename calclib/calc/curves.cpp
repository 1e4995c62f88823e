/*
 * Answers what the plan and level mark lines give at a frame, checks and edits those marks, and
 * looks curves up in a list. The free helpers take a bare mark vector, so the plan and level forms
 * of a query run the same code. VCurveList turns a frame into a curve index, remembering the last
 * hit separately for each kind of mark, and then asks that curve for its side, level or radius.
 * The binary searches need marks in ascending frame order, which AddPlanMark and AddLevelMark
 * keep. Erasing, clearing, restoring or copying a list ends by dropping the remembered hits, since
 * the indexes may then mean other curves.
 */
#include "calclib/calc/curves.h"

#include "baselib/geometry.h"
#include "baselib/singleton.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/series_data.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/km_score.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
// The binary search is only meaningful on marks already in frame order. With marks on 10 and 20,
// frame 15 goes between them, while frame 20 changes nothing: the old value stays and the new one
// is discarded.
void CurvesInsertMark(VCurveMarks& marks, uint64_t frame, double value)
{
    auto at = std::lower_bound(marks.begin(), marks.end(), frame,
                               [](const VCurveMark& m, uint64_t f) { return m.index < f; });
    if (at != marks.end() && at->index == frame)
        return;
    marks.insert(at, VCurveMark{frame, value});
}

// Zero is a side of its own here, so that products and sums of sides can treat it as neutral;
// compare CurvesTwoWaySide, where zero counts as positive.
int32_t CurvesThreeWaySide(double v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

int32_t CurvesTwoWaySide(double v)
{
    return v >= 0 ? 1 : -1;
}

bool CurvesMarkupValid(const VCurveMarks& marks, bool checkSides)
{
    if (marks.empty())
        return true;
    if (marks.size() < 4 || marks.size() % 2 != 0)
        return false;
    for (size_t i = 1; i < marks.size(); ++i)
    {
        if (marks[i].index <= marks[i - 1].index)
            return false;
        // The product is negative only for -1 beside +1, so a zero mark between them lets a curve
        // change side: values 20, 0, -30 pass, 20, -30 do not.
        if (checkSides &&
            CurvesThreeWaySide(marks[i].value) * CurvesThreeWaySide(marks[i - 1].value) < 0)
            return false;
    }
    return true;
}

int32_t CurvesComparePosition(const VCurveMarks& marks, uint64_t frame)
{
    if (marks.empty())
        return 0;
    if (frame < marks.front().index)
        return -1;
    if (frame > marks.back().index)
        return 1;
    return 0;
}

// The piece of the mark line at the frame: k is the first mark not before
// it (1 <= k < n), or the frame lies at or beyond an end (atEnd with the
// mark). False when the data do not allow an answer.
struct VCurvesPiece
{
    bool atEnd = false;
    size_t mark = 0;
    size_t k = 0;
};

bool CurvesFindPiece(const VCurveMarks& marks, uint64_t frame, const VAbsCoordData& coords,
                     VCurvesPiece& piece)
{
    // The size test also covers the empty vector, which makes front() and back() below valid to
    // call.
    if (!coords.IsLoaded() || frame >= coords.GetCount() || marks.size() < 4)
        return false;
    // A frame exactly on an end mark is answered by that mark alone, so no neighbour and no
    // coordinate is read for it.
    if (frame <= marks.front().index)
    {
        piece = {true, 0, 0};
        return true;
    }
    if (frame >= marks.back().index)
    {
        piece = {true, marks.size() - 1, 0};
        return true;
    }
    // The frame is now strictly between the end marks, so the search cannot return index 0 or the
    // end. With marks on 10, 20, 40 and 50, frame 20 gives k = 1 and frame 21 gives k = 2.
    auto at = std::lower_bound(marks.begin(), marks.end(), frame,
                               [](const VCurveMark& m, uint64_t f) { return m.index < f; });
    piece.k = static_cast<size_t>(at - marks.begin());
    // Both marks are read by coordinate below: a mark past the data gives no
    // answer rather than a read beyond it.
    return marks[piece.k].index < coords.GetCount();
}

double CurvesValueAt(const VCurveMarks& marks, uint64_t frame, const VAbsCoordData& coords)
{
    VCurvesPiece piece;
    if (!CurvesFindPiece(marks, frame, coords, piece))
        return 0;
    if (piece.atEnd)
        return marks[piece.mark].value;
    const VCurveMark& a = marks[piece.k - 1];
    const VCurveMark& b = marks[piece.k];
    const double xa = coords.GetItem(a.index);
    const double xb = coords.GetItem(b.index);
    // Two marks on one coordinate would divide by zero below; their mean stands in for the whole
    // piece.
    if (xa == xb)
        return (a.value + b.value) / 2;
    // Linear in coordinate, not in frame number. Values 0 and 10 at coordinates 100 and 200 give 5
    // for a frame at coordinate 150, however many frames lie on either side of it.
    return a.value + (coords.GetItem(frame) - xa) / (xb - xa) * (b.value - a.value);
}

// CurvesValueAt of every frame from first to last into out, the marks
// walked along with the frames instead of searched for each.
void CurvesValuesAlong(const VCurveMarks& marks, uint64_t first, uint64_t last,
                       const VAbsCoordData& coords, double* out)
{
    const auto byIndex = [](const VCurveMark& a, const VCurveMark& b) { return a.index < b.index; };
    // Unsorted marks (as a stored list may hold them) take the search.
    if (!coords.IsLoaded() || marks.size() < 4 ||
        !std::is_sorted(marks.begin(), marks.end(), byIndex))
    {
        for (uint64_t f = first; f <= last; ++f)
            *out++ = CurvesValueAt(marks, f, coords);
        return;
    }
    const std::vector<double>& x = coords.GetValues();
    const uint64_t count = x.size();
    const VCurveMark& front = marks.front();
    // Last frame of the request that has a coordinate. The zero count is handled apart because
    // count - 1 would wrap around.
    const VCurveMark& back = marks.back();
    // Frames past the coordinates have no value.
    const uint64_t valid = count == 0 ? 0 : std::min(last, count - 1);
    uint64_t f = first;
    // Writes one value up to and including upTo. It moves f and out together, which keeps the
    // output position in step with the frame; when f is already past upTo it writes nothing.
    auto put = [&](uint64_t upTo, double v)
    {
        for (; f <= upTo; ++f)
            *out++ = v;
    };
    if (count > 0 && f <= valid)
    {
        // Covers the frames up to the first mark. For marks on 10, 20, 30 and 40 and a request of
        // 15 to 45 within the data, this writes nothing, the loop writes 15-20, 21-30 and 31-39,
        // and the last put writes 40-45.
        put(std::min(valid, front.index), front.value);
        // Frame f lies on piece k when marks k - 1 and k are the first pair
        // with f above the one and not above the other.
        for (size_t k = 1; k < marks.size() && f <= valid && f < back.index; ++k)
        {
            const VCurveMark& a = marks[k - 1];
            const VCurveMark& b = marks[k];
            // Skips pieces that end before the requested range, and those left empty by two marks
            // on one frame.
            if (b.index < f)
                continue;
            // The last mark's own frame is held back for the final put, so that it gets the exact
            // mark value as in CurvesFindPiece instead of an interpolated one.
            const uint64_t upTo = std::min({valid, b.index, back.index - 1});
            // Same answer as the single-frame lookup: a piece whose right mark has no coordinate
            // gives 0. The left mark needs no such test, because it lies before f and f is within
            // the data.
            if (b.index >= count)
            {
                put(upTo, 0.0);
                continue;
            }
            const double xa = x[a.index];
            const double xb = x[b.index];
            if (xa == xb)
            {
                put(upTo, (a.value + b.value) / 2);
                continue;
            }
            for (; f <= upTo; ++f)
                *out++ = a.value + (x[f] - xa) / (xb - xa) * (b.value - a.value);
        }
        put(valid, back.value);
    }
    // Fills the rest of the request, so that the caller's buffer is written completely even when
    // the data end early or hold no frames.
    while (f <= last)
    {
        *out++ = 0.0;
        ++f;
    }
}

// A negative search result becomes frame 0, because the cast to unsigned would otherwise turn it
// into a huge frame number.
uint64_t CurvesClampedFrame(const VAbsCoordData& coords, double x)
{
    const int64_t found = coords.FindIndex(x, true);
    return found < 0 ? 0 : static_cast<uint64_t>(found);
}

// The end frame of a mark walked outwards over free frames.
template <class Free> uint64_t CurvesWalkLeft(uint64_t frame, Free free)
{
    // The test for 0 must come first, since frame - 1 would wrap. Only the neighbours are asked,
    // never the starting frame, so a mark standing on an occupied frame can still move; the walk
    // stops before the first frame that is not free.
    while (frame > 0 && free(frame - 1))
        --frame;
    return frame;
}

template <class Free> uint64_t CurvesWalkRight(uint64_t frame, uint64_t last, Free free)
{
    while (frame < last && free(frame + 1))
        ++frame;
    return frame;
}

uint64_t CurvesLastFrame(const VDataSet& dataSet)
{
    const uint64_t n = dataSet.absCoord.GetCount();
    return n == 0 ? 0 : n - 1;
}

int32_t CurvesInitialInstruction()
{
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    return options.IsInitialized() ? GetInstructionIndex() : 0;
}
} // namespace

VCurve::VCurve(bool model)
    : speeds(100, 80), model(model), instruction(CurvesInitialInstruction())
{
    speeds.SetSpeed(3, 60);
}

// The histories and levelTraits are not in the list and start out default-built. A field added to
// the class has to be added here and in the assignment by hand, or copies silently lose it.
VCurve::VCurve(const VCurve& other)
    : status(other.status), comment(other.comment), speeds(other.speeds), model(other.model),
      instruction(other.instruction), planMarks(other.planMarks), levelMarks(other.levelMarks),
      planTraits(true)
{
}

VCurve& VCurve::operator=(const VCurve& other)
{
    if (this == &other)
        return *this;
    status = other.status;
    comment = other.comment;
    speeds = other.speeds;
    model = other.model;
    planMarks = other.planMarks;
    levelMarks = other.levelMarks;
    return *this;
}

void VCurve::AddPlanMark(uint64_t frame, double value)
{
    CurvesInsertMark(planMarks, frame, value);
}

void VCurve::AddLevelMark(uint64_t frame, double value)
{
    CurvesInsertMark(levelMarks, frame, value);
}

bool VCurve::IsPlanMarkupValid(bool checkSides) const
{
    return CurvesMarkupValid(planMarks, checkSides);
}

bool VCurve::IsLevelMarkupValid(bool checkSides) const
{
    return CurvesMarkupValid(levelMarks, checkSides);
}

bool VCurve::IsValid(bool checkSides) const
{
    if (!IsPlanMarkupValid(checkSides) || !IsLevelMarkupValid(checkSides))
        return false;
    const size_t n = planMarks.size();
    if (n == 0 || levelMarks.size() != n)
        return false;
    // The first and last marks are exempt from the side and height limits. For the inner ones,
    // level -20 over plan value 0 fails because zero counts as positive, level 20 passes, and a
    // level of exactly 150 is still accepted.
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const double level = levelMarks[i].value;
        if (level != 0 && CurvesTwoWaySide(level) != CurvesTwoWaySide(planMarks[i].value))
            return false;
        if (std::fabs(level) > 150)
            return false;
    }
    return true;
}

int32_t VCurve::ComparePlanPosition(uint64_t frame) const
{
    return CurvesComparePosition(planMarks, frame);
}

int32_t VCurve::CompareLevelPosition(uint64_t frame) const
{
    return CurvesComparePosition(levelMarks, frame);
}

double VCurve::GetPlanValue(uint64_t frame, const VAbsCoordData& coords) const
{
    return CurvesValueAt(planMarks, frame, coords);
}

double VCurve::GetLevelValue(uint64_t frame, const VAbsCoordData& coords) const
{
    return CurvesValueAt(levelMarks, frame, coords);
}

// No interpolation here: the whole piece takes the sharper of its two marks. Between plan values 0
// and 100 every frame of the transition gets the radius for 100, that is 500. The side is lost, as
// only the magnitude is converted.
double VCurve::GetRadius(uint64_t frame, const VAbsCoordData& coords) const
{
    double curvature = 0;
    VCurvesPiece piece;
    if (CurvesFindPiece(planMarks, frame, coords, piece))
    {
        if (piece.atEnd)
            curvature = planMarks[piece.mark].value;
        else
        {
            const double a = planMarks[piece.k - 1].value;
            const double b = planMarks[piece.k].value;
            curvature = std::fabs(b) > std::fabs(a) ? b : a;
        }
    }
    return CurvatureToRadius(std::fabs(curvature));
}

int32_t VCurve::GetSide() const
{
    double sum = 0;
    for (const VCurveMark& m : planMarks)
        sum += m.value;
    return CurvesThreeWaySide(sum);
}

// Cases 1 and 2 for a single element return a computed index without looking at the marks, so the
// caller must keep the element below n/2 - 1. The whole-curve form needs at least two marks,
// because n - 2 is unsigned.
size_t VCurve::GetElementMarkIndex(int32_t element, int32_t which) const
{
    const size_t n = planMarks.size();
    if (n == 4 || n == 5 || element == -1)
    {
        switch (which)
        {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return n - 2;
        case 3:
            return n - 1;
        default:
            return 0;
        }
    }
    if (element < 0)
        throw std::out_of_range("invalid vector subscript");
    const size_t e = static_cast<size_t>(element);
    auto magnitude = [&](size_t i) { return std::fabs(planMarks.at(i).value); };
    switch (which)
    {
    case 0:
        if (e == 0)
            return 0;
        // Neighbouring circular parts share the transition 2e..2e+1, and the element starts at its
        // flatter mark, the earlier one on a tie. With 8 marks and element 1, plan values 80 and
        // 40 on marks 2 and 3 give mark 3.
        return magnitude(2 * e) > magnitude(2 * e + 1) ? 2 * e + 1 : 2 * e;
    case 1:
        return 2 * e + 1;
    case 2:
        return 2 * e + 2;
    case 3:
        // The last circular part has no neighbour to share with, so it runs to the final mark: 8
        // marks make n/2 = 4, element 2 is the last, and the result is 7.
        if (n / 2 == e + 2)
            return 2 * e + 3;
        // Mirror of case 0 for the transition that follows: the flatter of its two marks ends the
        // element, the earlier one on a tie.
        return magnitude(2 * e + 2) > magnitude(2 * e + 3) ? 2 * e + 3 : 2 * e + 2;
    default:
        return 0;
    }
}

uint64_t VCurve::GetPlanMarkMinIndex(VDataSet& dataSet, size_t x) const
{
    const int32_t list = model ? 23 : 22;
    if (x == 0)
        return CurvesWalkLeft(planMarks.at(0).index,
                              [&](uint64_t i) { return dataSet.IsFreeForPlanMark(i, list); });
    // The piece in question runs from mark x - 1 to x. Odd x closes a transition and even x a
    // circular part, so mark 3 keeps the transition length from mark 2.
    const double length =
        x % 2 == 1 ? MIN_LENGTH_TRANS::Instance().value : MIN_LENGTH_CIRC::Instance().value;
    // The limit comes from the left neighbour alone and is not compared with the mark's present
    // frame. On a piece already shorter than the minimum it can therefore lie to the right of the
    // mark.
    return CurvesClampedFrame(dataSet.absCoord,
                              dataSet.absCoord.GetItem(planMarks.at(x - 1).index) + length);
}

namespace
{
// Shared by plan and level marks, which differ in the test for a free frame. An x beyond the last
// mark raises std::out_of_range through at().
template <class Free>
uint64_t CurvesMarkMaxIndex(const VCurveMarks& marks, VDataSet& dataSet, size_t x, Free free)
{
    if (x + 1 == marks.size())
    {
        const uint64_t frame = marks.at(x).index;
        const uint64_t last = CurvesLastFrame(dataSet);
        if (frame >= last)
            return frame;
        return CurvesWalkRight(frame, last, free);
    }
    // The piece now runs from x to x + 1, so the parity is the reverse of GetPlanMarkMinIndex:
    // even x opens a transition, odd x a circular part.
    const double length =
        x % 2 == 0 ? MIN_LENGTH_TRANS::Instance().value : MIN_LENGTH_CIRC::Instance().value;
    return CurvesClampedFrame(dataSet.absCoord,
                              dataSet.absCoord.GetItem(marks.at(x + 1).index) - length);
}
} // namespace

uint64_t VCurve::GetPlanMarkMaxIndex(VDataSet& dataSet, size_t x) const
{
    const int32_t list = model ? 23 : 22;
    return CurvesMarkMaxIndex(planMarks, dataSet, x,
                              [&](uint64_t i) { return dataSet.IsFreeForPlanMark(i, list); });
}

uint64_t VCurve::GetLevelMarkMaxIndex(VDataSet& dataSet, size_t x) const
{
    const int32_t list = model ? 23 : 22;
    return CurvesMarkMaxIndex(levelMarks, dataSet, x,
                              [&](uint64_t i) { return dataSet.IsFreeForLevelMark(i, list); });
}

// Curves with no kind of mark in common, such as one with plan marks only and one with level marks
// only, rank as equal: neither is less than the other.
bool VCurve::operator<(const VCurve& other) const
{
    if (!planMarks.empty() && !other.planMarks.empty())
        return planMarks.front().index < other.planMarks.front().index;
    if (!levelMarks.empty() && !other.levelMarks.empty())
        return levelMarks.front().index < other.levelMarks.front().index;
    return false;
}

// Where spans touch, the answer depends on the call before. With spans 10-50 and 50-90, frame 50
// gives the second curve if that was the last hit, otherwise the first. The method is const but
// writes lastFound, so lookups from several threads on one list need a lock outside.
int64_t VCurveList::FindCurve(uint64_t frame) const
{
    auto holds = [&](int64_t i)
    { return items[static_cast<size_t>(i)].CompareLevelPosition(frame) == 0; };
    if (lastFound >= 0 && lastFound < static_cast<int64_t>(items.size()) && holds(lastFound))
        return lastFound;
    for (int64_t i = 0; i < static_cast<int64_t>(items.size()); ++i)
        if (holds(i))
            return lastFound = i;
    return -1;
}

int64_t VCurveList::FindPlanCurve(uint64_t frame) const
{
    auto holds = [&](int64_t i)
    { return items[static_cast<size_t>(i)].ComparePlanPosition(frame) == 0; };
    if (lastPlanFound >= 0 && lastPlanFound < static_cast<int64_t>(items.size()) &&
        holds(lastPlanFound))
        return lastPlanFound;
    for (int64_t i = 0; i < static_cast<int64_t>(items.size()); ++i)
        if (holds(i))
            return lastPlanFound = i;
    return -1;
}

int32_t VCurveList::GetSide(uint64_t frame) const
{
    const int64_t i = FindPlanCurve(frame);
    return i < 0 ? 0 : items[static_cast<size_t>(i)].GetSide();
}

double VCurveList::GetLevel(uint64_t frame, const VAbsCoordData& coords) const
{
    const int64_t i = FindCurve(frame);
    return i < 0 ? 0 : items[static_cast<size_t>(i)].GetLevelValue(frame, coords);
}

// A curve found without usable data still gives the radius of zero curvature, so 0 from here means
// that no curve holds the frame.
double VCurveList::GetRadius(uint64_t frame, const VAbsCoordData& coords) const
{
    const int64_t i = FindPlanCurve(frame);
    return i < 0 ? 0 : items[static_cast<size_t>(i)].GetRadius(frame, coords);
}

void VCurveList::GetLevels(uint64_t first, uint64_t last, const VAbsCoordData& coords,
                           std::vector<double>& out) const
{
    out.clear();
    if (first > last)
        return;
    out.resize(last - first + 1);
    GetLevels(first, last, coords, out.data());
}

void VCurveList::GetLevels(uint64_t first, uint64_t last, const VAbsCoordData& coords,
                           double* out) const
{
    if (first > last)
        return;
    // Which curves hold a frame changes only where a level-mark span begins
    // or ends, so the lookup is made once per stretch between such frames.
    std::vector<uint64_t> bounds{first};
    // Example: for frames 0 to 100 and one curve spanning 20 to 40 the bounds become 0, 20 and 41,
    // which makes the stretches 0-19, 20-40 and 41-100.
    for (const VCurve& c : items)
    {
        const VCurveMarks& marks = c.GetLevelMarks();
        // A curve without level marks holds every frame, so it never causes a change between two
        // frames.
        if (marks.empty())
            continue;
        if (marks.front().index > first && marks.front().index <= last)
            bounds.push_back(marks.front().index);
        // The change comes on the frame after the last mark. A span that ends on the last
        // requested frame adds nothing, as its bound would fall outside the request.
        if (marks.back().index >= first && marks.back().index < last)
            bounds.push_back(marks.back().index + 1);
    }
    std::sort(bounds.begin(), bounds.end());
    // Two equal bounds would produce a stretch that ends one frame before it begins.
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    for (size_t b = 0; b < bounds.size(); ++b)
    {
        const uint64_t from = bounds[b];
        const uint64_t to = b + 1 < bounds.size() ? bounds[b + 1] - 1 : last;
        // One lookup at the first frame speaks for the whole stretch. Going through the stretches
        // in ascending order also moves the cache as single calls would, which decides between
        // overlapping curves.
        const int64_t found = FindCurve(from);
        double* stretch = out + (from - first);
        if (found < 0)
            std::fill(stretch, stretch + (to - from + 1), 0.0);
        else
            CurvesValuesAlong(items[static_cast<size_t>(found)].GetLevelMarks(), from, to, coords,
                              stretch);
    }
}

// A curve without plan marks compares as 0 with any frame. If the current curve is such a one, the
// answer is false everywhere.
bool VCurveList::IsInPlanSpan(uint64_t frame) const
{
    if (currentIndex >= 0 && currentIndex < static_cast<int64_t>(items.size()) &&
        items[static_cast<size_t>(currentIndex)].ComparePlanPosition(frame) == 0)
        return false;
    // The list is in curve order: the first curve that does not end before
    // the frame is the only one that can hold it.
    auto at = std::partition_point(items.begin(), items.end(), [&](const VCurve& c)
                                   { return c.ComparePlanPosition(frame) > 0; });
    return at != items.end() && at->ComparePlanPosition(frame) == 0;
}

// Only the direct neighbour is asked: if it has no marks, the limit opens to 0 and the curve
// before it is not consulted. The first test covers both the first curve and no current curve.
uint64_t VCurveList::MinMark(bool plan) const
{
    if (currentIndex <= 0 || currentIndex >= static_cast<int64_t>(items.size()))
        return 0;
    const VCurve& previous = items[static_cast<size_t>(currentIndex - 1)];
    const auto& marks = plan ? previous.GetPlanMarks() : previous.GetLevelMarks();
    return marks.empty() ? 0 : marks.back().index;
}

uint64_t VCurveList::MaxMark(bool plan, uint64_t lastFrame) const
{
    if (currentIndex < 0 || currentIndex + 1 >= static_cast<int64_t>(items.size()))
        return lastFrame;
    const VCurve& next = items[static_cast<size_t>(currentIndex + 1)];
    const auto& marks = plan ? next.GetPlanMarks() : next.GetLevelMarks();
    return marks.empty() ? lastFrame : marks.front().index;
}

uint64_t VCurveList::GetLevelMarkMin() const
{
    return MinMark(false);
}
uint64_t VCurveList::GetLevelMarkMax(uint64_t lastFrame) const
{
    return MaxMark(false, lastFrame);
}
uint64_t VCurveList::GetPlanMarkMin() const
{
    return MinMark(true);
}
uint64_t VCurveList::GetPlanMarkMax(uint64_t lastFrame) const
{
    return MaxMark(true, lastFrame);
}

void VCurveList::Erase(size_t i)
{
    // The vector's own erase does not check its position, so an index past the end has to be
    // stopped here.
    if (i >= items.size())
        throw std::out_of_range("invalid vector subscript");
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    const int64_t erased = static_cast<int64_t>(i);
    // With curve 5 current, erasing 2 makes it 4, erasing 5 makes it -1 and erasing 7 leaves it at
    // 5.
    if (currentIndex == erased)
        currentIndex = -1;
    else if (currentIndex > erased)
        --currentIndex;
    DropCaches();
}

// The backup is not touched, so RestoreBackup can still bring the curves back after this.
void VCurveList::Clear()
{
    items.clear();
    currentIndex = -1;
    DropCaches();
}

// The current index is kept and may point past a shorter restored list; the methods here that
// index the curves with it test its range first.
void VCurveList::RestoreBackup()
{
    items = backup;
    DropCaches();
}

void VCurveList::CloseCurrentIfValid()
{
    if (items.empty())
    {
        currentIndex = -1;
        return;
    }
    if (currentIndex < 0 || currentIndex >= static_cast<int64_t>(items.size()))
        return;
    // Each sequence is checked by itself, which is weaker than IsValid: empty sequences pass, as
    // do plan and level marks of different counts. A new curve without marks is therefore closed
    // as well.
    const VCurve& current = items[static_cast<size_t>(currentIndex)];
    if (current.IsPlanMarkupValid(true) && current.IsLevelMarkupValid(true))
        currentIndex = -1;
}

void VCurveList::CopyFrom(const VCurveList& source, const VAbsCoordData& sourceCoords,
                          const VAbsCoordData& coords)
{
    // Copying a list into itself reads the curves before they go.
    const std::vector<VCurve> curves = source.items;
    items.clear();
    // Marked as not loaded for the time of the rebuild, so an exception halfway does not leave a
    // partial list that passes for a complete one.
    loaded = false;
    frameCount = 0;
    SetStatus(STATUS_NOT_LOADED);
    auto map = [&](uint64_t& frame)
    {
        // With the same coordinate object on both sides the frames stay as they are, and only
        // those past the data are refused.
        if (&sourceCoords == &coords)
            return frame < coords.GetCount();
        return coords.MapFrame(frame, sourceCoords);
    };
    for (const VCurve& curve : curves)
    {
        // A new record rather than a copy of the source's: its instruction comes from the
        // detection options as they are now, and its histories are empty.
        VCurve copy;
        bool mapped = true;
        for (const VCurveMark& m : curve.GetPlanMarks())
        {
            uint64_t frame = m.index;
            if (!(mapped = map(frame)))
                break;
            // Marks that map onto one frame merge into the first of them, so the copy can hold
            // fewer marks than its source; the result is not checked for validity.
            copy.AddPlanMark(frame, m.value);
        }
        for (const VCurveMark& m : curve.GetLevelMarks())
        {
            uint64_t frame = m.index;
            // The flag carries over from the plan marks, so one failure there ends this loop at
            // once and the curve is dropped as a whole, never copied with part of its marks.
            if (!mapped || !(mapped = map(frame)))
                break;
            copy.AddLevelMark(frame, m.value);
        }
        if (!mapped)
            continue;
        copy.SetModel(curve.IsModel());
        copy.SetStatus(curve.GetStatus());
        copy.SetComment(curve.GetComment());
        copy.SetSpeeds(curve.GetSpeeds());
        // A record held in a list is a copy (flagged plan traits).
        items.push_back(copy);
    }
    loaded = true;
    SetStatus(std::wstring());
    currentIndex = -1;
    DropCaches();
}
