// The model of a marked curve: level marks derived from the plan marks,
// levels made equal in pairs, rounded and kept on the plan's side, both mark
// sequences fitted to the measured data, the plan scaled to the measured
// turn, and the speeds and unbalanced accelerations of the curve.
#include "baselib/geometry.h"
#include "baselib/singleton.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/calc/curves.h"
#include "calclib/calc/zero_line_nodes.h"
#include "calclib/calc/zero_line_optimizer.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/series_data.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/debug_values.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
// Data taken this far beyond the end nodes of a fit (metres).
constexpr double CURVE_FIT_MARGIN = 50;

// Zero counts as the positive side. A zero level against a negative plan value therefore differs
// in side, which is harmless because the callers answer a difference by storing 0.
int32_t CurveModelSide(double v)
{
    return v >= 0 ? 1 : -1;
}

int32_t CurveModelList(const VCurve& curve)
{
    return curve.IsModel() ? 23 : 22;
}

// The value of a parameter at a frame; 0 when it is not loaded or the frame
// lies past its values.
double CurveModelValueAt(const VParameter& p, uint64_t frame)
{
    return p.IsLoaded() && frame < p.GetCount() ? p.GetItem(frame) : 0.0;
}

// A coordinate for which the search finds no frame falls back to frame 0, so the negative answer
// is never cast to a huge unsigned index.
uint64_t CurveModelFrameOf(const VAbsCoordData& coords, double x)
{
    const int64_t frame = coords.FindIndex(x, true);
    return frame < 0 ? 0 : static_cast<uint64_t>(frame);
}

// The standard level nearest to v; of two equally near the lower one.
double CurveModelStandardLevel(double v)
{
    double best = -150;
    auto consider = [&](double level)
    {
        // The strict comparison keeps the earlier, lower candidate on a tie: 7.5 lies equally far
        // from 0 and 15 and gives 0, while -7.5 gives -15. Values beyond the ends stay at the
        // ends, so 180 gives 150.
        if (std::fabs(level - v) < std::fabs(best - v))
            best = level;
    };
    for (int level = -150; level <= -15; level += 5)
        consider(level);
    consider(0);
    for (int level = 15; level <= 150; level += 5)
        consider(level);
    return best;
}

bool CurveModelAllZero(const VCurveMarks& marks)
{
    return std::all_of(marks.begin(), marks.end(), [](const VCurveMark& m) { return m.value == 0; });
}

// Exact comparison without a tolerance; the history uses it to avoid storing the same marks twice
// in a row.
bool CurveModelSameMarks(const VCurveMarks& a, const VCurveMarks& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].index != b[i].index || a[i].value != b[i].value)
            return false;
    return true;
}

VNodeSequence CurveModelNodes(const VCurveMarks& marks, const VAbsCoordData& coords)
{
    VNodeSequence nodes;
    nodes.reserve(marks.size());
    for (const VCurveMark& m : marks)
        nodes.push_back(point_t{coords.GetItem(m.index), m.value});
    return nodes;
}

// The way back from CurveModelNodes. Each node is tied to a frame again, so a fitted position
// between two frames is not kept.
VCurveMarks CurveModelMarksOf(const VNodeSequence& nodes, const VAbsCoordData& coords)
{
    VCurveMarks marks;
    marks.reserve(nodes.size());
    for (const point_t& p : nodes)
        marks.push_back(VCurveMark{CurveModelFrameOf(coords, p.x), p.y});
    return marks;
}

// The coordinate box of a fit: from the first to the last data point.
VZeroLineBounds CurveModelBounds(const VNodeSequence& data)
{
    VZeroLineBounds bounds;
    const double a = data.front().x;
    const double b = data.back().x;
    // Minimum and maximum are taken because the coordinates may fall along the ride, which would
    // put the larger one first.
    bounds.coordinates = VInterval(std::min(a, b), std::max(a, b));
    return bounds;
}

// The data must hold at least one point, since the bounds read the first and the last; both fits
// return on empty data before they come here.
VNodeSequence CurveModelFit(const VNodeSequence& data, const VNodeSequence& nodes,
                            const VZeroLineFitSettings& settings)
{
    VZeroLineOptimizer optimizer(data, nodes, CurveModelBounds(data), settings, false);
    optimizer.Optimize(10, 1);
    return optimizer.GetNodes();
}
} // namespace

