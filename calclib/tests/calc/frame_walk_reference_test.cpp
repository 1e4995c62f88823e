// The plan irregularities, the unbalanced acceleration and the level weight
// against a frame-by-frame reference (each frame's speed, elements and
// window looked up along the frames with the walking cursors), value for
// value and fault bit for fault bit, on a ride with several speed records
// and a gap, plan elements of every kind sharing their ends, a stretch of
// zeros and a non-finite input. Variants: the elements in order and out of
// order, the coordinate rising unevenly and stepping back once.
#include "baselib/geometry.h"
#include "calclib/calc/derived_parameters.h"
#include "calclib/calc/derived_tuning.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/calc/series_walks.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/speed_base.h"
#include "calclib/tests/dataset/file_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// The fixture addresses frames up to 880 by number, so the ride cannot be made shorter without
// moving its speed records, elements and zero stretches.
constexpr uint64_t RefFrames = 900;

// One way of laying out the same ride. Both flags disturb an order that a cursor walking forward
// could otherwise rely on: that of the elements, or that of the coordinates.
struct RefVariant
{
    const char* name;
    bool shuffledElements;
    bool stepBack;
};

// One speed record from a to b; the other speeds of VSpeeds are left to its constructor.
VAprinfoSpeedRecord RefSpeeds(double a, double b, int32_t passenger, int32_t freight)
{
    VAprinfoSpeedRecord r;
    r.base = a;
    r.end = b;
    r.spd = VSpeeds(passenger, freight);
    return r;
}

// Replaces the contents of p by v with every frame free of faults, and marks it loaded so that it
// can serve as a ready input.
void RefFill(VParameter& p, const std::vector<float>& v)
{
    p.Create(v.size(), 0, 0.0f);
    p.GetValues() = v;
    p.SetLoaded(true);
}

// The ride shared by the three tests. The file is made once, while Open lays the coordinates,
// speeds, channels and elements over a fresh data set for each combination, so nothing computed
// for one variant reaches the next.
struct RefRide
{
    // With a curvature channel, which the smoothed curvature is loaded from.
    RefRide()
        : file(RefFrames, 60.0f,
               [](VBaseDataFile& f)
               { dsfix::SaveType<float>(f, 30, std::vector<float>(RefFrames, 1.0f)); })
    {
        dsfix::ProgramOptions();
    }

