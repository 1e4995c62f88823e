/*
 * Registers the options for decoding, data sources, channels, drawing and the wagon, and turns
 * their text values into the flags, thresholds and scales that callers ask for. The constructor
 * has to register the table first, because the query methods look options up by key. Questions
 * about one option go through GetOption, while those that combine a channel switch with a source
 * choice test both on one state from GetState. The instruction is remembered per thread under the
 * group's stamp. The scale functions without arguments work on the shared instance that
 * CheckedDetectOptions returns.
 */
#include "calclib/options/detect_options.h"

#include "calclib/options/option_table.h"

#include "baselib/singleton.h"

#include <cstdint>

namespace
{
// Shared by six rows of the table, three for saving and three for printing, so an edit here
// changes the choices of all six. Each of those rows has "все" as its default, which therefore has
// to stay in the list.
const VOptionValues PAGE_POLICY = {L"все", L"с отступлениями", L"с неудовлетворительной оценкой",
                                   L"с ограничениями скорости", L"нет"};

// INSTRUCTION, PASSPORT and SCALE are hashes of option keys, fixed at compile time, so a lookup
// through them hashes no string at run time.
constexpr uint64_t INSTRUCTION = Fnv1aHash(L"INSTRUCTION");
// These two are hashes of values, not of keys, and are compared with GetValueHash(). Their
// spelling has to match the choices of the INSTRUCTION row letter for letter; if just one side is
// changed, the comparison turns false without any error.
constexpr uint64_t INSTRUCTION_436P = Fnv1aHash(L"ЦДИ-436/р");
constexpr uint64_t INSTRUCTION_617 = Fnv1aHash(L"ЦП-617");
constexpr uint64_t PASSPORT = Fnv1aHash(L"PASSPORT");
constexpr uint64_t SCALE = Fnv1aHash(L"SCALE");

// Asks the live group, so two calls in a row may see values from before and after a change. That
// is enough for a question about a single option; a question over several options takes the
// overload for a state.
bool Yes(const VOptions& group, const wchar_t* key)
{
    return group.GetOption(key)->IsYes();
}

// Finds the option inside the given state: the key is hashed, the index turns the hash into a
// position, and the option at that position is asked. Calls that share a state therefore read one
// set of options, which UseWidth and UseWear rely on.
bool Yes(const VOptionsState& state, const wchar_t* key)
{
    // The key must belong to a registered option, as there is no fallback for a hash that the
    // index does not hold.
    return state.options[state.index.at(Fnv1aHash(key))].IsYes();
}

// The instruction is asked for every frame by several detectors, while the
// interface thread may change it during a ride. Each thread keeps the value
// hash it looked up under the stamp read before the lookup (stamps are
// unique in the process, so no other group can match it) and looks up again
// after a change.
struct VInstructionMemo
{
    // The stamp tells under which state of the group the hash beside it was fetched. Neither is
    // meaningful without the other, so both are replaced together.
    uint64_t stamp = 0;
    uint64_t valueHash = 0;
};

// One memo per thread needs no lock, but it remembers one group at a time: a thread that
// alternates between two groups looks the option up again at each switch.
thread_local VInstructionMemo instructionMemo;

uint64_t InstructionHash(const VOptions& group)
{
    // The stamp has to be read before the option. If a change falls in between, the newer value is
    // stored under the older stamp and the next call simply looks it up again. In the opposite
    // order an old value could be stored under the new stamp and stay until the next change.
    const uint64_t stamp = group.GetStamp();
    VInstructionMemo& memo = instructionMemo;
    // With a memo of stamp 7 and a group still at 7, the stored hash is returned without a lookup.
    // Once the group reports 8, the option is fetched one time and the memo becomes 8 with the new
    // hash.
    if (memo.stamp != stamp)
        memo = {stamp, group.GetOption(INSTRUCTION)->GetValueHash()};
    return memo.valueHash;
}

// Takes the same path through the index as Yes, but compares the option with one given text. The
// text has to be spelled as in the table, or the test fails silently.
bool Is(const VOptionsState& state, const wchar_t* key, const wchar_t* value)
{
    return state.options[state.index.at(Fnv1aHash(key))].Is(value);
}

// Scale numbers: "дополнительный 2" first, then "дополнительный 1", then
// anything else.
double Scale(const VDetectOptions& options, double extra2, double extra1, double main)
{
    // Fetched once, so that both comparisons ask the same option object even when the setting is
    // changed in the meantime.
    const VOptionPtr scale = options.GetOption(SCALE);
    if (scale->Is(L"дополнительный 2"))
        return extra2;
    if (scale->Is(L"дополнительный 1"))
        return extra1;
    // Reached for "основной" and equally for an unexpected text, so there is a usable scale in
    // either case.
    return main;
}
} // namespace

