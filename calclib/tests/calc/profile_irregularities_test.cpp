// Profile irregularities over a ride opened from a measurement file with
// inputs filled in memory: the irregularities against a direct window sum
// over the 21-sample base, the masks of vertical curves and side elements,
// the vertical acceleration against its second difference, its runs, the
// rating of half-waves, and both computations against straightforward
// references to the bit over uneven frames, speed records and faults.
#include "calclib/calc/profile_irregularities.h"

#include "calclib/calc/derived_parameters.h"
#include "calclib/calc/derived_tuning.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/oversteps/jaggy_plan_overstep.h"
#include "calclib/oversteps/overstep_lists.h"
#include "calclib/options/speed_base.h"
#include "calclib/tests/dataset/file_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
// The freight speed is fixed at 90, below every passenger speed used in these tests, so the
// passenger speed is the one that varies the result.
VAprinfoSpeedRecord PjSpeeds(double a, double b, int32_t passenger)
{
    VAprinfoSpeedRecord r;
    r.base = a;
    r.end = b;
    r.spd = VSpeeds(passenger, 90);
    return r;
}

// Replaces the values of a parameter and marks it loaded, so it serves as an input as it stands.
// Faults are set after this call, as the acceleration tests do.
void PjFill(VParameter& p, const std::vector<float>& v)
{
    p.Create(v.size(), 0, 0.0f);
    p.GetValues() = v;
    p.SetLoaded(true);
}

// Does not mark the list loaded: the caller does that after the last element.
void PjAddElement(VPlanElemList& elements, int32_t kind, double a, double b)
{
    VPlanElement e;
    e.kind = kind;
    e.absFirst = a;
    e.absLast = b;
    elements.AddItem(e);
}

// Adds one vertical curve to the profile slopes. As with the plan elements, the caller marks the
// list loaded once it is complete.
void PjAddCurve(VDataSet& ds, double a, double b)
{
    VSlope curve;
    curve.x1 = a;
    curve.x2 = b;
    curve.isCurve = true;
    ds.profileSlopeElement.AddItem(curve);
}

// The last frame at or before x, or -1 outside the frames. An x equal to the last coordinate still
// counts as inside.
int64_t PjFrame(const std::vector<double>& c, double x)
{
    if (c.empty() || x < c.front() || x > c.back())
        return -1;
    int64_t k = 0;
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i] <= x)
            k = static_cast<int64_t>(i);
    return k;
}

// The highest speed of the record holding x, its end excluded, or -1 where there is none. In the
// ride below 500 m already belongs to 180 km/h.
int32_t PjMaxSpeed(const VAprinfo& aprinfo, double x)
{
    for (const auto& r : aprinfo.speedList)
        if (r.base <= x && x < r.end)
            return r.spd.GetMaxSpeed();
    return -1;
}

// 700 frames 1 m apart from 100 m; 150 km/h up to 500 m, 180 beyond; a
// gradient that makes a wavy profile; profile bindings off.
struct PjRide
{
    PjRide() : file(700)
    {
        dsfix::ProgramOptions();
        VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
        // With altitudes and reference points off, the profile depends on the gradient alone, and
        // a test can repeat it by calling Integrate itself.
        for (const wchar_t* key :
             {L"USE_GPS_ALTITUDE", L"USE_GNSS_ALTITUDE", L"USE_PROFILE_REFERENCE_POINTS"})
            calc.SetValue(key, L"Нет");
        ds.OpenFile(file.Name(), 1);
        ds.aprinfo.isLoaded = true;
        ds.aprinfo.speedList.Add(PjSpeeds(0, 500, 150));
        ds.aprinfo.speedList.Add(PjSpeeds(500, 2000, 180));
        std::vector<float> gradient(700);
        for (size_t i = 0; i < 700; ++i)
            gradient[i] = static_cast<float>(2 * std::sin(i / 23.0) + 0.7 * std::cos(i / 4.0) + 1);
        PjFill(ds.GetParameter(28), gradient);
    }
    ~PjRide()
    {
        // The tests change this value and the options through singletons. Putting them back in the
        // destructor works also when an ASSERT ends a test early.
        JAGGY_PROFILE_CURVES::Instance().value = true;
        dsfix::ProgramOptions();
    }

