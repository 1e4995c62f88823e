/*
 * Registers the calculation options with their names, defaults, descriptions and permitted values,
 * and reads one of them back as an angle. The default constructor collects the entries in a local
 * table and registers them at its end; the constructor with a path runs it first and then loads
 * the file over the defaults. The names are the keys both in the saved text and in lookups, so a
 * renamed option no longer picks up values stored under its old name.
 */
#include "calclib/options/calc_options.h"

#include "calclib/options/option_table.h"

VCalcOptions::VCalcOptions()
{
    VOptionTable table;
    table.Title(L"План");
    // Defaults are text, and a number is parsed when it is read, as GetMinCurveAngle does. The
    // unit stands only in the description: minutes of arc here, then metres for the curve length,
    // centimetres for the offset and millimetres for the insertion tolerance.
    table.Add(L"MIN_CURVE_ANGLE", L"30", L"минимальный угол поворота кривой (мин.)", OPTION_ANY);
    table.Add(L"MIN_CURVE_LENGTH", L"25", L"минимальная длина кривой (м)", OPTION_ANY);
    table.Add(L"MAX_PLAN_OFFSET", L"15", L"максимальное отклонение от паспорта (см)", OPTION_ANY);
    table.Add(L"INSERTION_LENGTH_TOLERANCE", L"0", L"допуск на длину прямой вставки (мм)",
              OPTION_ANY);
    table.Add(L"USE_CONVERGENCE", L"Нет", L"азимутальная поправка", OPTION_YES_NO);
    table.Add(L"PRESERVE_PASSPORT", L"Да", L"сохранять число радиусов при разметке по паспорту",
              OPTION_YES_NO);
    table.Title(L"Паспортизация кривых");
    // Where an option has its own list, the default repeats one of the listed strings letter for
    // letter. Reword both together, along with any code that compares the value.
    table.Add(L"INITIAL_SPEEDS", L"минимальная на кривой", L"скорости по умолчанию",
              {L"минимальная на кривой", L"максимальная на кривой"});
    table.Title(L"Карточки кривых");
    table.Add(L"SHOW_CURV_AND_LEVEL", L"Да", L"выводить кривизну и уровень", OPTION_YES_NO);
    table.Add(L"SHOW_MARKS", L"Да", L"выводить метки", OPTION_YES_NO);
    table.Add(L"SHOW_PASSPORT_CURVES", L"Да", L"выводить паспорт/проект", OPTION_YES_NO);
    table.Add(L"SHOW_PLAN_OFFSET", L"Нет", L"всегда выводить отклонения в плане", OPTION_YES_NO);
    // The default is the second entry here: the order of a list does not mark the default.
    table.Add(L"CURVE_IMAGE_FORMAT", L"PNG", L"формат графиков", {L"SVG", L"PNG"});
    table.Title(L"Профиль");
    // The sources of height are separate switches. By default the profile is corrected by GPS, by
    // GNSS and by reference points, while the tangage is left out.
    table.Add(L"USE_TANGAGE", L"Нет", L"использовать тангаж для расчета профиля", OPTION_YES_NO);
    table.Add(L"USE_GPS_ALTITUDE", L"Да", L"корректировать профиль по высоте GPS", OPTION_YES_NO);
    table.Add(L"USE_GNSS_ALTITUDE", L"Да", L"корректировать профиль по данным ГНСС из БПД",
              OPTION_YES_NO);
    table.Add(L"USE_PROFILE_REFERENCE_POINTS", L"Да", L"корректировать профиль по опорным точкам",
              OPTION_YES_NO);
    // Binding the profile to the reference points is a different switch from correcting it by them
    // above, and it starts switched off.
    table.Add(L"BIND_PROFILE", L"Нет", L"привязывать профиль к опорным точкам", OPTION_YES_NO);
    table.Add(L"MIN_PROFILE_ELEMENT_LENGTH", L"200", L"минимальная длина элемента (м)", OPTION_ANY);
    // This limit is in millimetres while the element length above is in metres: the defaults allow
    // 0.15 m of deviation and ask for elements of at least 200 m.
    table.Add(L"MAX_PROFILE_OFFSET", L"150",
              L"максимальное отклонение от спрямленного профиля (мм)", OPTION_ANY);
    table.Add(L"DROP_MARKS_ON_PROFILE", L"Да", L"привязывать метки к профилю", OPTION_YES_NO);
    table.Add(L"MAX_DISTANCE_BTW_MARKS", L"5000",
              L"максимальное расстояние между опорными отметками профиля (м)", OPTION_ANY);
    table.Add(L"AUTOMARK_VERTICAL_CURVES", L"Нет", L"автоматическая разметка вертикальных кривых",
              OPTION_YES_NO);
    table.Add(L"PROFILE_TYPE", L"по средней линии", L"тип расчета профиля",
              {L"по средней линии", L"по нижней нити"});
    table.Title(L"Отжатия");
    // The list mixes the name of an instruction with the numbers 0 to 10 in millimetres, and the
    // default is the name. Code reading it has to test for that text before treating the value as
    // a number.
    table.Add(L"MAX_DIFF_WIDTH", L"ЦДИ-436/р", L"максимальная разность ШК с нагрузкой и без (мм)",
              {L"ЦДИ-436/р", L"0", L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10"});
    table.Add(L"DIFF_WIDTH_USE_PPR", L"Да", L"использовать канал ППР", OPTION_YES_NO);
    table.Title(L"Износ");
    table.Add(L"EXT_WEAR_THRESHOLD", L"15", L"Порог износа нерабочей грани рельса", OPTION_ANY);
    table.Add(L"WIDTH_CORRECTION_WEAR_SOURCE", L"ППР по рабочей грани",
              L"Источник данных для ведомости ДФ-ИЗ", {L"ППР", L"ППР по рабочей грани"});
    table.Title(L"Балласт");
    table.Add(L"BALLAST_ARM_THRESHOLD", L"400", L"Порог плеча балластной призмы (мм)", OPTION_ANY);
    table.Title(L"Эквивалентная конусность");
    // Fractional defaults are written with a decimal point, whatever the language of the
    // descriptions.
    table.Add(L"EQUIVALENT_CONICITY_THRESHOLD", L"0.4", L"Порог эквивалентной конусности",
              OPTION_ANY);
    table.Add(L"EQUIVALENT_CONICITY_LENGTH", L"5.0", L"Порог длины (м)", OPTION_ANY);
    table.Title(L"Неровности на поверхности катания");
    table.Add(L"IMPULSE_SOURCE", L"ППР", L"Источник данных", {L"ППР", L"БК"});
    table.Add(L"JOINT_COORDINATE_SOURCE", L"накладки",
              L"Источник данных для определения координат стыков", {L"КОС", L"накладки"});
    table.Add(L"IMPULSE_THRESHOLD10", L"2", L"Порог неровностей в диапазоне 1.0 м (мм)",
              OPTION_ANY);
    // Depth of metal taken off in one grinding pass. At the defaults, the 2 mm threshold above
    // equals ten passes of 0.2 mm.
    table.Add(L"CUT_PER_RUN", L"0.2",
              L"Глубина съёма металла за проход рельсошлифовальной машины (мм)", OPTION_ANY);
    table.Title(L"Комплексная оценка стыка");
    // Lookups hash the name as it is spelled, so callers and saved files must use exactly this
    // spelling.
    table.Add(L"JOINT_APR_COORD_PRORITY", L"Да", L"Приоритет координат изолирующих стыков из БПД",
              OPTION_YES_NO);
    table.Title(L"Станционные пути");
    table.Add(L"STATION_PROFILE_SHOW_STOLBIK_NAME", L"Нет",
              L"Показывать названия предельных столбиков", OPTION_YES_NO);
    table.Add(L"STATION_PROFILE_SHOW_IZOSTYK_NAME", L"Нет", L"Показывать названия изостыков",
              OPTION_YES_NO);
    table.Add(L"SHOW_STATION_OBJECTS_HEIGHT", L"Да", L"Показывать высоты объектов", OPTION_YES_NO);
    table.Add(L"SHOW_ALL_LENGTH", L"Да", L"Показывать длину всех уклонов", OPTION_YES_NO);
    // Centimetre precision has three independent switches: this one for object coordinates, the
    // next for distances to the axis, and EXPORT_PROFILE_PRECISION_CM for the exported profile.
    table.Add(L"PRECISE_COORDINATES", L"Да", L"Координаты объектов с точностью до сантиметра",
              OPTION_YES_NO);
    table.Add(L"PRECISE_DISTANCES", L"Да", L"Расстояния до оси с точностью до сантиметра",
              OPTION_YES_NO);
    // A margin in metres beyond the bounds of the track, used for the export and not for the
    // drawings.
    table.Add(L"EXPAND_STATION_WAY_RANGE", L"100.0",
              L"Запас за границами пути при экспорте для ИСУЖТ (м)", OPTION_ANY);
    table.Add(L"EXPORT_PROFILE_PRECISION_CM", L"Да",
              L"Сохранять профиль для ИСУЖТ с точностью до сантиметра", OPTION_YES_NO);
    table.Add(L"ZIP_EXPORTED_STATION_WAY", L"Да", L"Сохранять данные для ИСУЖТ в zip-архиве",
              OPTION_YES_NO);
    table.Title(L"Полный профиль рельса");
    // This server and the two line-video servers below start with the same host and port, so they
    // are told apart only once their settings are changed.
    table.Add(L"PPR_SERVER_ADDRESS", L"localhost", L"Адрес сервера ППР", OPTION_ANY);
    table.Add(L"PPR_SERVER_PORT", L"7000", L"Порт сервера ППР", OPTION_ANY);
    // This and the next two switches choose separately where diagrams are loaded: at side-wear
    // faults, at the greatest wear on a curve and at the greatest wear on a picket. Only the last
    // is on by default.
    table.Add(L"LOAD_PPR_GRAPHICS_OVERSTEP", L"Нет",
              L"Загружать диаграммы в местах отступлений по боковому износу", OPTION_YES_NO);
    table.Add(L"LOAD_PPR_GRAPHICS_RADIUS", L"Нет",
              L"Загружать диаграммы в точках максимального износа на кривой", OPTION_YES_NO);
    table.Add(L"LOAD_PPR_GRAPHICS_PK", L"Да",
              L"Загружать диаграммы в точках максимального износа на пикете", OPTION_YES_NO);
    table.Add(L"SHIFT_ZAZOR_PPR", L"Да", L"Корректировать привязку к номеру кадра", OPTION_YES_NO);
    table.Title(L"Линейное видео");
    table.Add(L"LEFT_LV_SERVER_ADDRESS", L"localhost",
              L"Адрес сервера линейного видео (левый борт)", OPTION_ANY);
    table.Add(L"LEFT_LV_SERVER_PORT", L"7000", L"Порт сервера линейного видео (левый борт)",
              OPTION_ANY);
    table.Add(L"RIGHT_LV_SERVER_ADDRESS", L"localhost",
              L"Адрес сервера линейного видео (правый борт)", OPTION_ANY);
    table.Add(L"RIGHT_LV_SERVER_PORT", L"7000", L"Порт сервера линейного видео (правый борт)",
              OPTION_ANY);
    table.Title(L"Привязка фото зазоров");
    table.Add(L"USE_DPP_PPR", L"Нет", L"Использовать ДПП ППР", OPTION_YES_NO);
    table.Add(L"UPDATE_CAMERA_SHIFT", L"Нет", L"Обновлять смещение ДПП при просмотре",
              OPTION_YES_NO);
    // The left and right cameras have matching sets of six options: address, port, a shift for
    // each sign, scale and orientation. A change to one set usually concerns the other.
    table.Add(L"LEFT_CAMERA_SERVER_ADDRESS", L"localhost", L"Адрес сервера камеры левого борта",
              OPTION_ANY);
    table.Add(L"LEFT_CAMERA_SERVER_PORT", L"12600", L"Порт сервера камеры левого борта",
              OPTION_ANY);
    table.Add(L"LEFT_CAMERA_SHIFT_POSITIVE", L"0", L"Смещение ДПП для левого борта (+)",
              OPTION_ANY);
    table.Add(L"LEFT_CAMERA_SHIFT_NEGATIVE", L"0", L"Смещение ДПП для левого борта (-)",
              OPTION_ANY);
    table.Add(L"LEFT_CAMERA_SCALE", L"0.8", L"Масштаб изображения камеры левого борта", OPTION_ANY);
    table.Add(L"LEFT_CAMERA_ORIENTATION", L"Вертикальная", L"Ориентация камеры левого борта",
              {L"Вертикальная", L"Горизонтальная"});
    table.Add(L"RIGHT_CAMERA_SERVER_ADDRESS", L"localhost", L"Адрес сервера камеры правого борта",
              OPTION_ANY);
    table.Add(L"RIGHT_CAMERA_SERVER_PORT", L"12600", L"Порт сервера камеры правого борта",
              OPTION_ANY);
    table.Add(L"RIGHT_CAMERA_SHIFT_POSITIVE", L"0", L"Смещение ДПП для правого борта (+)",
              OPTION_ANY);
    table.Add(L"RIGHT_CAMERA_SHIFT_NEGATIVE", L"0", L"Смещение ДПП для правого борта (-)",
              OPTION_ANY);
    table.Add(L"RIGHT_CAMERA_SCALE", L"0.8", L"Масштаб изображения камеры правого борта",
              OPTION_ANY);
    table.Add(L"RIGHT_CAMERA_ORIENTATION", L"Вертикальная", L"Ориентация камеры правого борта",
              {L"Вертикальная", L"Горизонтальная"});
    table.Title(L"Экспорт в GPX");
    table.Add(L"GPX_COORDINATES_SOURCE", L"GPS", L"Источник координат", {L"GPS", L"БИНС"});
    // The step is in metres, so the default of 5 means about 200 track points for a kilometre.
    table.Add(L"GPX_COORDINATES_STEP", L"5", L"Шаг записи трека (м)", OPTION_ANY);
    table.Title(L"Импорт от Зивертона");
    // Each doubled backslash is one character in the value. All four folder defaults end in a
    // backslash, which matters to code that appends a file name directly.
    table.Folder(L"ZV_ZAZ_XML_FOLDER", L"D:\\FORSAT\\DATA\\ZAZOR\\", L"Путь к папке c XML (зазоры)",
                 OPTION_ANY);
    table.Folder(L"ZV_SLEEPERS_XML_FOLDER", L"D:\\FORSAT\\DATA\\SLEEPERS\\",
                 L"Путь к папке c XML (шпалы)", OPTION_ANY);
    table.Folder(L"ZV_BEACONS_XML_FOLDER", L"D:\\FORSAT\\DATA\\BEACONS\\",
                 L"Путь к папке c XML (сдвижки маячных меток)", OPTION_ANY);
    table.Folder(L"ZV_EXPORT_ZAZPPR_FOLDER", L"D:\\FORSAT\\DATA\\EXPORT\\",
                 L"Путь к папке экспорта зазоров ППР", OPTION_ANY);
    table.Add(L"ZV_XMLNAME_GUID", L"Да", L"Имя XML соответствует GUID", OPTION_YES_NO);
    table.Add(
        L"ZV_COORD_TYPE", L"Путевая координата", L"Тип привязки координат",
        {L"Путевая координата", L"Системная координата", L"Системная координата после 120 м"});
    // This offset and the next are described for the system coordinate, one for each sign of the
    // speed, so they go with the system choices of ZV_COORD_TYPE rather than with the track
    // coordinate.
    table.Add(L"ZV_COORD_OFFSET_POSITIVE_SPEED", L"0",
              L"Смещение системной координаты для положительной скорости", OPTION_ANY);
    table.Add(L"ZV_COORD_OFFSET_NEGATIVE_SPEED", L"0",
              L"Смещение системной координаты для отрицательной скорости", OPTION_ANY);
    table.Title(L"Оценка ремонтов");
    table.Add(L"ENABLE_REPAIR_2888", L"Да", L"Оценка по 2888р", OPTION_YES_NO);
    table.Add(L"REPAIR_GEOMETRY_AFTER_REPAIR", L"Да", L"Оценка ГРК по файлу после ремонта",
              OPTION_YES_NO);
    table.Add(L"REPAIR_COORD_DELTA", L"100", L"Разбег координат", OPTION_ANY);
    table.Title(L"Импорт от VELMAR");
    table.Add(L"VELMAR_SERVER_ADDRESS", L"127.0.0.1", L"Адрес сервера", OPTION_ANY);
    table.Add(L"VELMAR_SERVER_PORT", L"17750", L"Порт сервера", OPTION_ANY);
    table.Title(L"Графики");
    table.Add(L"SHOW_UNDEFINED_VALUES", L"Нет", L"Отображать участки, где значения не определены",
              OPTION_YES_NO);
    // The entries sit in the local table until this call, so new ones belong above it.
    table.RegisterIn(*this);
}

// Delegation completes the registration before Open runs. In the other order SetValues would know
// none of the names and skip the whole file. Open also binds the path, so the group is saved there
// when it is destroyed.
VCalcOptions::VCalcOptions(const std::wstring& path) : VCalcOptions()
{
    Open(path);
}

// The set value is the middle of a band: the default 30 gives 20 for lower and 40 otherwise. A
// setting under 10 makes the lower bound negative, 5 giving -5. The option is looked up at each
// call, so a changed setting counts from the next one.
double VCalcOptions::GetMinCurveAngle(bool lower) const
{
    const double angle = GetOption(L"MIN_CURVE_ANGLE")->GetDouble();
    return lower ? angle - 10.0 : angle + 10.0;
}