// Gathers the rows in a local table and hands them to the group in one step at the end. A new
// option needs a row here before a getter may ask for its key; row and getter are tied together by
// nothing but the spelling of that key.
VDetectOptions::VDetectOptions()
{
    VOptionTable table;
    table.Title(L"Режимы расшифровки");
    // A row holds the key, the default, the caption and the accepted choices. The default repeats
    // one of the choices in full, so a renamed choice has to be changed in both places and in the
    // code that compares it.
    table.Add(L"INSTRUCTION", L"ЦДИ-436/р", L"Инструкция", {L"ЦДИ-436/р", L"ЦП-617"});
    table.Add(L"SHOW_PASSPORT_WARNINGS", L"Да", L"Выводить предупреждение об ошибках в паспорте",
              OPTION_YES_NO);
    table.Add(L"DISABLE_ALL_DETECTORS", L"Нет", L"Отключить оценку всех отступлений",
              OPTION_YES_NO);
    table.Add(L"DETECT_ZERO_ZAZOR", L"Да", L"Оценка слитых зазоров", OPTION_YES_NO);
    table.Add(L"SHOW_WEAR_OVER_15MM", L"Да",
              L"Выводить износ более 15 мм как близкий к предельному", OPTION_YES_NO);
    table.Add(L"APPLY_PLAN_PROFILE_OVERSTEPS", L"Нет",
              L"Учитывать ускорения, вызванные длинными неровностями", OPTION_YES_NO);
    table.Add(L"JAGGY_PLAN_ON_CURVES", L"Нет", L"Вычислять длинные неровности в плане на кривых",
              OPTION_YES_NO);
    table.Add(L"USE_PDB", L"Да", L"Учитывать участки ПДБ", OPTION_YES_NO);
    table.Add(L"LST_ANP_NORMA", L"0.7",
              L"Норматив Анп для поездов типа Ласточка на кривых радиусом более 400 м (482/р)",
              {L"0.7", L"0.9"});
    table.Add(L"ENABLE_1291", L"Да", L"Учитывать распоряжение 1291/р", OPTION_YES_NO);
    table.Add(L"KM_WEIGHT_KVLP_STYLE", L"Нет",
              L"Приводить первый и последний километр к стандартной длине", OPTION_YES_NO);
    table.Title(L"Режимы расшифровки (Казахстан)");
    table.Add(L"ENABLE_PRJ", L"Да", L"Ограничения ПРЖ", OPTION_YES_NO);
    // "авто" is a third value beside yes and no, so readers have to tell three cases apart.
    table.Add(L"ENABLE_TPLUS", L"авто", L"Ограничения рихтовки в летний период",
              {L"Да", L"Нет", L"авто"});
    table.Title(L"Нулевые линии");
    // UsePassport and IsPassportCurveSource name four of these five choices and leave out "нет". A
    // further choice has to be added to both methods, otherwise it counts as no passport.
    table.Add(
        L"PASSPORT", L"автоматический выбор", L"Паспорт",
        {L"кривые ДИ", L"кривые ФОРСАТ", L"кривые ОРТЕКС-5", L"автоматический выбор", L"нет"});
    table.Add(L"PASSPORT_PRIORITY", L"средний", L"Приоритет паспорта",
              {L"нет", L"минимальный", L"средний", L"максимальный"});
    table.Add(L"ZERO_LINE_CHECK_ANGLE", L"Да", L"Контроль угла поворота", OPTION_YES_NO);
    table.Add(L"ZERO_LINE_CHECK_RADIUS_FOR_LEVEL", L"Да",
              L"Контроль радиусов на смежных участках постоянного возвышения", OPTION_YES_NO);
    table.Add(L"ZERO_LINE_CHECK_DIFF_LEVEL", L"Да", L"Контроль площади под графиком уровня",
              OPTION_YES_NO);
    table.Title(L"Графическая диаграмма");
    table.Add(L"SAVE_POLICY_GEOMETRY", L"все", L"Сохранять ленты ГРК", PAGE_POLICY);
    table.Add(L"SAVE_POLICY_EXTRA", L"все", L"Сохранять ленты доп. параметров", PAGE_POLICY);
    table.Add(L"SAVE_POLICY_EXTRA_2330", L"все", L"Сохранять ленты доп. параметров (ИСХ-2330)",
              PAGE_POLICY);
    // A plain yes/no option, unlike the save and print rows around it, so the texts of PAGE_POLICY
    // do not apply here.
    table.Add(L"SAVE_POLICY_O5F", L"Нет", L"Сохранять ленты в o5f", OPTION_YES_NO);
    table.Add(L"PRINT_POLICY_GEOMETRY", L"все", L"Печатать ленты ГРК", PAGE_POLICY);
    table.Add(L"PRINT_POLICY_EXTRA", L"все", L"Печатать ленты доп. параметров", PAGE_POLICY);
    table.Add(L"PRINT_POLICY_EXTRA_2330", L"все", L"Печатать ленты доп. параметров (ИСХ-2330)",
              PAGE_POLICY);
    table.Add(L"FORCE_GREYSCALE_PRINTING", L"Да", L"Печать в оттенках серого", OPTION_YES_NO);
    // Scale compares the two additional choices by their full text; the main one is its fallback
    // and is not compared at all.
    table.Add(L"SCALE", L"основной", L"Масштаб",
              {L"основной", L"дополнительный 1", L"дополнительный 2"});
    table.Add(L"SHOW_OPERATOR_MARKS", L"Нет", L"Отображать метки оператора", OPTION_YES_NO);
    table.Add(L"SHOW_DEGREE1_GEOMETRY", L"Нет",
              L"Отображать отступления 1-й степени на диаграмме ГРК", OPTION_YES_NO);
    table.Add(L"INVERSE_CANTING", L"Нет", L"Инвертировать ось Y на графике подуклонки",
              OPTION_YES_NO);
    table.Add(L"SHOW_INVALID_COORD", L"Нет", L"Показывать участки выходящие за пределы направления",
              OPTION_YES_NO);
    table.Add(L"PORTRAIT_ORIENTATION_SPLITTED_PDF", L"Нет",
              L"Портретная ориентация ГД (по километрам)", OPTION_YES_NO);
    table.Add(L"PORTRAIT_ORIENTATION_SINGLE_PDF", L"Нет",
              L"Портретная ориентация ГД (объединенная)", OPTION_YES_NO);
    table.Add(L"PORTRAIT_ORIENTATION_TMP", L"Да", L"Портретная ориентация ГД (в o5f)",
              OPTION_YES_NO);
    table.Add(L"SHOW_PK_CORRUPT", L"Нет",
              L"Выводить сообщения о сбоях на пикете (если сбойных кадров более 50%)",
              OPTION_YES_NO);
    table.Add(L"SHOW_CONTROL_SECTION_VALUES", L"Да", L"Показывать значения на контрольных участках",
              OPTION_YES_NO);
    table.Add(L"SHOW_CONTROL_SECTION_SKO", L"Нет",
              L"Выводить СКО шаблона и уровня на контрольных участках", OPTION_YES_NO);
    table.Add(L"SHOW_EXCLUDED_ANP_HORIZONTAL", L"Нет",
              L"Выводить Аг не включенные в оценку из-за наличия Анп с более строгим ограничением",
              OPTION_YES_NO);
    table.Add(L"SHOW_ACCELERATION_HORIZONTAL_GRAPH", L"Да",
              L"Выводить график горизонтальных ускорений, вызванных длинными неровностями",
              OPTION_YES_NO);
    table.Add(L"SHOW_FALLBACK_OVERSTEPS", L"Нет",
              L"Выводить информацию об отключённых каналах измерений", OPTION_YES_NO);
    table.Add(L"SHOW_CORRUPT_GRAPH", L"Да", L"Отображать график на участках сбоев", OPTION_YES_NO);
    table.Add(L"MARK_AS_DUPLICATE", L"Нет", L"Помечать как дубликат", OPTION_YES_NO);
    table.Add(L"SHOW_EXTRA_PENALTY", L"Да",
              L"Выводить баллы за дополнительные параметры на основной ГД", OPTION_YES_NO);
    table.Add(L"PAGE_SORTING", L"на нарастание пикетажа",
              L"Сортировка страниц в едином документе PDF",
              {L"без сортировки", L"на нарастание пикетажа", L"на убывание пикетажа"});
    table.Add(L"LARGE_LEFT_MARGIN", L"Нет", L"Оставлять пустое место слева", OPTION_YES_NO);
    table.Title(L"Источники данных");
    // Under the default "авто" UseWidth asks for the front and the back channel together, and the
    // switches USE_WIDTH and USE_WIDTH_PPR have no influence on its answer.
    table.Add(L"WIDTH_SOURCE", L"авто", L"ШК",
              {L"стандарт", L"спереди", L"сзади", L"ППР", L"авто"});
    // With this default UseWearLeft and UseWearRight depend on the USE_WEAR_INT_ switches;
    // choosing "ППР" moves them to USE_WEAR_LEFT_PPR and USE_WEAR_RIGHT_PPR.
    table.Add(L"WEAR_SOURCE", L"ППР по рабочей грани", L"Износ", {L"ППР", L"ППР по рабочей грани"});
    table.Add(L"ZAZOR_SOURCE", L"стандарт", L"Зазоры", {L"стандарт", L"ППР", L"Зивертон"});
    table.Add(L"TEMPERATURE_SOURCE", L"стандарт", L"Температура",
              {L"стандарт", L"ППР", L"Зивертон"});
    table.Add(L"PICTURE_SOURCE", L"стандарт", L"Изображения подвагонной камеры",
              {L"стандарт", L"Зивертон"});
    table.Add(L"PLAN_TRUSTED_DATA", L"кривизна", L"Опорный канал для измерений параметров в плане",
              {L"кривизна", L"уровень", L"рихтовка левая", L"рихтовка правая"});
    // The switches of this section all start as "Да", so a channel takes part until it is turned
    // off. For gauge and wear the switch is half of the answer: the matching source above has to
    // be selected as well.
    table.Title(L"Каналы измерений");
    table.Add(L"USE_CURV", L"Да", L"Кривизна", OPTION_YES_NO);
    table.Add(L"USE_COURSE", L"Да", L"Курс", OPTION_YES_NO);
    table.Add(L"USE_PIT_LEFT", L"Да", L"Просадка левая", OPTION_YES_NO);
    table.Add(L"USE_PIT_RIGHT", L"Да", L"Просадка правая", OPTION_YES_NO);
    table.Add(L"USE_WIDTH", L"Да", L"ШК", OPTION_YES_NO);
    table.Add(L"USE_WIDTH_FRONT", L"Да", L"ШК спереди", OPTION_YES_NO);
    table.Add(L"USE_WIDTH_BACK", L"Да", L"ШК сзади", OPTION_YES_NO);
    table.Add(L"USE_WIDTH_PPR", L"Да", L"ШК ППР", OPTION_YES_NO);
    table.Add(L"USE_RICH_LEFT", L"Да", L"Рихтовка левая", OPTION_YES_NO);
    table.Add(L"USE_RICH_RIGHT", L"Да", L"Рихтовка правая", OPTION_YES_NO);
    table.Add(L"USE_LEVEL", L"Да", L"Уровень", OPTION_YES_NO);
    table.Add(L"USE_WEAR_LEFT", L"Да", L"Износ левый", OPTION_YES_NO);
    table.Add(L"USE_WEAR_RIGHT", L"Да", L"Износ правый", OPTION_YES_NO);
    table.Add(L"USE_WEAR_LEFT_PPR", L"Да", L"Износ левый ППР", OPTION_YES_NO);
    table.Add(L"USE_WEAR_RIGHT_PPR", L"Да", L"Износ правый ППР", OPTION_YES_NO);
    table.Add(L"USE_WEAR_INT_LEFT_PPR", L"Да", L"Износ рабочей грани левый ППР", OPTION_YES_NO);
    table.Add(L"USE_WEAR_INT_RIGHT_PPR", L"Да", L"Износ рабочей грани правый ППР", OPTION_YES_NO);
    table.Add(L"USE_WEAR_EXT_LEFT_PPR", L"Да", L"Износ нерабочей грани левый ППР", OPTION_YES_NO);
    table.Add(L"USE_WEAR_EXT_RIGHT_PPR", L"Да", L"Износ нерабочей грани правый ППР", OPTION_YES_NO);
    table.Add(L"USE_CANTING_LEFT_PPR", L"Да", L"Подуклонка левая ППР", OPTION_YES_NO);
    table.Add(L"USE_CANTING_RIGHT_PPR", L"Да", L"Подуклонка правая ППР", OPTION_YES_NO);
    table.Add(L"USE_NPK_LEFT_PPR", L"Да", L"Наклон поверхности катания левый ППР", OPTION_YES_NO);
    table.Add(L"USE_NPK_RIGHT_PPR", L"Да", L"Наклон поверхности катания правый ППР", OPTION_YES_NO);
    table.Add(L"USE_ZAZOR_LEFT_PPR", L"Да", L"Зазор левый ППР", OPTION_YES_NO);
    table.Add(L"USE_ZAZOR_RIGHT_PPR", L"Да", L"Зазор правый ППР", OPTION_YES_NO);
    // UseZazorLeft and UseZazorRight read this pair alone. The magnetic pair has getters of its
    // own, so turning one kind of gap off leaves the other on.
    table.Add(L"USE_ZAZOR_LEFT", L"Да", L"Зазор левый", OPTION_YES_NO);
    table.Add(L"USE_ZAZOR_RIGHT", L"Да", L"Зазор правый", OPTION_YES_NO);
    table.Add(L"USE_MAG_ZAZOR_LEFT", L"Да", L"Зазор левый (магнитный)", OPTION_YES_NO);
    table.Add(L"USE_MAG_ZAZOR_RIGHT", L"Да", L"Зазор правый (магнитный)", OPTION_YES_NO);
    table.Add(L"USE_ZAZOR_LEFT_ZV", L"Да", L"Зазор левый (Зивертон)", OPTION_YES_NO);
    table.Add(L"USE_ZAZOR_RIGHT_ZV", L"Да", L"Зазор правый (Зивертон)", OPTION_YES_NO);
    table.Add(L"USE_TEMP_LEFT", L"Да", L"Температура левая", OPTION_YES_NO);
    table.Add(L"USE_TEMP_RIGHT", L"Да", L"Температура правая", OPTION_YES_NO);
    table.Add(L"USE_PPR_TEMP_LEFT", L"Да", L"Температура левая (ППР)", OPTION_YES_NO);
    table.Add(L"USE_PPR_TEMP_RIGHT", L"Да", L"Температура правая (ППР)", OPTION_YES_NO);
    table.Add(L"USE_ZV_TEMP_LEFT", L"Да", L"Температура левая (Зивертон)", OPTION_YES_NO);
    table.Add(L"USE_ZV_TEMP_RIGHT", L"Да", L"Температура правая (Зивертон)", OPTION_YES_NO);
    table.Add(L"USE_RAIL_LENGTH_LEFT", L"Да", L"Длина рельса левая", OPTION_YES_NO);
    table.Add(L"USE_RAIL_LENGTH_RIGHT", L"Да", L"Длина рельса правая", OPTION_YES_NO);
    table.Add(L"USE_RFID", L"Да", L"RFID метки", OPTION_YES_NO);
    table.Add(L"USE_SWITCHES_LEFT", L"Да", L"Стрелки левые", OPTION_YES_NO);
    table.Add(L"USE_SWITCHES_RIGHT", L"Да", L"Стрелки правые", OPTION_YES_NO);
    table.Add(L"USE_SWITCHES_LEFT_PPR", L"Да", L"Стрелки левые ППР", OPTION_YES_NO);
    table.Add(L"USE_SWITCHES_RIGHT_PPR", L"Да", L"Стрелки правые ППР", OPTION_YES_NO);
    table.Add(L"USE_BUTT_STRAP_LEFT", L"Да", L"Накладки левые ППР", OPTION_YES_NO);
    table.Add(L"USE_BUTT_STRAP_RIGHT", L"Да", L"Накладки правые ППР", OPTION_YES_NO);
    table.Add(L"USE_GRADIENT", L"Да", L"Уклон", OPTION_YES_NO);
    table.Add(L"USE_GPS", L"Да", L"Координаты GPS", OPTION_YES_NO);
    table.Title(L"Привязка пикетажа");
    table.Add(L"ENABLE_COORDINATES_CORRECTION", L"Да", L"Включить привязку пикетажа",
              OPTION_YES_NO);
    // This switch and the next are read by getters that test for "not no" instead of "yes", which
    // matters for a value that is neither.
    table.Add(L"COORDINATES_CORRECTION_RFID", L"Нет", L"Метки RFID", OPTION_YES_NO);
    table.Add(L"COORDINATES_CORRECTION_GPS", L"Нет", L"Географические координаты", OPTION_YES_NO);
    table.Add(L"COORDINATES_CORRECTION_SOURCE", L"GPS", L"Источник географических координат",
              {L"GPS", L"БИНС"});
    table.Add(L"MAX_SWITCH_CORRECTION_DISTANCE", L"30", L"Порог идентификации стрелки (м)",
              OPTION_ANY);
    table.Add(L"SWITCH_SIDE_CORRECTION", L"Да", L"Корректировать сторону стрелки", OPTION_YES_NO);
    table.Add(L"SAVE_CORRECTED_COORDINATE", L"Нет",
              L"Сохранять скорректированную координату (в файл o5f)", OPTION_YES_NO);
    table.Add(L"NO_CORRECTION_DELAY", L"Да", L"Без задержки в начале поездки", OPTION_YES_NO);
    table.Add(L"NO_ALL_MARKERS", L"Да", L"Скользящая коррекция", OPTION_YES_NO);
    table.Add(L"IDENTIFY_KM_BY_GPS", L"авто", L"Идентификация километров по GPS",
              {L"Да", L"Нет", L"авто"});
    table.Title(L"Экспресс оценка");
    // The four thresholds are kept as text and converted by GetFloat at each request. They are
    // registered with OPTION_ANY instead of a list of choices, and their getters apply no range
    // check.
    table.Add(L"EXPRESS_WIDEN_THRESHOLD", L"1548.0", L"Порог уширений", OPTION_ANY);
    table.Add(L"EXPRESS_NARROW_THRESHOLD", L"1510.0", L"Порог сужений", OPTION_ANY);
    table.Add(L"EXPRESS_WEAR_THRESHOLD", L"18.0", L"Порог износа", OPTION_ANY);
    table.Add(L"EXPRESS_ZAZOR_THRESHOLD", L"26.0", L"Порог зазора", OPTION_ANY);
    table.Title(L"Измерения");
    table.Add(L"ZAZOR_CORRUPT_DETECTION", L"Да", L"Анализ оптических и магнитных зазоров",
              OPTION_YES_NO);
    table.Add(L"PPR_SOURCE", L"ПЭВМ-1", L"Источник ППР", {L"ПЭВМ-1", L"ПЭВМ-ППР"});
    table.Add(L"USE_TRASH_FILTER", L"Да", L"Фильтр измерений входного потока", OPTION_YES_NO);
    table.Add(L"SHOW_CONTROL_SECTION_EXTRA", L"Нет",
              L"Оценивать дополнительные параметры на контрольных участках", OPTION_YES_NO);
    table.Add(L"USE_P50_CORRECTION", L"Да", L"Вносить поправку в величину износа на рельсах р50",
              OPTION_YES_NO);
    table.Add(L"GPS_TIME_INTERPOLATION", L"Да", L"Интерполяция отметок времени GPS", OPTION_YES_NO);
    table.Add(L"DATE_TIME_SOURCE", L"авто", L"Источник времени проезда",
              {L"системное время", L"системное время ПЭВМ-1", L"время GPS", L"время начала проезда",
               L"авто"});
    table.Add(L"VERIFY_TIME", L"Да", L"Проверка отметок времени ПЭВМ-1 и GPS", OPTION_YES_NO);
    table.Add(L"ZV_COORD_OFFSET_POSITIVE_SPEED", L"0",
              L"Смещение системной координаты для положительной скорости", OPTION_ANY);
    table.Add(L"ZV_COORD_OFFSET_NEGATIVE_SPEED", L"0",
              L"Смещение системной координаты для отрицательной скорости", OPTION_ANY);
    table.Add(L"SAVE_CURVE_MARKS", L"Да", L"Сохранять разметку кривых после поездки",
              OPTION_YES_NO);
    table.Add(L"SAVE_MODEL_CURVES", L"Нет",
              L"Сохранять также разметку моделей кривых после поездки", OPTION_YES_NO);
    table.Title(L"Параметры ДС");
    table.Add(L"VPS", L"", L"Название ДС", OPTION_ANY);
    table.Add(L"VPS_VENDOR", L"ВАРНЕК", L"Производитель ДС", {L"ВАРНЕК", L"ЗИВЕРТОН"});
    table.Add(L"VPS_MODEL", L"ОРТЕКС-5", L"Модель ДС", {L"ОРТЕКС-5", L"ЛУРС", L"ТОРВИК"});
    table.Add(L"VPS_NUMBER", L"", L"Бортовой номер вагона", OPTION_ANY);
    table.Add(L"VPS_FORSAT", L"", L"Идентификатор ФОРСАТ", OPTION_ANY);
    table.Add(L"CHIEF", L"", L"Начальник смены", OPTION_ANY);
    table.Add(L"ACCOMPANIED", L"", L"Сопровождающие", OPTION_ANY);
    table.Add(L"APPEND_VPS_TO_FILENAME", L"Да", L"Добавлять название ДС к имени файла",
              OPTION_YES_NO);
    table.Title(L"Экспериментальные");
    table.Add(L"ENABLE_RST_SIDEWAY_DETECTION", L"Нет", L"Оценивать Рст при съезде на боковой путь",
              OPTION_YES_NO);
    table.Add(L"ENABLE_RST_BOTH_SIDES_DETECTION", L"Нет", L"Оценивать Рст по обеим нитям",
              OPTION_YES_NO);
    table.Add(L"APPLY_DIFF_WIDTH_OVERSTEPS", L"Нет", L"Вычислять оценку отжатий", OPTION_YES_NO);
    table.Add(L"FORCE_SUMMARY_WEAR", L"Да", L"Оценивать суммарный износ более 20 мм (2804/р)",
              OPTION_YES_NO);
    table.Add(L"MEAN_CALC_EXPERIMENT", L"Да", L"Экспериментальная функция вычисления средних",
              OPTION_YES_NO);
    table.Add(L"LEVEL_WEIGHT_EXPERIMENT", L"Да",
              L"Экспериментальная функция вычисления весового коэффициента уровня", OPTION_YES_NO);
    table.Add(L"JOINT_CALCULATOR", L"Да", L"Экспериментальная фазировка стыков", OPTION_YES_NO);
    table.Add(L"REQUEST_PPR_DATA", L"Нет", L"Запрос данных с машины ППР", OPTION_YES_NO);
    table.Add(L"DETECT_LEVEL_ON_STRAIGHT", L"Нет", L"Поиск возвышения на прямых", OPTION_YES_NO);
    table.Add(L"DETECT_TAP_MISMATCH", L"Нет", L"Оценка несовпадений отводов", OPTION_YES_NO);
    table.Add(L"EXPAND_VISIBLE_RANGE", L"Да", L"Выводить на ГД участки за границей километра",
              OPTION_YES_NO);
    // The group is touched here for the first time; until now the rows exist just in the local
    // table. A row added below this call would not be registered.
    table.RegisterIn(*this);
}

