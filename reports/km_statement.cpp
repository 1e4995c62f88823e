/*
 * Turns one finished km into HTML for the km statement: a table head, and a row whose cells must
 * follow the head's column order. A record keeps its own km data, and when built with a situation
 * it turns the uninspected length into one excluded range at one end of the km. The checked share
 * and the optional position columns are derived from that range, while counts, scores and notes
 * come straight from the km data. Head and rows need the same extra flag, or their column counts
 * differ.
 */
#include "reports/km_statement.h"

#include "calclib/dataset/html_writer.h"
#include "calclib/dataset/parameter_vocabulary.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace
{
// The combined columns of the statement, matched by base kind.
const VOverstepTypeSet StatementRihtTypes = {5, 6};
const VOverstepTypeSet StatementPitTypes = {13, 14, 92};
// Kinds 84 and 85 count here but have no column of their own, so Итого can exceed the sum of the
// six columns before it.
const VOverstepTypeSet StatementTotalTypes = {2, 1, 9, 84, 85, 11, 5, 6, 13, 14, 92};
// Shares no kind with StatementTotalTypes, so no overstep is counted in both halves of the "4ст. /
// сочет." cell.
const VOverstepTypeSet StatementOtherTypes = {
    10, 3,  19, 56,  57,  58,  59, 7,  8,  74, 12, 37,    38,    17,
    101, 102, 103, 104, 18, 21, 22, 4, 88, 89, 90, 20101, 20100};

// Kinds of the single-kind columns Суж, Уш, У, П.
constexpr uint32_t STATEMENT_SINGLE_KINDS[] = {2, 1, 9, 11};

std::wstring StatementGradeLetter(int32_t grade)
{
    switch (grade)
    {
    case 2:
        return L"Н";
    case 3:
        return L"У";
    case 4:
        return L"Х";
    case 5:
        return L"О";
    default:
        return L"-";
    }
}

void PutStatementCounts(std::wostream& out, uint64_t second, uint64_t third)
{
    out << L"<td class=center>" << FormatStatementCount(second) << L"&nbsp;/&nbsp;"
        << FormatStatementCount(third) << WriteHtmlCellEnd() << L'\n';
}

// The notes of one group: the overstep texts, or a dash when there are none.
std::wstring StatementNote(const VRTKmData& km, const VOverstepTypeSet& types)
{
    const std::wstring text = km.FormatOverstepSummary(types);
    // Only the overstep text is escaped; the dash is an HTML entity and would show literally if it
    // were escaped too.
    return text.empty() ? L"&ndash;" : EscapeHtmlText(text);
}

// Whole metres toward zero, as the statement has always shown them.
long long StatementTrunc(double value)
{
    return static_cast<long long>(std::trunc(value));
}
} // namespace

std::wstring FormatStatementCount(uint64_t count)
{
    return count == 0 ? std::wstring(L"&nbsp;") : std::to_wstring(count);
}

// checkedRange is copied from kmRange, which relies on kmRange being declared first. With nothing
// excluded, the whole km counts as checked.
VKmStatementRecord::VKmStatementRecord(const VRTKmData& source)
    : kmNumber(source.GetKmNumber()), kmRange(source.GetBegin(), source.GetEnd()),
      checkedRange(kmRange), km(source)
{
}

VKmStatementRecord::VKmStatementRecord(const VRTKmData& source, const VSituation& situation)
    : VKmStatementRecord(source)
{
    // What was not inspected lies at the side of the km the car's own
    // frames do not reach: a ride that ends in a km leaves its end, one
    // that begins in a km its begin.
    const double unchecked = kmRange.GetLength() - source.GetCheckedLength(situation);
    // Written as a negated comparison so that a NaN length also leaves the km without an excluded
    // range.
    if (!(unchecked > 0))
        return;
    bool missingAtBegin = false;
    const auto [first, last] = source.GetOwnFrameRange(situation);
    // last is one past the final own frame. With no own frames the flag stays false and the gap is
    // put at the end of the km.
    if (first < last)
    {
        const double a = source.frames[first]->absCoord;
        const double b = source.frames[last - 1]->absCoord;
        // The wider gap wins, and a tie goes to the end. For a km 5000 to 6000 with frames from
        // 5400 to 5990, the gaps are 400 and 10, so the begin is missing; a checked length of 590
        // then excludes 5000 to 5410.
        missingAtBegin = std::min(a, b) - kmRange.begin > kmRange.end - std::max(a, b);
    }
    if (missingAtBegin)
        excluded.emplace_back(kmRange.begin, kmRange.begin + unchecked);
    else
        excluded.emplace_back(kmRange.end - unchecked, kmRange.end);
}

VCoordRange VKmStatementRecord::GetShownRange() const
{
    double begin = checkedRange.begin;
    double end = checkedRange.end;
    // Only a range reaching a current end trims it; one lying inside is passed over here, though
    // GetCheckedLength still subtracts it.
    for (const VCoordRange& range : excluded)
        if (range.begin <= begin)
            begin = std::max(begin, range.end);
        else if (range.end >= end)
            end = std::min(end, range.begin);
    // Ranges that together cover the km could cross the ends, so the result collapses to an empty
    // range instead of a reversed one.
    return VCoordRange(begin, std::max(begin, end));
}

double VKmStatementRecord::GetCheckedLength() const
{
    double length = checkedRange.GetLength();
    // Each range is subtracted in full, so excluded ranges must not overlap or reach outside
    // checkedRange.
    for (const VCoordRange& range : excluded)
        length -= range.GetLength();
    return length;
}

