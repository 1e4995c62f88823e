// The way of construction_fixture.h with what the gauge, rail, ride-quality,
// group and service records further ask of a place, and a km 4 of assorted
// speeds:
//
//   chamfered joint [1300, 1301), an expansion device
//   way class       4 over [1200, 1300)
//   sleepers        type 1 over [1800, 1900) (gauge norm 1520: a 1520 mm track)
//   control section gauge (kind 1) over [600, 700]: mean 1520.2, deviation 2;
//                   level (kind 0) over [600, 700]: mean 10, deviation 0
//   km 4            [3000, 4000)
//   speeds          28/28/28 [3000, 3100) with way class 3 over [3000, 3050)
//                   and 4 over [3050, 3100); 80/60/60 [3100, 3200);
//                   120/80/80 [3200, 3300); 251/90/90 [3300, 3400); none
//                   [3400, 4000)
//   alignment rail  left on the straight track of km 4 (right elsewhere)
#pragma once

#include "calclib/tests/detection/construction_fixture.h"

#include <memory>
#include <vector>

namespace kindfix
{
inline VAprinfo MakeKindAprinfo()
{
    using constructfix::IndexSpan;
    using constructfix::Span;
    using constructfix::SpeedSpan;
    VAprinfo a = constructfix::MakeConstructionAprinfo();
    a.absCoordEnd = 4000;
    a.kmList.Add(constructfix::Km(4, 3000, 4000));

    auto device = Span<VAprinfoChamJointRecord>(1300, 1301);
    device.value = 2; // an expansion device
    a.chamJointList.Add(device);
    a.wayClassList.Add(IndexSpan(1200, 1300, 4));
    a.wayClassList.Add(IndexSpan(3000, 3050, 3));
    a.wayClassList.Add(IndexSpan(3050, 3100, 4));
    auto sleepers = Span<VAprinfoSpalaRecord>(1800, 1900);
    sleepers.value = 1;
    a.spalaList.Add(sleepers);

    auto section = [](float mo, float sko)
    {
        auto r = Span<VAprinfoControlAreaRecord>(600, 700);
        r.isThere = true;
        r.mo = mo;
        r.sko = sko;
        return r;
    };
    a.checkSections[1].Add(section(1520.2f, 2.0f));
    a.checkSections[0].Add(section(10.0f, 0.0f));

    a.speedList.Add(SpeedSpan(3000, 3100, VSpeeds(28, 28, 28)));
    a.speedList.Add(SpeedSpan(3100, 3200, VSpeeds(80, 60, 60)));
    a.speedList.Add(SpeedSpan(3200, 3300, VSpeeds(120, 80, 80)));
    a.speedList.Add(SpeedSpan(3300, 3400, VSpeeds(251, 90, 90)));

    a.threadStraightList.Add(IndexSpan(3000, 4000, -1));
    // Inside the direction, so that the alignment rail is answered.
    auto pch = Span<VAprinfoDistRecord>(0, 4000);
    pch.pchCode = L"12";
    a.pchList.Add(pch);
    a.nlevelStraightList.Add(IndexSpan(3000, 4000, 0));
    a.nwidthStraightList.Add(IndexSpan(3000, 4000, 1520));
    return a;
}

// A run of points at the given coordinates and values.
inline VExcessPtr MakePointRun(const std::vector<std::pair<double, double>>& points,
                               const std::vector<std::pair<double, double>>& paired = {})
{
    std::deque<VPoint> own;
    for (const auto& [x, v] : points)
        own.push_back(constructfix::FindingPoint(x, v));
    std::deque<VPoint> other;
    for (const auto& [x, v] : paired)
        other.push_back(constructfix::FindingPoint(x, v));
    return VExcessPtr(new VExcess(own, other));
}

// The construction test on the way above.
class KindConstructionTest : public constructfix::ConstructionTest
{
protected:
    void SetUp() override { UseKinds("ЦДИ-436/р"); }

    // The instruction, then the situation of the way above with the same
    // switch correction as the construction fixture's.
    void UseKinds(const std::string& instruction)
    {
        Use(instruction);
        situation = std::make_unique<VSituation>(MakeKindAprinfo());
        VSwitchCorrection correction;
        correction.point = 1;
        correction.coord = 500.765 + 3;
        correction.foundSide = -1;
        situation->CorrectSwitch(correction);
    }

    void SetDetectOption(const wchar_t* name, const wchar_t* value)
    {
        VSingleton<VDetectOptions>::Instance().SetValue(name, value);
    }
};
} // namespace kindfix
