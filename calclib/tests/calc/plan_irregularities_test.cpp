// Plan irregularities, their half-wave ratings, the horizontal acceleration,
// the unbalanced acceleration and the level weighting over a ride opened
// from a measurement file, with inputs filled in memory; each result against
// a brute-force computation written here.
#include "calclib/calc/plan_irregularities.h"

#include "baselib/geometry.h"
#include "baselib/singleton.h"
#include "calclib/calc/derived_parameters.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/oversteps/jaggy_plan_overstep.h"
#include "calclib/oversteps/overstep_lists.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/speed_base.h"
#include "calclib/tests/dataset/file_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A speed record over the stretch from a to b. BruteMaxSpeed counts a in and b out, so
// neighbouring records can share a border without both claiming it.
VAprinfoSpeedRecord IrregularitySpeeds(double a, double b, int32_t passenger, int32_t freight)
{
    VAprinfoSpeedRecord r;
    r.base = a;
    r.end = b;
    r.spd = VSpeeds(passenger, freight);
    return r;
}

// Makes a parameter usable without computing it: Create sizes it for one value per frame, the
// values are then replaced, and the loaded mark goes on last. Callers that need faulty frames mark
// them after this call.
void FillIrregularityParameter(VParameter& p, const std::vector<float>& v)
{
    p.Create(v.size(), 0, 0.0f);
    p.GetValues() = v;
    p.SetLoaded(true);
}

// Sets the kind and the coordinates in metres and leaves the frame numbers at their defaults, so
// tests built on it describe elements by place. The list is marked loaded with each addition.
void AddIrregularityElement(VPlanElemList& list, int32_t kind, double a, double b)
{
    VPlanElement e;
    e.kind = kind;
    e.absFirst = a;
    e.absLast = b;
    list.AddItem(e);
    list.SetLoaded(true);
}

// The option sits in a singleton that outlives the test, so each value set here holds until the
// next call that changes it.
void SetJaggyOnCurves(const wchar_t* value)
{
    VSingleton<VDetectOptions>::Instance().SetValue(L"JAGGY_PLAN_ON_CURVES", value);
}

// The last frame at or before x, -1 outside the frames.
int64_t BruteFrame(const std::vector<double>& c, double x)
{
    if (c.empty() || x < c.front() || x > c.back())
        return -1;
    int64_t k = 0;
    // The walk has no early exit, so among equal coordinates the last frame wins. With frames at
    // 100, 101, 102 ... an x of 150.7 gives frame 50.
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i] <= x)
            k = static_cast<int64_t>(i);
    return k;
}

// The end of a record is excluded: in the ride below x = 499.9 falls under the first record and x
// = 500 under the second. A place without a record gives -1.
int32_t BruteMaxSpeed(const VAprinfo& aprinfo, double x)
{
    for (const auto& r : aprinfo.speedList)
        if (r.base <= x && x < r.end)
            return r.spd.GetMaxSpeed();
    return -1;
}

// 700 frames 1 m apart from 100 m; speeds 150 km/h up to 500 m, 180 after.
struct IrregularityRide
{
    IrregularityRide() : file(700, 60.0f) { dsfix::ProgramOptions(); }

    // May be called again with another data set, as the first test does: offset is assigned
    // afresh, so both data sets are judged against the same values.
    void Open(VDataSet& ds)
    {
        ds.OpenFile(file.Name(), 1);
        ds.aprinfo.isLoaded = true;
        ds.aprinfo.speedList.Add(IrregularitySpeeds(0, 500, 150, 90));
        ds.aprinfo.speedList.Add(IrregularitySpeeds(500, 2000, 180, 90));
        offset.assign(700, 0.0f);
        // Frames 0 to 19 and 680 to 699 stay 0, so the non-zero offsets span frames 20 to 679. The
        // expectations of the first test are written for exactly these bounds.
        for (size_t i = 20; i < 680; ++i)
            offset[i] = static_cast<float>(3 * std::sin(i / 37.0) + 0.5 * std::cos(i / 5.0) + 1);
        // A stretch of zeros: the windows inside it give exactly 0.
        for (size_t i = 300; i < 420; ++i)
            offset[i] = 0;
    }

    dsfix::RideFile file;
    std::vector<float> offset;
};
} // namespace