VSpeeds VKmStatementRecord::GetRestrictionSpeeds() const
{
    return VSpeeds::Min(km.GetRestrictionSpeedsInTypes(AnpOverstepTypes),
                        km.GetRestrictionSpeedsInTypes(ExtraOverstepTypes),
                        km.GetRestrictionSpeedsInTypes(GeometryOverstepTypes));
}

std::wstring WriteKmStatementHeader(bool extra)
{
    std::wostringstream out;
    out << L"<thead>\n"
        << L"<tr><th rowspan=2>№ км</th><th rowspan=2>Пров.км</th>\n"
        << L"<th colspan=7>Кол-во отступлений<br>2ст. / 3ст.</th>\n"
        << L"<th rowspan=2>4ст. / сочет.<br>кривые<br>другие</th>\n"
        << L"<th rowspan=2>Баллы ГРК/Крв/Доп</th><th rowspan=2>Оценка</th>\n"
        << L"<th colspan=2>Скорость</th>\n"
        << L"<th rowspan=2>Примечания</th>";
    if (extra)
        out << L"<th rowspan=2>Начало абс.</th><th rowspan=2>Конец абс.</th>"
            << L"<th rowspan=2>Длина</th><th rowspan=2>Адм. подчинение</th>";
    // These nine cells fill the colspans of 7 and 2 above; the other columns span both rows and
    // need no cell here.
    out << L"\n</tr><tr>\n"
        << L"<th>Суж</th><th>Уш</th><th>У</th>\n"
        << L"<th>П</th><th>Пр</th><th>Р</th><th>Итого</th><th>Приказ</th><th>Ограничение</th>\n"
        << L"</thead>\n\n";
    return out.str();
}

std::wstring VKmStatementRecord::WriteKmStatementRow(bool extra) const
{
    std::wostringstream out;
    // Keeps the global locale from adding digit grouping or a decimal comma to the numbers.
    out.imbue(std::locale::classic());
    out << L"<tr" << (km.GetGrade() == 2 ? L" class=bad" : L"") << L">";
    out << L"<th>" << kmNumber << L"</th>";

    const double length = kmRange.GetLength();
    // The share of the km that was checked, such as 590 of 1000 m as 0.590; a km without length
    // gives 0.000 rather than a division by zero.
    out << L"<td class=center>" << std::fixed << std::setprecision(3)
        << (length > 0 ? GetCheckedLength() / length : 0.0) << WriteHtmlCellEnd() << L'\n';
    // Restores the default number format, so that floating values written later don't inherit
    // three fixed decimals.
    out.unsetf(std::ios::floatfield);
    out << std::setprecision(6);

    for (uint32_t kind : STATEMENT_SINGLE_KINDS)
        PutStatementCounts(out, km.SumAmount(kind, 2), km.SumAmount(kind, 3));
    for (const VOverstepTypeSet* types :
         {&StatementRihtTypes, &StatementPitTypes, &StatementTotalTypes})
        PutStatementCounts(out, km.SumAmountOfTypes(*types, 2), km.SumAmountOfTypes(*types, 3));

    out << L"<td class=center>" << FormatStatementCount(km.SumAmountOfTypes(StatementTotalTypes, 4))
        << L"&nbsp;/&nbsp;" << FormatStatementCount(km.SumAmountOfTypes(StatementOtherTypes, 0))
        << WriteHtmlCellEnd();
    out << L"<td class=center>" << km.GetScore() << L"/" << km.GetCurveScore() << L"/"
        << km.GetExtraScore() << WriteHtmlCellEnd();
    out << L"<td class=center>" << StatementGradeLetter(km.GetGrade()) << WriteHtmlCellEnd();
    out << L"<td class=center>" << km.speeds.GetMaxSpeed() << WriteHtmlCellEnd();
    const int32_t restriction = GetRestrictionSpeeds().GetMaxSpeed();
    // -1 is taken as no restriction and leaves the cell blank; a restriction of 0 is still
    // printed.
    if (restriction == -1)
        out << L"<td class=center>&nbsp;" << WriteHtmlCellEnd();
    else
        out << L"<td class=center>" << restriction << WriteHtmlCellEnd();
    out << L"<td class=left>" << L"<b>ГРК:</b> " << StatementNote(km, GeometryOverstepTypes)
        << L"<br>" << L"<b>Крв:</b> " << StatementNote(km, AnpOverstepTypes) << L"<br>"
        << L"<b>Доп:</b> " << StatementNote(km, ExtraOverstepTypes) << WriteHtmlCellEnd()
        << L'\n';
    if (extra)
    {
        // The part that was checked and its length, as the km workbook's
        // "Длина": a km the ride covered in part shows what it covered (its
        // row once paired the whole km's range with the part's length).
        const VCoordRange shown = GetShownRange();
        // Begin, end and length are truncated separately, so they can differ by a metre: 5410.6 to
        // 6000 shows 5410, 6000 and 589.
        out << L"<td class=center>" << StatementTrunc(shown.begin) << WriteHtmlCellEnd();
        out << L"<td class=center>" << StatementTrunc(shown.end) << WriteHtmlCellEnd();
        out << L"<td class=center>" << StatementTrunc(GetCheckedLength()) << WriteHtmlCellEnd();
        // Neither constructor fills adminSubordination, so the caller must set it before the row
        // is written or the cell stays empty.
        out << L"<td class=center>" << EscapeHtmlText(adminSubordination) << WriteHtmlCellEnd()
            << L'\n';
    }
    out << L"</tr>";
    return out.str();
}
