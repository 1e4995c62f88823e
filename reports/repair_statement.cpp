/*
 * Builds the repair statement as HTML text in memory, one block after another on a single stream
 * that is returned as a string. The full statement writes the way heading, takes in the summary
 * lines as a ready string, and then adds the tables in a fixed order. Apart from the speed table,
 * a table whose list is empty is left out together with its heading. Nothing is kept between
 * calls, so the same project gives the same text each time.
 */
#include "reports/repair_statement.h"

#include "baselib/way_texts.h"
#include "calclib/dataset/html_writer.h"

#include <locale>
#include <sstream>

namespace
{

// A new stream takes the global locale, which may group digits or use a decimal comma. The classic
// locale keeps numbers plain, so a radius of 1200 is written as 1200 whatever the program has set
// globally.
std::wostringstream NewStatementStream()
{
    std::wostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

// Writes one table of marks, or nothing at all for an empty list, so the caller needs no check of
// its own. The heading is put out unescaped because it carries its own tags; pass only literal
// markup here, not text from the database.
void WriteRepairProfileMarks(std::wostringstream& out, const wchar_t* heading,
                       const std::vector<VRepairProfileMark>& marks)
{
    if (marks.empty())
        return;
    out << heading << L"<table><thead>" << L'\n'
        << L"<tr><th>Координата</th><th>Профиль</th></tr></thead><tbody>" << L'\n';
    for (const VRepairProfileMark& m : marks)
        out << L"<tr><td>" << WayCoordToString(m.coord) << L"</td>" << L"<td>" << m.value
            << L"</td></tr>" << L'\n';
    out << L"</tbody></table>" << L'\n' << L'\n';
}

} // namespace

// Uses a stream of its own and returns bare lines, each ended by a line break tag, with no
// enclosing paragraph. That lets the caller place them inside a paragraph it has already opened.
std::wstring WriteRepairSummaryHtml(const VAprinfoRepairProject& project)
{
    std::wostringstream out = NewStatementStream();
    out << L"<b>Дата начала/конца ремонта:</b> " << project.startDate.RuDateW() << L" - "
        << project.endDate.RuDateW() << L"<br>" << L'\n';
    out << L"<b>Границы ремонта:</b> " << WayRangeToString(project.section) << L"<br>" << L'\n';
    out << L"<b>Тип ремонта:</b> " << EscapeHtmlText(project.repairType) << L"<br>" << L'\n';
    return out.str();
}

std::wstring WriteRepairDesignHtml(const VAprinfoRepairProject& project, bool page)
{
    std::wostringstream out = NewStatementStream();
    // The cell tags are the same for the whole statement, so they are made once and reused in the
    // rows below.
    const std::wstring td = WriteHtmlDataCellStart(L"");
    const std::wstring tdEnd = WriteHtmlCellEnd();
    if (page)
        out << WriteHtmlHead(L"Информация о проектных данных ремонта", L"", 1);
    out << L"<p><b>Направление/путь:</b> " << EscapeHtmlText(project.dirCode) << L"-"
        << EscapeHtmlText(project.wayName) << L" (" << EscapeHtmlText(project.dirName)
        << L")<br>" << L'\n';
    // Lands inside the paragraph opened just above, which is closed after the repair's ID.
    out << WriteRepairSummaryHtml(project);
    out << L"<b>Категория пути до/после ремонта:</b> " << EscapeHtmlText(project.categoryBefore)
        << L"/" << EscapeHtmlText(project.categoryAfter) << L"<br>" << L'\n';
    out << L"<b>ID ремонта в базе данных:</b> " << project.id << L"</p>" << L'\n' << L'\n';

    out << L"<h4>Проектные скорости</h4><table><thead>" << L'\n'
        << L"<tr><th>Начало участка</th><th>Конец участка</th><th>Скорости</th></tr></thead>"
           L"<tbody>"
        << L'\n';
    for (const VRepairSpeedSection& s : project.speeds)
    {
        // A section without a main speed gets no row. The table head is already out by then, so a
        // project with no such speeds still shows an empty table.
        if (!s.spd.HasMainSpeed())
            continue;
        out << L"<tr>" << td << WayCoordToString(s.start) << tdEnd << td
            << WayCoordToString(s.end) << tdEnd << td << s.spd.ToLongString() << tdEnd << L"</tr>"
            << L'\n';
    }
    out << L"</tbody></table>" << L'\n' << L'\n';

    if (!project.curves.empty())
    {
        out << L"<h4>Проектные кривые</h4><table><thead>" << L'\n'
            << L"<tr><th>Начало участка</th><th>Конец участка</th><th>Первая<br>переходная</th>"
               L"<th>Вторая<br>переходная</th>"
            << L"<th>Возвышение</th><th>Радиус</th><th>Норма ШК</th><th>Ориентация</th>"
            << L"<th>Номер кривой</th><th>Количество радиусов</th></tr></thead><tbody>" << L'\n';
        // Each row must fill the ten columns of the head above in the same order; a new column
        // needs a change in both places.
        for (const VRepairDesignCurve& c : project.curves)
        {
            out << L"<tr>" << td << WayCoordToString(c.start) << tdEnd;
            // An end of exactly km 0, m 0 stands for no end and is shown as a dash. Both parts
            // must be zero: km 0, m 250 is still written as a coordinate.
            if (c.end.km == 0 && c.end.m == 0.0f)
                out << td << L"-" << tdEnd;
            else
                out << td << WayCoordToString(c.end) << tdEnd;
            out << td << c.transition1 << tdEnd << td << c.transition2 << tdEnd;
            out << td << c.level << tdEnd << td << c.radius << tdEnd << td << c.widthNorm << tdEnd;
            out << td << SideToShortString(c.orientation) << tdEnd;
            out << td << c.number << tdEnd << td << c.radiusCount << tdEnd << L"</tr>" << L'\n';
        }
        out << L"</tbody></table>" << L'\n' << L'\n';
    }

    if (!project.levelNorms.empty())
    {
        out << L"<h4>Нормы возвышения в прямых</h4><table><thead>" << L'\n'
            << L"<tr><th>Начало участка</th><th>Конец участка</th><th>Норма</th></tr></thead>"
               L"<tbody>"
            << L'\n';
        for (const VRepairLevelNorm& n : project.levelNorms)
            out << L"<tr>" << td << WayCoordToString(n.start) << tdEnd << td
                << WayCoordToString(n.end) << tdEnd << td << n.norm << tdEnd << L"</tr>" << L'\n';
        out << L"</tbody></table>" << L'\n' << L'\n';
    }

    // Both lists share one table form and differ only in heading; either may be missing without
    // affecting the other.
    WriteRepairProfileMarks(out, L"<h4>Опорные метки профиля</h4>", project.referenceProfileMarks);
    WriteRepairProfileMarks(out, L"<h4>Проектные метки профиля</h4>", project.designProfileMarks);

    if (!project.kmRatings.empty())
    {
        out << L"<h4>Оценка км</h4><table><thead>" << L'\n'
            << L"<tr><th rowspan=2>Километр</th><th colspan=3>Отступления</th>"
            << L"<th rowspan=2>Баллы</th><th rowspan=2>Оценка ГРК</th><th rowspan=2>Допустимая"
               L"<br>скорость</th></tr>"
            << L"<tr><th>2 степень</th><th>3 степень</th><th>4 степень</th></tr></thead><tbody>"
            << L'\n';
        // Seven cells per row match the two-row head: the kilometre, three degrees under the
        // common heading, then score, grade and speed.
        for (const VRepairKmRating& k : project.kmRatings)
            out << L"<tr>" << td << k.km << tdEnd << L"<td> " << k.degree2 << tdEnd << td
                << k.degree3 << tdEnd << td << k.degree4 << tdEnd << td << k.score << tdEnd << td
                << k.grade << tdEnd << td << k.speed << tdEnd << L"</tr>" << L'\n';
        out << L"</tbody></table>" << L'\n' << L'\n';
    }

    out << L"</p>" << L'\n' << L'\n';
    if (page)
        out << WriteHtmlEnd();
    return out.str();
}
