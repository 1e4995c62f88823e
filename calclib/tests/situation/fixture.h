// A synthetic 3-km way for the tests of the ride situation, and the
// detection options that loading a situation reads.
//
//   kms      4 [0, 1000), 5 [1000, 2000), 6 of length 0 at 2000, 7 [2000, 3000)
//   divisions ПЧ-12 (ПЧУ-3, no ПД or ПДБ code) [0, 1500), ПЧ-14 [1500, 2500);
//            none beyond 2500
//   speeds   120/80/70 [0, 1000], 160/90/90 [1000, 2000], 60/60/50 [2000, 3000]
//   switches "1/11" at 300, "1/18п" at 700, "Дв.перекр." at 1300, "1/22"
//            without direction at 1700, "Гл.пер.2/9" at 2300
//   curves   plan and level [400, 900], radius 600 m, cant 100 mm
//   widths   1530 [400, 650), 1535 to 1520 [650, 900]
//   straight level norm 0 up to 2600, 10 from there; gauge norm 1520 up to
//            1200, 1524 from there; sleepers 1, 3, 2 by km
//   joints   insulated at 1100 and 2100, chamfered [1400, 1401)
//   GNSS     a label at 1500 (55° N, 37° E)
#pragma once

#include "baselib/singleton.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/detect_options.h"

#include <string>
#include <vector>