// Works in two ways. With five or more level marks the two at each end are kept and the inner ones
// are taken anew from the inner plan marks; with fewer, the whole list is rebuilt with one level
// mark per plan mark.
void VCurve::BuildLevelMarksFromPlan(VDataSet& dataSet)
{
    const int32_t list = CurveModelList(*this);
    auto isFree = [&](uint64_t frame) { return dataSet.IsFreeForLevelMark(frame, list); };
    // Built apart and moved in at the end, because the old end marks are still read while the new
    // list grows.
    VCurveMarks result;
    if (levelMarks.size() >= 5)
    {
        dataSet.Load(29);
        const VParameter& level = dataSet.GetParameter(29);
        const size_t n = levelMarks.size();
        result.push_back(levelMarks[0]);
        result.push_back(levelMarks[1]);
        // With fewer than 5 plan marks there are no inner ones to take.
        for (size_t i = 2; i + 3 < planMarks.size() + 1; ++i)
        {
            // Two plan marks at each end are left out: of 6 marks the loop takes 2 and 3. The
            // bound is written with additions because size() - 2 would wrap around for a list of
            // fewer than two marks.
            const VCurveMark& plan = planMarks[i];
            if (!isFree(plan.index))
                continue;
            const double value = CurveModelValueAt(level, plan.index);
            // A level that leans to the other side than the plan is stored as 0, so the mark keeps
            // its place without contradicting the curve's direction.
            result.push_back(VCurveMark{
                plan.index, CurveModelSide(value) == CurveModelSide(plan.value) ? value : 0.0});
        }
        result.push_back(levelMarks[n - 2]);
        result.push_back(levelMarks[n - 1]);
        // The kept end marks may lie among the new inner ones, so the order by frame has to be
        // restored; marks on the same frame stay in the order they were added.
        std::stable_sort(result.begin(), result.end(),
                         [](const VCurveMark& a, const VCurveMark& b) { return a.index < b.index; });
    }
    else
    {
        // Parameter 140 is not loaded here. If it is not loaded already, its values read as 0 and
        // the new marks all get level 0.
        const VParameter& weighted = dataSet.GetParameter(140);
        for (const VCurveMark& plan : planMarks)
        {
            uint64_t frame = plan.index;
            if (!isFree(frame))
            {
                // An occupied frame is left by walking towards the middle of the plan: with marks
                // from 100 to 200, one at 100 moves up and one at 200 moves down. The walk ends at
                // 150 at the latest, whether that frame is free or not.
                const uint64_t mid = (planMarks.front().index + planMarks.back().index) / 2;
                if (frame < mid)
                    while (frame < mid && !isFree(frame))
                        ++frame;
                else
                    while (frame > mid && !isFree(frame))
                        --frame;
            }
            const double w = CurveModelValueAt(weighted, frame);
            result.push_back(
                VCurveMark{frame, CurveModelSide(w) == CurveModelSide(plan.value) ? w : 0.0});
        }
    }
    levelMarks = std::move(result);
}

// Gives the two marks that bound a stretch of constant level the same value, their mean, and sets
// both ends to 0. Markup that fails the basic check is left as it is.
void VCurve::AverageLevelPairs()
{
    const size_t n = levelMarks.size();
    if (n == 0 || !IsLevelMarkupValid(false))
        return;
    levelMarks.front().value = 0;
    levelMarks.back().value = 0;
    const double minLevel = MIN_LEVEL::Instance().value;
    // The pairs are marks 1 and 2, 3 and 4 and so on, without the end marks: 6 marks give two
    // pairs. The bound keeps i + 1 below the last mark.
    for (size_t i = 1; i + 2 < n; i += 2)
    {
        // The mean is signed, so 98 and 104 give 101 but 20 and -20 cancel to 0. A mean no larger
        // in size than MIN_LEVEL counts as no elevation.
        const double c = (levelMarks[i].value + levelMarks[i + 1].value) / 2;
        const double value = std::fabs(c) > minLevel ? c : 0.0;
        levelMarks[i].value = value;
        levelMarks[i + 1].value = value;
    }
}