    // Declared before the data set, so it is destroyed after it: the file outlives the data set
    // that was opened from it.
    dsfix::RideFile file;
    VDataSet ds;
};
} // namespace

TEST(ProfileIrregularities, JaggyProfileMatchesADirectWindowSumAndMasks)
{
    for (bool onCurves : {false, true})
    {
        SCOPED_TRACE(onCurves ? "on curves" : "curves masked");
        PjRide ride;
        // Set after the ride is built and before Load, since the masks that Load applies depend on
        // it.
        JAGGY_PROFILE_CURVES::Instance().value = onCurves;
        VDataSet& ds = ride.ds;
        PjAddCurve(ds, 300, 340);
        // A slope that is not a curve. It covers 340 to 700 m and must mask nothing, or frames far
        // from the curve would turn faulty.
        VSlope straight;
        straight.x1 = 340;
        straight.x2 = 700;
        ds.profileSlopeElement.AddItem(straight);
        ds.profileSlopeElement.SetLoaded(true);
        VPlanElemList& elements = ds.GetPlanElemList(97);
        PjAddElement(elements, PLAN_ELEMENT_STRAIGHT, 100, 600);
        // The side way masks in both rounds, whereas the plan curve after it must not mask the
        // profile in either.
        PjAddElement(elements, PLAN_ELEMENT_SIDEWAY, 600, 620);
        PjAddElement(elements, PLAN_ELEMENT_CURVE, 620, 800);
        elements.SetLoaded(true);
        ASSERT_TRUE(ds.jaggyProfile.Load(ds));

        VProfile local;
        // The profile is integrated a second time, from the same inputs, as the base of the
        // expectation. The test thus checks the windows and masks and takes the integration as
        // given.
        ASSERT_TRUE(local.Integrate(ds.GetParameter(28), ds.GetParameter(186), ds.absCoord, 1));
        const std::vector<float>& p = local.GetValues();
        const std::vector<double>& x = ds.absCoord.GetValues();
        const JAGGY_BASE bases;
        const VParameter& jaggy = ds.GetParameter(102);
        int masked = 0;
        for (uint64_t i = 0; i < 700; ++i)
        {
            // The mean base over 21 places 1 m apart. At x = 495 fifteen samples (485 to 499) use
            // 150 km/h and six (500 to 505) use 180.
            double b = 0;
            for (int k = -10; k <= 10; ++k)
                b += bases.GetBase(PjMaxSpeed(ds.aprinfo, x[i] + k));
            b /= 21;
            const double lo = x[i] - b / 2;
            const double hi = x[i] + b / 2;
            // The vertical curve counts just in the round with curves masked, the side way in
            // both. A window that merely touches a border is masked.
            const bool mask = (!onCurves && hi >= 300 && lo <= 340) || (hi >= 600 && lo <= 620);
            double expected = 0;
            if (!mask)
            {
                const int64_t a = PjFrame(x, lo);
                const int64_t e = PjFrame(x, hi);
                // Frame 0 of the profile is 0: a window holding it leaves the
                // non-zero span.
                if (a >= 1 && e >= 0 && a < e)
                {
                    double sum = 0;
                    for (int64_t j = a; j <= e; ++j)
                        sum += p[static_cast<size_t>(j)];
                    const double mean = sum / static_cast<double>(e - a + 1);
                    // A window whose mean is exactly 0 gives 0, not ten times the frame's own
                    // value.
                    if (mean != 0)
                        expected = 10 * (p[i] - mean);
                }
            }
            ASSERT_NEAR(jaggy.GetValues()[i], expected, 2e-3) << i;
            ASSERT_EQ(jaggy.IsCorrupt(i), mask) << i;
            masked += mask;
        }
        // The limits are just under the frames standing on the masks themselves: 21 on the side
        // way, and 62 together with the 41 on the vertical curve.
        EXPECT_GT(masked, onCurves ? 20 : 60);
    }
}