// Delegates to the default constructor, so the whole table is registered before Open runs on the
// path. Options added to the table are thereby covered for both ways of construction.
VDetectOptions::VDetectOptions(const std::wstring& path) : VDetectOptions()
{
    Open(path);
}

// Compares hashes, not texts, and usually answers from the thread's memo, which keeps it cheap
// enough to be asked for every frame.
bool VDetectOptions::IsInstruction436p() const
{
    return InstructionHash(*this) == INSTRUCTION_436P;
}

// Not simply the opposite of IsInstruction436p: a value that is neither of the two instructions
// makes both methods return false.
bool VDetectOptions::IsInstruction617() const
{
    return InstructionHash(*this) == INSTRUCTION_617;
}

// True for the four choices that name a source or leave the selection open. "нет" fails all four
// comparisons and gives false, and so does an unknown text, because the test lists what is
// accepted and not what is refused.
bool VDetectOptions::UsePassport() const
{
    const VOptionPtr passport = GetOption(PASSPORT);
    return passport->Is(L"кривые ОРТЕКС-5") || passport->Is(L"кривые ДИ") ||
           passport->Is(L"кривые ФОРСАТ") || passport->Is(L"автоматический выбор");
}

// The automatic choice is a value of its own. While it is set, the three tests for a particular
// source all return false, so a caller that needs a concrete source has to treat this case
// separately.
bool VDetectOptions::IsPassportAuto() const
{
    return GetOption(PASSPORT)->Is(L"автоматический выбор");
}

