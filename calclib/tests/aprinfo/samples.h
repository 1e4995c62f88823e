// One filled record of every a-priori record class, with Cyrillic texts,
// shared by the tests of the binary and the keyed form.
#pragma once

#include "calclib/aprinfo/curves.h"
#include "calclib/aprinfo/km_record.h"
#include "calclib/aprinfo/labels.h"
#include "calclib/aprinfo/section_records.h"
#include "calclib/aprinfo/switch_record.h"

namespace aprsample
{

// The minute, second and millisecond are fixed and not zero, so a conversion that drops one of
// them changes the value. Results differ from one another only in date and hour.
inline VDateTime Time(uint16_t year, uint16_t month, uint16_t day, uint16_t hour)
{
    VDateTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = 17;
    t.second = 5;
    t.millisecond = 250;
    return t;
}

// Sets the bounds and leaves the rest at the defaults of T, so isThere stays false for classes
// that have it. T appears only in the result and must be named by the caller.
template <class T> T Section(double base, double end)
{
    T r;
    r.base = base;
    r.end = end;
    return r;
}

// A section record with its code.
inline VAprinfoIndexRecord Coded(double base, double end, int32_t value)
{
    auto r = Section<VAprinfoIndexRecord>(base, end);
    r.value = value;
    return r;
}

// For classes with an isThere field. Records whose presence comes from their code, such as
// VAprinfoIndexRecord, do not take this path.
template <class T> T Object(double base, double end)
{
    T r = Section<T>(base, end);
    r.isThere = true;
    return r;
}

inline VAprinfoBasicRecord Basic()
{
    return Section<VAprinfoBasicRecord>(100.0, 200.0);
}

inline VAprinfoObjectRecord ObjectRec()
{
    return Object<VAprinfoObjectRecord>(10.25, 30.5);
}

inline VAprinfoIndexRecord Index()
{
    auto r = Section<VAprinfoIndexRecord>(5.0, 7.5);
    // Negative, so the sign of the code has to survive being written and read.
    r.value = -3;
    return r;
}

inline VAprinfoSpalaRecord Spala()
{
    auto r = Section<VAprinfoSpalaRecord>(15.0, 17.5);
    r.value = 2;
    return r;
}

inline VAprinfoChamJointRecord ChamJoint()
{
    auto r = Section<VAprinfoChamJointRecord>(10.5, 20.0);
    // Outside the codes 1..3 that have a text, so GetKindText is empty for this sample. The number
    // itself must still be kept.
    r.value = 7;
    return r;
}

inline VAprinfoIndexDescrRecord IndexDescr()
{
    auto r = Section<VAprinfoIndexDescrRecord>(1.0, 2.0);
    r.value = 4;
    r.descr = L"Щебень";
    return r;
}

inline VAprinfoRailRecord Rail()
{
    auto r = Section<VAprinfoRailRecord>(3.0, 4.0);
    r.value = 65;
    r.descr = L"Р65";
    // A second signed number next to the code and its text, negative so that the two cannot be
    // confused.
    r.head = -2;
    return r;
}

inline VAprinfoObjectDescrRecord ObjectDescr()
{
    auto r = Object<VAprinfoObjectDescrRecord>(8.0, 9.0);
    r.descr = L"Мост через р. Ока";
    return r;
}

inline VAprinfoKmRecord Km()
{
    auto r = Section<VAprinfoKmRecord>(1000.0, 1998.5);
    r.km = 712;
    // The size equals the range, 1998.5 - 1000.0 = 998.5, but the sign is negative. Code that uses
    // this sample must not assume a positive length. The picket list stays empty.
    r.len = -998.5f;
    r.start_m = 1.5f;
    return r;
}

inline VAprinfoPkRecord Pk()
{
    auto r = Section<VAprinfoPkRecord>(1000.0, 1100.0);
    r.km = 712;
    r.pk = 3;
    // Negative as in the kilometre sample, for a range 100 long.
    r.len = -100.0f;
    return r;
}

// One value is set after construction, so the sample does not equal what the constructor alone
// would give.
inline VSpeeds Speeds()
{
    VSpeeds s(120, 80, 90, 200);
    s.SetSpeed(3, 70);
    return s;
}

inline VAprinfoSpeedRecord Speed()
{
    auto r = Section<VAprinfoSpeedRecord>(0.0, 5000.0);
    r.spd = Speeds();
    return r;
}

inline VAprinfoTempSpeedRecord TempSpeed()
{
    auto r = Section<VAprinfoTempSpeedRecord>(2500.0, 2750.0);
    r.spd = VSpeeds(60, 40);
    r.reason_id = 12;
    // Both reason texts replace defaults that are not empty, so a reader that leaves the defaults
    // in place is noticed. The start time is not set here.
    r.reason_full = L"Ремонт пути";
    r.reason_short = L"РП";
    return r;
}

// The distType is not set and stays at its default "ПЧ", so a form that stores this field must
// bring back that text and not an empty one.
inline VAprinfoDistRecord Dist()
{
    auto r = Section<VAprinfoDistRecord>(0.0, 90000.0);
    r.pchCode = L"12";
    r.pchName = L"Дистанция пути Рыбное";
    r.nodCode = 4;
    r.nodName = L"Рязанский";
    r.roadCode = 17;
    r.roadName = L"Московская";
    return r;
}

// All four levels have a code, so GetAdminSectionText has no gaps here. The distType stays empty,
// unlike in the distance sample.
inline VAprinfoDivisionRecord Division()
{
    auto r = Object<VAprinfoDivisionRecord>(0.0, 12000.0);
    r.pchCode = L"12";
    r.pchName = L"ПЧ Рыбное";
    r.pchFio = L"Иванов И.И.";
    r.pchuCode = L"3";
    r.pchuFio = L"Петров П.П.";
    r.pdCode = L"1";
    r.pdFio = L"Сидоров С.С.";
    r.pdbCode = L"2";
    r.pdbFio = L"Кузнецов К.К.";
    return r;
}

inline VAprinfoPntRecord Pnt()
{
    auto r = Object<VAprinfoPntRecord>(4000.0, 4800.0);
    r.name = L"Дивово";
    r.nameReverse = L"Рыбное";
    // Lies inside the record's range, near its middle. The fraction 0.25 is exact in binary.
    r.axis = 4400.25;
    r.code = 220105;
    return r;
}

inline VAprinfoSwitchRecord Switch()
{
    auto r = Object<VAprinfoSwitchRecord>(497.235, 530.598);
    r.dir = 1;
    r.side = -1;
    r.o = 500.0;
    r.x = 528.048;
    r.num = L"12";
    r.cross_mark = L"1/11";
    // Above 2147483647, the largest signed 32-bit number, so handling the id as signed would turn
    // it negative.
    r.uid = 4000000000u;
    return r;
}

inline VAprinfoCheckSectionRecord CheckSection()
{
    // The fractions in this sample are sums of powers of two, so float holds them exactly and they
    // can be compared for equality.
    auto r = Object<VAprinfoCheckSectionRecord>(600.0, 700.0);
    r.mo_width = 1521.5f;
    r.sko_width = 0.75f;
    r.mo_level = -2.25f;
    r.sko_level = 1.125f;
    return r;
}

inline VAprinfoControlAreaRecord ControlArea()
{
    auto r = Object<VAprinfoControlAreaRecord>(800.0, 900.0);
    r.mo = 3.5f;
    r.sko = 0.5f;
    return r;
}

inline VAprinfoRepairRecord Repair()
{
    auto r = Object<VAprinfoRepairRecord>(1200.0, 1700.0);
    // The two dates differ in month, day and hour, so swapping them is visible. The end comes
    // after the start.
    r.start_date = Time(2024, 5, 14, 8);
    r.end_date = Time(2024, 6, 1, 18);
    r.type_id = 5;
    r.type_descr = L"Капитальный ремонт";
    return r;
}

inline VAprinfoTestrunRecord Testrun()
{
    auto r = Object<VAprinfoTestrunRecord>(1300.0, 1400.0);
    // A code with a text: GetMachineText gives "ВПО + ВПР" for it.
    r.machine = 3;
    r.date_start = Time(2024, 6, 2, 9);
    r.date_end = Time(2024, 6, 3, 10);
    r.spd = VSpeeds(25);
    return r;
}

// Derives the other temperatures and the shift from t, so one argument makes labels that differ in
// several fields. For t = 30 the minimum is -10, the maximum 55 and the shift -30.
inline VAprinfoWobLabel WobLabel(double coord, int32_t t)
{
    VAprinfoWobLabel l;
    l.coord = coord;
    l.fixTemp = t;
    l.minTemp = t - 40;
    l.maxTemp = t + 25;
    l.startShift = -t;
    return l;
}

inline VAprinfoWobRecord Wob()
{
    auto r = Object<VAprinfoWobRecord>(2000.0, 2800.0);
    r.num = L"Плеть 7";
    // Two different labels, both within the range of the record, so a lost or swapped element can
    // be seen.
    r.labels = {WobLabel(2100.0, 30), WobLabel(2500.5, 28)};
    return r;
}

inline VAprinfoBaseCurve BaseCurve()
{
    auto r = Object<VAprinfoBaseCurve>(3000.0, 3500.0);
    // Does not fit in 32 bits, so a narrowed id would come back changed.
    r.id = 1234567890123ll;
    r.label = {VAprinfoCrvLabel(3000.0, 0.0f), VAprinfoCrvLabel(3100.0, 25.5f)};
    return r;
}

// Only the radius varies. The lat range 3100..3200 lies within the long range 3050..3250, so none
// of the four bounds are equal and a mix-up shows.
inline VAprinfoPlanRadius PlanRadius(double radius)
{
    VAprinfoPlanRadius r;
    r.radius = radius;
    r.width = 1530.0;
    r.wear = 4.5;
    r.latStart = 3100.0;
    r.latEnd = 3200.0;
    r.longStart = 3050.0;
    r.longEnd = 3250.0;
    return r;
}

inline VAprinfoPlanCurve PlanCurve()
{
    auto r = Object<VAprinfoPlanCurve>(3000.0, 3400.0);
    r.id = 77;
    // Four labels go with the single radius part below, which keeps the curve consistent. The
    // value 50 is 50000 divided by the radius 1000.
    r.label = {VAprinfoCrvLabel(3000.0, 0.0f), VAprinfoCrvLabel(3100.0, 50.0f),
               VAprinfoCrvLabel(3300.0, 50.0f), VAprinfoCrvLabel(3400.0, 0.0f)};
    r.orientation = -1;
    r.latStart = 3000.0;
    r.latEnd = 3400.0;
    r.longStart = 2990.0;
    r.longEnd = 3410.0;
    // Stored, so GetAngle returns it as is. The labels alone would give 15000 / 50000 = 0.3 rad,
    // about 17.19 degrees.
    r.angle = 12.5;
    r.radius = {PlanRadius(1000.0)};
    return r;
}

inline VAprinfoLevelCurve LevelCurve()
{
    auto r = Object<VAprinfoLevelCurve>(3000.0, 3400.0);
    r.id = 78;
    r.label = {VAprinfoCrvLabel(3000.0, 0.0f), VAprinfoCrvLabel(3100.0, 80.0f)};
    VAprinfoLevelRadius a, b;
    a.level = 80.0;
    b.level = -15.5;
    // Two parts with different signs, so both the order and the sign are checked when the list is
    // restored.
    r.radius = {a, b};
    return r;
}

inline VAprinfoLevelRadius LevelRadius()
{
    VAprinfoLevelRadius r;
    r.level = 95.5;
    return r;
}

inline VAprinfoBasicLabel BasicLabel()
{
    VAprinfoBasicLabel l;
    l.coord = 123.5;
    return l;
}

inline VAprinfoProfLabel ProfLabel()
{
    VAprinfoProfLabel l;
    l.coord = 50.0;
    l.value = -3.75f;
    return l;
}

inline VAprinfoCrossing Crossing()
{
    VAprinfoCrossing c;
    c.coord = 5600.0;
    c.name = L"Переезд 712 км";
    c.side = 1;
    // Differs from the default length of 20, so a field that was not read is noticed.
    c.len = 18.5;
    return c;
}

inline VAprinfoRFID Rfid()
{
    VAprinfoRFID r;
    r.coord = 5700.0;
    r.name = L"Метка А-17";
    return r;
}

inline VAprinfoGNSSLabel Gnss()
{
    VAprinfoGNSSLabel g;
    g.coord = 5800.0;
    // Neither 54.7301 nor 39.7589 is exact in binary. A text form has to write enough digits to
    // bring back the same double, and passing them through float would change them.
    g.latitude = 54.7301;
    g.longitude = 39.7589;
    g.altitude = 131.25;
    return g;
}

inline VAprinfoZLRecord ZL()
{
    auto r = Section<VAprinfoZLRecord>(6000.0, 6500.0);
    // Set by hand and not through UpdateType, so the stored type need not match the two values.
    r.zlType = 4;
    r.value_base = 12.5;
    r.value_end = -3.25;
    return r;
}

inline VAprinfoWidthRecord Width()
{
    auto r = Section<VAprinfoWidthRecord>(6000.0, 6400.0);
    r.zlType = 2;
    // Negative and with a fraction of zero, so here the sign is what must be preserved.
    r.Radius = -650.0f;
    r.width_begin = 1520.0f;
    r.width_end = 1530.0f;
    r.wear_begin = 0.5f;
    r.wear_end = 1.5f;
    return r;
}

inline VAprinfoTrafficRecord Traffic()
{
    auto r = Section<VAprinfoTrafficRecord>(0.0, 90000.0);
    r.traffic = 87.25;
    return r;
}

inline VAprinfoLineClassRecord LineClass()
{
    auto r = Section<VAprinfoLineClassRecord>(0.0, 45000.0);
    // The class and the spec are separate pairs of code and text with different values, so one
    // cannot stand in for the other unnoticed.
    r.value_line_class = 1;
    r.descr_line_class = L"Первый класс";
    r.value_line_spec = 2;
    r.descr_line_spec = L"Особо грузонапряжённая";
    r.descr_line_spec_short = L"ОГН";
    return r;
}

// Calls visit(record, name) once for a sample of every class.
template <class F> void ForEachSample(F&& visit)
{
    // The records have different types, so the visitor must be generic, such as a lambda with an
    // auto parameter. Each record is a temporary that ends with its call, so a visitor that needs
    // it later must copy it. A new record class is covered by the tests built on this function
    // only after a line is added here.
    visit(Basic(), "Basic");
    visit(ObjectRec(), "Object");
    visit(Index(), "Index");
    visit(Spala(), "Spala");
    visit(ChamJoint(), "ChamJoint");
    visit(IndexDescr(), "IndexDescr");
    visit(Rail(), "Rail");
    visit(ObjectDescr(), "ObjectDescr");
    visit(Km(), "Km");
    visit(Pk(), "Pk");
    visit(Speed(), "Speed");
    visit(TempSpeed(), "TempSpeed");
    visit(Dist(), "Dist");
    visit(Division(), "Division");
    visit(Pnt(), "Pnt");
    visit(Switch(), "Switch");
    visit(CheckSection(), "CheckSection");
    visit(ControlArea(), "ControlArea");
    visit(Repair(), "Repair");
    visit(Testrun(), "Testrun");
    visit(Wob(), "Wob");
    // Derived from t = 35: the minimum is -5, the maximum 60 and the shift -35.
    visit(WobLabel(10.0, 35), "WobLabel");
    visit(BaseCurve(), "BaseCurve");
    visit(PlanCurve(), "PlanCurve");
    visit(LevelCurve(), "LevelCurve");
    visit(PlanRadius(700.0), "PlanRadius");
    visit(LevelRadius(), "LevelRadius");
    visit(BasicLabel(), "BasicLabel");
    // Built in place with the constructor that takes a coordinate and a value, so it has no sample
    // function of its own.
    visit(VAprinfoCrvLabel(3100.0, 25.5f), "CrvLabel");
    visit(ProfLabel(), "ProfLabel");
    visit(Crossing(), "Crossing");
    visit(Rfid(), "Rfid");
    visit(Gnss(), "Gnss");
    visit(ZL(), "ZL");
    visit(Width(), "Width");
    visit(Traffic(), "Traffic");
    visit(LineClass(), "LineClass");
}

} // namespace aprsample
