// The curve tables of one curve set (plan curves with their marks and radii,
// level curves with their marks, width and wear norms by plan element) and the
// control-area tables of the a-priori report.
#include "reports/aprinfo_report.h"

#include "baselib/way_texts.h"
#include "calclib/dataset/html_writer.h"

#include <cmath>

namespace
{

using aprreport::VReportOut;

// The anchor goes into the attribute without quotes, so it must not contain spaces; the title is
// written unescaped and has to be the report's own text. The arrow leads back to the element named
// "top" on the page.
void WriteCurveHeading(VReportOut& out, const std::wstring& anchor, const std::wstring& title)
{
    out << L"<h4>[<a name=" << anchor << L" href=\"#top\">&uArr;</a>] " << title << L"</h4>";
    out.NewLine();
}

// The words are in the genitive plural because both callers put them after "с учетом".
const wchar_t* CurveSourceWord(bool passport)
{
    return passport ? L"паспортных кривых" : L"фактических кривых";
}

// Writes one mark of a curve as a table row. The first and last marks have no radius; the marks
// between them go in pairs, each pair sharing one radius through cells two rows high. With six
// marks, rows 1 and 2 take radius 0, rows 3 and 4 radius 1, and rows 0 and 5 a filler.
void WritePlanCurveRow(VReportOut& out, const VAprinfoPlanCurve& curve, size_t number, size_t j)
{
    const auto& marks = curve.label;
    const VAprinfoCrvLabel& mark = marks[j];
    out << L"<tr><!-- #" << number << L": " << aprreport::Truncated(mark.coord) << L" -->"
        << L"<td class=left>" << out.aprinfo.GetRealCoord(mark.coord);
    // The distance from the previous mark, cut to whole metres: marks at 1200.0 and 1280.6 give
    // 80. The first mark has none before it.
    if (j > 0)
        out << L" (" << aprreport::Truncated(mark.coord - marks[j - 1].coord) << L" м)";
    out << L"</td><td>" << mark.value << L"</td>";
    // The filler spans the radius, both norms, the orientation and the angle. The caller's loop
    // guarantees at least one mark, so size() - 1 does not wrap around.
    if (j == 0 || j == marks.size() - 1)
        out << L"<td colspan=5>&nbsp;</td>";
    else if ((j - 1) % 2 == 0)
    {
        const size_t k = (j - 1) / 2;
        // What is written so far stays when the curve lacks this radius.
        out.Flush();
        // A curve of n marks needs (n - 1) / 2 radii in whole numbers: five or six marks need two.
        // The checked at() turns a shortage into an exception before any cell of the missing
        // radius is composed.
        const VAprinfoPlanRadius& radius = curve.radius.at(k);
        out << L"<td rowspan=2>" << radius.radius << L"</td>" << L"<td rowspan=2>"
            << radius.width << L"</td>" << L"<td rowspan=2>" << radius.wear << L"</td>";
        if (k == 0)
        {
            // Orientation and angle belong to the whole curve, so they are written once, in the
            // first pair, and reach down over two rows for each radius: two radii give a height of
            // 4.
            const size_t span = 2 * curve.radius.size();
            out << L"<td rowspan=" << span << L">" << SideToShortString(curve.orientation)
                << L"</td>" << L"<td rowspan=" << span << L">" << curve.GetAngle() << L"</td>";
        }
    }
    out << L"</tr>";
    out.NewLine();
}

void WritePlanCurves(VReportOut& out, const VAprinfoCurveSet& curves, const std::wstring& anchor,
                     bool passport)
{
    WriteCurveHeading(out, anchor,
                      std::wstring(L"Априорные кривые  - ") + (passport ? L"паспорт" : L"факт"));
    out << L"<table><thead><tr><th>К-та</th><th>Величина</th><th>Радиус</th><th>Норма ШК</th>"
        << L"<th>Норма износа</th><th>Ориентация</th><th>Угол</th></tr>";
    out.NewLine();
    const auto& list = curves.curvePlanList;
    // The index is used because the row's hidden comment carries it. It starts at 0 and also
    // counts absent curves, so it is the position in the list and not among the curves shown.
    for (size_t number = 0; number < list.GetCount(); ++number)
    {
        const VAprinfoPlanCurve& curve = list.GetItem(number);
        if (!curve.isThere)
            continue;
        // Each curve has its own table body; a cell's row span ends with its body, so the tall
        // cells of one curve cannot run into the next.
        out << L"<tbody>";
        for (size_t j = 0; j < curve.label.size(); ++j)
            WritePlanCurveRow(out, curve, number, j);
        out << L"</tbody>";
        out.NewLine();
    }
    out << L"</table>";
    out.NewLine(2);
}

void WriteLevelCurves(VReportOut& out, const VAprinfoCurveSet& curves, const std::wstring& anchor,
                      bool passport)
{
    WriteCurveHeading(out, anchor, std::wstring(L"Возвышение с учетом ") + CurveSourceWord(passport));
    out << L"<table><thead><tr><th>К-та</th><th>Величина</th></tr>";
    out.NewLine();
    // Adjacent curves share their joining point: it is written once.
    double lastCoord = 0.0;
    float lastValue = 0.0f;
    for (const VAprinfoLevelCurve& curve : curves.curveLevelList)
    {
        // Tested before the body is opened, so a curve without marks leaves no empty group in the
        // table.
        if (curve.label.empty())
            continue;
        out << L"<tbody>";
        for (size_t j = 0; j < curve.label.size(); ++j)
        {
            const VAprinfoCrvLabel& mark = curve.label[j];
            // Only a curve's first mark can be dropped, and only if coordinate and value both
            // equal the last one written. After 1500 with 40, a curve starting at 1500 with 40
            // skips that row; one starting at 1500 with 45 keeps it, which shows the step.
            if (j == 0 && mark.coord == lastCoord && mark.value == lastValue)
                continue;
            // The absolute coordinate goes into a hidden comment beside the visible way
            // coordinate.
            out << L"<tr><td class=left>" << out.aprinfo.GetRealCoord(mark.coord) << L"<!-- "
                << mark.coord << L" --></td>" << L"<td>" << mark.value << L"</td></tr>";
            out.NewLine();
            lastCoord = mark.coord;
            lastValue = mark.value;
        }
        out << L"</tbody>";
        out.NewLine();
    }
    out << L"</table>";
    out.NewLine(2);
}

// The plan-element status of a width record.
std::wstring WidthStatusText(const VAprinfoWidthRecord& r)
{
    switch (r.zlType)
    {
    case 0:
        return L"не определено";
    case 1:
        return L"прямая";
    case 2:
        return L"внешняя переходная";
    case 3:
        // The sign of the radius gives the side and is removed from the number: -650.4 reads
        // R=650, left. Zero counts as right, and a radius that is not finite prints as 0.
        return L"круговая [R=" + std::to_wstring(aprreport::Truncated(std::fabs(r.Radius))) +
               (r.Radius < 0 ? L", левая]" : L", правая]");
    case 4:
        return L"внутренняя переходная";
    default:
        return std::wstring();
    }
}

void WriteWidthNormsByElement(VReportOut& out, const VAprinfoCurveSet& curves,
                              const std::wstring& anchor, bool passport)
{
    WriteCurveHeading(out, anchor,
                      std::wstring(L"Нормы ШК и износа с учетом ") + CurveSourceWord(passport));
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th><th>Статус эл. плана</th>"
           L"<th>ШК1/2</th><th>Износ1/2</th></tr></thead><tbody>";
    out.NewLine();
    for (const VAprinfoWidthRecord& r : curves.widthList)
    {
        // An asterisk after the status marks a record of no length, whose begin and end are equal.
        out << L"<tr><td class=left>" << out.aprinfo.GetRealCoord(r.base) << L"</td>"
            << L"<td class=left>" << out.aprinfo.GetRealCoord(r.end) << L"</td>"
            << L"<td class=left>" << WidthStatusText(r) << (r.base == r.end ? L"*" : L"")
            << L"</td><td>" << r.width_begin;
        // The second norm is added only when it differs from the first: 1520 at both ends prints
        // once, 1520 and 1524 print as 1520/1524. The wear below follows the same rule.
        if (r.width_end != r.width_begin)
            out << L"/" << r.width_end;
        out << L"</td><td>" << r.wear_begin;
        if (r.wear_end != r.wear_begin)
            out << L"/" << r.wear_end;
        out << L"</td></tr>";
        // Hands over each row without a line end, so the rows follow one another on one line of
        // the page.
        out.Flush();
    }
    out << L"</tbody></table>";
    out.NewLine(2);
}

} // namespace