bool VDetectOptions::IsPassportOrtex5() const
{
    return GetOption(PASSPORT)->Is(L"кривые ОРТЕКС-5");
}

bool VDetectOptions::IsPassportForsat() const
{
    return GetOption(PASSPORT)->Is(L"кривые ФОРСАТ");
}

bool VDetectOptions::IsPassportDi() const
{
    return GetOption(PASSPORT)->Is(L"кривые ДИ");
}

// Accepts the same four values as UsePassport, but through the single tests, each of which fetches
// the option again. A change to one of those tests therefore changes this answer too, while
// UsePassport keeps its own list.
bool VDetectOptions::IsPassportCurveSource() const
{
    return IsPassportOrtex5() || IsPassportDi() || IsPassportForsat() || IsPassportAuto();
}

// Tests for "not no", so a value that is neither yes nor no turns the correction on; the channel
// getters below, which ask IsYes, would treat such a value as off. The registered default "Нет"
// leaves it off.
bool VDetectOptions::UseCoordinatesCorrectionGps() const
{
    return !GetOption(L"COORDINATES_CORRECTION_GPS")->IsNo();
}

// Follows the same "not no" rule as the GPS variant. The two switches are independent, and neither
// getter looks at ENABLE_COORDINATES_CORRECTION, so a caller has to check that one itself.
bool VDetectOptions::UseCoordinatesCorrectionRfid() const
{
    return !GetOption(L"COORDINATES_CORRECTION_RFID")->IsNo();
}