TEST(ProfileIrregularities, VerticalAccelerationIsTheSecondDifferenceAndItsRunsAreOversteps)
{
    PjRide ride;
    VDataSet& ds = ride.ds;
    std::vector<float> jaggy(700, 0.0f);
    for (size_t i = 10; i < 690; ++i)
        jaggy[i] = static_cast<float>(20 * std::sin(i / 15.0) + 3);
    VParameter& j = ds.jaggyProfile;
    PjFill(j, jaggy);
    // The single fault spoils the 10 frames on either side of it, so frames 390 to 410 are
    // expected at 0 and faulty.
    j.GetCorrupt()->Set(400);
    ASSERT_TRUE(ds.jaggyAccelerationVertical.Load(ds));
    const std::vector<double>& x = ds.absCoord.GetValues();
    for (uint64_t i = 0; i < 700; ++i)
    {
        double expected = 0;
        const bool faulty = i >= 390 && i <= 410;
        // The samples 20 frames away on each side must lie within the non-zero span of frames 10
        // to 689, hence from frame 30 to frame 669.
        if (!faulty && i >= 30 && i + 20 <= 689)
        {
            const double v = KmhToMetresPerSecond(PjMaxSpeed(ds.aprinfo, x[i]));
            // The 20 m step gives the 400, the 1000 turns millimetres into metres. The speed is
            // the one at the frame itself, so the result jumps at 500 m from (150 / 3.6)² to 50².
            expected = (jaggy[i - 20] - 2.0 * jaggy[i] + jaggy[i + 20]) / 400 * v * v / 1000;
        }
        ASSERT_NEAR(ds.jaggyAccelerationVertical.GetValues()[i], expected, 1e-5) << i;
        ASSERT_EQ(ds.jaggyAccelerationVertical.IsCorrupt(i), faulty) << i;
    }

    // Runs of 0.3 m/s² at 150 km/h: 30 m long, 5 m long (too short), and 30 m
    // cut by a side element into pieces of 8 m.
    PjRide runs;
    // The acceleration is filled directly, so the search for runs is tested apart from the
    // computation. Frame numbers are 100 less than metres: the runs lie at 200 to 230, 300 to 305
    // and 400 to 430 m.
    std::vector<float> a(700, 0.0f);
    for (size_t i = 100; i <= 130; ++i)
        a[i] = 0.3f;
    for (size_t i = 200; i <= 205; ++i)
        a[i] = 0.3f;
    for (size_t i = 300; i <= 330; ++i)
        a[i] = 0.3f;
    PjFill(runs.ds.jaggyAccelerationVertical, a);
    VPlanElemList& elements = runs.ds.GetPlanElemList(97);
    PjAddElement(elements, PLAN_ELEMENT_SIDEWAY, 409, 422);
    elements.SetLoaded(true);
    VOverstepList list;
    ASSERT_TRUE(CalculateVerticalAccelerationOversteps(list, runs.ds));
    EXPECT_TRUE(list.IsLoaded());
    // Just the first run is left. The second is too short, and so are both pieces of the third
    // once the side element at 409 to 422 m is taken out.
    ASSERT_EQ(list.GetCount(), 1u);
    const VBasicOverstep& o = *list.GetRecords().front();
    EXPECT_EQ(o.type, 20101u);
    EXPECT_NEAR(o.GetStart(), 200, 1.0);
    EXPECT_NEAR(o.GetEnd(), 230, 1.0);
}