// Replaces the values of each pair by the standard level nearest to the measured mean between its
// two marks. The former mark values play no part; only their frames do. Fewer than 4 marks hold no
// inner pair and stay unchanged.
void VCurve::RoundLevelMarks(VDataSet& dataSet)
{
    const size_t n = levelMarks.size();
    if (n < 4)
        return;
    dataSet.Load(29);
    VParameter& level = dataSet.GetParameter(29);
    for (size_t i = 1; i + 2 < n; i += 2)
    {
        // A measured mean of 62.6 gives 65 and one of 62.4 gives 60.
        const double value =
            CurveModelStandardLevel(level.GetMean(levelMarks[i].index, levelMarks[i + 1].index));
        levelMarks[i].value = value;
        levelMarks[i + 1].value = value;
    }
}

// Plan and level marks have separate histories. Each takes only marks that pass its strict check
// and differ from its last entry, so a call may add to one, both or neither.
void VCurve::SaveMarkupState()
{
    if (IsPlanMarkupValid(true) &&
        (planHistory.empty() || !CurveModelSameMarks(planHistory.back(), planMarks)))
        planHistory.push_back(planMarks);
    if (IsLevelMarkupValid(true) &&
        (levelHistory.empty() || !CurveModelSameMarks(levelHistory.back(), levelMarks)))
        levelHistory.push_back(levelMarks);
}

// Goes one step back in each history on its own; marks with an empty history stay as they are. The
// entry is dropped after its marks were moved out.
void VCurve::RestoreMarkupState()
{
    if (!planHistory.empty())
    {
        planMarks = std::move(planHistory.back());
        planHistory.pop_back();
    }
    if (!levelHistory.empty())
    {
        levelMarks = std::move(levelHistory.back());
        levelHistory.pop_back();
    }
}

// Compares level and plan marks by position, which has a meaning only when both lists have the
// same length; otherwise nothing is changed.
void VCurve::AlignLevelMarks(VDataSet& dataSet)
{
    if (levelMarks.size() != planMarks.size())
        return;
    for (size_t i = 0; i < levelMarks.size(); ++i)
        if (CurveModelSide(levelMarks[i].value) != CurveModelSide(planMarks[i].value))
            levelMarks[i].value = 0;
    if (!CurveModelAllZero(levelMarks))
        return;
    // A curve without elevation: its level marks follow the plan marks.
    SaveMarkupState();
    const int32_t list = CurveModelList(*this);
    // A level mark whose plan frame is not free keeps its own frame, so the result can be a mix of
    // moved and unmoved marks. That is why the whole curve is checked again afterwards.
    for (size_t i = 0; i < levelMarks.size(); ++i)
        if (dataSet.IsFreeForLevelMark(planMarks[i].index, list))
            levelMarks[i].index = planMarks[i].index;
    if (!IsValid(true))
        RestoreMarkupState();
}

// Moves the level marks to where the weighted level fits them best, then rounds their values and
// aligns them with the plan. Without the weighted level, or without data in the window, the marks
// stay untouched.
void VCurve::FitLevel(VDataSet& dataSet)
{
    // Three marks or fewer, or levels that are all zero, give the optimizer no shape to fit.
    // Rounding may still give zero marks a level from the measured mean.
    if (levelMarks.size() <= 3 || CurveModelAllZero(levelMarks))
    {
        RoundLevelMarks(dataSet);
        AlignLevelMarks(dataSet);
        return;
    }
    // Held already, the weighted level is not asked for again: its load
    // would compute the rows it came from anew, which a marking for the
    // file has let go.
    if (!dataSet.IsLoaded(140) && !dataSet.Load(140))
        return;
    const VAbsCoordData& coords = dataSet.absCoord;
    const VParameter& weighted = dataSet.GetParameter(140);
    const VNodeSequence nodes = CurveModelNodes(levelMarks, coords);
    const VNodeSequence reference = CurveModelNodes(planMarks, coords);

    const int32_t list = CurveModelList(*this);
    // The window may start up to 50 m before the first mark, but not before the run of free frames
    // that leads up to it. With the first mark at 1200 m it starts at 1150 m, or later if a frame
    // between is not free. The test for 0 keeps the unsigned index from wrapping.
    uint64_t freeStart = levelMarks.front().index;
    while (freeStart > 0 && dataSet.IsFreeForLevelMark(freeStart - 1, list))
        --freeStart;
    const uint64_t first =
        std::max(CurveModelFrameOf(coords, nodes.front().x - CURVE_FIT_MARGIN), freeStart);
    const uint64_t last =
        std::min(CurveModelFrameOf(coords, nodes.back().x + CURVE_FIT_MARGIN),
                 GetLevelMarkMaxIndex(dataSet, levelMarks.size() - 1));
    VNodeSequence data;
    // The frame count is tested too, as the upper limit may lie past the coordinates. If first
    // exceeds last, no data are taken and the marks stay.
    for (uint64_t k = first; k <= last && k < coords.GetCount(); ++k)
        data.push_back(point_t{coords.GetItem(k), CurveModelValueAt(weighted, k)});
    if (data.empty())
        return;

    const VZeroLineFitSettings settings(reference, levelTraits.GetTransitionWeight());
    // With four or more marks the fit mainly decides where they stand: RoundLevelMarks then takes
    // the pair values from the measured level between the new frames. Alignment has to follow,
    // since a rounded level may lean against the plan.
    levelMarks = CurveModelMarksOf(CurveModelFit(data, nodes, settings), coords);
    RoundLevelMarks(dataSet);
    AlignLevelMarks(dataSet);
}