// A gauge is available when the selected source has its own channel switched on. The sources
// exclude each other, so one of the tests at most can match, and the order of the tests does not
// affect the result.
bool VDetectOptions::UseWidth() const
{
    // One state for every option of the test, so a reload cannot mix values.
    const auto state = GetState();
    // The local variable keeps hold of the state for as long as this reference is used.
    const VOptionsState& s = *state;
    if (Yes(s, L"USE_WIDTH") && Is(s, L"WIDTH_SOURCE", L"стандарт"))
        return true;
    if (Yes(s, L"USE_WIDTH_FRONT") && Is(s, L"WIDTH_SOURCE", L"спереди"))
        return true;
    if (Yes(s, L"USE_WIDTH_BACK") && Is(s, L"WIDTH_SOURCE", L"сзади"))
        return true;
    if (Yes(s, L"USE_WIDTH_PPR") && Is(s, L"WIDTH_SOURCE", L"ППР"))
        return true;
    // Automatic selection needs both channels. With "авто", the front switch on and the back
    // switch off, the four tests above fail on the source and this one fails on the back channel,
    // so the result is false even if USE_WIDTH is on.
    return Yes(s, L"USE_WIDTH_FRONT") && Yes(s, L"USE_WIDTH_BACK") &&
           Is(s, L"WIDTH_SOURCE", L"авто");
}

