// Sections of the a-priori report on switches, alignment rails, long rails,
// bolt holes, sleepers, repairs, test runs, equalizing devices, insulating
// joints, switch-over points, freight traffic, RFID labels, subgrade
// deformations and GNSS labels.
#include "reports/aprinfo_report.h"

#include "baselib/way_texts.h"
#include "calclib/dataset/html_writer.h"

namespace aprreport
{

namespace
{

// An unlisted code gives an empty string rather than a null pointer, so WriteSwitches can hand the
// result straight to Cell: code 5 leaves an empty cell and the columns after it stay in place.
const wchar_t* SwitchDirectionText(int32_t dir)
{
    switch (dir)
    {
    case -1:
        return L"по ходу пикетажа";
    case 0:
        return L"не определено";
    case 1:
        return L"против хода пикетажа";
    default:
        return L"";
    }
}

// A plain cell of the way coordinate of a switch point, "-" when not given.
void WriteSwitchPoint(VReportOut& out, double x)
{
    // Zero, a negative number and NaN all fail this test, so a point lying exactly at coordinate 0
    // reads the same as one not given. Both branches write one cell, which keeps the row in step
    // with the head.
    if (x > 0)
        out << L"<td>" << out.aprinfo.GetRealCoord(x) << L"</td>";
    else
        out << WriteHtmlCell(L"-");
}

// WriteLongRailsLeft and WriteLongRailsRight differ only in the list they pass, so a change of
// columns here changes both sections. The table body is left open on return, and a list with no
// present record gives a head without rows.
void WriteLongRails(VReportOut& out, const VAprinfoParameter<VAprinfoWobRecord>& list)
{
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th>"
           L"<th>Номер плети</th><th>Число меток</th></tr>";
    out.NewLine();
    out << L"</thead><tbody>";
    out.NewLine();
    for (const VAprinfoWobRecord& r : list)
    {
        if (!r.isThere)
            continue;
        // Only the number of labels is shown, not the labels. The rail string's number is outside
        // text and goes through TextCell for escaping; the count can use the plain Cell.
        out.RowStart().BeginEndCells(r).TextCell(r.num).Cell(r.labels.size());
        out.RowEnd();
    }
}

const wchar_t* SleeperKindText(int32_t kind)
{
    switch (kind)
    {
    case 0:
        return L"ЖБШ";
    case 1:
        return L"ЖБШ до 96";
    case 2:
        return L"Дерево";
    case 3:
        return L"ЖБШ до 2005 (К)";
    default:
        return L"???";
    }
}

// The machine cell of a test run; a code without a text of its own keeps the
// row's six cells with an empty one.
std::wstring TestrunMachineCell(int32_t machine)
{
    // Each branch returns a finished cell with its own tags. The result has to be inserted with
    // <<; passing it to Cell would put one cell inside another.
    switch (machine)
    {
    case 1:
        return WriteHtmlCell(L"ВПО");
    case 2:
        return WriteHtmlCell(L"ВПО или ВПР");
    case 3:
        return WriteHtmlCell(L"ВПО+ВПР");
    case 4:
        return WriteHtmlCell(L"ВПО+ВПР+ДСП");
    default:
        return WriteHtmlEmptyCells(1);
    }
}

// Head for the lists of bare points, shared by the insulating joints and the switch-over points.
// It has one column to match the one cell of WriteLabelRow, so the two must change together.
void WriteLabelTableHead(VReportOut& out)
{
    out << L"<table><thead><tr><th>Координата</th></tr></thead><tbody>";
    out.NewLine();
}

// x is an absolute coordinate; GetRealCoord turns it into the way coordinate that the reader sees.
// The row is complete here, line end included, so callers need only loop.
void WriteLabelRow(VReportOut& out, double x)
{
    out << L"<tr><td class=left>" << out.aprinfo.GetRealCoord(x) << L"</td></tr>";
    out.NewLine();
}

} // namespace

// The head has ten columns and each row must fill all ten in the same order. Missing data
// therefore becomes a dash or an empty cell and is never left out, or the later values would slide
// under the wrong titles.
void WriteSwitches(VReportOut& out)
{
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th><th>Длина</th>";
    out.NewLine();
    out << L"<th>Сторона</th><th>Ориентация</th>"
           L"<th>К-та остряка</th><th>К-та крестовины</th>"
           L"<th>Марка крестовины</th><th>Номер</th><th>UID</th>"
           L"</tr></thead><tbody>";
    out.NewLine();
    for (const VAprinfoSwitchRecord& r : out.aprinfo.switchList)
    {
        if (!r.isThere)
            continue;
        // The length is cut, not rounded: a switch from 1000.0 to 1034.9 is shown as 34.
        out.RowStart().BeginEndCells(r).Cell(Truncated(r.end - r.base)).Cell(SideToString(r.side));
        out.Cell(SwitchDirectionText(r.dir));
        WriteSwitchPoint(out, r.o);
        WriteSwitchPoint(out, r.x);
        out.TextCell(r.cross_mark).TextCell(r.num);
        // NO_UID marks a switch without an identifier; it prints as a dash so that the marker's
        // own number does not appear as if it were a real UID.
        if (r.uid == VAprinfoSwitchRecord::NO_UID)
            out << WriteHtmlCell(L"-");
        else
            out.Cell(r.uid);
        out.RowEnd();
    }
}

void WriteAlignmentThreads(VReportOut& out)
{
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th><th>Сторона</th></tr></thead><tbody>";
    out.NewLine();
    // These records are listed without a presence test, unlike the switches and long rails, so
    // each record of the list gives a row.
    for (const VAprinfoIndexRecord& r : out.aprinfo.threadStraightList)
    {
        // The value of this record type is a side code here, hence SideToString. WriteBoltHoles
        // reads the same type but prints the value as a bare number.
        out.RowStart().BeginEndCells(r).Cell(SideToString(r.value));
        out.RowEnd();
    }
}

void WriteLongRailsLeft(VReportOut& out)
{
    WriteLongRails(out, out.aprinfo.wobLeftList);
}

void WriteLongRailsRight(VReportOut& out)
{
    WriteLongRails(out, out.aprinfo.wobRightList);
}

void WriteBoltHoles(VReportOut& out)
{
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th><th>Значение</th></tr></thead><tbody>";
    out.NewLine();
    for (const VAprinfoIndexRecord& r : out.aprinfo.holeList)
    {
        out.RowStart().BeginEndCells(r).Cell(r.value);
        out.RowEnd();
    }
}

void WriteSleepers(VReportOut& out)
{
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th><th>Тип шпал</th>"
           L"<th>Тип шпал (ориг.)</th></tr></thead><tbody>";
    out.NewLine();
    for (const VAprinfoSpalaRecord& r : out.aprinfo.spalaList)
    {
        // The two columns use separate code systems: value is the short list of SleeperKindText (0
        // to 3), value_original the track database's codes 1 to 17. The same number means
        // different things in each, so the two fields must not be swapped.
        out.RowStart().BeginEndCells(r) << WriteHtmlCell(SleeperKindText(r.value))
                                        << WriteHtmlCell(SleeperTypeName(r.value_original));
        out.RowEnd();
    }
}

void WriteRepairs(VReportOut& out)
{
    out << L"<table><thead><tr><th>Коорд. начала</th><th>Коорд. конца</th>"
           L"<th>Дата начала</th><th>Дата конца</th><th>Тип ремонта</th></tr></thead><tbody>";
    out.NewLine();
    for (const VAprinfoRepairRecord& r : out.aprinfo.repairList)
    {
        if (!r.isThere)
            continue;
        // The date texts are built by the date class and go into plain cells; the repair's
        // description comes from outside and takes the escaping left cell.
        out.RowStart().BeginEndCells(r).Cell(r.start_date.RuDateW()).Cell(r.end_date.RuDateW());
        out.LeftTextCell(r.type_descr);
        out.RowEnd();
    }
}

void WriteTestruns(VReportOut& out)
{
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th>"
           L"<th>Дата начала</th><th>Дата конца</th>"
           L"<th>Тип машины</th><th>Скорость</th></tr></thead><tbody>";
    out.NewLine();
    for (const VAprinfoTestrunRecord& r : out.aprinfo.testrunList)
    {
        if (!r.isThere)
            continue;
        out.RowStart().BeginEndCells(r) << WriteHtmlCell(r.date_start.RuDateW())
                                        << WriteHtmlCell(r.date_end.RuDateW())
                                        << TestrunMachineCell(r.machine)
                                        << WriteHtmlCell(r.spd.ToString());
        out.RowEnd();
    }
}

void WriteEqualizingDevices(VReportOut& out)
{
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th><th>Тип</th></tr></thead><tbody>";
    out.NewLine();
    const VAprinfo& a = out.aprinfo;
    for (const VAprinfoChamJointRecord& r : a.chamJointList)
    {
        // A value of 0 stands for no device and gives no row; this list is filtered by value and
        // not by isThere.
        if (r.value == 0)
            continue;
        out << L"<tr><td>" << a.GetRealCoord(r.base) << L"</td>";
        out.Cell(a.GetRealCoord(r.end));
        out << L"<td>" << r.GetKindText() << L"</td></tr>";
        out.NewLine();
    }
}

void WriteInsulatingJoints(VReportOut& out)
{
    WriteLabelTableHead(out);
    for (const VAprinfoBasicLabel& r : out.aprinfo.insJointList)
        WriteLabelRow(out, r.coord);
}

void WriteSwitchOverPoints(VReportOut& out)
{
    WriteLabelTableHead(out);
    // Item 0 is never printed: three stretches give two rows, and a list of one or none leaves
    // just the head, as the loop starts at 1.
    const auto& list = out.aprinfo.chrouteList;
    // Each line is where a stretch begins after the one before it.
    for (size_t i = 1; i < list.GetCount(); ++i)
        WriteLabelRow(out, list.GetItem(i).base);
}

void WriteTraffic(VReportOut& out)
{
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th>"
           L"<th>Грузонапряженность,<br>млн.т.бр.</th></tr></thead><tbody>";
    out.NewLine();
    // Two decimals from here on, so 12.5 prints as 12.50. It is set before the loop, so the
    // notation also changes for later sections when the list is empty.
    out.SetFixed(2);
    const VAprinfo& a = out.aprinfo;
    for (const VAprinfoTrafficRecord& r : a.trafficList)
    {
        out << L"<tr><td class=left>" << a.GetRealCoord(r.base) << L"</td>"
            << L"<td class=left>" << a.GetRealCoord(r.end) << L"</td>"
            << L"<td>" << r.traffic << L"</td></tr>";
        out.NewLine();
    }
}

void WriteRfidLabels(VReportOut& out)
{
    out << L"<table><thead><tr><th>Координата<th>Имя</th></tr></thead><tbody>";
    out.NewLine();
    const VAprinfo& a = out.aprinfo;
    for (const VAprinfoRFID& r : a.rfidList)
    {
        out << L"<tr><td class=left>" << a.GetRealCoord(r.coord) << L"</td><td>";
        // The name is outside text, so it passes through Text; the tags around it are inserted
        // directly and must not be escaped.
        out.Text(r.name) << L"</td></tr>";
        out.NewLine();
    }
}

void WriteSubgrades(VReportOut& out)
{
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th><th>Описание</th></tr>"
           L"</thead><tbody>";
    out.NewLine();
    const VAprinfo& a = out.aprinfo;
    for (const VAprinfoObjectDescrRecord& r : a.subgradeList)
    {
        if (!r.isThere)
            continue;
        out << L"<tr><td class=left>" << a.GetRealCoord(r.base) << L"</td>";
        out.CoordCell(r.end) << L"<td>";
        out.Text(r.descr) << L"</td></tr>";
        out.NewLine();
    }
}

void WriteGnssLabels(VReportOut& out)
{
    out << L"<table><thead><tr><th>Координата</th><th>Широта</th>"
           L"<th>Минута шир</th><th>D шир</th><th>Долгота</th>"
           L"<th>Минута долг</th><th>D долг</th><th>Высота, м</th>"
        << WriteHtmlRowEnd() << L"</thead><tbody>";
    out.NewLine();
    const VAprinfo& a = out.aprinfo;
    for (const VAprinfoGNSSLabel& r : a.gnssList)
    {
        // Set inside the loop: an empty list leaves the number notation as the section before had
        // it, while one label is enough to leave six decimals in force afterwards.
        out.SetFixed(6);
        const double latMinute = VAprinfoGNSSLabel::NearestMinute(r.latitude);
        const double longMinute = VAprinfoGNSSLabel::NearestMinute(r.longitude);
        out << L"<tr><td class=left>" << a.GetRealCoord(r.coord) << L"</td>";
        // The D columns are the nearest minute less the label's own value, so they are negative
        // when the label lies above that minute: 55.750000 less 55.751200 gives -0.001200.
        out.Cell(r.latitude).Cell(latMinute).Cell(latMinute - r.latitude);
        out.Cell(r.longitude).Cell(longMinute).Cell(longMinute - r.longitude);
        out.Cell(r.altitude) << WriteHtmlRowEnd();
        out.NewLine();
    }
}

} // namespace aprreport
