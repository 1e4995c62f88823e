/*
 * Builds a way in memory whose record counts and positions follow from the number of kms alone, so
 * equal arguments give equal data, and separately the ride coordinates to walk it with. Each list
 * is filled in ascending order of coordinate.
 */
#include "bench/synthetic_aprinfo.h"

#include <string>
#include <vector>

VAprinfo MakeSyntheticAprinfo(int32_t kms)
{
    const double length = kms * 1000.0;
    VAprinfo a(1);
    a.isLoaded = true;
    a.dirCode = L"10801";
    a.wayName = L"1";
    a.absCoordBase = 0;
    a.absCoordEnd = length;
    for (int32_t k = 0; k < kms; ++k)
    {
        VAprinfoKmRecord km;
        km.base = k * 1000.0;
        km.end = km.base + 1000.0;
        km.km = k + 1;
        km.len = 1000.0f;
        km.FillPickets();
        a.kmList.Add(km);
    }
    // Integer division drops a partial record: 300 kms give 500 records that cover the way
    // exactly, but 2 kms give 3, which end at 1800 m.
    for (int i = 0; i < kms * 5 / 3; ++i)
    {
        VAprinfoSpeedRecord s;
        s.base = i * 600.0;
        s.end = s.base + 600.0;
        s.spd = VSpeeds(60 + (i % 8) * 10, 50 + (i % 5) * 10, 40);
        a.speedList.Add(s);
    }
    for (int i = 0; i < kms * 8 / 3; ++i)
        a.switchList.Add(VAprinfoSwitchRecord(i % 2 ? 1 : -1, i % 2 ? 1 : -1, 200.0 + i * 370.0,
                                              std::to_wstring(i + 1), L"1/11", i));
    // Curves are 400 m long and start every 750 m, leaving 350 m between them: the second runs
    // from 850 to 1250, the third starts at 1600.
    for (int i = 0; i < kms * 4 / 3; ++i)
    {
        VAprinfoPlanCurve plan;
        plan.base = 100.0 + i * 750.0;
        plan.end = plan.base + 400.0;
        plan.isThere = true;
        plan.id = i;
        plan.label = {VAprinfoCrvLabel(plan.base, 0), VAprinfoCrvLabel(plan.base + 100, 8),
                      VAprinfoCrvLabel(plan.end - 100, 8), VAprinfoCrvLabel(plan.end, 0)};
        plan.radius.resize(1);
        plan.radius[0].radius = 600;
        a.crvPassport.curvePlanList.Add(plan);
        VAprinfoLevelCurve level;
        level.base = plan.base;
        level.end = plan.end;
        level.isThere = true;
        level.label = plan.label;
        level.radius.resize(1);
        level.radius[0].level = 100;
        a.crvPassport.curveLevelList.Add(level);
    }
    // Copied only after the loop, so that both sets hold every curve.
    a.crvFact = a.crvPassport;
    for (int i = 0; i < kms / 5; ++i)
    {
        VAprinfoPntRecord p;
        p.base = i * 5000.0;
        p.end = p.base + 5000.0;
        p.isThere = i % 2 == 0;
        p.name = L"пункт " + std::to_wstring(i);
        a.pntList.Add(p);
    }
    VAprinfoDistRecord pch;
    pch.base = 0;
    pch.end = length;
    pch.pchCode = L"12";
    a.pchList.Add(pch);
    return a;
}

std::vector<double> MakeRideCoordinates()
{
    std::vector<double> xs;
    xs.reserve(1000000);
    // The stretches ascend with jumps between them: the first ends at 52,499.75 and the second
    // starts at 100,000.
    for (double start : {-10000.0, 100000.0, 200000.0, 270000.0})
        for (int i = 0; i < 250000; ++i)
            xs.push_back(start + i * 0.25);
    return xs;
}