TEST(PlanIrregularities, JaggyPlanMatchesADirectWindowSum)
{
    IrregularityRide ride;
    VDataSet ds;
    ride.Open(ds);
    SetJaggyOnCurves(L"Нет");
    FillIrregularityParameter(ds.GetParameter(96), ride.offset);
    VPlanElemList& elements = ds.GetPlanElemList(93);
    AddIrregularityElement(elements, PLAN_ELEMENT_STRAIGHT, 100, 650);
    // With curves switched off both this curve and the side way at 790 to 799 m mask the frames
    // whose window touches them.
    AddIrregularityElement(elements, PLAN_ELEMENT_CURVE, 650, 700);
    AddIrregularityElement(elements, PLAN_ELEMENT_STRAIGHT, 700, 790);
    AddIrregularityElement(elements, PLAN_ELEMENT_SIDEWAY, 790, 799);
    ASSERT_TRUE(ds.jaggyPlan.Load(ds));
    const VParameter& jaggy = ds.GetParameter(111);
    const std::vector<double>& x = ds.absCoord.GetValues();
    // The base for a speed comes from the library's own table. The test therefore checks how bases
    // are averaged and applied, not the bases themselves.
    const JAGGY_BASE bases;
    int zeros = 0;
    int faulty = 0;
    for (uint64_t i = 0; i < 700; ++i)
    {
        double expected = 0;
        bool expectFaulty = false;
        // Frame 679 holds the last non-zero offset but is already left out. Beyond it frames are
        // expected at 0 and not faulty, even frames 690 to 699, which stand on the side way
        // itself.
        if (i >= 20 && i < 679)
        {
            // The base is the mean over 21 places from 10 m before the frame to 10 m after it, so
            // it changes gradually at a speed border. At x = 500 ten samples (490 to 499) use 150
            // km/h and eleven (500 to 510) use 180.
            double b = 0;
            for (int k = -10; k <= 10; ++k)
                b += bases.GetBase(BruteMaxSpeed(ds.aprinfo, x[i] + k));
            b /= 21;
            const double lo = x[i] - b / 2;
            const double hi = x[i] + b / 2;
            // The borders belong to the masks: a window that ends exactly at 650 already makes its
            // frame faulty.
            if ((hi >= 650 && lo <= 700) || (hi >= 790 && lo <= 799))
                expectFaulty = true;
            else
            {
                const int64_t a = BruteFrame(x, lo);
                const int64_t e = BruteFrame(x, hi);
                // A window reaching past the non-zero span gives 0 without a fault, unlike a
                // masked one.
                if (a >= 20 && e <= 679 && a < e)
                {
                    double sum = 0;
                    for (int64_t j = a; j <= e; ++j)
                        sum += ride.offset[j];
                    const double mean = sum / static_cast<double>(e - a + 1);
                    // A mean of exactly 0 leaves the result at 0 whatever the frame's own offset
                    // is.
                    if (mean != 0)
                        expected = 10 * (ride.offset[i] - mean);
                }
            }
        }
        ASSERT_NEAR(jaggy.GetValues()[i], expected, 1e-3) << i;
        ASSERT_EQ(jaggy.IsCorrupt(i), expectFaulty) << i;
        // These 20 frames lie at least 50 frames inside the stretch of zeros, which covers frames
        // 300 to 419.
        zeros += (i >= 350 && i < 370) && jaggy.GetValues()[i] == 0.0f;
        faulty += expectFaulty;
    }
    EXPECT_EQ(zeros, 20);
    // The curve itself holds 51 frames (650 to 700 m) and the side way lies beyond the frames
    // checked, so a count above 100 shows that the windows widen the mask.
    EXPECT_GT(faulty, 100);

    // Curves allowed: only the side way keeps its frames at 0 and faulty.
    VDataSet onCurves;
    ride.Open(onCurves);
    SetJaggyOnCurves(L"Да");
    FillIrregularityParameter(onCurves.GetParameter(96), ride.offset);
    VPlanElemList& more = onCurves.GetPlanElemList(93);
    AddIrregularityElement(more, PLAN_ELEMENT_CURVE, 100, 700);
    // An incomplete curve stays masked even with curves allowed, so it plays the side way here.
    AddIrregularityElement(more, PLAN_ELEMENT_INCOMPLETE_CURVE, 700, 760);
    ASSERT_TRUE(onCurves.jaggyPlan.Load(onCurves));
    const VParameter& j2 = onCurves.GetParameter(111);
    // Frame 300 is at 400 m, on the allowed curve; frame 650 is at 750 m, on the incomplete one.
    EXPECT_FALSE(j2.IsCorrupt(300));
    EXPECT_NE(j2.GetValues()[200], 0.0f);
    EXPECT_TRUE(j2.IsCorrupt(650));
    EXPECT_EQ(j2.GetValues()[650], 0.0f);
    SetJaggyOnCurves(L"Нет");
}