// Fits the plan marks to the curvature and then scales them to the measured turn. With rework it
// also simplifies the line and removes weak elements. Without a loaded curvature, or with three
// marks or fewer, neither fit nor scaling takes place.
void VCurve::FitPlan(VDataSet& dataSet, bool rework)
{
    // Computing the curvature is the caller's decision, not the fit's.
    const VParameter& curvature = dataSet.GetParameter(117);
    if (!curvature.IsLoaded())
        return;
    const VAbsCoordData& coords = dataSet.absCoord;
    VNodeSequence nodes = CurveModelNodes(planMarks, coords);
    if (nodes.size() <= 3)
        return;

    const uint64_t first = std::max(CurveModelFrameOf(coords, nodes.front().x - CURVE_FIT_MARGIN),
                                    GetPlanMarkMinIndex(dataSet, 0));
    const uint64_t last = std::min(CurveModelFrameOf(coords, nodes.back().x + CURVE_FIT_MARGIN),
                                   GetPlanMarkMaxIndex(dataSet, planMarks.size() - 1));
    VNodeSequence data;
    VNodeSequence sides;
    // The curve's side at every data point, a constant line with the same coordinates as the data,
    // which the search for weak elements takes in place of the curvature.
    const double side = GetSide();
    for (uint64_t k = first; k <= last && k < coords.GetCount(); ++k)
    {
        data.push_back(point_t{coords.GetItem(k), CurveModelValueAt(curvature, k)});
        sides.push_back(point_t{coords.GetItem(k), side});
    }
    if (data.empty())
        return;

    auto fit = [&]
    {
        // A line of fewer than two nodes has nothing left to fit.
        if (nodes.size() < 2)
            return;
        const VZeroLineFitSettings settings(
            planTraits.GetMinTransitionLength(), planTraits.GetMinCircularLength(),
            planTraits.GetMinSlope(), planTraits.GetMaxSlope(), planTraits.GetTransitionWeight());
        nodes = CurveModelFit(data, nodes, settings);
    };
    fit();
    if (rework)
    {
        // Computed anew at each call, because simplifying and fitting can move the end nodes and
        // so the range the speeds are asked for.
        auto speeds = [&]
        {
            return nodes.empty() ? VSpeeds()
                                 : dataSet.aprinfo.GetMaxSpeeds(nodes.front().x, nodes.back().x);
        };
        // Each simplification is followed by a new fit, so the next step judges a line adapted to
        // the data again. The loop ends when no step changes anything more.
        while (planTraits.SimplifyStep(nodes, data, speeds(), VNodeSequence(), false))
            fit();
        if (planTraits.ZeroWeakElements(nodes, sides, speeds(), false))
        {
            // Zeroing weak elements can leave surplus zero nodes at the ends; they are trimmed
            // before the last fit so that it does not work on them.
            TrimZeroEnds(nodes);
            fit();
        }
    }
    planMarks = CurveModelMarksOf(nodes, coords);
    // Scaling comes last and works on the marks, because the turn is compared between the frames
    // the nodes were finally tied to.
    ScalePlanToCourse(dataSet);
}