namespace sitfix
{
constexpr double GNSS_LAT_DEG = 55.0;
constexpr double GNSS_LON_DEG = 37.0;
constexpr double DEG = 3.14159265358979323846 / 180.0;

// The process-wide detection options at their defaults, loaded.
inline VDetectOptions& Options()
{
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetDefaults();
    options.SetInitialized(true);
    return options;
}

// The process-wide detection options as before their loading.
inline void UnloadOptions()
{
    VSingleton<VDetectOptions>::Instance().SetInitialized(false);
}

inline void SetOption(const std::wstring& name, const std::wstring& value)
{
    Options().SetValue(name, value);
}

template <class T> T Range(double base, double end)
{
    T r;
    r.base = base;
    r.end = end;
    return r;
}

inline VAprinfoKmRecord Km(int32_t number, double base, double end)
{
    auto km = Range<VAprinfoKmRecord>(base, end);
    km.km = number;
    km.len = static_cast<float>(end - base);
    km.FillPickets();
    return km;
}

inline VAprinfoIndexRecord Index(double base, double end, int32_t value)
{
    auto r = Range<VAprinfoIndexRecord>(base, end);
    r.value = value;
    return r;
}

// A track-division record of the "ПЧ" kind.
inline VAprinfoDivisionRecord Division(double base, double end, const std::wstring& pchCode,
                                       const std::wstring& pchuCode)
{
    auto d = Range<VAprinfoDivisionRecord>(base, end);
    d.isThere = true;
    d.distType = L"ПЧ";
    d.pchCode = pchCode;
    d.pchuCode = pchuCode;
    return d;
}

inline VAprinfoSpeedRecord Speed(double base, double end, VSpeeds speeds)
{
    auto r = Range<VAprinfoSpeedRecord>(base, end);
    r.spd = speeds;
    return r;
}

inline VAprinfoSwitchRecord Switch(int32_t dir, int32_t side, double o, const std::wstring& num,
                                   const std::wstring& mark)
{
    return VAprinfoSwitchRecord(dir, side, o, num, mark, 1);
}

inline VAprinfoBasicLabel Label(double coord)
{
    VAprinfoBasicLabel l;
    l.coord = coord;
    return l;
}

inline std::vector<VAprinfoCrvLabel> CurveLabels(float value)
{
    return {VAprinfoCrvLabel(400, 0), VAprinfoCrvLabel(500, value), VAprinfoCrvLabel(800, value),
            VAprinfoCrvLabel(900, 0)};
}

inline VAprinfo MakeAprinfo(bool withWidths = true)
{
    VAprinfo a(1);
    a.isLoaded = true;
    a.dirCode = L"10801";
    a.dirName = L"Москва - Рязань";
    a.wayName = L"2";
    a.absCoordBase = 0;
    a.absCoordEnd = 3000;

    a.kmList.Add(Km(4, 0, 1000));
    a.kmList.Add(Km(5, 1000, 2000));
    a.kmList.Add(Km(6, 2000, 2000));
    a.kmList.Add(Km(7, 2000, 3000));

    auto pch = Range<VAprinfoDistRecord>(0, 3000);
    pch.pchCode = L"12";
    a.pchList.Add(pch);

    a.divisionList.Add(Division(0, 1500, L"12", L"3"));
    auto d2 = Division(1500, 2500, L"14", L"1");
    d2.pdCode = L"2";
    d2.pdbCode = L"7";
    a.divisionList.Add(d2);

    a.speedList.Add(Speed(0, 1000, VSpeeds(120, 80, 70)));
    a.speedList.Add(Speed(1000, 2000, VSpeeds(160, 90, 90)));
    a.speedList.Add(Speed(2000, 3000, VSpeeds(60, 60, 50)));

    a.switchList.Add(Switch(1, -1, 300, L"1", L"1/11"));
    a.switchList.Add(Switch(1, 1, 700, L"3", L"1/18п"));
    a.switchList.Add(Switch(1, 0, 1300, L"5", L"Дв.перекр."));
    VAprinfoSwitchRecord noDirection = Switch(1, 0, 1700, L"7", L"1/22");
    noDirection.dir = 0; // the database gave the frog but no direction
    a.switchList.Add(noDirection);
    a.switchList.Add(Switch(-1, 1, 2300, L"9", L"Гл.пер.2/9"));

    auto plan = Range<VAprinfoPlanCurve>(400, 900);
    plan.isThere = true;
    plan.label = CurveLabels(50000.0f / 600.0f);
    a.crvPassport.curvePlanList.Add(plan);
    auto level = Range<VAprinfoLevelCurve>(400, 900);
    level.isThere = true;
    level.label = CurveLabels(100.0f);
    a.crvPassport.curveLevelList.Add(level);
    a.crvPassport.dataSource = L"паспорт";
    if (withWidths)
    {
        auto w1 = Range<VAprinfoWidthRecord>(400, 650);
        w1.width_begin = 1530;
        w1.width_end = 1530;
        w1.wear_begin = 4;
        w1.wear_end = 4;
        a.crvPassport.widthList.Add(w1);
        auto w2 = Range<VAprinfoWidthRecord>(650, 900);
        w2.width_begin = 1535;
        w2.width_end = 1520;
        w2.wear_begin = 6;
        w2.wear_end = 0;
        a.crvPassport.widthList.Add(w2);
    }

    a.nlevelStraightList.Add(Index(0, 2600, 0));
    a.nlevelStraightList.Add(Index(2600, 3000, 10));
    a.nwidthStraightList.Add(Index(0, 1200, 1520));
    a.nwidthStraightList.Add(Index(1200, 3000, 1524));
    for (int k = 0; k < 3; ++k)
    {
        auto spala = Range<VAprinfoSpalaRecord>(k * 1000.0, k * 1000.0 + 1000);
        spala.value = k == 0 ? 1 : (k == 1 ? 3 : 2);
        a.spalaList.Add(spala);
    }

    a.insJointList.Add(Label(1100));
    a.insJointList.Add(Label(2100));
    auto cham = Range<VAprinfoChamJointRecord>(1400, 1401);
    cham.value = 1;
    a.chamJointList.Add(cham);

    VAprinfoGNSSLabel gnss;
    gnss.coord = 1500;
    gnss.latitude = GNSS_LAT_DEG;
    gnss.longitude = GNSS_LON_DEG;
    a.gnssList.Add(gnss);

    VDateTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 14;
    t.hour = 9;
    t.minute = 26;
    a.markers_passport.Append(
        VCoordMarker(-1, 1000, 0x1f, VCoordMarker::KM_POST, 0, 0, t, L"паспорт"));
    a.markers.Append(VCoordMarker(-1, 2000, 0x20, VCoordMarker::KM_POST, 0, 0, t, L"факт"));
    a.markers.Append(VCoordMarker(-1, 2500, 0x21, VCoordMarker::KM_POST, 0, 0, t, L"факт"));
    return a;
}
} // namespace sitfix