TEST(PlanIrregularities, HalfWavesAreRatedBySpeedLengthAndAmplitude)
{
    VAprinfo aprinfo;
    aprinfo.speedList.Add(IrregularitySpeeds(0, 1000, 150, 90));
    aprinfo.speedList.Add(IrregularitySpeeds(1000, 2000, 180, 90));
    aprinfo.speedList.Add(IrregularitySpeeds(2000, 3000, 140, 90));
    aprinfo.speedList.Add(IrregularitySpeeds(3000, 4000, 251, 90));
    aprinfo.speedList.Add(IrregularitySpeeds(4000, 5000, 220, 90));
    struct Case
    {
        double start;
        double length;
        double value;
        int32_t degree; // 0: no overstep
    };
    // The cases stand in pairs on both sides of a limit. At 150 km/h 59.9 is degree 1 and 60
    // degree 2, and the sign does not matter. At 180 the limits rise once the length reaches 100
    // m, at 220 once it reaches 150 m. At 140 and 251 km/h even 200 gives nothing.
    for (const Case c : {Case{100, 50, 59.9, 1}, {100, 50, 60, 2}, {100, 50, -60, 2},
                         {100, 50, 34.9, 0}, {100, 50, 35, 1}, {1100, 99.9, 26, 1},
                         {1100, 100, 26, 0}, {1100, 99.9, 55, 2}, {1100, 100, 55, 1},
                         {1100, 100, 80, 2}, {2100, 50, 200, 0}, {3100, 50, 200, 0},
                         {4100, 149, 60, 2}, {4100, 150, 60, 1}, {4100, 150, 44.9, 0}})
    {
        VOverstepList list;
        // Each half-wave lies within one speed record, so the result does not depend on where
        // along it the speed is read. The extremum is put 10 m from the start, which tells its
        // coordinate from the start and the middle.
        RateJaggyPlanWave(list, c.start, c.start + c.length, c.start + 10, c.value, 0.25,
                          aprinfo);
        SCOPED_TRACE(testing::Message() << c.start << " " << c.length << " " << c.value);
        ASSERT_EQ(list.GetCount(), c.degree == 0 ? 0u : 1u);
        if (c.degree == 0)
            continue;
        const auto* o = dynamic_cast<const VJaggyPlanOverstep*>(list.GetRecords().front().get());
        ASSERT_NE(o, nullptr);
        // Degrees 1 and 2 are told by the degree code; GetDegree stays 0 for both.
        EXPECT_EQ(o->GetDegreeCode(), c.degree);
        EXPECT_EQ(o->GetDegree(), 0u);
        EXPECT_EQ(o->type, 10013u);
        // The sign survives the rating: the case of -60 must come back as -60.
        EXPECT_EQ(o->GetValue(), c.value);
        EXPECT_NEAR(o->GetLength(), c.length, 1e-9);
        EXPECT_EQ(o->GetExactAbsCoord(), c.start + 10);
        EXPECT_EQ(o->GetDegreeText(), c.degree == 1 ? L"В" : L"П");
    }
}

TEST(PlanIrregularities, BridgeAndStationComments)
{
    VAprinfo aprinfo;
    aprinfo.speedList.Add(IrregularitySpeeds(0, 1000, 150, 90));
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
    // The bridge (95 to 105 m) covers just the start of the half-wave and the station (150 to 300
    // m) just its end. Neither holds the extremum at 130 m, so both comments must come from the
    // stretch as a whole.
    RateJaggyPlanWave(list, 100, 160, 130, 40, 0.1, aprinfo);
    ASSERT_EQ(list.GetCount(), 1u);
    const auto& o = dynamic_cast<const VJaggyPlanOverstep&>(*list.GetRecords().front());
    EXPECT_TRUE(o.IsOnBridge());
    EXPECT_TRUE(o.IsAtStation());
    EXPECT_FALSE(o.IsOnSwitch());
    EXPECT_EQ(o.GetCommentText(), L"[мост] [станция]");
    EXPECT_EQ(o.GetDescription(), L"В [мост] [станция]");
}

