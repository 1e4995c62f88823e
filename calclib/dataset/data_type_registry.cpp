/*
 * Holds the fixed table of data types and answers questions about a code's key, name, unit and
 * file block type. The table is copied into a lookup registry on the first request, and later
 * calls share that one constant object. The four lookups by code go through Find, which replaces
 * an unregistered code by entry 0, so they return neutral values instead of failing. The search by
 * block type goes the opposite way and scans the registry.
 */
#include "calclib/dataset/data_type_registry.h"

namespace
{

// Stored files, legends and reports rely on these exact code points: most
// accelerations carry a Latin 'c' (U+0063), the longitudinal one a Cyrillic
// 'с' (U+0441); the degree sign is followed by a Latin 'C'.
const wchar_t kAccelLatinC[] = L"\u043c/c2";
const wchar_t kAccelCyrillicEs[] = L"\u043c/\u04412";
const wchar_t kDegreesLatinC[] = L"\u00b0C";

// A plain aggregate of numbers and pointers to literals, so the whole table is constant data that
// is ready before any dynamic initialization runs. The rows are filled by position: key, name and
// unit have the same type, and swapping two of these fields would still compile while putting the
// wrong text in each row. Change the field order together with every row and with the copy in
// BuildDataTypeRegistry.
struct VDataTypeRow
{
    // Must be unique in the table, because the registry is searched by it. The accessors of
    // VDataSet repeat these numbers as literals, such as 7 for the speed, so renumbering a row
    // here would silently redirect or break them. The rows cover 0 to 265 without a gap. The next
    // number, 266, is already taken by VDataSet::Unload as the request for every unloadable type,
    // so it can't be given to a new data type.
    int32_t code;
    // Short identifier that goes into the error text when an accessor is asked for a type it does
    // not serve. It is empty in row 0, so an unregistered code shows up there as an empty key.
    const wchar_t* key;
    // Number under which the type's block is looked for in a measurement file, or 0 when it has
    // none. It is a different numbering from code and the two overlap: code 29 has block type 103,
    // while code 103 is another type with block type 0. Mixing them up compiles and finds the
    // wrong data. Block type 20 is shared by codes 16 and 17; the other nonzero values occur once.
    int32_t blockType;
    // Text for people, used for example in the message that a parameter is not loaded. Row 0
    // supplies the name that stands for any unregistered code.
    const wchar_t* name;
    // Display text, empty where the table gives no unit. It is not always a single unit: code 5
    // has a compound of kilometres and metres, and codes 66 to 69 include a factor of 100. Code
    // that converts values therefore can't take it for a plain unit name.
    const wchar_t* unit;
};

// Code order. The names of KN_LEFT and KN_RIGHT name the opposite sides and
// the name of WAY_MARKERS_DEVIATION starts with "Оклонения": both are kept as
// the files and reports already written show them.
const VDataTypeRow kRows[] = {
    {0, L"", 0, L"Неизвестный параметр", L""},
    {1, L"APRINFO", 10, L"Априорная информация", L""},
    {2, L"APRINFO_2", 229, L"Априорная информация - новый формат", L""},
    {3, L"SITUATION", 0, L"Ситуация", L""},
    {4, L"ABS_COORD", 11, L"Абсолютная координата", L"м"},
    {5, L"WAY_COORD", 12, L"Путевая координата", L"км+м"},
    {6, L"CORRUPT", 0, L"Сбои измерений", L""},
    {7, L"SPEED", 100, L"Скорость вагона", L"км/ч"},
    {8, L"COMMENT", 133, L"Комментарии", L""},
    {9, L"OPTIONS", 221, L"Настройки", L""},
    {10, L"DPP", 211, L"Счетчик импульсов ДПП", L""},
    {11, L"KADR_COUNT", 209, L"Счетчик кадров", L""},
    {12, L"OVRS2", 16, L"Отступления (v.2)", L""},
    {13, L"OVRS3", 210, L"Отступления", L""},
    {14, L"OP_MARKS", 21, L"Метки оператора", L""},
    {15, L"MAG_ZAZOR", 130, L"Магнитные зазоры", L""},
    {16, L"UGON_LEFT", 20, L"Угон левого рельса", L"мм"},
    {17, L"UGON_RIGHT", 20, L"Угон правого рельса", L"мм"},
    {18, L"RFID", 159, L"RFID метки", L""},
    {19, L"LINE_MARKS", 22, L"Разметка прямых", L""},
    {20, L"SIDEWAYS", 131, L"Боковые пути", L""},
    {21, L"HISTORY", 132, L"История операций", L""},
    {22, L"CURVE_MARKS", 15, L"Кривые", L""},
    {23, L"MODEL_CURVES", 154, L"Модельные кривые", L""},
    {24, L"PROF_MARKS", 17, L"Метки профиля", L""},
    {25, L"CONTROL_AREA", 157, L"Контрольные участки", L""},
    {26, L"KURS", 101, L"Курсовой угол", L"рад"},
    {27, L"KURS_BACKUP", 156, L"Курсовой угол (резервный)", L"рад"},
    {28, L"GRADIENT", 102, L"Уклон", L"‰"},
    {29, L"LEVEL", 103, L"Возвышение", L"мм"},
    {30, L"CURV", 107, L"Кривизна", L"мм"},
    {31, L"WIDTH", 104, L"ШК (стандарт)", L"мм"},
    {32, L"WIDTH_FRONT", 135, L"ШК (спереди/салон)", L"мм"},
    {33, L"WIDTH_BACK", 136, L"ШК (сзади/дизель)", L"мм"},
    {34, L"PIT_LEFT", 106, L"Просадка левая", L"мм"},
    {35, L"PIT_RIGHT", 105, L"Просадка правая", L"мм"},
    {36, L"DIST_SHORT", 108, L"Перекос короткий", L"мм"},
    {37, L"DIST_LONG", 109, L"Перекос длинный", L"мм"},
    {38, L"RICH_LEFT", 111, L"Рихтовка левая", L"мм"},
    {39, L"RICH_RIGHT", 110, L"Рихтовка правая", L"мм"},
    {40, L"TEMP_LEFT", 112, L"Температура левого рельса", kDegreesLatinC},
    {41, L"TEMP_RIGHT", 116, L"Температура правого рельса", kDegreesLatinC},
    {42, L"ZAZOR_LEFT", 113, L"Зазор левый (оптический)", L"мм"},
    {43, L"ZAZOR_RIGHT", 117, L"Зазор правый (оптический)", L"мм"},
    {44, L"MAG_ZAZOR_LEFT", 205, L"Зазор левый (магнитный)", L"мм"},
    {45, L"MAG_ZAZOR_RIGHT", 206, L"Зазор правый (магнитный)", L"мм"},
    {46, L"WEAR_LEFT", 114, L"Износ левый", L"мм"},
    {47, L"WEAR_RIGHT", 118, L"Износ правый", L"мм"},
    {48, L"UNI_WEAR_SENSOR", 137, L"Объединенный износ (ПЭВМ-1)", L"мм"},
    {49, L"USK_VERT", 129, L"Ускорение вертикальное", kAccelLatinC},
    {50, L"USK_HOR", 128, L"Ускорение горизонтальное", kAccelLatinC},
    {51, L"USK_LINEAR", 220, L"Ускорение продольное", kAccelCyrillicEs},
    {52, L"LATITUDE", 145, L"Широта", L""},
    {53, L"LONGITUDE", 146, L"Долгота", L""},
    {54, L"SHORT_GRADIENT", 127, L"Уклон на короткой базе", L""},
    {55, L"KN_LEFT", 115, L"Короткие неровности правые", L""},
    {56, L"KN_RIGHT", 119, L"Короткие неровности левые", L""},
    {57, L"GPS_TIME", 147, L"Время GPS", L""},
    {58, L"GPS_LATITUDE", 202, L"Широта (GPS)", L""},
    {59, L"GPS_LONGITUDE", 201, L"Долгота (GPS)", L""},
    {60, L"GPS_ALTITUDE", 203, L"Высота (GPS)", L""},
    {61, L"TEST_4", 204, L"Тестовый канал 4", L""},
    {62, L"TEST_7", 207, L"Тестовый канал 7", L""},
    {63, L"TEST_8", 208, L"Тестовый канал 8", L""},
    {64, L"PPR_WAY", 160, L"ППР: Путевая координата", L""},
    {65, L"PPR_WIDTH", 161, L"ППР: ШК", L"мм"},
    {66, L"PPR_NAK_LEFT", 162, L"ППР: Наклон левый", L"рад*100"},
    {67, L"PPR_NAK_RIGHT", 163, L"ППР: Наклон правый", L"рад*100"},
    {68, L"PPR_POD_LEFT", 164, L"ППР: Подуклонка левая", L"рад*100"},
    {69, L"PPR_POD_RIGHT", 165, L"ППР: Подуклонка правая", L"рад*100"},
    {70, L"PPR_IZN_LEFT", 166, L"ППР: Износ левый", L"мм"},
    {71, L"PPR_IZN_RIGHT", 167, L"ППР: Износ правый", L"мм"},
    {72, L"PPR_IZN_EXT_LEFT", 212, L"ППР: Износ нерабочей грани левый", L"мм"},
    {73, L"PPR_IZN_EXT_RIGHT", 213, L"ППР: Износ нерабочей грани правый", L"мм"},
    {74, L"PPR_IZN_INT_LEFT", 214, L"ППР: Износ рабочей грани левый", L"мм"},
    {75, L"PPR_IZN_INT_RIGHT", 215, L"ППР: Износ рабочей грани правый", L"мм"},
    {76, L"PPR_IZN_VERT_LEFT", 218, L"ППР: Износ вертикальный левый", L"мм"},
    {77, L"PPR_IZN_VERT_RIGHT", 219, L"ППР: Износ вертикальный правый", L"мм"},
    {78, L"MID_LEVEL", 0, L"Среднее возвышение", L"мм"},
    {79, L"MID_CURV", 0, L"Средняя кривизна", L"мм"},
    {80, L"MID_WIDTH", 0, L"Средняя ШК", L"мм"},
    {81, L"MID_RICH_LEFT", 0, L"Средняя рихтовка левая", L"мм"},
    {82, L"MID_RICH_RIGHT", 0, L"Средняя рихтовка правая", L"мм"},
    {83, L"PROFILE", 0, L"Профиль", L"см"},
    {84, L"UNI_WEAR", 0, L"Износ по упорной нити", L"мм"},
    {85, L"UNI_WEAR_UNLOADED", 0, L"Износ по неупорной нити", L"мм"},
    {86, L"SUM_WEAR", 0, L"Суммарный износ по упорной нити", L"мм"},
    {87, L"WIDTH_CORRECTION_WEAR", 0, L"Износ для вычисления поправки ШК", L"мм"},
    {88, L"REDUCED_WEAR_LEFT", 0, L"Приведенный износ левый", L"мм"},
    {89, L"REDUCED_WEAR_RIGHT", 0, L"Приведенный износ правый", L"мм"},
    {90, L"STATISTICS", 0, L"Статистика", L""},
    {91, L"PLAN", 0, L"План", L""},
    {92, L"IDEAL_PLAN", 0, L"Идеальный план", L""},
    {93, L"PLAN_ELEM_LIST", 0, L"Элементы плана", L""},
    {94, L"DIFF_PROFILE", 0, L"Отклонения от идеального профиля", L"см"},
    {95, L"MODEL_IDEAL_PLAN", 0, L"Идеальный план по модельной разметке", L""},
    {96, L"PLAN_OFFSET", 0, L"Отклонения от идеального плана", L"см"},
    {97, L"MODEL_PLAN_ELEM_LIST", 0, L"Элементы плана по модельной разметке", L""},
    {98, L"ANP_REAL", 0, L"Непогашенное ускорение", L""},
    {99, L"ANP_MODEL_PSP", 0, L"Непогашенное ускорение модель пасп.", L""},
    {100, L"JAGGY_ACCELERATION_HORIZONTAL", 0, L"Ускорение горизонтальное (по неровностям)", L""},
    {101, L"JAGGY_ACCELERATION_VERTICAL", 0, L"Ускорение вертикальное (по неровностям)", L""},
    {102, L"JAGGY_PROFILE", 0, L"Неровности профиля", L"см"},
    {103, L"LEVEL_ZLINE", 0, L"Нулевая линия по уровню", L""},
    {104, L"PROFILE_SLOPE_ELEMENT", 0, L"Уклон на элементе", L""},
    {105, L"PROFILE_SLOPE_KM", 0, L"Уклон на километре", L""},
    {106, L"PROFILE_SLOPE_PK", 0, L"Уклон на пикете", L""},
    {107, L"PROFILE_SLOPE_HPK", 0, L"Уклон на половине пикета", L""},
    {108, L"PROFILE_SLOPE_FICTION", 0, L"Уклон для вычисления неровностей", L""},
    {109, L"MODEL_PLAN_OFFSET", 0, L"Отклонения от идеального плана (пасп.)", L"см"},
    {110, L"LINES", 0, L"Прямые", L""},
    {111, L"JAGGY_PLAN", 0, L"Неровности плана", L"мм"},
    {112, L"APROX_PROFILE", 0, L"Идеальный профиль", L""},
    {113, L"COURSE", 0, L"Курс (скорректированный)", L""},
    {114, L"COURSE_LEFT", 0, L"Курс (по левой рихтовке)", L""},
    {115, L"COURSE_RIGHT", 0, L"Курс (по правой рихтовке)", L""},
    {116, L"IDEAL_COURSE", 0, L"Курс (идеальный)", L""},
    {117, L"CURV_FROM_KURS", 0, L"Кривизна из курса", L""},
    {118, L"MID_CURV_FROM_KURS", 0, L"Средняя кривизна из курса", L""},
    {119, L"AWMA_CURV", 0, L"AWMA кривизны", L""},
    {120, L"AWMA_LEVEL", 0, L"AWMA уровня", L""},
    {121, L"AWMA_CURV_LOW", 0, L"AWMA кривизны (низкочастотная)", L""},
    {122, L"AWMA_LEVEL_LOW", 0, L"AWMA уровня (низкочастотная)", L""},
    {123, L"DIFF_LEVEL", 0, L"Отклонения уровня от разметки", L""},
    {124, L"DIFF_LEVEL_MODEL", 0, L"Отклонения уровня от разметки модели", L""},
    {125, L"JAGGY_PROFILE_OVERSTEP", 0, L"Сверхнормативные неровности профиля", L""},
    {126, L"JAGGY_PLAN_OVERSTEP", 0, L"Сверхнормативные неровности плана", L""},
    {127, L"ACCELERATION_HORIZONTAL_OVERSTEP", 0,
     L"Горизонтальные ускорения вызванные неровностями", L""},
    {128, L"ACCELERATION_VERTICAL_OVERSTEP", 0, L"Вертикальные ускорения вызванные неровностями",
     L""},
    {129, L"DIFF_WIDTH_OVERSTEP", 0, L"Ослабленные скрепления", L""},
    {130, L"DIFF_WIDTH", 0, L"РШК", L""},
    {131, L"NSHAB_SDMI", 0, L"Параметр Nshab для СДМИ", L""},
    {132, L"ZSHP_SDMI", 0, L"Параметр Zshp для СДМИ", L""},
    {133, L"KRIV_L_SDMI", 0, L"Параметр Kriv_l для СДМИ", L""},
    {134, L"KRIV_R_SDMI", 0, L"Параметр Kriv_r для СДМИ", L""},
    {135, L"KRIV_L_F_SDMI", 0, L"Параметр Kriv_l_f для СДМИ", L""},
    {136, L"KRIV_R_F_SDMI", 0, L"Параметр Kriv_r_f для СДМИ", L""},
    {137, L"BALLAST_DEPTH_PERCENT", 0, L"Процент заполнения шпальных ящиков", L""},
    {138, L"CURVE_SECTIONS", 0, L"Участки кривых", L""},
    {139, L"LEVEL_WEIGHT", 0, L"Весовой коэффициент для разметки уровня", L""},
    {140, L"WEIGHTED_LEVEL", 0, L"Взвешенный уровень", L""},
    {141, L"CANTING_LEFT_OVERSTEPS", 0, L"Подуклонка левая (отступления)", L""},
    {142, L"CANTING_RIGHT_OVERSTEPS", 0, L"Подуклонка правая (отступления)", L""},
    {143, L"EQUIVALENT_CONICITY_OVERSTEP", 0, L"Эквивалентная конусность (отступления)", L""},
    {144, L"PR_NGR_AREAS", 0, L"Характеристики ПР/НПК по участкам пути", L""},
    {145, L"CLIMBING_SPEED", 0, L"Скорость подъема колеса", L""},
    {146, L"PSI_REAL", 0, L"Скорость нарастания непогашенного ускорения", L""},
    {147, L"WAY_MARKERS", 0, L"Путевые метки", L""},
    {148, L"WAY_MARKERS_DEVIATION", 0, L"Оклонения метки от априорного положения", L""},
    {149, L"EXT_WEAR_LEFT_OVERSTEPS", 0, L"Боковой износ нерабочей грани левый (отступления)", L""},
    {150, L"EXT_WEAR_RIGHT_OVERSTEPS", 0, L"Боковой износ нерабочей грани правый (отступления)",
     L""},
    {151, L"BALLAST_ARM_LEFT_OVERSTEPS", 0, L"Плечо балластной призмы левое (отступления)", L""},
    {152, L"BALLAST_ARM_RIGHT_OVERSTEPS", 0, L"Плечо балластной призмы правое (отступления)", L""},
    {153, L"BALLAST_DEPTH_OVERSTEP", 0, L"Глубина заполнения шпальных ящиков (отступления)", L""},
    {154, L"CONTROL_SECTION_OVERSTEP", 0, L"Контрольные участки (отступления)", L""},
    {155, L"CORRUPT_BLOCK", 13, L"Основной блок отбраковок", L""},
    {156, L"HAND_CORRUPT_BLOCK", 158, L"Основной блок ручных отбраковок", L""},
    {157, L"CORRUPT_EXT_BLOCK", 216, L"Дополнительный блок отбраковок", L""},
    {158, L"CORRUPT_EXT_BLOCK", 217, L"Дополнительный блок ручных отбраковок", L""},
    {159, L"SHNL02", 222, L"Короткие неровности левые (база 0.2 м)", L"мм"},
    {160, L"SHNR02", 223, L"Короткие неровности правые (база 0.2 м)", L"мм"},
    {161, L"SHNL07", 224, L"Короткие неровности левые (база 0.7 м)", L"мм"},
    {162, L"SHNR07", 225, L"Короткие неровности правые (база 0.7 м)", L"мм"},
    {163, L"SHNL15", 226, L"Короткие неровности левые (база 1.5 м)", L"мм"},
    {164, L"SHNR15", 227, L"Короткие неровности правые (база 1.5 м)", L"мм"},
    {165, L"PICTURES", 228, L"Изображения подвагонных камер", L""},
    {166, L"PPR_GRAPH", 285, L"ППР: Графики", L""},
    {167, L"PPR_FILE_CODE", 230, L"ППР: Код файла", L""},
    {168, L"PPR_KADR_CODE", 231, L"ППР: Код кадра", L""},
    {169, L"PPR_DPP", 232, L"ППР: ДПП", L""},
    {170, L"RAIL_SWITCHES", 0, L"Стрелки (износ рамного рельса)", L""},
    {171, L"RAIL_LEN_LEFT", 233, L"Длина рельса (левая нить)", L"м"},
    {172, L"RAIL_LEN_RIGHT", 234, L"Длина рельса (правая нить)", L"м"},
    {173, L"RAILS_LEFT", 0, L"Рельсы (левая нить)", L""},
    {174, L"RAILS_RIGHT", 0, L"Рельсы (правая нить)", L""},
    {175, L"COMPLEX_JOINTS", 237, L"Комплексная оценка стыка", L""},
    {176, L"SLEEPER_LIST", 0, L"Состояние балласта", L""},
    {177, L"GPS_STATUS", 235, L"Состояние GPS", L""},
    {178, L"TIMESTAMP", 0, L"Отметки времени", L"с"},
    {179, L"TILT", 0, L"Крен тележки", L""},
    {180, L"USK_SUMMARY", 0, L"Модуль суммарного ускорения кузова", kAccelLatinC},
    {181, L"SUMMARY_ACCELERATION_OVERSTEPS", 0,
     L"Превышения порога модуля суммарного ускорения кузова", L""},
    {182, L"USK_INTEGRAL", 0, L"Полное ускорение кузова", kAccelLatinC},
    {183, L"COMFORT_INDICATOR_DISCRETE", 0, L"Показатель комфорта при дискретных событиях", L""},
    {184, L"COMFORT_INDICATOR_DISCRETE_OVERSTEPS", 0,
     L"Превышения порога показателя комфорта при дискретных событиях", L""},
    {185, L"KREN", 236, L"Гироскопный крен", L"рад"},
    {186, L"TANGAGE", 282, L"Гироскопный тангаж", L"рад"},
    {187, L"MID_LEVEL_HS", 0, L"Среднее возвышение (скоростное)", L"мм"},
    {188, L"MID_CURV_HS", 0, L"Средняя кривизна (скоростная)", L"мм"},
    {189, L"JOINT_DEFECTS", 238, L"Дефекты стыков", L""},
    {190, L"HEADER_ADDON", 239, L"Дополнительный блок строковых параметров", L""},
    {191, L"USK_BUKS_X_LEFT", 240, L"Ускорения на буксе по оси X (левая нить)", kAccelLatinC},
    {192, L"USK_BUKS_Y_LEFT", 241, L"Ускорения на буксе по оси Y (левая нить)", kAccelLatinC},
    {193, L"USK_BUKS_Z_LEFT", 242, L"Ускорения на буксе по оси Z (левая нить)", kAccelLatinC},
    {194, L"USK_BUKS_X_RIGHT", 243, L"Ускорения на буксе по оси X (правая нить)", kAccelLatinC},
    {195, L"USK_BUKS_Y_RIGHT", 244, L"Ускорения на буксе по оси Y (правая нить)", kAccelLatinC},
    {196, L"USK_BUKS_Z_RIGHT", 245, L"Ускорения на буксе по оси Z (правая нить)", kAccelLatinC},
    {197, L"USK_BUKS_SUM_LEFT", 0, L"Суммарное ускорение на буксе (левая нить)", kAccelLatinC},
    {198, L"USK_BUKS_SUM_RIGHT", 0, L"Суммарное ускорение на буксе (правая нить)", kAccelLatinC},
    {199, L"IMPULSE_LEFT_OVERSTEP02", 0, L"Импульсные неровности левые 0.2 м", L"мм"},
    {200, L"IMPULSE_RIGHT_OVERSTEP02", 0, L"Импульсные неровности правые 0.2 м", L"мм"},
    {201, L"IMPULSE_LEFT_OVERSTEP07", 0, L"Импульсные неровности левые 0.7 м", L"мм"},
    {202, L"IMPULSE_RIGHT_OVERSTEP07", 0, L"Импульсные неровности правые 0.7 м", L"мм"},
    {203, L"IMPULSE_LEFT_OVERSTEP10", 0, L"Импульсные неровности левые 1.0 м", L"мм"},
    {204, L"IMPULSE_RIGHT_OVERSTEP10", 0, L"Импульсные неровности правые 1.0 м", L"мм"},
    {205, L"IMPULSE_LEFT_OVERSTEP15", 0, L"Импульсные неровности левые 1.5 м", L"мм"},
    {206, L"IMPULSE_RIGHT_OVERSTEP15", 0, L"Импульсные неровности правые 1.5 м", L"мм"},
    {207, L"RAIL_JAGGY_KM_LIST", 0, L"Покилометровые характеристики коротких неровностей", L""},
    {208, L"TRACKMEASURE", 246, L"Путеизмерительная лента", L""},
    {209, L"STEP_VERTICAL_LEFT", 247, L"Ступеньки вертикальные левые", L"мм"},
    {210, L"STEP_VERTICAL_RIGHT", 248, L"Ступеньки вертикальные правые", L"мм"},
    {211, L"STEP_HORIZONTAL_LEFT", 249, L"Ступеньки горизонтальные левые", L"мм"},
    {212, L"STEP_HORIZONTAL_RIGHT", 250, L"Ступеньки горизонтальные правые", L"мм"},
    {213, L"NER_SHORT_LEFT", 251, L"ППР: Короткие неровности левые (база 0.2 м)", L"мм"},
    {214, L"NER_SHORT_RIGHT", 252, L"ППР: Короткие неровности правые (база 0.2 м)", L"мм"},
    {215, L"NER_MID_LEFT", 253, L"ППР: Короткие неровности левые (база 0.7 м)", L"мм"},
    {216, L"NER_MID_RIGHT", 254, L"ППР: Короткие неровности правые (база 0.7 м)", L"мм"},
    {217, L"NER_LONG_LEFT", 255, L"ППР: Короткие неровности левые (база 1.5 м)", L"мм"},
    {218, L"NER_LONG_RIGHT", 256, L"ППР: Короткие неровности правые (база 1.5 м)", L"мм"},
    {219, L"LSF_NAME_LEFT", 257, L"Тип профиля рельса (левая нить)", L""},
    {220, L"LSF_INDEX_LEFT", 259, L"Индекс профиля рельса (левая нить)", L""},
    {221, L"LSF_NAME_RIGHT", 260, L"Тип профиля рельса (правая нить)", L""},
    {222, L"LSF_INDEX_RIGHT", 261, L"Индекс профиля рельса (правая нить)", L""},
    {223, L"ZEROLINE_PLAN", 262, L"Нулевая линия на плане", L""},
    {224, L"ZEROLINE_LEVEL", 263, L"Нулевая линия на уровне", L""},
    {225, L"ZEROLINE_RICH_LEFT", 264, L"Нулевая линия на левой рихтовке", L""},
    {226, L"ZEROLINE_RICH_RIGHT", 265, L"Нулевая линия на правой рихтовке", L""},
    {227, L"REPAIR_ESTIMATION", 266, L"Оценка необходимости ремонта", L""},
    {228, L"BALLAST_ARM_LEFT", 267, L"Плечо балластной призмы, левый канал", L""},
    {229, L"BALLAST_ARM_RIGHT", 268, L"Плечо балластной призмы, правый канал", L""},
    {230, L"SLEEPER_BOX_DEPTH_LEFT", 269, L"Глубина заполнения шпальных ящиков, левый канал", L""},
    {231, L"SLEEPER_BOX_DEPTH_RIGHT", 270, L"Глубина заполнения шпальных ящиков, правый канал",
     L""},
    {232, L"RKV_LEFT", 271, L"РКВ, левый канал", L""},
    {233, L"RKV_RIGHT", 272, L"РКВ, правый канал", L""},
    {234, L"BK_LEFT", 273, L"БК, левый канал", L""},
    {235, L"BK_RIGHT", 274, L"БК, правый канал", L""},
    {236, L"BEACONS_LEFT", 275, L"Сдвижка маячных меток, левый канал", L""},
    {237, L"BEACONS_RIGHT", 276, L"Сдвижка маячных меток, правый канал", L""},
    {238, L"SLEEPERS", 277, L"Шпалы", L""},
    {239, L"ACTIVE_WIDTH", 0, L"Ширина колеи", L"мм"},
    {240, L"ZV_SYSCOORD", 278, L"Системная координата ЛУРС", L""},
    {241, L"PPR_ZAZOR_LEFT", 279, L"ППР: Зазор левый", L"мм"},
    {242, L"PPR_ZAZOR_RIGHT", 280, L"ППР: Зазор правый", L"мм"},
    {243, L"EQUIVALENT_CONICITY", 281, L"Эквивалентная конусность", L""},
    {244, L"LOCAL_TIME", 283, L"Местное время", L""},
    {245, L"RIDE_TIME", 284, L"Время поездки", L""},
    {246, L"TIVERON_AX", 286, L"Тиверон (AX)", L""},
    {247, L"TIVERON_AY", 287, L"Тиверон (AY)", L""},
    {248, L"TIVERON_AZ", 288, L"Тиверон (AZ)", L""},
    {249, L"TIVERON_SDAX", 289, L"Тиверон (SDAX)", L""},
    {250, L"TIVERON_SDAY", 290, L"Тиверон (SDAY)", L""},
    {251, L"TIVERON_SDAZ", 291, L"Тиверон (SDAZ)", L""},
    {252, L"TIVERON_SPEED", 292, L"Тиверон (скорость)", L""},
    {253, L"PPR_TEMP_LEFT", 293, L"Температура левого рельса (ППР)", kDegreesLatinC},
    {254, L"PPR_TEMP_RIGHT", 294, L"Температура правого рельса (ППР)", kDegreesLatinC},
    {255, L"RAIL_MOVEMENT", 0, L"Угон плетей бесстыкового пути (по обеим нитям)", L""},
    {256, L"ZV_ZAZOR_LEFT", 295, L"Зазор Зивертон, левая нить", L"мм"},
    {257, L"ZV_ZAZOR_RIGHT", 296, L"Зазор Зивертон, правая нить", L"мм"},
    {258, L"ZV_TEMP_LEFT", 297, L"Температура Зивертон, левая нить", kDegreesLatinC},
    {259, L"ZV_TEMP_RIGHT", 298, L"Температура Зивертон, правая нить", kDegreesLatinC},
    {260, L"ZV_PICTURES", 299, L"Изображения подвагонных камер (Зивертон)", L""},
    {261, L"JOINTS_LEFT", 0, L"Стыки (левая нить)", L"мм"},
    {262, L"JOINTS_RIGHT", 0, L"Стыки (правая нить)", L"мм"},
    {263, L"ZV_RAILGAP", 300, L"Стыки (Зивертон)", L""},
    {264, L"ZAZOR_LEFT_FROM_CONFIG", 0, L"Зазор левый (по настройке)", L"мм"},
    {265, L"ZAZOR_RIGHT_FROM_CONFIG", 0, L"Зазор правый (по настройке)", L"мм"},
};

// Common step of the four lookups by code. It returns a reference into the static registry, so
// nothing is copied and the result stays valid until static objects are destroyed at program exit.
const VDataTypeInfo& Find(int32_t code)
{
    const VDataTypeRegistry& registry = GetDataTypeRegistry();
    auto it = registry.find(code);
    // Entry 0 stands in for a code that is not registered: Find(266) gives an empty key, block
    // type 0, the name for an unknown parameter and an empty unit. Row 0 must therefore stay in
    // the table. Without it, at(0) would throw std::out_of_range, and that would also happen while
    // an accessor is composing its own error message.
    return it != registry.end() ? it->second : registry.at(0);
}

} // namespace