namespace
{
// Pairs each wear source with the switch of its own channel for one rail. The three keys are all
// of type text, so swapping two of them at a call would compile and quietly tie a source to the
// wrong switch.
bool UseWear(const VOptionsState& s, const wchar_t* standard, const wchar_t* face,
             const wchar_t* profile)
{
    if (Yes(s, standard) && Is(s, L"WEAR_SOURCE", L"стандарт"))
        return true;
    // Example with the default source: if the switch given as face is off, this test fails and the
    // last one fails on the source, so the wear counts as unused even though the profile switch is
    // on.
    if (Yes(s, face) && Is(s, L"WEAR_SOURCE", L"ППР по рабочей грани"))
        return true;
    return Yes(s, profile) && Is(s, L"WEAR_SOURCE", L"ППР");
}
} // namespace

bool VDetectOptions::UseWearLeft() const
{
    // The temporary returned by GetState() lives until the end of this full expression, so the
    // reference passed on stays valid during the whole call. The key for the working face comes
    // before the plain profile key.
    return UseWear(*GetState(), L"USE_WEAR_LEFT", L"USE_WEAR_INT_LEFT_PPR", L"USE_WEAR_LEFT_PPR");
}

// Takes its own state, so asking for the left and then the right rail may span a change of the
// settings; each answer is consistent in itself.
bool VDetectOptions::UseWearRight() const
{
    return UseWear(*GetState(), L"USE_WEAR_RIGHT", L"USE_WEAR_INT_RIGHT_PPR",
                   L"USE_WEAR_RIGHT_PPR");
}