    // The order matters: the coordinates are rewritten first, because the ends of the speed
    // records and plan elements are taken from them.
    void Open(VDataSet& ds, const RefVariant& variant) const
    {
        ds.OpenFile(file.Name(), 1);
        // Frames 0.7 to 1.3 m apart; with stepBack frame 450 lies 3 m behind
        // frame 449.
        std::vector<double>& x = ds.absCoord.GetValues();
        double at = 100;
        for (uint64_t i = 0; i < RefFrames; ++i)
        {
            x[i] = at;
            at += 1.0 + 0.3 * std::sin(static_cast<double>(i) * 0.7);
        }
        // Only this frame moves; frame 451 goes on from where it was. No record or element ends on
        // frame 450, so their ends keep rising in this variant too.
        if (variant.stepBack)
            x[450] = x[449] - 3;
        ds.aprinfo.isLoaded = true;
        // Records and elements end on frames, so that a frame lies exactly
        // on a boundary: a speed gap at frames 225..239, unset from frame
        // 840, a high speed from frame 590.
        const std::vector<double> f(x);
        ds.aprinfo.speedList.Add(RefSpeeds(0, f[225], 150, 90));
        ds.aprinfo.speedList.Add(RefSpeeds(f[240], f[590], 180, 120));
        ds.aprinfo.speedList.Add(RefSpeeds(f[590], f[840], 230, 140));

        std::vector<float> offset(RefFrames, 0.0f);
        std::vector<float> curv(RefFrames);
        std::vector<float> level(RefFrames);
        for (uint64_t i = 0; i < RefFrames; ++i)
        {
            const double s = static_cast<double>(i);
            // Frames 0 to 14 and 880 to 899 stay 0, which gives the irregularities a non-zero span
            // that is shorter than the ride.
            if (i >= 15 && i < 880)
                offset[i] = static_cast<float>(3 * std::sin(s / 37) + 0.5 * std::cos(s / 5) + 1);
            curv[i] = static_cast<float>(30 * std::sin(s / 60) + 0.1 * std::cos(s * 3));
            level[i] = static_cast<float>(-40 * std::sin(s / 90) + 0.2 * std::sin(s * 5));
        }
        // Zeros inside the non-zero span: a window that lies wholly in them has the mean 0 and
        // takes the branch that leaves the result at 0.
        for (uint64_t i = 250; i < 320; ++i)
            offset[i] = 0;
        // Every window that reaches frame 150 gets a NaN mean, so the NaN must spread to the
        // neighbouring frames in the same way on both sides of the comparison.
        offset[150] = std::numeric_limits<float>::quiet_NaN();
        RefFill(ds.GetParameter(96), offset);
        // The same values go into all three parameters, so the references may read 121 and 79
        // whichever smoothing the calculation picks.
        for (int32_t type : {119, 121, 79})
            RefFill(ds.GetParameter(type), curv);
        for (int32_t type : {120, 122, 78})
            RefFill(ds.GetParameter(type), level);

        struct Element
        {
            int32_t kind;
            double a;
            double b;
        };
        // Neighbours share the coordinate of a frame, so that frame touches two elements at once,
        // for instance frame 195 a straight and a curve. A difference in how the ends are treated
        // shows up there.
        std::vector<Element> elements{
            {PLAN_ELEMENT_STRAIGHT, 100, f[195]},
            {PLAN_ELEMENT_CURVE, f[195], f[250]},
            {PLAN_ELEMENT_STRAIGHT, f[250], f[395]},
            {PLAN_ELEMENT_SIDEWAY, f[395], f[415]},
            {PLAN_ELEMENT_INCOMPLETE_CURVE, f[415], f[435]},
            {PLAN_ELEMENT_STRAIGHT, f[435], f[580]},
            {PLAN_ELEMENT_TRANSITION, f[580], f[600]},
            {PLAN_ELEMENT_CIRCULAR, f[600], f[665]},
            {PLAN_ELEMENT_TRANSITION, f[665], f[685]},
            {PLAN_ELEMENT_STRAIGHT, f[685], f[735]},
            {PLAN_ELEMENT_SIDEWAY, f[735], f[755]},
            {PLAN_ELEMENT_STRAIGHT, f[755], 1100}};
        // The curve from frame 195 and the incomplete curve from frame 415 trade places in the
        // list. Each keeps its kind and ends, so the plan itself is unchanged and only the order
        // of the list is not.
        if (variant.shuffledElements)
            std::swap(elements[1], elements[4]);
        VPlanElemList& list = ds.GetPlanElemList(93);
        for (const Element& e : elements)
        {
            VPlanElement p;
            p.kind = e.kind;
            p.absFirst = e.a;
            p.absLast = e.b;
            list.AddItem(p);
        }
        list.SetLoaded(true);
    }

    // Read by each Open; the tests declare the ride before their data sets, so the file outlives
    // them.
    dsfix::RideFile file;
};

// Bit for bit, so that a NaN equals a NaN.
void ExpectSameFrames(const VParameter& got, const std::vector<float>& values,
                      const std::vector<bool>& faulty)
{
    // Equal sizes are required before the loop indexes both vectors.
    ASSERT_EQ(got.GetValues().size(), values.size());
    for (uint64_t i = 0; i < values.size(); ++i)
    {
        // As bits, 0.0f and -0.0f also differ, so this is stricter than comparing the floats
        // except for NaN.
        uint32_t a;
        uint32_t b;
        std::memcpy(&a, &got.GetValues()[i], sizeof a);
        std::memcpy(&b, &values[i], sizeof b);
        ASSERT_EQ(a, b) << "frame " << i << ": " << got.GetValues()[i] << " vs " << values[i];
        ASSERT_EQ(got.IsCorrupt(i), faulty[i]) << "frame " << i;
    }
}

