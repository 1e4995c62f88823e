// The per-km statement: the head, and rows of km records made by the km
// processor from oversteps on the synthetic way.
#include "reports/km_statement.h"

#include "baselib/text.h"
#include "calclib/tests/oversteps/km_test_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kmkit::Ov;

namespace
{
// Checks the statement's HTML text against expected strings. In the first test a list of oversteps
// becomes a km record through kmkit::Km4, the km record becomes a VKmStatementRecord, and that
// writes the row, which is compared whole. The helpers below build the cells that recur, so a case
// spells out only what sets it apart. The later tests look for fragments of the head and row and
// check the lengths, the last one starting from ride frames instead of oversteps.
class KmStatement : public ::testing::Test
{
protected:
    void SetUp() override { kmkit::Ground(); }
};
} // namespace

namespace
{
// What a zero count looks like in a cell, so an empty pair reads "&nbsp;&nbsp;/&nbsp;&nbsp;".
const std::wstring N = L"&nbsp;";

// One count cell: 2nd degree / 3rd degree.
std::wstring Counts(const std::wstring& second, const std::wstring& third)
{
    return L"<td class=center>" + second + L"&nbsp;/&nbsp;" + third + L"</td>\n";
}

// A row has seven pair cells before the 4th-degree cell. A case with nothing to count passes 7;
// one that writes the first four itself passes 3.
std::wstring NoCounts(int cells)
{
    std::wstring text;
    for (int i = 0; i < cells; ++i)
        text += Counts(N, N);
    return text;
}

// The 4th-degree / others cell, empty; it ends without a line feed.
const std::wstring NoFourth = L"<td class=center>&nbsp;&nbsp;/&nbsp;&nbsp;</td>";

// Each of the three note groups shows a dash when it has nothing to report.
const std::wstring NoNotes = L"<td class=left><b>ГРК:</b> &ndash;<br><b>Крв:</b> &ndash;<br>"
                             L"<b>Доп:</b> &ndash;</td>\n";

// The cells that end the row: begin, end and length in metres, then an empty one under the last
// column of the head. The line feed comes before the closing tag, and the comparison is exact, so
// it matters.
std::wstring Range(const std::wstring& begin, const std::wstring& end, const std::wstring& length)
{
    return L"<td class=center>" + begin + L"</td><td class=center>" + end +
           L"</td><td class=center>" + length + L"</td><td class=center></td>\n</tr>";
}
} // namespace

