// A synthetic 3-km way for the tests of overstep construction, the detection
// options with a chosen instruction, and hand-built waves and runs.
//
//   kms       1 [0, 1000), 2 [1000, 2000), 3 [2000, 3000)
//   speeds    140/90/90 [0, 1900); none [1900, 2000); 100/70/70 [2000, 2300);
//             61/61/61 [2300, 2400); 60/60/60 [2400, 2700); 140/90/90 with
//             the average-weighted category at 150 [2700, 3000]
//   bridge    [100, 130], value 1 (30 m)
//   joints    insulated at 300
//   switches  "1/11" at 500.765 towards rising coordinates on the left:
//             front end 498, frog end 531.363, both moved 3 m by a position
//             correction (501 and 534.363); "1/11" at 2402.775 without
//             correction: front end 2400.01
//   temporary [700, 800] reason 9 (test run, kind 1) at 80/60/60;
//             [900, 1000] reason 2 at 80/60/60; [2300, 2400] reason 11 (kind
//             3) at 61/61/61
//   subgrade  [1100, 1200]
//   curve     plan radius 600 and level 85 over [1400, 1750], circular part
//             [1500, 1650]
//   level     straight-track level norm 3 over [2500, 2600), else 0: the
//             smoothed level zero line lies 3 mm above the plain one there
#pragma once

#include "baselib/search.h"
#include "baselib/wave.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/calc_options.h"
#include "calclib/situation/situation.h"
#include "calclib/tests/live/test_kit.h"
#include "calclib/tests/norms/norm_fixture.h"

#include <cmath>
#include <deque>
#include <memory>
#include <string>