// This getter and the ones down to UseButtStrapRight each read one switch from the live group and
// remember nothing, so a changed setting shows at the next call. They report the switch alone, not
// whether the channel delivers data.
bool VDetectOptions::UseCurv() const
{
    return Yes(*this, L"USE_CURV");
}
bool VDetectOptions::UseLevel() const
{
    return Yes(*this, L"USE_LEVEL");
}
bool VDetectOptions::UsePitLeft() const
{
    return Yes(*this, L"USE_PIT_LEFT");
}
bool VDetectOptions::UsePitRight() const
{
    return Yes(*this, L"USE_PIT_RIGHT");
}
bool VDetectOptions::UseRichLeft() const
{
    return Yes(*this, L"USE_RICH_LEFT");
}
bool VDetectOptions::UseRichRight() const
{
    return Yes(*this, L"USE_RICH_RIGHT");
}
bool VDetectOptions::UseZazorLeft() const
{
    return Yes(*this, L"USE_ZAZOR_LEFT");
}
bool VDetectOptions::UseZazorRight() const
{
    return Yes(*this, L"USE_ZAZOR_RIGHT");
}
// Independent of UseZazorLeft: the optical and the magnetic gap have separate switches, and
// neither getter consults ZAZOR_SOURCE.
bool VDetectOptions::UseMagZazorLeft() const
{
    return Yes(*this, L"USE_MAG_ZAZOR_LEFT");
}
bool VDetectOptions::UseMagZazorRight() const
{
    return Yes(*this, L"USE_MAG_ZAZOR_RIGHT");
}
// Reads the standard switch only. The temperature switches of the other sources have their own
// keys, and the choice in TEMPERATURE_SOURCE is left to the caller.
bool VDetectOptions::UseTempLeft() const
{
    return Yes(*this, L"USE_TEMP_LEFT");
}
bool VDetectOptions::UseTempRight() const
{
    return Yes(*this, L"USE_TEMP_RIGHT");
}
bool VDetectOptions::UseButtStrapLeft() const
{
    return Yes(*this, L"USE_BUTT_STRAP_LEFT");
}
bool VDetectOptions::UseButtStrapRight() const
{
    return Yes(*this, L"USE_BUTT_STRAP_RIGHT");
}