// Adds the table to the registry passed in and does not clear it first. A code that is already
// present keeps its old entry, because emplace does not overwrite. For the same reason, if two
// rows of the table had the same code, the first would win and the second would be dropped without
// a message.
void BuildDataTypeRegistry(VDataTypeRegistry& registry)
{
    // The two structures order their fields differently: a row has the key before the block type,
    // the info has the block type first. The values are therefore passed one by one in the order
    // of VDataTypeInfo. The texts become strings owned by the registry, which lets the lookups
    // hand out references to them.
    for (const VDataTypeRow& row : kRows)
        registry.emplace(row.code, VDataTypeInfo{row.blockType, row.key, row.name, row.unit});
}

// Returned as const because all callers share the one object, and references handed out earlier
// point into it. After the first call it is just read, so several threads may query it at once.
const VDataTypeRegistry& GetDataTypeRegistry()
{
    // Built on the first call instead of at program start, so it can also be used from the
    // initializers of static objects in other source files. The language guarantees that the
    // initialization runs once: a second thread arriving meanwhile waits for it to finish. The
    // lambda lets the registry be filled step by step and still be const.
    static const VDataTypeRegistry registry = []
    {
        VDataTypeRegistry built;
        BuildDataTypeRegistry(built);
        return built;
    }();
    return registry;
}