// The sections come in the fixed order plan, level, width, whatever the flags. Because the plan
// part comes first, an exception from it also keeps the other two from being written.
void WriteAprinfoCurvesHtml(const VAprinfoCurveSet& curves, VUtf8Writer& writer, bool plan,
                            const std::wstring& planAnchor, bool level,
                            const std::wstring& levelAnchor, bool width,
                            const std::wstring& widthAnchor, bool passport,
                            const VAprinfo& aprinfo)
{
    VReportOut out(aprinfo, writer);
    if (plan)
        WritePlanCurves(out, curves, planAnchor, passport);
    if (level)
        WriteLevelCurves(out, curves, levelAnchor, passport);
    if (width)
        WriteWidthNormsByElement(out, curves, widthAnchor, passport);
    out.Flush();
}

void WriteCheckSectionsHtml(const VAprinfo& aprinfo, VUtf8Writer& writer, int32_t type,
                            const std::wstring& anchor, const std::wstring& title)
{
    VReportOut out(aprinfo, writer);
    out << L"<h4>[<a name=\"" << anchor << L"\" href=\"#top\">&uArr;</a>] " << title << L"</h4>";
    out.NewLine();
    out << L"<table><thead><tr><th>Начало</th><th>Конец</th>"
        << L"<th>МО</th><th>СКО</th></tr></thead><tbody>";
    out.NewLine();
    // A lookup with find() adds no entry for an unknown type; the section then still appears, with
    // its heading and an empty table.
    const auto found = aprinfo.checkSections.find(type);
    if (found != aprinfo.checkSections.end())
        for (const VAprinfoControlAreaRecord& r : found->second)
        {
            if (!r.isThere)
                continue;
            out << WriteHtmlRowStart();
            // The row tags come from the HTML helpers and the cells from VReportOut; mean and
            // deviation take the number format in force on the writer at this moment.
            out.CoordCell(r.base).CoordCell(r.end).Cell(r.mo).Cell(r.sko) << WriteHtmlRowEnd();
            out.NewLine();
        }
    out << L"</tbody></table>";
    out.NewLine(2);
}