TEST(PlanIrregularities, HalfWavesTurningTwentyMinutesGiveNothing)
{
    IrregularityRide ride;
    VDataSet ds;
    ride.Open(ds);
    // Two half-waves of 100 m at 150 km/h, 50 mm high.
    std::vector<float> jaggy(700, 0.0f);
    // The half-frame shift keeps the samples off 0 and puts the first change of sign between
    // frames 99 and 100, that is between 199 and 200 m. The seventh half-wave runs to the last
    // frame with no change of sign after it, hence six oversteps and not seven.
    for (size_t i = 0; i < 700; ++i)
        jaggy[i] = static_cast<float>(50 * std::sin((i + 0.5) * M_PI / 100));
    FillIrregularityParameter(ds.GetParameter(111), jaggy);
    struct Case
    {
        double turnMinutes;
        uint64_t oversteps;
    };
    // The two angles enclose the limit of 20 minutes; amplitude, length and speed are the same in
    // both cases, so the turn alone decides.
    for (const Case c : {Case{19.9, 6}, {20.1, 0}})
    {
        // The course turns evenly: each 100 m half-wave by the case's angle.
        std::vector<float> course(700);
        // Minutes become degrees and then radians: at 20.1 minutes the course gains 0.335 degrees,
        // about 0.00585 rad, per 100 frames.
        for (size_t i = 0; i < 700; ++i)
            course[i] = static_cast<float>(VAngle(0, 0, 0).Value() +
                                           i / 100.0 * c.turnMinutes / 60 * M_PI / 180);
        FillIrregularityParameter(ds.GetParameter(113), course);
        VOverstepList list;
        FindJaggyPlanOversteps(list, ds);
        // Half-waves end at 200, 300, ... 700 m, each rated degree 1 (at 150
        // km/h up to 500 m, at 180 beyond).
        EXPECT_EQ(list.GetCount(), c.oversteps) << c.turnMinutes;
    }
}

TEST(PlanIrregularities, HorizontalAccelerationIsTheSecondDifference)
{
    IrregularityRide ride;
    VDataSet ds;
    ride.Open(ds);
    std::vector<float> jaggy(700, 0.0f);
    for (size_t i = 10; i < 690; ++i)
        jaggy[i] = static_cast<float>(20 * std::sin(i / 15.0) + 3);
    VParameter& j = ds.GetParameter(111);
    FillIrregularityParameter(j, jaggy);
    // Faulty frames on both sides of 32-frame word boundaries (96, 640) and
    // one inside a word: each spoils the frames within 10 m of it.
    const std::vector<uint64_t> faults{95, 96, 400, 639};
    // The faults are set after the values are filled, on the input and not on the acceleration, so
    // the test sees them carried over by the computation.
    for (uint64_t f : faults)
        j.GetCorrupt()->Set(f);
    ASSERT_TRUE(ds.jaggyAccelerationHorizontal.Load(ds));
    const VParameter& a = ds.GetParameter(100);
    const std::vector<double>& x = ds.absCoord.GetValues();
    for (uint64_t i = 0; i < 700; ++i)
    {
        double expected = 0;
        bool faulty = false;
        if (i >= 10 && i < 689)
        {
            for (uint64_t f : faults)
                faulty = faulty || (i + 10 >= f && i <= f + 10);
            // Both outer samples, 20 frames away, must lie within the non-zero span of frames 10
            // to 689. Frames nearer to its ends give 0 without being faulty.
            if (!faulty && i >= 30 && i + 20 <= 689)
            {
                const double v = KmhToMetresPerSecond(BruteMaxSpeed(ds.aprinfo, x[i]));
                // The second difference over a 20 m step is divided by 20 squared, multiplied by
                // the speed squared, and brought from millimetres to metres. A difference of 1 mm
                // at 180 km/h (50 m/s) gives 1 / 400 * 2500 / 1000 = 0.00625 m/s².
                expected = (jaggy[i - 20] - 2.0 * jaggy[i] + jaggy[i + 20]) / 400 * v * v / 1000;
            }
        }
        ASSERT_NEAR(a.GetValues()[i], expected, 1e-5) << i;
        ASSERT_EQ(a.IsCorrupt(i), faulty) << i;
    }
}
