// Sections of the a-priori report on kms, norms in straights, stations, the
// administrative division, subdivisions, speeds, way and line classes, bridges,
// tunnels, profile marks and level crossings.
#include "reports/aprinfo_report.h"

#include "baselib/way_texts.h"

#include <cmath>

namespace aprreport
{

namespace
{

// Fills the picket cell opened by WriteNonStandardKms; that caller also closes it, so returning
// early in here leaves no tag open. A km with the usual start and only 100 m pickets gives an
// empty cell, since nothing then needs telling.
void WriteKmPickets(VReportOut& out, const VAprinfoKmRecord& km)
{
    // A zero length gets a non-breaking space and skips the start and the empty-list message, but
    // the picket loop below still runs for it.
    if (km.len == 0.0f)
        out << L"&nbsp;";
    else
    {
        // A start of 1 is taken as the ordinary one and stays unmentioned. Any other is shown in
        // whole metres: 25.7 prints as 25.
        if (km.start_m != 1.0f)
            out << L"Начало: " << Truncated(km.start_m) << L" м<br>";
        if (km.pk.empty())
        {
            out << L"<i>Список пикетов пуст</i>";
            return;
        }
    }
    // The sign of a picket's length does not matter for being standard: 100 and -100 are both
    // passed over. The comparison is exact, so 87 is listed and so is 99.5.
    for (const VAprinfoPkRecord& pk : km.pk)
        if (pk.len != 100.0f && pk.len != -100.0f)
            out << L"пк" << pk.pk << L": " << pk.len << L" м<br>";
}

// Shared by the width norms, the level norms and the way categories: the three tables have the
// same three columns and print the value as a bare number. No record is filtered out, so a value
// of 0 also gets its row.
void WriteValueRows(VReportOut& out, const VAprinfoParameter<VAprinfoIndexRecord>& list)
{
    for (const VAprinfoIndexRecord& r : list)
    {
        out.RowStart().BeginEndCells(r).Cell(r.value);
        out.RowEnd();
    }
}

// "-" for code 0, the code alone without a name, else "name (code)".
void WriteCodeName(VReportOut& out, int32_t code, const std::wstring& name)
{
    // Zero is tested before the name, so a name that comes with code 0 is not shown. Code 17 with
    // a name prints the name followed by (17); without a name it prints just 17.
    out << L"<td class=\"left\">";
    if (code == 0)
        out << L"-";
    else if (name.empty())
        out << code;
    else
        out.Text(name) << L" (" << code << L")";
    out << L"</td>";
}

// The code, then "<br>" and the head's name when there is one.
void WriteUnitCell(VReportOut& out, const std::wstring& code, const std::wstring& head)
{
    // The cell is written even when code and name are both empty, because WriteDivisions counts on
    // one cell per unit to keep its columns aligned.
    out << L"<td class=\"left\">";
    out.Text(code);
    if (!head.empty())
    {
        out << L"<br>";
        out.Text(head);
    }
    out << L"</td>";
}

// Used for the dates of temporary speeds, where a limit may have no start or no end; an empty date
// would otherwise be formatted like a real one.
std::wstring DateOrDash(const VDateTime& date)
{
    return date.IsEmpty() ? std::wstring(L"-") : date.RuDateW();
}

// Bridges and tunnels share this table. kind must end with an opening parenthesis, since the
// length and the closing one are added here: "Мост (" with a record from 1200.0 to 1245.8 becomes
// "Мост (45 м)".
void WriteStructures(VReportOut& out, const VAprinfoParameter<VAprinfoIndexRecord>& list,
                     const wchar_t* kind)
{
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th><th>Статус</th></tr></thead><tbody>";
    out.NewLine();
    for (const VAprinfoIndexRecord& r : list)
    {
        // Value 0 means there is no structure on the stretch, so it gives no row; 1 is the
        // structure itself and 2 its protection zone.
        if (r.value == 0)
            continue;
        out.RowStart().BeginEndCells(r) << L"<td>";
        if (r.value == 1)
            out << kind << Truncated(r.end - r.base) << L" м)";
        else if (r.value == 2)
            out << L"Охранная зона";
        // A value other than 1 or 2 writes no status, yet the cell is still closed here and the
        // row keeps its three columns.
        out << L"</td>";
        out.RowEnd();
    }
}

} // namespace

void WriteNonStandardKms(VReportOut& out)
{
    out << L"<table><thead><tr><th>Номер км</th><th>Длина</th><th>Нест. пикеты</th>"
           L"<th>Начало абс.</th><th>Конец абс.</th></tr></thead><tbody>";
    out.NewLine();
    for (const VAprinfoKmRecord& km : out.aprinfo.kmList)
    {
        // Standard kms are left out, so the table holds just those whose length, start or pickets
        // may need the crew's attention; on a way without such kms it has a head only.
        if (km.IsStandard())
            continue;
        // The picket cell is opened by hand and not through Cell, because WriteKmPickets writes
        // its content piece by piece with line breaks of its own.
        out.RowStart().Cell(km.km).Cell(Truncated(km.len)) << L"<td class=\"left\">";
        WriteKmPickets(out, km);
        out << L"</td>";
        out.Cell(Truncated(km.base)).Cell(Truncated(km.end));
        out.RowEnd();
    }
}

void WriteWidthNorms(VReportOut& out)
{
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th><th>Значение</th></tr></thead><tbody>";
    out.NewLine();
    WriteValueRows(out, out.aprinfo.nwidthStraightList);
}

void WriteLevelNorms(VReportOut& out)
{
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th><th>Значение</th></tr></thead><tbody>";
    out.NewLine();
    WriteValueRows(out, out.aprinfo.nlevelStraightList);
}

// Works in two passes over the list: the first settles how many coordinate columns the table has,
// the second writes the rows. Head and rows read the same flag, so they cannot disagree.
void WriteStations(VReportOut& out)
{
    const auto& list = out.aprinfo.pntList;
    bool axisOnly = true;
    // One present station whose begin, axis and end differ is enough to give the whole table three
    // coordinate columns; stations given by a single point then show the same coordinate three
    // times. Absent stations do not count, as they get no row either.
    for (const VAprinfoPntRecord& r : list)
        if (r.isThere && !(r.base == r.axis && r.axis == r.end))
            axisOnly = false;
    out << L"<table><thead><tr>"
        << (axisOnly ? L"<th>Ось</th>" : L"<th>Начало</th><th>Ось</th><th>Конец</th>")
        << L"<th>Станция</th></tr></thead><tbody>";
    out.NewLine();
    for (const VAprinfoPntRecord& r : list)
    {
        if (!r.isThere)
            continue;
        out.RowStart();
        if (!axisOnly)
            out.CoordCell(r.base);
        out.CoordCell(r.axis);
        if (!axisOnly)
            out.CoordCell(r.end);
        out << L"<td class=\"left\">";
        out.Text(r.name);
        // A code of zero or below is treated as not given, and the name stands alone without
        // parentheses.
        if (r.code > 0)
            out << L" (" << r.code << L")";
        out << L"</td>";
        out.RowEnd();
    }
}

void WriteDistances(VReportOut& out)
{
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th><th>Дистанция</th><th>НОД</th>"
           L"<th>Дорога</th><th>Версия БД ФОРСАТ</th><th>Код пути ФОРСАТ</th></tr></thead>"
           L"<tbody>";
    out.NewLine();
    for (const VAprinfoDistRecord& r : out.aprinfo.pchList)
    {
        out.RowStart().BeginEndCells(r);
        // The text is joined first and escaped as a whole, so the division's code and name need no
        // escaping of their own.
        out.LeftTextCell(r.distType + L"-" + r.pchCode + L" (" + r.pchName + L")");
        WriteCodeName(out, r.nodCode, r.nodName);
        WriteCodeName(out, r.roadCode, r.roadName);
        out.TextCell(r.forsatVer);
        std::wstring wayCode;
        // GetForsatCode is asked with the road code as decimal text, and only when there is a road
        // code. In both cases without a result, no road or an empty answer, the cell shows a dash.
        if (r.roadCode != 0)
            wayCode = out.aprinfo.GetForsatCode(std::to_wstring(r.roadCode));
        out.LeftTextCell(wayCode.empty() ? std::wstring(L"-") : wayCode);
        out.RowEnd();
    }
}

void WriteDivisions(VReportOut& out)
{
    const auto& list = out.aprinfo.divisionList;
    bool brigade = false;
    // The ПДБ column appears only if some present record has a brigade code. The flag is settled
    // before the head is written, because the head goes to the writer before the first row is
    // looked at.
    for (const VAprinfoDivisionRecord& r : list)
        if (r.isThere && !r.pdbCode.empty())
            brigade = true;
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th><th>ПЧ</th><th>ПЧУ</th><th>ПД</th>"
        << (brigade ? L"<th>ПДБ</th>" : L"") << L"</tr></thead><tbody>";
    out.NewLine();
    for (const VAprinfoDivisionRecord& r : list)
    {
        if (!r.isThere)
            continue;
        out.RowStart().BeginEndCells(r) << L"<td class=\"left\">";
        out.Text(r.distType + L"-" + r.pchCode);
        if (!r.pchName.empty())
        {
            out << L" (";
            out.Text(r.pchName) << L")";
        }
        if (!r.pchFio.empty())
        {
            out << L"<br>";
            out.Text(r.pchFio);
        }
        out << L"</td>";
        WriteUnitCell(out, r.pchuCode, r.pchuFio);
        WriteUnitCell(out, r.pdCode, r.pdFio);
        // With the column on, records without a brigade still get their cell, empty but present,
        // so the row stays as wide as the head.
        if (brigade)
            WriteUnitCell(out, r.pdbCode, r.pdbFio);
        out.RowEnd();
    }
}

void WriteOrderSpeeds(VReportOut& out)
{
    const VAprinfo& a = out.aprinfo;
    const wchar_t* source = L"<b>Источник скоростей по приказу:</b> ";
    // The source line stands above the table and has to be written before the table is opened. An
    // unknown status writes no line at all; the table of speeds follows in every case.
    switch (a.speedStatus)
    {
    case 0:
        out << L"Скорости по приказу не установлены<br>";
        out.NewLine();
        break;
    case 1:
        out << source << L"база ОРТЕКС-5<br>";
        out.NewLine();
        break;
    case 2:
        out << source << L"база ДИ<br>";
        out.NewLine();
        break;
    case 3:
        out << source << L"файл измерений<br>";
        out.NewLine();
        break;
    case 4:
        out << source << L"проектные даннные ремонта<br>";
        out.NewLine();
        // The description is free text from outside and is escaped. It gets no line end of its
        // own, so the table head continues on the same line of the page.
        out.Text(a.speedDescription);
        break;
    case 5:
        out << source << L"проектные скорости<br>";
        out.NewLine();
        break;
    default:
        break;
    }
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th><th>Скорость</th></tr></thead><tbody>";
    out.NewLine();
    for (const VAprinfoSpeedRecord& r : a.speedList)
    {
        out.RowStart().BeginEndCells(r).Cell(r.spd.ToString());
        out.RowEnd();
    }
}

void WriteTempSpeeds(VReportOut& out)
{
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th><th>Скорость</th>"
           L"<th>Причина (ID)</th>";
    out.NewLine();
    out << L"<th>Дата начала</th><th>Дата окончания</th></tr></thead><tbody>";
    out.NewLine();
    for (const VAprinfoTempSpeedRecord& r : out.aprinfo.speedTmpList)
    {
        // A restriction without a main speed has nothing to show in the speed column and is
        // skipped, whatever its other fields hold.
        if (!r.spd.HasMainSpeed())
            continue;
        out.RowStart().BeginEndCells(r).Cell(r.spd.ToString()) << L"<td>";
        // Full reason, short reason in parentheses, then the identifier in brackets. The two texts
        // are escaped one by one, as the fixed marks between them are written directly.
        out.Text(r.reason_full) << L" (";
        out.Text(r.reason_short) << L") [id=" << r.reason_id << L"]</td>";
        out.Cell(DateOrDash(r.time_start)).Cell(DateOrDash(r.time_end));
        out.RowEnd();
    }
}

void WriteWayCategories(VReportOut& out)
{
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th><th>Категория</th></tr></thead>"
           L"<tbody>";
    out.NewLine();
    WriteValueRows(out, out.aprinfo.wayCatList);
}

void WriteWayClasses(VReportOut& out)
{
    static const wchar_t* const words[] = {L"Первый", L"Второй", L"Третий", L"Четвертый",
                                           L"Пятый"};
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th><th>Класс</th></tr></thead><tbody>";
    out.NewLine();
    for (const VAprinfoIndexRecord& r : out.aprinfo.wayClassList)
    {
        // The range test guards the array: class 1 takes words[0] and class 5 words[4], while 0, 6
        // or a negative value would index outside it and gets the "not given" text instead.
        out.RowStart().BeginEndCells(r).Cell(r.value >= 1 && r.value <= 5 ? words[r.value - 1]
                                                                         : L"Не указано");
        out.RowEnd();
    }
}

void WriteLineClasses(VReportOut& out)
{
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th>"
           L"<th>Класс линии</th><th>Специализация линии</th></tr></thead><tbody>";
    out.NewLine();
    for (const VAprinfoLineClassRecord& r : out.aprinfo.lineClassList)
    {
        out.RowStart().BeginEndCells(r) << L"<td>";
        // The identifiers stand beside the descriptions so that a row can be matched with its
        // database entry even when the wording is unclear.
        out.Text(r.descr_line_class) << L" [id=" << r.value_line_class << L"]</td><td>";
        out.Text(r.descr_line_spec) << L" [";
        out.Text(r.descr_line_spec_short) << L"; id=" << r.value_line_spec << L"]</td>";
        out.RowEnd();
    }
}

void WriteBridges(VReportOut& out)
{
    WriteStructures(out, out.aprinfo.bridgeList, L"Мост (");
}

void WriteTunnels(VReportOut& out)
{
    WriteStructures(out, out.aprinfo.tonnelList, L"Тоннель (");
}

void WriteProfileMarks(VReportOut& out)
{
    out << L"<table><thead><tr><th>Координата</th><th>Отметка</th></tr></thead><tbody>";
    out.NewLine();
    for (const VAprinfoProfLabel& r : out.aprinfo.profList)
    {
        // The mark is cut toward zero, so 152.9 shows as 152 and -0.8 as 0; a value that is not
        // finite also shows as 0.
        out.RowStart().CoordCell(r.coord).Cell(Truncated(r.value));
        out.RowEnd();
    }
}

void WriteCrossings(VReportOut& out)
{
    out << L"<table><thead><tr><th>Координата</th><th>Название</th><th>Сторона</th>"
           L"<th>Длина</th></tr></thead><tbody>";
    out.NewLine();
    for (const VAprinfoCrossing& r : out.aprinfo.crossingList)
    {
        // Crossings are points, so the row has one coordinate and a separate length, cut to whole
        // metres. The name is the one outside text here and takes the escaping cell.
        out.RowStart().CoordCell(r.coord).TextCell(r.name).Cell(SideToShortString(r.side)).Cell(
            Truncated(r.len));
        out.RowEnd();
    }
}

} // namespace aprreport
