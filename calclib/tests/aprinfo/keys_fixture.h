// A container with a value in every kind of member of the keyed form: the
// 3-km way of the situation tests with measured curves, check sections,
// operator-system codes, a repair, a default-filled list and hand-set
// scalars.
#pragma once

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/tests/situation/fixture.h"

namespace aprkeysfix
{
inline VDateTime Date(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute)
{
    VDateTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    return t;
}

inline VAprinfo MakeRichAprinfo()
{
    VAprinfo a = sitfix::MakeAprinfo();
    a.error = true;
    a.message = L"Ошибка БД: проверка";
    a.mode = L"режим";
    a.dirType = 2;
    a.defaultKmLength = 1100;
    a.stName = L"Станция";
    a.stCode = L"123";
    a.parkName = L"Парк";
    a.fileName = L"файл.o5f";
    a.checkSectionTypes.insert(12);
    a.AddCheckSectionLists();
    a.forsatWayCode = {{L"28", L"100001"}, {L"51", L"200001"}, {L"76", L"300001"}};
    a.section = VWaySection({4, 0}, {7, 1000});
    a.dateComp = Date(2024, 3, 5, 0, 0);
    a.dateRide = Date(2024, 3, 6, 10, 30);
    a.dateMakeinfo = Date(2024, 2, 1, 12, 0);
    a.speedStatus = 3;
    a.speedDescription = L"по приказу";
    a.speedExpList.isDefault = true;

    VAprinfoControlAreaRecord area;
    area.base = 100;
    area.end = 600;
    area.isThere = true;
    area.mo = 1.5f;
    area.sko = 0.25f;
    a.checkSections[1].Add(area);

    VAprinfoRepairRecord repair;
    repair.base = 200;
    repair.end = 900;
    repair.type_id = 4;
    repair.type_descr = L"капитальный";
    a.repairList.Add(repair);

    VAprinfoPlanCurve fact;
    fact.base = 1200;
    fact.end = 1700;
    fact.isThere = true;
    fact.id = 9;
    fact.orientation = -1;
    fact.label = sitfix::CurveLabels(-50.0f);
    VAprinfoPlanRadius radius;
    radius.radius = 1000;
    fact.radius.push_back(radius);
    a.crvFact.curvePlanList.Add(fact);
    a.crvFact.dataSource = L"факт";
    return a;
}
} // namespace aprkeysfix