// The expected plan irregularity: ten times the distance of the offset from its mean over a window
// centred on the frame. The window's length comes from the speed at that frame. Frames that are
// skipped for any reason keep the 0 they start with, and only those on excluded elements are
// marked faulty.
void RefJaggyPlan(VDataSet& ds, bool onCurves, std::vector<float>& out, std::vector<bool>& faulty)
{
    const std::vector<double>& x = ds.absCoord.GetValues();
    const std::vector<float>& g = ds.GetParameter(96).GetValues();
    out.assign(x.size(), 0.0f);
    faulty.assign(x.size(), false);
    VWindowMeans means(g);
    const uint64_t first = means.GetFirstNonZero();
    // The end is exclusive and is capped at the number of frames, because i also indexes the
    // coordinates.
    const uint64_t last = std::min<uint64_t>(means.GetLastNonZero(), x.size());
    const JAGGY_BASE jaggyBase;
    VSpeedBaseMean base(ds.aprinfo, jaggyBase);
    VPlanElementCursor elements(ds.GetPlanElemList(93));
    // Each window end has its own cursor. One cursor asked for both ends in turn would jump back
    // and forth by a whole window at every frame.
    VFrameCursor from(ds.absCoord);
    VFrameCursor to(ds.absCoord);
    for (uint64_t i = first; i < last; ++i)
    {
        const double b = base.At(x[i]);
        const double a = x[i] - b / 2;
        const double e = x[i] + b / 2;
        // The elements are checked over the whole window, not at the frame alone, so frames near a
        // curve are faulty as well. The option lifts the exclusion for curves only; side elements
        // exclude a frame in either case.
        if ((!onCurves && elements.IntersectsCurve(a, e)) || elements.IntersectsSideElement(a, e))
        {
            faulty[i] = true;
            continue;
        }
        const int64_t j = from.Find(a);
        const int64_t k = to.Find(e);
        // A window end without a frame, as at the ends of the ride, leaves the value 0 and sets no
        // fault.
        if (j < 0 || k < 0)
            continue;
        const double mean = means.Mean(static_cast<uint64_t>(j), static_cast<uint64_t>(k));
        // A mean of exactly 0 yields 0 rather than 10 * g. A NaN mean is unequal to 0 and passes,
        // so the result becomes NaN. With g = 1.5 and a mean of 1.2 the value is 3.
        if (mean != 0)
            out[i] = static_cast<float>(10.0 * (g[i] - mean));
    }
}

// The expected unbalanced acceleration, worked out from the speed, curvature and level of the
// frame itself without a window.
void RefAnp(VDataSet& ds, uint16_t category, std::vector<float>& out, std::vector<bool>& faulty)
{
    const std::vector<double>& x = ds.absCoord.GetValues();
    // Both smoothings of the fixture hold the same values.
    const std::vector<float>& curv = ds.GetParameter(121).GetValues();
    const std::vector<float>& level = ds.GetParameter(122).GetValues();
    out.assign(x.size(), 0.0f);
    faulty.assign(x.size(), false);
    VSpeedCursor speeds(ds.aprinfo);
    VPlanElementCursor elements(ds.GetPlanElemList(93));
    // Category 3 has no speed of its own here: it takes that of category 1 and scales it below.
    const uint16_t speedCategory = category == 3 ? 1 : category;
    // Frame 0 is not computed and stays 0 without a fault.
    for (uint64_t i = 1; i < x.size(); ++i)
    {
        const int64_t r = speeds.Find(x[i]);
        int32_t v = r < 0 ? UNSET_SPEED
                          : int32_t(ds.aprinfo.speedList.GetItem(static_cast<uint64_t>(r))
                                        .spd.GetSpeed(speedCategory));
        // Three quarters of the speed, rounded to a whole number with ties to even in the default
        // rounding mode: 90 gives 67.5 and becomes 68, 150 gives 112.5 and becomes 112. An unset
        // speed must not be scaled, or the check below would no longer recognise it.
        if (category == 3 && v != UNSET_SPEED)
            v = static_cast<int32_t>(std::nearbyint(v * 0.75));
        // Comes before the element check, so a frame without a speed is never faulty, even on a
        // side element.
        if (v == UNSET_SPEED)
            continue;
        if (elements.IsOnSideElement(x[i]))
            faulty[i] = true;
        else
            out[i] = static_cast<float>(CalcAnp(v, curv[i], level[i]));
    }
}

