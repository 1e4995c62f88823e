// Kit of the tests of the acceleration, rate and curve-line records: the
// curve-window way with speeds for the categories 0, 1, 4, 6, 8 and 10, a
// curve of radius 600 and level 100, two curves of radius 400 and 401, and
// windows filled frame by frame with chosen channels.
//
//   speeds    [0, 1000): 150/90, categories 4, 6, 8 and 10 at 160
//             [1000, 1300): 100/70
//             [1300, 1600): 120/80, categories 4, 6, 8 and 10 at 160
//             [1600, 1900): 100/80, categories 4, 6, 8 and 10 at 160
//             [1900, 2000): 0/0
//   curves    plan radius 600 and level 100 over [1400, 1750], circular
//             part [1500, 1650]; radius 400 over [150, 450] (circular
//             [200, 400]); radius 401 over [600, 900] (circular [650, 850])
//   switch    "1/11" at 500.765 (front end 498)
//   subgrade  [1100, 1200]
#pragma once

#include "baselib/geometry.h"
#include "calclib/oversteps/curve_calc.h"
#include "calclib/tests/detection/construction_fixture.h"
#include "calclib/tests/oversteps/curve_calc_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace anpkit
{
// Curvature of a radius (m) in the frames' units.
inline double CurvatureOf(double radius)
{
    return 50000.0 / radius;
}

inline double Hundredths(double x)
{
    return std::floor(x * 100 + 0.5) / 100;
}

inline bool HasComment(const VBasicOverstep& o, const std::wstring& text)
{
    return std::find(o.comments.begin(), o.comments.end(), text) != o.comments.end();
}

// The channels of one frame.
struct AnpValues
{
    double curvature = 0;
    double level = 0;
    double course = 0;
    double wear = 0;
    // The acceleration pairs of the slow (S) and the fast (F) categories.
    bool corruptS = false;
    bool corruptF = false;
    // The main curvature: the frame is not valid.
    bool corruptMain = false;
    bool corruptWear = false;
};

// A frame at x whose two acceleration pairs and main channels carry the
// same curvature and level; counters and positions follow the coordinate
// (constructfix::FindingPoint).
inline VCurveCalcFrame AnpFrame(double x, const AnpValues& v)
{
    auto point = [x](double value, bool corrupt)
    {
        VPoint p = constructfix::FindingPoint(x, value);
        p.corrupt = corrupt;
        return p;
    };
    VCurveCalcFrame f;
    f.curvatureS = point(v.curvature, v.corruptS);
    f.levelS = point(v.level, false);
    f.curvatureF = point(v.curvature, v.corruptF);
    f.levelF = point(v.level, false);
    f.curvature = point(v.curvature, v.corruptMain);
    f.level = point(v.level, false);
    f.course = point(v.course, false);
    f.wear = point(v.wear, v.corruptWear);
    f.wearPpr = f.wear;
    return f;
}

// Frames at from, from + step, ... up to `to`, the channels of each chosen
// by its coordinate.
inline VCurveCalc AnpWindow(double from, double to, double step,
                            const std::function<AnpValues(double)>& values)
{
    VCurveCalc window;
    for (double x = from; x <= to + 1e-9; x += step)
        window.AddFrame(AnpFrame(x, values(x)));
    return window;
}

// Every frame alike.
inline VCurveCalc AnpWindow(double from, double to, double step, const AnpValues& values)
{
    return AnpWindow(from, to, step, [values](double) { return values; });
}

// The circular part of the curve of radius 600 with level 100.
inline AnpValues OnCurve600()
{
    AnpValues v;
    v.curvature = CurvatureOf(600);
    v.level = 100;
    return v;
}

inline VSpeeds AnpSpeeds(int32_t passenger, int32_t freight, int32_t fast)
{
    VSpeeds s(passenger, freight);
    for (VTrainCategory c : {4, 6, 8, 10})
        s.SetSpeed(c, fast);
    return s;
}

inline VAprinfo MakeAnpAprinfo()
{
    using constructfix::SpeedSpan;
    VAprinfo a = curvekit::MakeCurveAprinfo();
    a.speedList = VAprinfoParameter<VAprinfoSpeedRecord>();
    a.speedList.Add(SpeedSpan(0, 1000, AnpSpeeds(150, 90, 160)));
    a.speedList.Add(SpeedSpan(1000, 1300, VSpeeds(100, 70)));
    a.speedList.Add(SpeedSpan(1300, 1600, AnpSpeeds(120, 80, 160)));
    a.speedList.Add(SpeedSpan(1600, 1900, AnpSpeeds(100, 80, 160)));
    a.speedList.Add(SpeedSpan(1900, 2000, VSpeeds(0, 0)));

    auto labels = [](double from, double to, float value)
    {
        return std::vector<VAprinfoCrvLabel>{VAprinfoCrvLabel(from, 0), VAprinfoCrvLabel(from + 50, value),
                                             VAprinfoCrvLabel(to - 50, value), VAprinfoCrvLabel(to, 0)};
    };
    a.crvPassport.curvePlanList = VAprinfoParameter<VAprinfoPlanCurve>();
    a.crvPassport.curveLevelList = VAprinfoParameter<VAprinfoLevelCurve>();
    struct Curve
    {
        double from, to, radius, level;
    };
    for (const Curve& c : {Curve{150, 450, 400, 100}, Curve{600, 900, 401, 100},
                           Curve{1400, 1750, 600, 100}})
    {
        auto plan = constructfix::Span<VAprinfoPlanCurve>(c.from, c.to);
        plan.isThere = true;
        plan.label = labels(c.from, c.to, static_cast<float>(CurvatureOf(c.radius)));
        // The circular part of the curve of radius 600 starts 100 m in.
        if (c.radius == 600)
            plan.label = {VAprinfoCrvLabel(1400, 0), VAprinfoCrvLabel(1500, plan.label[1].value),
                          VAprinfoCrvLabel(1650, plan.label[1].value), VAprinfoCrvLabel(1750, 0)};
        a.crvPassport.curvePlanList.Add(plan);
        auto level = constructfix::Span<VAprinfoLevelCurve>(c.from, c.to);
        level.isThere = true;
        level.label = plan.label;
        for (VAprinfoCrvLabel& l : level.label)
            l.value = l.value == 0 ? 0 : static_cast<float>(c.level);
        a.crvPassport.curveLevelList.Add(level);
    }
    return a;
}

// The detection options from an option file with the settings, and the
// situation of the way.
class AnpConstructionTest : public curvekit::CurveCalcTest
{
protected:
    void SetUp() override { UseAnp({}); }

    void UseAnp(const rtkit::Settings& settings)
    {
        rtkit::Detect(settings);
        rtkit::Calc();
        situation = std::make_unique<VSituation>(MakeAnpAprinfo());
    }
};
} // namespace anpkit