// The registered default "1548.0" comes back as 1548 after the conversion from text. The option is
// looked up and converted at each call, so a loop over many points does better to keep the result.
float VDetectOptions::GetExpressWidenThreshold() const
{
    return GetOption(L"EXPRESS_WIDEN_THRESHOLD")->GetFloat();
}

// Nothing here makes sure that this threshold lies below the one for widening (1510 and 1548 by
// default); the two texts can be edited independently.
float VDetectOptions::GetExpressNarrowThreshold() const
{
    return GetOption(L"EXPRESS_NARROW_THRESHOLD")->GetFloat();
}

float VDetectOptions::GetExpressWearThreshold() const
{
    return GetOption(L"EXPRESS_WEAR_THRESHOLD")->GetFloat();
}

float VDetectOptions::GetExpressZazorThreshold() const
{
    return GetOption(L"EXPRESS_ZAZOR_THRESHOLD")->GetFloat();
}

// The arguments of Scale run from the second additional scale over the first to the main one, the
// reverse of the order in the table. Here "дополнительный 1" gives 20, while "дополнительный 2"
// and "основной" both give 40.
double GetGraphScale(const VDetectOptions& options)
{
    return Scale(options, 40, 20, 40);
}

// Both additional choices give 10 and the main one 20, so switching between the additional scales
// leaves this number unchanged.
double GetGraphScaleExtra(const VDetectOptions& options)
{
    return Scale(options, 10, 10, 20);
}

// Differs from GetGraphScale in one case: for "дополнительный 2" it returns 20 where the other
// returns 40. The two are therefore not interchangeable, although they agree for the main and the
// first additional scale.
double GetGraphScaleMain(const VDetectOptions& options)
{
    return Scale(options, 20, 20, 40);
}

// The one place where this code reaches for the shared instance. Passing it through
// CheckInitialized here gives the three functions below the same check.
VDetectOptions& CheckedDetectOptions()
{
    return VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
}

// Shorthand for callers without an options object. It needs the shared instance to be set up
// beforehand; code that works on a group of its own has to use the overload with an argument, or
// it gets the scale of the shared settings.
double GetGraphScale()
{
    return GetGraphScale(CheckedDetectOptions());
}

double GetGraphScaleExtra()
{
    return GetGraphScaleExtra(CheckedDetectOptions());
}

// The option is evaluated again at each call, so a scale changed by the user takes effect at the
// next request, and one drawing should fetch the number once to stay uniform.
double GetGraphScaleMain()
{
    return GetGraphScaleMain(CheckedDetectOptions());
}