// The expected level weight: the scaled mean of the absolute curve marks within base of the frame,
// at most 1, and reduced where level and curvature have opposite signs. The settings are read from
// the same option singletons as in the program, so the test does not depend on their values.
void RefLevelWeight(VDataSet& ds, const std::vector<float>& sections, std::vector<float>& out)
{
    const std::vector<double>& x = ds.absCoord.GetValues();
    const std::vector<float>& meanCurv = ds.GetParameter(79).GetValues();
    const std::vector<float>& meanLevel = ds.GetParameter(78).GetValues();
    const uint64_t n = x.size();
    const double base = LEVEL_WEIGHT_BASE::Instance().value;
    const double scale = LEVEL_WEIGHT_SCALE::Instance().value;
    const bool wrongSide = ZERO_LEVEL_WEIGHT_ON_WRONG_SIDE::Instance().value;
    const double threshold = WRONG_LEVEL_SIDE_CURVE_THRESHOLD::Instance().value;
    out.assign(n, 0.0f);
    // The window is the frames c to d - 1. Both ends only move forward, so at a coordinate that
    // steps back the frames already taken in stay in.
    uint64_t c = 0;
    uint64_t d = 0;
    double sum = 0;
    for (uint64_t i = 0; i < n; ++i)
    {
        // A frame enters while it lies less than base ahead and leaves once it lies more than base
        // behind; a frame exactly base behind still counts. New frames enter first, so c never has
        // to pass d. The sum is carried along because adding each window afresh could round
        // differently, and the comparison is bit for bit.
        while (d < n && x[d] < x[i] + base)
            sum += std::fabs(sections[d++]);
        while (c < d && x[c] < x[i] - base)
            sum -= std::fabs(sections[c++]);
        const uint64_t count = d - c;
        // An empty window gives 0 and avoids the division by zero.
        double weight = count == 0 ? 0.0 : std::min(1.0, std::fabs(sum * scale / count));
        // A level of 0 counts as positive. For a level of -40 and a curvature of 20 the product is
        // -20; if that is below the negative threshold, a weight of 0.8 becomes 0.8 / 20 = 0.04.
        const double s = meanLevel[i] >= 0 ? 1.0 : -1.0;
        if (wrongSide && s * meanCurv[i] < -threshold)
            weight /= std::fabs(meanCurv[i]);
        out[i] = static_cast<float>(weight);
    }
}

// Shuffled elements and the step back are tried separately, so a failure names the disturbance
// that caused it.
const RefVariant RefVariants[] = {
    {"elements in order", false, false},
    {"elements out of order", true, false},
    {"coordinate stepping back", false, true},
};
} // namespace

