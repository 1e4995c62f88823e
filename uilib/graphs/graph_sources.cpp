/*
 * Holds the fixed catalogue that links the source expression stored in a graph description with
 * the title shown for it. Two literal tables and a short run of data-type codes go in a set order
 * into one VGraphSourceList; the codes get their key, name and unit from the data-type registry at
 * that moment. GetGraphSourceList does this on its first call and then hands out the same constant
 * list. FindExpression and FindName search it from the top in opposite directions, so the order of
 * the rows decides between equal texts.
 */
#include "uilib/graphs/graph_sources.h"

#include "calclib/dataset/data_type_registry.h"

#include <boost/format.hpp>

#include <algorithm>

namespace
{
// The titles stay character for character as the stored descriptions and
// the dialogs know them, Latin "p", "c" and "Co" among Cyrillic letters
// included: the lookups compare code points.
const std::pair<const wchar_t*, const wchar_t*> graphSourceRowsBefore145[] = {
    {L"PARAMETER(WIDTH)", L"ШК (стандарт) [мм]"}, // 1
    {L"PARAMETER(WIDTH_FRONT)", L"ШК (спереди/салон) [мм]"}, // 2
    {L"PARAMETER(WIDTH_BACK)", L"ШК (сзади/дизель) [мм]"}, // 3
    {L"PARAMETER(KURS)", L"Курс [рад]"}, // 4
    {L"PARAMETER(GRADIENT)", L"Уклон [‰]"}, // 5
    {L"PARAMETER(LEVEL)", L"Уровень [мм]"}, // 6
    {L"PARAMETER(MID_LEVEL)", L"Ср. уровень [мм]"}, // 7
    {L"PARAMETER(PIT_LEFT)", L"Просадка левая [мм]"}, // 8
    {L"PARAMETER(PIT_RIGHT)", L"Просадка правая [мм]"}, // 9
    {L"PARAMETER(CURV)", L"Кривизна (ПЭВМ-1) [мм]"}, // 10
    {L"PARAMETER(CURV_FROM_KURS)", L"Кривизна [мм]"}, // 11
    {L"PARAMETER(MID_CURV)", L"Ср. кривизна (ПЭВМ-1) [мм]"}, // 12
    {L"PARAMETER(MID_CURV_FROM_KURS)", L"Ср. кривизна [мм]"}, // 13
    {L"PARAMETER(DIST_LONG)", L"Перекос длинный [мм]"}, // 14
    {L"PARAMETER(RICH_LEFT)", L"Рихтовка левая [мм]"}, // 15
    {L"PARAMETER(RICH_RIGHT)", L"Рихтовка правая [мм]"}, // 16
    {L"PARAMETER(SPEED)", L"Скорость ВПС [км/ч]"}, // 17
    {L"PARAMETER(TEMP_LEFT)", L"Темпеpатуpа левого pельса [°C]"}, // 18
    {L"PARAMETER(TEMP_RIGHT)", L"Темпеpатуpа правого pельса [°C]"}, // 19
    {L"PARAMETER(PPR_TEMP_LEFT)", L"Темпеpатуpа левого pельса (ППР) [°C]"}, // 20
    {L"PARAMETER(PPR_TEMP_RIGHT)", L"Темпеpатуpа правого pельса (ППР) [°C]"}, // 21
    {L"PARAMETER(ZV_TEMP_LEFT)", L"Темпеpатуpа левого pельса (ЗВ) [°C]"}, // 22
    {L"PARAMETER(ZV_TEMP_RIGHT)", L"Темпеpатуpа правого pельса (ЗВ) [°C]"}, // 23
    {L"PARAMETER(ZAZOR_LEFT)", L"Зазоp левого pельса (опт.) [мм]"}, // 24
    {L"PARAMETER(ZAZOR_RIGHT)", L"Зазоp правого pельса (опт.) [мм]"}, // 25
    {L"PARAMETER(MAG_ZAZOR_LEFT)", L"Зазоp левого рельса (магн.) [мм]"}, // 26
    {L"PARAMETER(MAG_ZAZOR_RIGHT)", L"Зазоp правого рельса (магн.) [мм]"}, // 27
    {L"PARAMETER(PPR_ZAZOR_LEFT)", L"Зазоp левого рельса (ППР) [мм]"}, // 28
    {L"PARAMETER(PPR_ZAZOR_RIGHT)", L"Зазоp правого рельса (ППР) [мм]"}, // 29
    {L"PARAMETER(ZV_ZAZOR_LEFT)", L"Зазоp левого рельса (ЗВ) [мм]"}, // 30
    {L"PARAMETER(ZV_ZAZOR_RIGHT)", L"Зазоp правого рельса (ЗВ) [мм]"}, // 31
    {L"PARAMETER(JOINTS_LEFT)", L"Зазоp левого рельса [мм]"}, // 32
    {L"PARAMETER(JOINTS_RIGHT)", L"Зазоp правого рельса [мм]"}, // 33
    {L"PARAMETER(RAIL_LEN_LEFT)", L"Длина рельса (левая нить)"}, // 34
    {L"PARAMETER(RAIL_LEN_RIGHT)", L"Длина рельса (правая нить)"}, // 35
    {L"PARAMETER(WEAR_LEFT)", L"Износ левого pельса [мм]"}, // 36
    {L"PARAMETER(WEAR_RIGHT)", L"Износ правого pельса [мм]"}, // 37
    {L"PARAMETER(UNI_WEAR)", L"Объединенный износ по нагруженной нити [мм]"}, // 38
    {L"PARAMETER(UNI_WEAR_UNLOADED)", L"Объединенный износ по ненагруженной нити [мм]"}, // 39
    {L"PARAMETER(WIDTH_CORRECTION_WEAR)", L"Износ учитываемый при оценке ШК [мм]"}, // 40
    {L"PARAMETER(UGON_LEFT)", L"Угон левого рельса [мм]"}, // 41
    {L"PARAMETER(UGON_RIGHT)", L"Угон правого рельса [мм]"}, // 42
    {L"PARAMETER(SLEEPERS)", L"Шпалы"}, // 43
    {L"PARAMETER(BEACONS_LEFT)", L"Сдвижки маячных меток (левая нить) [мм]"}, // 44
    {L"PARAMETER(BEACONS_RIGHT)", L"Сдвижки маячных меток (правая нить) [мм]"}, // 45
    {L"PARAMETER(UNI_WEAR_SENSOR)", L"Объединенный износ (ПЭВМ-1) [мм]"}, // 46
    {L"PARAMETER(USK_VERT)", L"Вертикальное ускорение [м/c2]"}, // 47
    {L"PARAMETER(USK_HOR)", L"Горизонтальное ускорение [м/с2]"}, // 48
    {L"PARAMETER(USK_LINEAR)", L"Продольное ускорение [м/с2]"}, // 49
    {L"PARAMETER(KREN)", L"Гироскопный крен [рад]"}, // 50
    {L"PARAMETER(TANGAGE)", L"Гироскопный тангаж [рад]"}, // 51
    {L"ANP_REAL(0)", L"Анп Пасс."}, // 52
    {L"ANP_REAL(4)", L"Анп Сапсан"}, // 53
    {L"ANP_REAL(5)", L"Анп Стриж"}, // 54
    {L"ANP_REAL(6)", L"Анп Ласточка"}, // 55
    {L"ANP_REAL(7)", L"Анп Аллегро"}, // 56
    {L"ANP_REAL(8)", L"Анп Аллегро с наклоном кузова"}, // 57
    {L"ANP_REAL(9)", L"Анп Невский экспресс"}, // 58
    {L"PSI_REAL(0)", L"Пси Пасс."}, // 59
    {L"PSI_REAL(4)", L"Пси Сапсан"}, // 60
    {L"PSI_REAL(5)", L"Пси Стриж"}, // 61
    {L"PSI_REAL(6)", L"Пси Ласточка"}, // 62
    {L"PSI_REAL(7)", L"Пси Аллегро"}, // 63
    {L"PSI_REAL(8)", L"Пси Аллегро с наклоном кузова"}, // 64
    {L"PSI_REAL(9)", L"Пси Невский экспресс"}, // 65
    {L"PARAMETER(CLIMBING_SPEED)", L"Скорость подъема колеса"}, // 66
    {L"PARAMETER(PPR_WIDTH)", L"ППР: ШК [мм]"}, // 67
    {L"PARAMETER(PPR_NAK_LEFT)", L"ППР: Наклон левый [рад*100]"}, // 68
    {L"PARAMETER(PPR_NAK_RIGHT)", L"ППР: Наклон правый [рад*100]"}, // 69
    {L"PARAMETER(PPR_POD_LEFT)", L"ППР: Подуклонка левая [рад*100]"}, // 70
    {L"PARAMETER(PPR_POD_RIGHT)", L"ППР: Подуклонка правая [рад*100]"}, // 71
    {L"PARAMETER(PPR_IZN_LEFT)", L"ППР: Износ левый [мм]"}, // 72
    {L"PARAMETER(PPR_IZN_RIGHT)", L"ППР: Износ правый [мм]"}, // 73
    {L"PARAMETER(PPR_IZN_INT_LEFT)", L"ППР: Износ левый по рабочей грани [мм]"}, // 74
    {L"PARAMETER(PPR_IZN_INT_RIGHT)", L"ППР: Износ правый по рабочей грани [мм]"}, // 75
    {L"PARAMETER(PPR_IZN_EXT_LEFT)", L"ППР: Износ левый по нерабочей грани [мм]"}, // 76
    {L"PARAMETER(PPR_IZN_EXT_RIGHT)", L"ППР: Износ правый по нерабочей грани [мм]"}, // 77
    {L"PARAMETER(PPR_IZN_VERT_LEFT)", L"ППР: Износ левый вертикальный [мм]"}, // 78
    {L"PARAMETER(PPR_IZN_VERT_RIGHT)", L"ППР: Износ правый вертикальный [мм]"}, // 79
    {L"PARAMETER(PPR_ZAZOR_LEFT)", L"ППР: Зазор левый [мм]"}, // 80
    {L"PARAMETER(PPR_ZAZOR_RIGHT)", L"ППР: Зазор правый [мм]"}, // 81
    {L"PARAMETER(EQUIVALENT_CONICITY)", L"ППР: Эквивалентная конусность"}, // 82
    {L"SPALA_MARKER", L"RFID метки"}, // 83
    {L"MARK(0xFFFF)", L"Все отметки"}, // 84
    {L"MARK(0x00FC)", L"Метки оператора"}, // 85
    {L"MARK(0x0900)", L"Стрелки левые (ППР)"}, // 86
    {L"MARK(0x0600)", L"Стрелки правые (ППР)"}, // 87
    {L"MARK(0x0F03)", L"Отметки стрелок"}, // 88
    {L"MARK(0x0040)", L"Отметки километров"}, // 89
    {L"MARK(0x9000)", L"Накладки"}, // 90
    {L"MARK(0x8000)", L"Накладки левые"}, // 91
    {L"MARK(0x1000)", L"Накладки правые"}, // 92
    {L"PARAMETER(ACTIVE_WIDTH)", L"Ширина колеи [мм]"}, // 93
    {L"PARAMETER(PROFILE)", L"Профиль [см]"}, // 94
    {L"PARAMETER(DIFF_PROFILE)", L"Отклонения профиля от паспортного положения [мм]"}, // 95
    {L"PARAMETER(JAGGY_PROFILE)", L"Вертикальные неровности [мм]"}, // 96
    {L"PARAMETER(PLAN_OFFSET)", L"Отклонения плана от паспортного положения [м]"}, // 97
    {L"PARAMETER(JAGGY_PLAN)", L"Горизонтальные неровности [мм]"}, // 98
    {L"TRAIL_QUERY(SSSP_KM)", L"СССП по километрам [км/ч]"}, // 99
    {L"TRAIL_QUERY(SSSP_PK)", L"СССП по пикетам [км/ч]"}, // 100
    {L"TRAIL_QUERY(Co_KM)", L"Co по километрам"}, // 101
    {L"TRAIL_QUERY(Co_PK)", L"Co по пикетам"}, // 102
    {L"APRINFO_SPEED_SECTIONS", L"Участки скоростей по приказу [км/ч]"}, // 103
    {L"APRINFO_CURVE_SECTIONS", L"Границы кривых"}, // 104
    {L"APRINFO_RADIUS_SECTIONS", L"Радиусы кривых"}, // 105
    {L"APRINFO_CURVES", L"Паспортные линии (план)"}, // 106
    {L"APRINFO_LEVEL", L"Паспортные линии (уровень)"}, // 107
    {L"APRINFO_BRIDGE_SECTIONS", L"Мосты"}, // 108
    {L"APRINFO_TUNNEL_SECTIONS", L"Тоннели"}, // 109
    {L"APRINFO_CROSSING_SECTIONS", L"Переезды"}, // 110
    {L"QUERY(SPEED_SECTIONS)", L"Участки скоростей по приказу из БД [км/ч]"}, // 111
    {L"QUERY(NORMA_LEVEL)", L"Норма возвышения из БД [мм]"}, // 112
    {L"QUERY(DISTANTION_SECTIONS)", L"Участки дистанций из БД"}, // 113
    {L"QUERY(CLASSIFICATION)", L"Класс/категория/груз-ть из БД"}, // 114
    {L"QUERY(STATION_SECTIONS)", L"Участки станций из БД"}, // 115
    {L"QUERY(PEREGON_SECTIONS)", L"Перегоны из БД"}, // 116
    {L"QUERY(BRIDGE_SECTIONS)", L"Участки мостов из БД"}, // 117
    {L"QUERY(TUNNEL_SECTIONS)", L"Участки тоннелей из БД"}, // 118
    {L"QUERY(CROSSINGS)", L"Переезды из БД"}, // 119
    {L"QUERY(SWITCHES)", L"Стрелки из БД"}, // 120
    {L"QUERY(CHAMFERED_JOINTS)", L"Уравнительные приборы из БД"}, // 121
    {L"QUERY(INSULATED_JOINTS)", L"Изолирующие стыки из БД"}, // 122
    {L"QUERY(CROSSTIE_TYPE)", L"Тип шпал из БД"}, // 123
    {L"QUERY(RAIL_TYPE)", L"Тип рельсов из БД"}, // 124
    {L"QUERY(BRACE_TYPE)", L"Тип скреплений из БД"}, // 125
    {L"QUERY(BOLTSLOT)", L"Диаметр отверстий в рельсах из БД"}, // 126
    {L"QUERY(LONG_RAILS_LEFT)", L"Плети бесстыкового пути (левые) из БД"}, // 127
    {L"QUERY(LONG_RAILS_RIGHT)", L"Плети бесстыкового пути (правые) из БД"}, // 128
    {L"PARAMETER(SHNL02)", L"Короткие неровности левого рельса на базе 0.2м [мм]"}, // 129
    {L"PARAMETER(SHNL07)", L"Короткие неровности левого рельса на базе 0.7м [мм]"}, // 130
    {L"PARAMETER(SHNL15)", L"Короткие неровности левого рельса на базе 1.5м [мм]"}, // 131
    {L"PARAMETER(SHNR02)", L"Короткие неровности правого рельса на базе 0.2м [мм]"}, // 132
    {L"PARAMETER(SHNR07)", L"Короткие неровности правого рельса на базе 0.7м [мм]"}, // 133
    {L"PARAMETER(SHNR15)", L"Короткие неровности правого рельса на базе 1.5м [мм]"}, // 134
    {L"PARAMETER(NER_SHORT_LEFT)", L"ППР: Короткие неровности левого рельса на базе 0.2м [мм]"}, // 135
    {L"PARAMETER(NER_MID_LEFT)", L"ППР: Короткие неровности левого рельса на базе 0.7м [мм]"}, // 136
    {L"PARAMETER(NER_LONG_LEFT)", L"ППР: Короткие неровности левого рельса на базе 1.5м [мм]"}, // 137
    {L"PARAMETER(NER_SHORT_RIGHT)", L"ППР: Короткие неровности правого рельса на базе 0.2м [мм]"}, // 138
    {L"PARAMETER(NER_MID_RIGHT)", L"ППР: Короткие неровности правого рельса на базе 0.7м [мм]"}, // 139
    {L"PARAMETER(NER_LONG_RIGHT)", L"ППР: Короткие неровности правого рельса на базе 1.5м [мм]"}, // 140
    {L"PARAMETER(STEP_VERTICAL_LEFT)", L"Ступеньки вертикальные левые [мм]"}, // 141
    {L"PARAMETER(STEP_HORIZONTAL_LEFT)", L"Ступеньки горизонтальные левые [мм]"}, // 142
    {L"PARAMETER(STEP_VERTICAL_RIGHT)", L"Ступеньки вертикальные правые [мм]"}, // 143
    {L"PARAMETER(STEP_HORIZONTAL_RIGHT)", L"Ступеньки горизонтальные правые [мм]"}, // 144
};

// Rows 151 and 152, numbered by their place in the finished list. They are kept apart from the
// first table because rows 145 to 150 are made from the registry codes in between. A row added to
// an earlier part moves these down and makes the row numbers beside the entries untrue.
const std::pair<const wchar_t*, const wchar_t*> graphSourceRowsAfter150[] = {
    {L"CAMERA_UNDERCARRIAGE_LEFT", L"Подвагонная камера (левая)"}, // 151
    {L"CAMERA_UNDERCARRIAGE_RIGHT", L"Подвагонная камера (правая)"}, // 152
};

// The axle-box accelerations, named as the data-type registry names them.
const int32_t graphSourceRegistryCodes[] = {191, 192, 193, 194, 195, 196};

// Assembles 144 literal rows, 6 registry rows and 2 more literal rows into 152. Counted from zero,
// index 0 is PARAMETER(WIDTH), 144 to 149 are the codes 191 to 196, and 151 is
// CAMERA_UNDERCARRIAGE_RIGHT. The registry must be able to answer for those six codes by the time
// the catalogue is first requested.
VGraphSourceList MakeGraphSourceList()
{
    VGraphSourceList list;
    // The table holds pointers to literals, while Add takes wide strings, so each text is copied
    // into a string owned by the list and nothing in the result points back at the table.
    for (const auto& [expression, title] : graphSourceRowsBefore145)
        list.Add(expression, title);
    // Code 191 gives one row: its key goes between the brackets of PARAMETER(), and its name and
    // unit form "name [unit]", the shape of the literal titles that have a unit. boost::format
    // throws when the number of arguments differs from the number of placeholders, so a changed
    // pattern needs a matching argument list. Registry text is inserted as it is; a percent sign
    // in it is not read as a placeholder. The square brackets belong to the pattern, so an empty
    // unit would still leave "[]" in the title.
    for (const int32_t code : graphSourceRegistryCodes)
        list.Add((boost::wformat(L"PARAMETER(%1%)") % GetDataTypeKey(code)).str(),
                 (boost::wformat(L"%1% [%2%]") % GetDataTypeName(code) % GetDataTypeUnit(code)).str());
    for (const auto& [expression, title] : graphSourceRowsAfter150)
        list.Add(expression, title);
    // Returned by value, so the static object of the caller owns the rows as well as the empty
    // text that the lookups refer to.
    return list;
}
} // namespace