TEST(ProfileIrregularities, HalfWavesAreRatedBySpeedLengthAndAmplitude)
{
    VAprinfo aprinfo;
    aprinfo.speedList.Add(PjSpeeds(0, 1000, 150));
    aprinfo.speedList.Add(PjSpeeds(1000, 2000, 180));
    aprinfo.speedList.Add(PjSpeeds(2000, 3000, 100));
    aprinfo.speedList.Add(PjSpeeds(3000, 4000, 220));
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double start;
        double length;
        double value;
        int32_t degree; // 0: no overstep
    };
    // Most cases stand next to a limit. At 150 km/h degree 1 starts at 40 and degree 2 at 70, even
    // for 300 m. At 180 the limits rise at a length of 100 m, at 220 at 150 m: there 70 is degree
    // 2 over 149 m but degree 1 over 150. At 100 km/h nothing is rated, and neither are NaN or
    // infinite amplitudes.
    for (const Case c : {Case{100, 50, 70, 2}, {100, 50, 69.9, 1}, {100, 300, -40, 1},
                         {100, 50, 39.9, 0}, {1100, 99.9, 60, 2}, {1100, 99.9, 30, 1},
                         {1100, 100, 89.9, 1}, {1100, 100, 90, 2}, {1100, 100, 39.9, 0},
                         {2100, 50, 500, 0}, {3100, 149, 70, 2}, {3100, 150, 70, 1},
                         {3100, 150, 100, 2}, {3100, 150, 49.9, 0}, {100, 50, nan, 0},
                         {100, 50, inf, 0}})
    {
        VOverstepList list;
        RateJaggyProfileWave(list, c.start, c.start + c.length, c.start + 10, c.value, 0.25,
                             aprinfo);
        SCOPED_TRACE(testing::Message() << c.start << " " << c.length << " " << c.value);
        ASSERT_EQ(list.GetCount(), c.degree == 0 ? 0u : 1u);
        if (c.degree == 0)
            continue;
        const auto* o = dynamic_cast<const VJaggyProfileOverstep*>(list.GetRecords().front().get());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->GetDegreeCode(), c.degree);
        EXPECT_EQ(o->type, 10022u);
        // The value keeps its sign, so the case of -40 returns -40 although it is rated by its
        // size.
        EXPECT_EQ(o->GetValue(), c.value);
        EXPECT_EQ(o->GetLargestSlope(), 0.25);
        EXPECT_NEAR(o->GetLength(), c.length, 1e-9);
        EXPECT_EQ(o->GetExactAbsCoord(), c.start + 10);
        EXPECT_EQ(o->GetDegreeText(), c.degree == 1 ? L"В" : L"П");
    }
    // An infinite length gives nothing either.
    VOverstepList list;
    // An amplitude of 80 at this speed would be degree 2 with a finite length, so the empty list
    // comes from the length alone.
    RateJaggyProfileWave(list, 100, inf, 100, 80, 0.1, aprinfo);
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST(ProfileIrregularities, BridgeStartStationEndAndHalfWavesOfTheRide)
{
    VAprinfo aprinfo;
    aprinfo.speedList.Add(PjSpeeds(0, 1000, 150));
    VAprinfoIndexRecord bridge;
    bridge.base = 95;
    bridge.end = 105;
    bridge.value = 1;
    aprinfo.bridgeList.Add(bridge);
    VAprinfoPntRecord station;
    station.base = 150;
    station.end = 300;
    station.code = 7;
    station.isThere = true;
    aprinfo.pntList.Add(station);
    VOverstepList list;
    // The bridge touches just the start of the half-wave and the station just its end, while the
    // extremum at 130 m lies on neither. The switch flag must stay off.
    RateJaggyProfileWave(list, 100, 160, 130, 40, 0.1, aprinfo);
    ASSERT_EQ(list.GetCount(), 1u);
    const auto& o = dynamic_cast<const VJaggyProfileOverstep&>(*list.GetRecords().front());
    EXPECT_TRUE(o.IsOnBridge());
    EXPECT_TRUE(o.IsAtStation());
    EXPECT_FALSE(o.IsOnSwitch());
    EXPECT_EQ(o.GetDescription(), L"В [мост] [станция]");

    // Over a ride: irregularities that never change sign give nothing; a
    // wave of 100 m half-waves 80 high gives a degree-2 record for each
    // half-wave closed by a change of sign.
    for (bool wave : {false, true})
    {
        PjRide ride;
        std::vector<float> jaggy(700);
        // The half-frame shift avoids samples at 0. The other form stays between 70 and 90: large
        // enough to be rated, but without a change of sign there is no half-wave to close.
        for (size_t i = 0; i < 700; ++i)
            jaggy[i] = static_cast<float>(wave ? 80 * std::sin((i + 0.5) * M_PI / 100)
                                               : 80 + 10 * std::sin(i / 7.0));
        PjFill(ride.ds.jaggyProfile, jaggy);
        VOverstepList found;
        ASSERT_TRUE(CalculateJaggyProfileOversteps(found, ride.ds));
        EXPECT_TRUE(found.IsLoaded());
        // Half-waves end at 200, 300, ... 700 m, rated at their middles: up
        // to 500 m at 150 km/h (degree 2 from 70), beyond at 180 km/h over
        // 100 m (degree 1 below 90).
        ASSERT_EQ(found.GetCount(), wave ? 6u : 0u);
        // Six slots are enough because the count was asserted just above; slots without a record
        // stay 0.
        int32_t degrees[6] = {};
        for (size_t k = 0; k < found.GetCount(); ++k)
            degrees[k] = dynamic_cast<const VJaggyProfileOverstep&>(*found.GetRecords()[k])
                             .GetDegreeCode();
        if (wave)
        {
            // The four half-waves up to 500 m are rated at 150 km/h and the two after it at 180,
            // where 80 over 100 m falls short of degree 2.
            EXPECT_EQ(std::vector<int32_t>(degrees, degrees + 6),
                      (std::vector<int32_t>{2, 2, 2, 2, 1, 1}));
        }
    }
}

