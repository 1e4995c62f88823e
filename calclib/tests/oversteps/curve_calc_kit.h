// Kit of the curve-window tests: the synthetic way of the construction
// tests with speeds for slow and fast categories, the detection options
// from an option file, and frames whose window channels the test chooses.
//
//   speeds    [0, 1000): passenger 150, freight 90, category 4 at 200,
//             category 11 at 90; [1000, 1300): 100 / 70; [1300, 1900):
//             120 / 80, category 4 at 160, category 11 at 90; none on
//             [1900, 2000); the construction way's speeds from 2000 on
//   curve     plan radius 600 and level 85 over [1400, 1750], circular
//             part [1500, 1650]
//   switch    "1/11" at 500.765 (front end 498); "1/11" at 2402.775
//   divisions [0, 1500) and [1500, 3000), so km 2 lies in both
#pragma once

#include "calclib/live/parameter_ptr.h"
#include "calclib/oversteps/curve_calc.h"
#include "calclib/situation/situation.h"
#include "calclib/tests/detection/construction_fixture.h"
#include "calclib/tests/live/test_kit.h"

#include <gtest/gtest.h>

#include <memory>

namespace curvekit
{
// The channels of one frame that the window reads.
struct FrameValues
{
    double curvS = 0;
    double levelS = 0;
    double curvF = 0;
    double levelF = 0;
    double curv = 0;
    double level = 0;
    double kurs = 0;
    double wear = 0;
    double wearPpr = 0;
    bool corruptS = false;
    bool corruptF = false;
    bool corruptLevel = false;
    bool corruptWear = false;
};

inline void SetChannel(VRtFloatChannel& channel, double value, bool corrupt)
{
    rtkit::Valid(channel, static_cast<float>(value));
    channel.handCorrupt = corrupt;
}

// A frame at x on a right-hand curve (the left rail is the outer one).
inline VRtParameterPtr CurveFrame(double x, const FrameValues& v)
{
    VRtParameterPtr f = rtkit::Frame(x);
    // A corrupt curvature channel falls back on the alignments: they go
    // corrupt with it.
    SetChannel(f->anpCurv, v.curvS, v.corruptS);
    f->anpRichLeft.handCorrupt = v.corruptS;
    f->anpRichLeftHs.handCorrupt = v.corruptF;
    SetChannel(f->anpLevel, v.levelS, false);
    SetChannel(f->anpCurvHs, v.curvF, v.corruptF);
    SetChannel(f->anpLevelHs, v.levelF, false);
    SetChannel(f->curv, v.curv, false);
    SetChannel(f->level, v.level, v.corruptLevel);
    SetChannel(f->kurs, v.kurs, false);
    // The default wear source reads the working-edge wear.
    SetChannel(f->ppr.pprWearIntLeft, v.wear, v.corruptWear);
    SetChannel(f->ppr.pprWearLeft, v.wearPpr, v.corruptWear);
    f->curveSide = 1;
    return f;
}

// Fits the plan and level zero lines of the situation to a right-hand curve
// over [1400, 1700]: transitions of 100 m, a circular part of radius 600
// (curvature 83.33) and level 85 over [1500, 1600].
inline void FitCurveZeroLines(VSituation& situation)
{
    std::deque<VRtParameterPtr> frames;
    for (int i = 0; i <= 300; ++i)
    {
        const double shape = i < 100 ? i / 100.0 : (i <= 200 ? 1.0 : (300 - i) / 100.0);
        VRtParameterPtr f = rtkit::Frame(1400 + i);
        const double k = shape * 50000.0 / 600.0;
        for (VRtFloatChannel* c : {&f->curv, &f->midCurv})
            rtkit::Valid(*c, static_cast<float>(k));
        for (VRtFloatChannel* c : {&f->richLeft, &f->richRight})
            rtkit::Valid(*c, static_cast<float>(k / 1.4017381553125878));
        rtkit::Valid(f->level, static_cast<float>(85 * shape));
        for (VRtFloatChannel* w : {&f->levelWeight, &f->levelWeightLeft, &f->levelWeightRight})
            rtkit::Valid(*w, 1);
        f->curveSide = 1;
        f->dpp = 5000 + i;
        frames.push_back(f);
    }
    situation.BuildPlanZeroLine(frames, 1, false);
    situation.BuildLevelZeroLine(frames, 1, false);
}

inline VAprinfo MakeCurveAprinfo()
{
    using constructfix::SpeedSpan;
    VAprinfo a = constructfix::MakeConstructionAprinfo();
    a.speedList = VAprinfoParameter<VAprinfoSpeedRecord>();
    VSpeeds fast(150, 90);
    fast.SetSpeed(4, 200);
    fast.SetSpeed(11, 90);
    a.speedList.Add(SpeedSpan(0, 1000, fast));
    a.speedList.Add(SpeedSpan(1000, 1300, VSpeeds(100, 70)));
    VSpeeds curve(120, 80);
    curve.SetSpeed(4, 160);
    curve.SetSpeed(11, 90);
    a.speedList.Add(SpeedSpan(1300, 1900, curve));
    a.speedList.Add(SpeedSpan(2000, 2300, VSpeeds(100, 70, 70)));
    a.speedList.Add(SpeedSpan(2300, 2400, VSpeeds(61, 61, 61)));
    a.speedList.Add(SpeedSpan(2400, 2700, VSpeeds(60, 60, 60)));
    a.speedList.Add(SpeedSpan(2700, 3000, constructfix::WithAverageWeighted()));
    auto west = constructfix::Span<VAprinfoDivisionRecord>(0, 1500);
    west.pchCode = L"12";
    auto east = constructfix::Span<VAprinfoDivisionRecord>(1500, 3000);
    east.pchCode = L"13";
    west.isThere = true;
    east.isThere = true;
    a.divisionList.Add(west);
    a.divisionList.Add(east);
    return a;
}

// A run of wear points a metre apart over [from, to], all of the wear.
inline VExcessPtr MakeWearRun(double from, double to, double wear)
{
    std::deque<VPoint> points;
    for (double x = from; x <= to; x += 1)
        points.push_back(constructfix::FindingPoint(x, wear));
    return VExcessPtr(new VExcess(points));
}

// The detection options from a file with the settings, and the way's
// situation (not the process's).
class CurveCalcTest : public ::testing::Test
{
protected:
    void SetUp() override { Use({}); }
    void TearDown() override
    {
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        options.SetDefaults();
        options.SetInitialized(false);
        VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
        calc.SetDefaults();
        calc.SetInitialized(false);
    }

    void Use(const rtkit::Settings& settings)
    {
        rtkit::Detect(settings);
        rtkit::Calc();
        situation = std::make_unique<VSituation>(MakeCurveAprinfo());
    }

    const VSituation& Situation() const { return *situation; }

    std::unique_ptr<VSituation> situation;
};
} // namespace curvekit