namespace constructfix
{
// Corrected front end of the first switch and the rear end.
constexpr double SWITCH_FRONT = 501.0;
constexpr double SWITCH_REAR = 534.363;
constexpr double SWITCH2_FRONT = 2400.01;

template <class T> T Span(double base, double end)
{
    T r;
    r.base = base;
    r.end = end;
    return r;
}

inline VAprinfoKmRecord Km(int32_t number, double base, double end)
{
    auto km = Span<VAprinfoKmRecord>(base, end);
    km.km = number;
    km.len = static_cast<float>(end - base);
    km.FillPickets();
    return km;
}

inline VAprinfoSpeedRecord SpeedSpan(double base, double end, const VSpeeds& speeds)
{
    auto r = Span<VAprinfoSpeedRecord>(base, end);
    r.spd = speeds;
    return r;
}

inline VAprinfoTempSpeedRecord TempSpeed(double base, double end, const VSpeeds& speeds,
                                         int32_t reason)
{
    auto r = Span<VAprinfoTempSpeedRecord>(base, end);
    r.spd = speeds;
    r.reason_id = reason;
    return r;
}

inline VAprinfoIndexRecord IndexSpan(double base, double end, int32_t value)
{
    auto r = Span<VAprinfoIndexRecord>(base, end);
    r.value = value;
    return r;
}

// 140/90/90 with the average-weighted category at 150, which no rung of
// the speed ladder carries.
inline VSpeeds WithAverageWeighted()
{
    VSpeeds s(140, 90, 90);
    s.SetSpeed(3, 150);
    return s;
}

inline VAprinfo MakeConstructionAprinfo()
{
    VAprinfo a(1);
    a.isLoaded = true;
    a.dirCode = L"10801";
    a.dirName = L"Москва - Рязань";
    a.wayName = L"1";
    a.absCoordBase = 0;
    a.absCoordEnd = 3000;
    a.kmList.Add(Km(1, 0, 1000));
    a.kmList.Add(Km(2, 1000, 2000));
    a.kmList.Add(Km(3, 2000, 3000));

    a.speedList.Add(SpeedSpan(0, 1900, VSpeeds(140, 90, 90)));
    a.speedList.Add(SpeedSpan(2000, 2300, VSpeeds(100, 70, 70)));
    a.speedList.Add(SpeedSpan(2300, 2400, VSpeeds(61, 61, 61)));
    a.speedList.Add(SpeedSpan(2400, 2700, VSpeeds(60, 60, 60)));
    a.speedList.Add(SpeedSpan(2700, 3000, WithAverageWeighted()));

    a.speedTmpList.Add(TempSpeed(700, 800, VSpeeds(80, 60, 60), 9));
    a.speedTmpList.Add(TempSpeed(900, 1000, VSpeeds(80, 60, 60), 2));
    a.speedTmpList.Add(TempSpeed(2300, 2400, VSpeeds(61, 61, 61), 11));

    a.bridgeList.Add(IndexSpan(100, 130, 1));
    VAprinfoBasicLabel joint;
    joint.coord = 300;
    a.insJointList.Add(joint);

    a.switchList.Add(VAprinfoSwitchRecord(1, -1, 500.765, L"1", L"1/11", 1));
    a.switchList.Add(VAprinfoSwitchRecord(1, -1, 2402.775, L"2", L"1/11", 2));

    auto subgrade = Span<VAprinfoObjectDescrRecord>(1100, 1200);
    subgrade.isThere = true;
    a.subgradeList.Add(subgrade);

    auto labels = [](float value)
    {
        return std::vector<VAprinfoCrvLabel>{VAprinfoCrvLabel(1400, 0), VAprinfoCrvLabel(1500, value),
                                             VAprinfoCrvLabel(1650, value),
                                             VAprinfoCrvLabel(1750, 0)};
    };
    auto plan = Span<VAprinfoPlanCurve>(1400, 1750);
    plan.isThere = true;
    plan.label = labels(50000.0f / 600.0f);
    a.crvPassport.curvePlanList.Add(plan);
    auto level = Span<VAprinfoLevelCurve>(1400, 1750);
    level.isThere = true;
    level.label = labels(85.0f);
    a.crvPassport.curveLevelList.Add(level);

    a.nlevelStraightList.Add(IndexSpan(0, 2500, 0));
    a.nlevelStraightList.Add(IndexSpan(2500, 2600, 3));
    a.nlevelStraightList.Add(IndexSpan(2600, 3000, 0));
    a.nwidthStraightList.Add(IndexSpan(0, 3000, 1520));
    return a;
}

// A point of a finding with its frame counter and position derived from the
// coordinate, so that a test can tell which point a field came from.
inline VPoint FindingPoint(double x, double value)
{
    return VPoint(x, value, false, false, static_cast<int32_t>(x * 10), 7, 8, x / 1000, x / 100,
                  x / 10, 1.7e9 + x);
}

// A half-wave from (a, va) to (b, vb) with points every half metre from a
// to b; without points when asked.
inline VWavePtr MakeWave(double a, double va, double b, double vb, bool withPoints = true)
{
    std::deque<VPoint> points;
    if (withPoints)
        for (double x = std::min(a, b); x <= std::max(a, b) + 1e-9; x += 0.5)
            points.push_back(FindingPoint(x, va + (vb - va) * (x - a) / (b - a == 0 ? 1 : b - a)));
    return VWavePtr(new VWave(FindingPoint(a, va), FindingPoint(b, vb), points));
}

// A run of points one metre apart from a on, with the given values.
inline VExcessPtr MakeRun(double a, const std::vector<double>& values)
{
    std::deque<VPoint> points;
    for (size_t i = 0; i < values.size(); ++i)
        points.push_back(FindingPoint(a + static_cast<double>(i), values[i]));
    return VExcessPtr(new VExcess(points));
}

// Fits the situation's level zero line to frames a metre apart over
// [first, first + rise + flat + rise] whose level climbs to `height` over
// `rise` metres, stays there over `flat` metres and falls back, on the
// right side.
inline void FitLevelZeroLine(VSituation& situation, double first, double rise, double flat,
                             double height)
{
    std::deque<VRtParameterPtr> frames;
    const int count = static_cast<int>(2 * rise + flat) + 1;
    for (int i = 0; i < count; ++i)
    {
        const double t = i;
        const double y = t < rise ? height * t / rise
                         : t < rise + flat ? height
                                           : height * (2 * rise + flat - t) / rise;
        VRtParameterPtr f = rtkit::Frame(first + t);
        rtkit::Valid(f->level, static_cast<float>(y));
        for (VRtFloatChannel* w : {&f->levelWeight, &f->levelWeightLeft, &f->levelWeightRight})
            rtkit::Valid(*w, 1);
        rtkit::Valid(f->curv, static_cast<float>(y));
        rtkit::Valid(f->midCurv, static_cast<float>(y));
        f->curveSide = 1;
        f->dpp = 5000 + i;
        frames.push_back(f);
    }
    situation.BuildLevelZeroLine(frames, 1, false);
}

// Loads the detection options with an instruction, then builds the
// situation of the way (the situation reads the options when it loads) with
// the position correction of the first switch.
class ConstructionTest : public normfix::NormOptionsTest
{
protected:
    void SetUp() override { Use("ЦДИ-436/р"); }
    // The calculation options that fitting a zero line loads go as well.
    void TearDown() override
    {
        VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
        calc.SetDefaults();
        calc.SetInitialized(false);
        NormOptionsTest::TearDown();
    }

    void Use(const std::string& instruction)
    {
        UseOptions(instruction);
        situation = std::make_unique<VSituation>(MakeConstructionAprinfo());
        VSwitchCorrection correction;
        correction.point = 1;
        correction.coord = 500.765 + 3;
        correction.foundSide = -1;
        situation->CorrectSwitch(correction);
    }

    const VSituation& Situation() const { return *situation; }

    std::unique_ptr<VSituation> situation;
};
} // namespace constructfix