TEST(FrameWalkReference, JaggyPlanMatchesTheFrameByFrameWalk)
{
    RefRide ride;
    for (const RefVariant& variant : RefVariants)
        for (const wchar_t* onCurves : {L"Нет", L"Да"})
        {
            SCOPED_TRACE(variant.name);
            SCOPED_TRACE(onCurves == std::wstring(L"Да") ? "on curves" : "not on curves");
            // Set before the load, so that the calculation runs with the same choice as the
            // reference below.
            VSingleton<VDetectOptions>::Instance().SetValue(L"JAGGY_PLAN_ON_CURVES", onCurves);
            VDataSet ds;
            ride.Open(ds, variant);
            ASSERT_TRUE(ds.jaggyPlan.Load(ds));
            std::vector<float> values;
            std::vector<bool> faulty;
            // The reference reads only what Open has put into the data set and writes to its own
            // vectors, so it cannot pick up the computed result.
            RefJaggyPlan(ds, onCurves == std::wstring(L"Да"), values, faulty);
            ExpectSameFrames(ds.GetParameter(111), values, faulty);
            // The fixture reaches every branch: faulty frames, computed
            // frames and the NaN's windows.
            EXPECT_GT(std::count(faulty.begin(), faulty.end(), true), 20);
            EXPECT_GT(std::count_if(values.begin(), values.end(), [](float v) { return v != 0; }),
                      100);
            EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](float v) { return std::isnan(v); }));
        }
    // The option lives in a singleton shared by the whole test program, so it is put back for the
    // tests that follow.
    VSingleton<VDetectOptions>::Instance().SetValue(L"JAGGY_PLAN_ON_CURVES", L"Нет");
}

TEST(FrameWalkReference, UnbalancedAccelerationMatchesTheFrameByFrameWalk)
{
    RefRide ride;
    // Categories 0 and 1 use their speed as it is; 3 covers the scaled and rounded one.
    for (const RefVariant& variant : RefVariants)
        for (uint16_t category : {0, 1, 3})
        {
            SCOPED_TRACE(variant.name);
            SCOPED_TRACE(category);
            VDataSet ds;
            ride.Open(ds, variant);
            VAnpReal anp;
            ASSERT_TRUE(anp.Load(ds, category)) << ds.message;
            std::vector<float> values;
            std::vector<bool> faulty;
            RefAnp(ds, category, values, faulty);
            ExpectSameFrames(anp, values, faulty);
            // The two sideway elements span frames 395 to 415 and 735 to 755, where speeds are
            // set, so a run without faults would mean that this branch was missed.
            EXPECT_GT(std::count(faulty.begin(), faulty.end(), true), 20);
        }
}

TEST(FrameWalkReference, LevelWeightMatchesTheRunningWindow)
{
    RefRide ride;
    // Curve marks of ±1, and marks of other sizes that the window must sum
    // as they are.
    std::vector<float> unit(RefFrames, 0.0f);
    std::vector<float> other(RefFrames, 0.0f);
    // The unit marks are +1 in the first curve and -1 in the second, so a window that summed them
    // with their signs would be noticed only through its absolute value at the end. The other
    // marks go through 0.30 to 0.36, for example 0.32 at frame 205, because 205 % 7 = 2; counting
    // marked frames instead of adding their sizes would fail on them.
    for (uint64_t i = 0; i < RefFrames; ++i)
    {
        const bool inCurve = (i >= 200 && i < 330) || (i >= 600 && i < 700);
        unit[i] = inCurve ? (i < 400 ? 1.0f : -1.0f) : 0.0f;
        other[i] = inCurve ? 0.3f + 0.01f * static_cast<float>(i % 7) : 0.0f;
    }
    for (const RefVariant& variant : RefVariants)
        for (const std::vector<float>* sections : {&unit, &other})
        {
            SCOPED_TRACE(variant.name);
            SCOPED_TRACE(sections == &unit ? "unit marks" : "other marks");
            VDataSet ds;
            ride.Open(ds, variant);
            // Parameter 138 is the input of 139 and has to be in place before the load.
            RefFill(ds.GetParameter(138), *sections);
            ASSERT_TRUE(ds.Load(139)) << ds.message;
            std::vector<float> values;
            RefLevelWeight(ds, *sections, values);
            ExpectSameFrames(ds.GetParameter(139), values, std::vector<bool>(RefFrames, false));
            // Weights strictly between 0 and 1 occur only where the cap and the empty curve
            // stretches do not decide the result, so the sums themselves are exercised.
            EXPECT_GT(std::count_if(values.begin(), values.end(),
                                    [](float v) { return v > 0 && v < 1; }),
                      20);
        }
}