// Multiplies the inner plan values by one factor so that the turn the plan implies equals the
// change of the course between the first and the last mark. The end marks keep their values, and
// the frames do not change.
void VCurve::ScalePlanToCourse(VDataSet& dataSet)
{
    const size_t n = planMarks.size();
    // Raises the container's out-of-range error for a curve without marks.
    const uint64_t firstFrame = planMarks.at(0).index;
    const uint64_t lastFrame = planMarks.at(n - 1).index;
    dataSet.Load(113);
    const VParameter& course = dataSet.GetParameter(113);
    const VAbsCoordData& coords = dataSet.absCoord;
    if (!course.IsLoaded() || lastFrame >= course.GetCount() || !coords.IsLoaded())
        return;
    const double d = static_cast<double>(course.GetItem(lastFrame)) -
                     static_cast<double>(course.GetItem(firstFrame));
    // The area under the plan line by trapezoids. Values 0, 100, 100, 0 at 0, 50, 250 and 300 m
    // give 2500 + 20000 + 2500 = 25000, and 0.5 after the division by 50000. A measured turn of
    // 0.55 then gives the factor 1.1 and inner values of 110.
    double s = 0;
    for (size_t i = 1; i < n; ++i)
        s += (planMarks[i].value + planMarks[i - 1].value) / 2 *
             (coords.GetItem(planMarks[i].index) - coords.GetItem(planMarks[i - 1].index));
    // A course difference of exactly 0 would scale the whole plan to zero, so the values are kept
    // instead.
    if (d == 0)
        return;
    s /= 50000;
    // A zero area would be a division by zero, and two marks or fewer have no inner values to
    // scale.
    if (s == 0 || n <= 2)
        return;
    const double k = static_cast<float>(d / s);
    for (size_t i = 1; i + 1 < n; ++i)
        planMarks[i].value *= k;
}

// Takes the speeds over the body of the curve, from the second to the last but one plan mark, so
// that a limit lying only on the outer transitions does not count.
void VCurve::SetSpeedsFromAprinfo(VDataSet& dataSet)
{
    const size_t n = planMarks.size();
    // Raises the container's out-of-range error below 2 plan marks.
    const uint64_t bodyFirst = planMarks.at(1).index;
    const uint64_t bodyLast = planMarks.at(n - 2).index;
    if (!dataSet.absCoord.IsLoaded())
        dataSet.Load(4);
    const double a = dataSet.absCoord.GetItem(bodyFirst);
    const double b = dataSet.absCoord.GetItem(bodyLast);
    const VCalcOptions& options =
        VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance());
    // Any other choice of this option takes the lowest speed on the body.
    const bool highest = options.GetOption(L"INITIAL_SPEEDS")->Is(L"максимальная на кривой");
    const VAprinfo& aprinfo = dataSet.aprinfo;
    for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
    {
        // The unset value is stored as well, so a category without a speed loses the one it had
        // before.
        int32_t speed = UNSET_SPEED;
        if (c != 3)
            speed = highest ? aprinfo.GetMaxSpeed(c, a, b) : aprinfo.GetMinSpeed(c, a, b);
        else
        {
            // Category 3 has no lookup of its own: it gets three quarters of the speed found for
            // categories 1, 11 and 12 together, rounded to a step of 5. A speed of 80 gives 60.
            const VTrainCategorySet freight = {1, 11, 12};
            const int32_t m =
                highest ? aprinfo.GetMaxSpeedOf(freight, a, b) : aprinfo.GetMinSpeedOf(freight, a, b);
            if (m != UNSET_SPEED)
            {
                speed = static_cast<int32_t>(RoundTo(0.75 * m, 5));
                if (speed < 0)
                    speed = UNSET_SPEED;
            }
        }
        speeds.SetSpeed(c, speed);
    }
}

// Gives the unbalanced acceleration at every plan mark and every level mark, in frame order. A
// category without a speed gives an empty list.
std::vector<std::pair<uint64_t, double>> VCurve::GetAnpMarks(const VAbsCoordData& coords,
                                                            VTrainCategory category) const
{
    std::vector<std::pair<uint64_t, double>> result;
    const int32_t v = speeds.GetSpeed(category);
    if (v == UNSET_SPEED)
        return result;
    // At a plan mark the level is read from the level line, and at a level mark below the
    // curvature from the plan line. Sizes without signs go in, so left and right curves give the
    // same result.
    for (const VCurveMark& m : planMarks)
        result.emplace_back(m.index, CalcAnp(v, std::fabs(m.value),
                                             std::fabs(GetLevelValue(m.index, coords))));
    for (const VCurveMark& m : levelMarks)
        result.emplace_back(m.index, CalcAnp(v, std::fabs(GetPlanValue(m.index, coords)),
                                             std::fabs(m.value)));
    // A frame with both a plan and a level mark keeps two entries, the plan's first, because the
    // sort is stable.
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return result;
}