TEST_F(KmStatement, RowsOfKmRecords)
{
    struct Case
    {
        const char* name;
        // Left empty for a km without deviations.
        std::vector<Ov> oversteps;
        // Applied to the km record before the statement record is made.
        void (*adjust)(VRTKmData&);
        std::wstring row;
    };
    // The cells after the 4th degree when no penalty applies. Compare "grade 2", where a penalty
    // of 500 and a restriction change the first, second and fourth of them and mark the row as
    // bad.
    const std::wstring plain = L"<td class=center>0/0/0</td><td class=center>О</td>"
                               L"<td class=center>120</td><td class=center>&nbsp;</td>";
    // In "every column" the seventh pair is the total of the single kinds: 2nd degree 2+1+1+1+1 =
    // 6, with the amount of 2 counted as two, and 3rd degree 1+1+1+1 = 4. The 4th-degree cell
    // there shows one overstep of that degree and two others. In "begin 845.9" the bounds lose
    // their fraction instead of being rounded, giving 845 and 1845, while the length stays 1000.
    const Case cases[] = {
        {"no deviations", {}, nullptr,
         L"<tr><th>4</th><td class=center>1.000</td>\n" + NoCounts(7) + NoFourth + plain +
             NoNotes + Range(L"0", L"1000", L"1000")},
        {"grade 2", {Ov(1).Degree(4).Penalty(500).Restricted()}, nullptr,
         L"<tr class=bad><th>4</th><td class=center>1.000</td>\n" + NoCounts(7) +
             L"<td class=center>1&nbsp;/&nbsp;&nbsp;</td><td class=center>500/0/0</td>"
             L"<td class=center>Н</td><td class=center>120</td><td class=center>80</td>"
             L"<td class=left><b>ГРК:</b> пк6 V=60/- Уш   <br><b>Крв:</b> &ndash;<br>"
             L"<b>Доп:</b> &ndash;</td>\n" +
             Range(L"0", L"1000", L"1000")},
        // The failure blanks the combined columns and the 4th degree; the
        // single kinds still count.
        {"grk failure",
         {Ov(2).Degree(2), Ov(1).Degree(3), Ov(9).Degree(2), Ov(11).Degree(3), Ov(5).Degree(2),
          Ov(13).Degree(3), Ov(14).Degree(4), Ov(10035)},
         nullptr,
         L"<tr><th>4</th><td class=center>1.000</td>\n" + Counts(L"1", N) + Counts(N, L"1") +
             Counts(L"1", N) + Counts(N, L"1") + NoCounts(3) +
             L"<td class=center>&nbsp;&nbsp;/&nbsp;&nbsp;</td><td class=center>0/0/0</td>"
             L"<td class=center>-</td><td class=center>120</td><td class=center>&nbsp;</td>"
             L"<td class=left><b>ГРК:</b> отказ ГРК <br><b>Крв:</b> отказ ГРК <br>"
             L"<b>Доп:</b> отказ ГРК </td>\n" +
             Range(L"0", L"1000", L"1000")},
        {"every column",
         {Ov(2).Degree(2).Amount(2), Ov(1).Degree(3), Ov(9).Degree(2), Ov(11).Degree(3),
          Ov(5).Degree(2), Ov(6).Degree(3), Ov(13).Degree(3), Ov(92).Degree(2), Ov(84).Degree(2),
          Ov(14).Degree(4), Ov(3), Ov(10)},
         nullptr,
         L"<tr><th>4</th><td class=center>1.000</td>\n" + Counts(L"2", N) + Counts(N, L"1") +
             Counts(L"1", N) + Counts(N, L"1") + Counts(L"1", L"1") + Counts(L"1", L"1") +
             Counts(L"6", L"4") + L"<td class=center>1&nbsp;/&nbsp;2</td>" + plain + NoNotes +
             Range(L"0", L"1000", L"1000")},
        {"excluded", {Ov(2).Degree(2).Excluded(), Ov(5).Degree(3).Excluded()}, nullptr,
         L"<tr><th>4</th><td class=center>1.000</td>\n" + NoCounts(7) + NoFourth + plain + NoNotes +
             Range(L"0", L"1000", L"1000")},
        {"zero length", {}, [](VRTKmData& k) { k.km.end = k.km.base; },
         L"<tr><th>4</th><td class=center>0.000</td>\n" + NoCounts(7) + NoFourth + plain + NoNotes +
             Range(L"0", L"0", L"0")},
        {"begin 845.9", {}, [](VRTKmData& k) { k.km.base = 845.9; k.km.end = 1845.9; },
         L"<tr><th>4</th><td class=center>1.000</td>\n" + NoCounts(7) + NoFourth + plain + NoNotes +
             Range(L"845", L"1845", L"1000")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own km record, so an adjustment can't reach the next case.
        VRTKmData km = kmkit::Km4(c.oversteps);
        if (c.adjust)
            c.adjust(km);
        const VKmStatementRecord record(km);
        EXPECT_EQ(record.WriteKmStatementRow(true), c.row);
    }
}

TEST_F(KmStatement, HeadAndCheckedLength)
{
    const std::wstring head = WriteKmStatementHeader(true);
    const std::wstring start = L"<thead>\n<tr><th rowspan=2>№ км</th><th rowspan=2>Пров.км</th>\n";
    EXPECT_EQ(head.substr(0, start.size()), start);
    EXPECT_NE(head.find(L"<th rowspan=2>Примечания</th><th rowspan=2>Начало абс.</th>"
                        L"<th rowspan=2>Конец абс.</th><th rowspan=2>Длина</th>"
                        L"<th rowspan=2>Адм. подчинение</th>\n</tr><tr>\n"),
              std::wstring::npos);
    // The second head row stays open.
    const std::wstring end = L"<th>Приказ</th><th>Ограничение</th>\n</thead>\n\n";
    // The head must be at least as long as the expected ending; otherwise the unsigned subtraction
    // wraps and substr throws.
    EXPECT_EQ(head.substr(head.size() - end.size()), end);
    EXPECT_EQ(WriteKmStatementHeader(false).find(L"Начало абс."), std::wstring::npos);

    VKmStatementRecord record(kmkit::Km4());
    // Set after the record is made, so the length has to be worked out when asked for: 1000 - 250
    // - 100 = 650 m, which the row shows as 0.650 km.
    record.excluded = {VCoordRange(100, 350), VCoordRange(600, 700)};
    EXPECT_EQ(record.GetCheckedLength(), 650);
    EXPECT_NE(record.WriteKmStatementRow(false).find(L"<td class=center>0.650</td>"), std::wstring::npos);
    // Zero turns into a blank and not into "0", which keeps empty cells of the table quiet.
    EXPECT_EQ(FormatStatementCount(0), L"&nbsp;");
    EXPECT_EQ(FormatStatementCount(12), L"12");
}

TEST_F(KmStatement, AKmRiddenInPartShowsItsInspectedLength)
{
    // The last km of a ride, left after 750 m, was shown as 1.000 and
    // 1000 m here while the km workbook gave 0.75 and 750 m; then its row
    // paired the whole km's range (0-1000) with 750 m.
    const VSituation& situation = VSingleton<VSituation>::Instance();
    struct Case
    {
        // Where the ride starts and ends, in metres; an end above 1000 lies beyond the first km.
        double from, to;
        double checked;
        const wchar_t* share;
        // Begin, end and length must agree with each other: 1000 - 250 = 750 in the last case.
        const wchar_t* range;
    };
    // A ride to 750.25 counts as 750 whole metres, and one to 1100 is cut at the km's end, so 1000
    // are counted.
    const Case cases[] = {
        {0, 750.25, 750, L"<td class=center>0.750</td>",
         L"<td class=center>0</td><td class=center>750</td><td class=center>750</td>"},
        {0, 1100, 1000, L"<td class=center>1.000</td>",
         L"<td class=center>0</td><td class=center>1000</td><td class=center>1000</td>"},
        // A ride that began inside the km.
        {250, 1100, 750, L"<td class=center>0.750</td>",
         L"<td class=center>250</td><td class=center>1000</td><td class=center>750</td>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.from);
        // Two cases start at 0, so the start alone wouldn't tell which one failed.
        SCOPED_TRACE(c.to);
        // Frames every 0.25 m, as the car records them.
        const VRTKmData km = *kmkit::Process(kmkit::Frames(c.from, c.to, 0.25)).at(0);
        // Checks the km record first and ends the test on a mismatch, because the statement's
        // figures below are expected to equal this length.
        ASSERT_EQ(km.GetCheckedLength(situation), c.checked);
        const VKmStatementRecord record(km, situation);
        EXPECT_EQ(record.GetCheckedLength(), c.checked);
        const std::wstring row = record.WriteKmStatementRow(true);
        // Only the share and range cells are looked for, so the rest of the row may vary; on
        // failure the whole row is printed.
        EXPECT_NE(row.find(c.share), std::wstring::npos) << ToUtf8(row);
        EXPECT_NE(row.find(c.range), std::wstring::npos) << ToUtf8(row);
    }
}