// Appends without looking for duplicates, which keeps the insertion order the lookups depend on.
// Growth of the vector may move the rows, so a reference or iterator taken from this list earlier
// must not be used after an Add. The shared catalogue is handed out as const, which rules that out
// for its callers.
void VGraphSourceList::Add(const std::wstring& expression, const std::wstring& title)
{
    // Both members are wide strings, so swapped values would still compile; the braces fill them
    // in declaration order, expression first.
    rows.push_back({expression, title});
}

// Goes from title to expression: "Уклон [‰]" gives PARAMETER(GRADIENT). The unit is part of the
// title, so "Уклон" alone finds nothing.
const std::wstring& VGraphSourceList::FindExpression(const std::wstring& title) const
{
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const VGraphSourceRow& row) { return row.title == title; });
    // Both branches are constant wide strings that live in the list, so the result refers to one
    // of them and not to a temporary; this is why the empty text is a member. If one branch became
    // a literal or a freshly built string, the caller would get a dangling reference.
    return found == rows.end() ? empty : found->expression;
}

// Goes from expression to title. PARAMETER(PPR_ZAZOR_LEFT) stands in rows 28 and 80, so row 28
// answers, and a trip from the title of row 80 to its expression and back ends at the title of row
// 28. PARAMETER(PPR_ZAZOR_RIGHT) behaves the same with rows 29 and 81. Swapping such rows in the
// table would change the title returned for an expression that is already stored.
const std::wstring& VGraphSourceList::FindName(const std::wstring& expression) const
{
    // The comparison covers the whole expression with its argument, so MARK(0x8000) and
    // MARK(0x9000) are different sources, and MARK(0x00fc) would not match the row MARK(0x00FC).
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const VGraphSourceRow& row) {
        return row.expression == expression;
    });
    // For the shared catalogue an empty answer can only mean "not found": no literal row has an
    // empty column, and the registry rows carry at least the fixed characters of their patterns.
    return found == rows.end() ? empty : found->title;
}

// Callers may keep the reference, and the texts found through it, until static objects are
// destroyed at program exit.
const VGraphSourceList& GetGraphSourceList()
{
    // If building throws, the static stays uninitialised and the next call starts again from an
    // empty list. Because construction waits for the first call, the registry is not asked for
    // these codes during program start unless some code requests the catalogue that early.
    static const VGraphSourceList list = MakeGraphSourceList();
    return list;
}