// Gives L"SPEED" for 7 and an empty string for an unregistered code. An empty key is thus the sign
// of an unknown type, since row 0 is the one row without a key.
const std::wstring& GetDataTypeKey(int32_t code)
{
    return Find(code).key;
}

// Does not fail for an unregistered code but returns the name of row 0, so a message built from it
// still reads as a sentence. It can't be used to test whether a code exists without comparing
// against that name.
const std::wstring& GetDataTypeName(int32_t code)
{
    return Find(code).name;
}

// An empty result has two meanings: the type has no unit in the table, as with code 3, or the code
// is not registered.
const std::wstring& GetDataTypeUnit(int32_t code)
{
    return Find(code).unit;
}

// VDataSet::HasBlock relies on 0 for both an unregistered code and a type without a block, and
// skips the file search in that case. A type that gains a block in the file needs its number in
// the table, or HasBlock keeps answering false for it.
int32_t GetDataTypeBlockType(int32_t code)
{
    return Find(code).blockType;
}

// Reverse lookup by a scan of the whole registry, since there is no index by block type: 103 gives
// 29 and 100 gives 7. In a loop over many blocks it is cheaper to keep the result than to ask
// again.
int32_t GetDataTypeByBlockType(int32_t blockType)
{
    // The first match in the registry's iteration order is returned. For block type 20 this means
    // one of codes 16 and 17, so a caller that must tell the left rail from the right needs more
    // than this number. An argument of 0 matches the many types without a block, so the answer for
    // it says nothing about a particular type.
    for (const auto& [code, info] : GetDataTypeRegistry())
        if (info.blockType == blockType)
            return code;
    // No type has this block type. 258, for example, is not in the table and ends here. The result
    // is the code of row 0, so it can be passed straight to the name and key lookups.
    return 0;
}