namespace
{
// Straightforward references of the irregularities and their acceleration:
// every lookup a search over the whole list, the same arithmetic as the
// computations, so that their results must agree to the bit.
int64_t RefFrame(const std::vector<double>& c, double v)
{
    // Written as a negated comparison so that a NaN also gives -1. The loop below stops at the
    // first larger coordinate, so the coordinates must not decrease; of repeated ones the last is
    // returned.
    if (c.empty() || !(v >= c.front()) || v > c.back())
        return -1;
    int64_t k = -1;
    for (size_t i = 0; i < c.size() && c[i] <= v; ++i)
        k = static_cast<int64_t>(i);
    return k;
}

// Returns the record itself, not the speed, because ReferenceJaggy also needs its end. The pointer
// is into the list and holds only while the list is unchanged; null means no record at x.
const VAprinfoSpeedRecord* RefRecord(const VAprinfo& aprinfo, double x)
{
    for (const auto& r : aprinfo.speedList)
        if (r.base <= x && x < r.end)
            return &r;
    return nullptr;
}

// Ranges and window are closed, so touching is enough: a window of 340 to 400 meets a range of 300
// to 340. A window with NaN or reversed ends meets nothing.
bool RefMeets(const std::vector<std::pair<double, double>>& ranges, double a, double e)
{
    for (const auto& [first, last] : ranges)
        if (first <= e && last >= a && a <= e)
            return true;
    return false;
}

// A masked frame has the value 0 and is faulty; a frame whose window cannot be used has the value
// 0 and is not.
struct RefJaggy
{
    std::vector<float> values;
    std::vector<bool> faulty;
};

// Works on the profile p at coordinates x with the masked ranges given by the caller. Since
// results are compared bit by bit, the order of additions and divisions here is part of the
// reference and must not be rearranged.
RefJaggy ReferenceJaggy(const std::vector<float>& p, const std::vector<double>& x,
                        const VAprinfo& aprinfo,
                        const std::vector<std::pair<double, double>>& masks)
{
    const JAGGY_BASE bases;
    // A place without a record still has a base, the one for UNSET_SPEED, and takes part in the
    // mean with it.
    auto baseOf = [&](const VAprinfoSpeedRecord* r)
    { return bases.GetBase(r ? r->spd.GetMaxSpeed() : UNSET_SPEED); };
    const size_t n = p.size();
    // Running sums: frames j to k add up to sums[k + 1] - sums[j], for example sums[6] - sums[3]
    // for frames 3 to 5. Values that are not finite count as 0, or a single NaN would spoil the
    // sums of all later frames.
    std::vector<double> sums(n + 1, 0.0);
    int64_t first = -1;
    int64_t last = -1;
    for (size_t i = 0; i < n; ++i)
    {
        sums[i + 1] = sums[i] + (std::isfinite(p[i]) ? static_cast<double>(p[i]) : 0.0);
        // The first and last non-zero frames bound the usable windows. NaN differs from 0, so such
        // a frame counts as non-zero.
        if (p[i] != 0)
        {
            first = first < 0 ? static_cast<int64_t>(i) : first;
            last = static_cast<int64_t>(i);
        }
    }
    RefJaggy out{std::vector<float>(n, 0.0f), std::vector<bool>(n, false)};
    for (size_t i = 0; i < n; ++i)
    {
        // One record over all 21 points gives its base, else their mean.
        const VAprinfoSpeedRecord* r = RefRecord(aprinfo, x[i] - 10);
        double b = baseOf(r);
        // If the record at x - 10 also holds x + 10, it holds the points between. Its base is then
        // used as it is, because adding it 21 times and dividing by 21 could change the last bit.
        if (!(r && x[i] + 10 < r->end))
        {
            // Starts at -9, since b already holds the sample at -10.
            for (int k = -9; k <= 10; ++k)
                b += baseOf(RefRecord(aprinfo, x[i] + k));
            b /= 21.0;
        }
        const double a = x[i] - b / 2;
        const double e = x[i] + b / 2;
        // Masks come before any window check, so a masked frame is faulty even where its window
        // could not have been used.
        if (RefMeets(masks, a, e))
        {
            out.faulty[i] = true;
            continue;
        }
        const int64_t j = RefFrame(x, a);
        const int64_t k = RefFrame(x, e);
        // Drops windows reaching outside the frames, windows of a single frame, a profile that is
        // 0 throughout, and windows that leave the non-zero span.
        if (j < 0 || k < 0 || j >= k || first < 0 || j < first || k > last)
            continue;
        bool finite = true;
        double direct = 0;
        for (int64_t m = j; m <= k; ++m)
        {
            finite = finite && std::isfinite(p[static_cast<size_t>(m)]);
            direct += p[static_cast<size_t>(m)];
        }
        const double count = static_cast<double>(k - j + 1);
        // The running sums hide a value that is not finite, so a window holding one takes its
        // direct sum, which carries it into the mean. Finite windows must use the difference of
        // sums, since a direct sum can round differently.
        const double mean = finite ? (sums[static_cast<size_t>(k) + 1] - sums[static_cast<size_t>(j)]) / count
                                   : direct / count;
        // A NaN mean also differs from 0, so it reaches the result instead of being turned into 0.
        if (mean != 0)
            out.values[i] = static_cast<float>(10.0 * (p[i] - mean));
    }
    return out;
}

// 3000 frames of uneven spacing (0.2 to 0.6 m, some repeated coordinates)
// under speed records of 30 to 400 m with a gap between two of them.
std::vector<double> UnevenCoords(size_t n)
{
    std::vector<double> x(n);
    x[0] = 100;
    // Each 97th step is 0, which repeats a coordinate. The others take one of 13 sizes: for i = 1
    // the remainder is 2, a step of 0.2 + 0.8 / 12 = 0.267 m. At least one frame is needed, as the
    // first is set directly.
    for (size_t i = 1; i < n; ++i)
        x[i] = x[i - 1] + (i % 97 == 0 ? 0.0 : 0.2 + 0.4 * ((i * 7919) % 13) / 12.0);
    return x;
}

// The ride file opened with the uneven coordinates and speed records.
void OpenUnevenRide(VDataSet& ds, const dsfix::RideFile& file, size_t n)
{
    ds.OpenFile(file.Name(), 1);
    // Replaces the coordinates read from the file, so it has to follow OpenFile, and n must be the
    // number of frames in that file.
    ds.absCoord.GetValues() = UnevenCoords(n);
    ds.aprinfo.isLoaded = true;
    // Neighbouring cuts bound one record. The short ones, 130 to 160, 560 to 590 and 1000 to 1040
    // m, let the 21 samples of a frame fall under different speeds, which the shortcut for a
    // single record must not miss.
    const double cuts[] = {0, 130, 160, 560, 590, 900, 1000, 1040, 2000};
    for (size_t c = 0; c + 1 < std::size(cuts); ++c)
        if (c != 5) // no record over 900 ... 1000 m
            ds.aprinfo.speedList.Add(PjSpeeds(cuts[c], cuts[c + 1], 120 + 20 * static_cast<int32_t>(c % 6)));
}

// Stricter than ==: it tells 0 from -0, and accepts a NaN against a NaN of the same bits.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

TEST(ProfileIrregularities, StagedResultsEqualAReferenceToTheBit)
{
    struct Case
    {
        const char* name;
        bool onCurves;
        bool nanGradient;
    };
    for (const Case c : {Case{"curves masked", false, false}, Case{"on curves", true, false},
                         Case{"a NaN in the gradient", false, true}})
    {
        SCOPED_TRACE(c.name);
        const size_t n = 3000;
        dsfix::RideFile file(n);
        // Held for the options it sets and for its destructor, which restores them. The data set
        // under test is the separate one below, on the longer file.
        PjRide ride;
        VDataSet ds;
        OpenUnevenRide(ds, file, n);
        const std::vector<double>& x = ds.absCoord.GetValues();
        std::vector<float> gradient(n);
        for (size_t i = 0; i < n; ++i)
            gradient[i] = static_cast<float>(2 * std::sin(x[i] / 23.0) + 0.7 * std::cos(x[i] / 4.0) + 1);
        if (c.nanGradient)
            gradient[2900] = std::numeric_limits<float>::quiet_NaN();
        PjFill(ds.GetParameter(28), gradient);
        JAGGY_PROFILE_CURVES::Instance().value = c.onCurves;
        std::vector<std::pair<double, double>> masks;
        for (const auto& [a, b] : {std::pair{300.0, 340.0}, std::pair{800.0, 815.0}})
        {
            PjAddCurve(ds, a, b);
            // The curves are added in each case, but they enter the expected masks just when
            // curves are not allowed.
            if (!c.onCurves)
                masks.push_back({a, b});
        }
        ds.profileSlopeElement.SetLoaded(true);
        VPlanElemList& elements = ds.GetPlanElemList(97);
        for (const auto& [kind, a, b] : {std::tuple{PLAN_ELEMENT_SIDEWAY, 500.0, 520.0},
                                         std::tuple{PLAN_ELEMENT_CURVE, 520.0, 700.0},
                                         std::tuple{PLAN_ELEMENT_INCOMPLETE_CURVE, 1100.0, 1101.0}})
        {
            PjAddElement(elements, kind, a, b);
            // The plan curve at 520 to 700 m must not mask the profile. The incomplete curve must,
            // although it is 1 m long and lies far from the other masks.
            if (kind != PLAN_ELEMENT_CURVE)
                masks.push_back({a, b});
        }
        std::sort(masks.begin(), masks.end());
        elements.SetLoaded(true);
        ASSERT_TRUE(ds.jaggyProfile.Load(ds));

        VProfile local;
        ASSERT_TRUE(local.Integrate(ds.GetParameter(28), ds.GetParameter(186), ds.absCoord, 1));
        const RefJaggy ref = ReferenceJaggy(local.GetValues(), x, ds.aprinfo, masks);
        const VParameter& jaggy = ds.GetParameter(102);
        size_t nonZero = 0;
        for (size_t i = 0; i < n; ++i)
        {
            ASSERT_TRUE(SameBits(jaggy.GetValues()[i], ref.values[i]))
                << i << ": " << jaggy.GetValues()[i] << " against " << ref.values[i];
            ASSERT_EQ(jaggy.IsCorrupt(i), ref.faulty[i]) << i;
            nonZero += ref.values[i] != 0;
        }
        // More than half of the frames must differ from 0, so that the agreement above is not one
        // between zeros.
        EXPECT_GT(nonZero, n / 2);
    }
}

TEST(ProfileIrregularities, StagedAccelerationEqualsAReferenceToTheBit)
{
    const size_t n = 3000;
    dsfix::RideFile file(n);
    PjRide ride;
    VDataSet ds;
    OpenUnevenRide(ds, file, n);
    const std::vector<double>& x = ds.absCoord.GetValues();
    std::vector<float> jaggy(n, 0.0f);
    // The non-zero values span frames 40 to 2969, the same bounds that first and last hold below;
    // changing this loop means changing them too.
    for (size_t i = 40; i < n - 30; ++i)
        jaggy[i] = static_cast<float>(20 * std::sin(x[i] / 15.0) + 3);
    VParameter& input = ds.jaggyProfile;
    PjFill(input, jaggy);
    // Single faulty frames on both sides of word boundaries, a run of them,
    // and one in the last frames.
    std::vector<bool> fault(n, false);
    // Frame 2990 lies beyond the non-zero span. Its fault can reach frames inside the span, while
    // the frame itself is expected not to be faulty in the acceleration.
    for (size_t f : {95, 96, 640, 1311, 2047, 2048, 2990})
        fault[f] = true;
    for (size_t f = 1700; f < 1790; ++f)
        fault[f] = true;
    for (size_t f = 0; f < n; ++f)
        if (fault[f])
            input.GetCorrupt()->Set(f);
    ASSERT_TRUE(ds.jaggyAccelerationVertical.Load(ds));

    // Read from the tuning value, so the reference follows the setting and not a fixed distance.
    const double d = ACCELERATION_DERIVATE_BASE::Instance().value;
    const int64_t first = 40;
    const int64_t last = static_cast<int64_t>(n) - 31;
    const VParameter& acceleration = ds.jaggyAccelerationVertical;
    size_t nonZero = 0;
    size_t faulty = 0;
    for (size_t i = 0; i < n; ++i)
    {
        float expected = 0;
        bool spoilt = false;
        // Frames outside the span, and the last one in it, are expected at 0 and not faulty,
        // whatever faults lie near them.
        if (static_cast<int64_t>(i) >= first && static_cast<int64_t>(i) < last)
        {
            // The frames of [x - D/2, x + D/2], as the last frame at or
            // before each end.
            int64_t a = RefFrame(x, x[i] - d / 2);
            // The search gives the frame at or before the window's start; if it lies before, the
            // next frame is the first inside. Before the first frame the search gives -1, and the
            // same step makes it 0.
            if (a < 0 || x[static_cast<size_t>(a)] < x[i] - d / 2)
                ++a;
            int64_t b = RefFrame(x, x[i] + d / 2);
            // A window reaching past the last coordinate is cut at the last frame, so a fault near
            // the end still counts.
            if (b < 0)
                b = static_cast<int64_t>(n) - 1;
            for (int64_t m = a; m <= b; ++m)
                spoilt = spoilt || fault[static_cast<size_t>(m)];
            // The samples are taken a whole D away, the faults just within D/2. A fault at an
            // outer sample therefore does not spoil the frame.
            const int64_t j = RefFrame(x, x[i] - d);
            const int64_t k = RefFrame(x, x[i] + d);
            if (!spoilt && j >= first && k >= 0 && k <= last && j < k)
            {
                const VAprinfoSpeedRecord* r = RefRecord(ds.aprinfo, x[i]);
                // In the gap from 900 to 1000 m there is no record, and the speed is computed from
                // UNSET_SPEED.
                const double v = KmhToMetresPerSecond(r ? r->spd.GetMaxSpeed() : UNSET_SPEED);
                // The divisor is the nominal step squared, although on uneven frames the samples
                // lie at or before the places D away. The computation has to do the same for the
                // bits to agree.
                const double second = (static_cast<double>(jaggy[static_cast<size_t>(j)]) -
                                       2.0 * jaggy[i] + jaggy[static_cast<size_t>(k)]) /
                                      (d * d);
                expected = static_cast<float>(second * v * v / 1000.0);
            }
        }
        ASSERT_TRUE(SameBits(acceleration.GetValues()[i], expected))
            << i << ": " << acceleration.GetValues()[i] << " against " << expected;
        ASSERT_EQ(acceleration.IsCorrupt(i), spoilt) << i;
        nonZero += expected != 0;
        faulty += spoilt;
    }
    EXPECT_GT(nonZero, n / 2);
    // Just 97 frames of the input are marked, so a count above 200 shows that the faults spread
    // over their windows.
    EXPECT_GT(faulty, 200u);
}
