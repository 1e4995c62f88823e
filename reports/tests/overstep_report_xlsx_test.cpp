/*
 * Drives the overstep report with synthetic rides and checks the three workbooks it leaves on
 * disk, read back through a Python script. A test lays the ground (the singleton situation, with
 * its way and settings), turns a list of oversteps into km records, puts these into a report and
 * destroys the report, which writes the workbooks. ReadWorkbook then turns a workbook into typed
 * strings such as "n:600" that the test compares. The order matters: the ground comes before the
 * kms, whose coordinates depend on it, and the report has to be gone before its files are read.
 */
#include "reports/overstep_report_xlsx.h"

#include "calclib/tests/oversteps/km_test_kit.h"

#include "baselib/tests/log_capture.h"
#include "baselib/tests/temp_folder.h"
#include "baselib/text.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
// A workbook as openpyxl reads it back (tests/data/xlsx_dump.py).
struct VXlsxReadBack
{
    // Stays empty when the reading script could not be started, so the comparison with "ok" fails
    // in that case too.
    std::string zip;
    // The number of sheets and the name, joined by a blank: "1 Sheet1".
    std::string sheets;
    // "row col" -> "n:<number>" or "s:<text>".
    std::map<std::pair<int, int>, std::string> cells;
    // One past the highest row that holds a cell, the heading included: a workbook with headings
    // alone has 1.
    int rows = 0;

    // Gives "" for a cell that the dump does not list. A listed cell has at least its type letter
    // and a colon, so the two cannot be confused.
    std::string Cell(int row, int col) const
    {
        const auto it = cells.find({row, col});
        return it == cells.end() ? std::string() : it->second;
    }
    // The cells of a row up to its last one; empty cells as "".
    std::vector<std::string> Row(int row) const
    {
        // A row without cells keeps -1, the loop below makes no pass and the result is an empty
        // vector.
        int last = -1;
        for (const auto& [at, value] : cells)
            if (at.first == row)
                last = std::max(last, at.second);
        std::vector<std::string> out;
        // Gaps before the last cell are filled with "", so an index in the result is the column.
        // Cells in columns 0 and 2 give three entries.
        for (int c = 0; c <= last; ++c)
            out.push_back(Cell(row, c));
        return out;
    }
};

// Collects the whole output of the script first and parses it afterwards, line by line, as fields
// parted by tabs. Rows and columns count from 0, the heading being row 0.
VXlsxReadBack ReadWorkbook(const std::string& path)
{
    VXlsxReadBack book;
    // The error stream is merged into the output: the lines of a Python traceback have no place in
    // the format and end up in ADD_FAILURE below, where they can be read. The quotes keep a path
    // with blanks in one argument.
    const std::string command =
        "/usr/bin/python3 " TEST_DATA_DIR "/xlsx_dump.py '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return book;
    std::string out;
    char buffer[4096];
    // A pipe may hand over less than a full buffer before its end, so reading goes on until
    // nothing comes; just the n bytes received are appended.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    pclose(pipe);
    size_t at = 0;
    for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    {
        const std::string line = out.substr(at, end - at);
        std::vector<std::string> parts;
        size_t from = 0;
        // Splits at the first three tabs at most. A tab inside a cell's text thus stays in the
        // fourth part: "3", "10", "s" and "a<tab>b" for a text of a, tab, b.
        for (size_t tab; parts.size() < 3 && (tab = line.find('\t', from)) != std::string::npos;
             from = tab + 1)
            parts.push_back(line.substr(from, tab - from));
        parts.push_back(line.substr(from));
        if (parts[0] == "ZIP")
            book.zip = parts[1];
        else if (parts[0] == "SHEETS")
            book.sheets = parts[1] + " " + parts[2];
        else if (parts.size() == 4)
        {
            // A cell line with 1, 12, n and 1535 is stored under {1, 12} as "n:1535" and raises
            // rows to at least 2.
            const int row = std::stoi(parts[0]);
            book.cells[{row, std::stoi(parts[1])}] = parts[2] + ":" + parts[3];
            book.rows = std::max(book.rows, row + 1);
        }
        else
            ADD_FAILURE() << line;
    }
    return book;
}

// The form of a text cell in the dump. The report writes some figures as text, the km and the
// metre among them, and these are expected through S as well.
std::string S(const std::wstring& text)
{
    return "s:" + ToUtf8(text);
}

std::vector<std::string> Texts(const std::vector<std::wstring>& texts)
{
    std::vector<std::string> out;
    for (const std::wstring& t : texts)
        out.push_back(S(t));
    return out;
}

// The first 16 columns. The bare column numbers in the tests count along this list from 0: 8 is
// the km, 9 the metre, 14 the degree, 15 the penalty. Columns that depend on the settings start at
// 16.
const std::vector<std::wstring> OVERSTEP_HEADING = {
    L"Код дороги", L"Код направления", L"Специализация линии", L"Класс пути", L"Дистанция",
    L"Дата проверки", L"№ ПС", L"№ Пути", L"Км", L"м", L"Тип", L"Норма", L"Величина",
    L"Длина", L"Степень", L"Балл"};
const std::vector<std::wstring> CONTROL_HEADING = {
    L"№", L"Начало км;м", L"Конец км;м", L"Параметр", L"Величина факт/пасп", L"Разница",
    L"Результат контроля"};
const std::vector<std::wstring> KM_HEADING = {
    L"№ км", L"Пров. км", L"Длина", L"Баллы (ГРК)", L"Баллы (крив.)", L"Баллы (доп.)",
    L"Скорости", L"Ограничения", L"Оценка", L"Комментарий"};

// Takes its first list by value, so the shared heading constants stay as they are.
std::vector<std::wstring> Join(std::vector<std::wstring> a, const std::vector<std::wstring>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The synthetic way with its first km cut to [400, 1000), 600 m, and one
// track division throughout (a division boundary splits a km record).
void XlsxGround(const rtkit::Settings& detect = {})
{
    // Comes before the way is replaced below, so that the cut way is the one in force when the kms
    // are made.
    kmkit::Ground(detect);
    VAprinfo a = sitfix::MakeAprinfo();
    // The cut moves the metres shown: coordinate 700 is metre 700 - 400 = 300 of km 4, the value
    // that the tests expect in column 9.
    a.kmList.GetItem(0) = sitfix::Km(4, 400, 1000);
    a.divisionList.Clear();
    a.divisionList.Add(sitfix::Division(0, 3000, L"12", L"3"));
    // Assigned in place, as the code under test reaches the situation through the same singleton.
    VSituation& current = VSingleton<VSituation>::Instance();
    current = VSituation(a);
    // Set after the assignment, which replaces the state of the whole object.
    current.SetInitialized();
}

// Km 4 (600 m, ridden from end to end) and km 5 (987 m of its 1000).
std::vector<VRTKmDataPtr> XlsxKms(const std::vector<kmkit::Ov>& oversteps = {})
{
    // The frames of both kms go into one list in riding order, and Process makes the km records
    // from it. The second stretch ends short of 2000, which is why KmSummaries expects 987 m for
    // km 5.
    std::vector<VRtParameterPtr> frames = kmkit::Frames(400, 1000, 0.5);
    for (const VRtParameterPtr& f : kmkit::Frames(1000, 1988, 1))
        frames.push_back(f);
    return kmkit::Process(frames, kmkit::MakeAll(oversteps));
}

// Gives each test a folder of its own, so workbooks of different tests cannot be mistaken for one
// another.
class OverstepReportXlsx : public ::testing::Test
{
protected:
    // The "ride" here has to match the name given to the report in MakeReport: File("_km.xlsx") is
    // the path of ride_km.xlsx.
    std::string File(const char* suffix) const { return dir.File("ride" + std::string(suffix)); }
    // Returned by pointer because the end of the report is what writes the workbooks: a test calls
    // reset() at the moment it wants them.
    std::unique_ptr<VOverstepReportXLSX> MakeReport() const
    {
        return std::make_unique<VOverstepReportXLSX>(dir.Wide(), L"ride");
    }

    TempFolder dir;
};
} // namespace

TEST_F(OverstepReportXlsx, ARideWithoutKmsGivesThreeWorkbooksWithHeadingsOnly)
{
    XlsxGround();
    // Made and destroyed at once, without a single Put.
    MakeReport().reset();
    // With no km put, the columns of speeds and restrictions are missing, and the four closing
    // headings follow the common 16 directly.
    const struct
    {
        const char* suffix;
        std::vector<std::wstring> heading;
    } books[] = {
        {"_oversteps.xlsx", Join(OVERSTEP_HEADING, {L"Радиус", L"Уровень", L"Стрелка", L"Комментарий"})},
        {"_control.xlsx", CONTROL_HEADING},
        {"_km.xlsx", KM_HEADING},
    };
    for (const auto& b : books)
    {
        SCOPED_TRACE(b.suffix);
        const VXlsxReadBack book = ReadWorkbook(File(b.suffix));
        EXPECT_EQ(book.zip, "ok");
        EXPECT_EQ(book.sheets, "1 Sheet1");
        EXPECT_EQ(book.Row(0), Texts(b.heading));
        EXPECT_EQ(book.rows, 1);
    }
}

TEST_F(OverstepReportXlsx, OverstepsAreListedByKindAndExclusionSortedByCoordinate)
{
    using kmkit::Ov;
    // The instruction decides which train categories get columns, and so the width of the heading,
    // while the rows listed stay the same in both cases.
    const struct
    {
        const char* name;
        std::wstring instruction;
        std::vector<std::wstring> categories;
    } cases[] = {
        {"ЦП-617", L"ЦП-617", {L"пасс", L"груз", L"прж"}},
        {"ЦДИ-436/р leaves out category 2", L"ЦДИ-436/р", {L"пасс", L"груз"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XlsxGround({{L"INSTRUCTION", c.instruction}});
        auto report = MakeReport();
        // Of these five oversteps the ones at 700 and 650 count as rows. They are given against
        // the order of the coordinate.
        for (const VRTKmDataPtr& km : XlsxKms({
                 Ov(1).At(700).Degree(2).Value(1536, 4).Penalty(5),
                 Ov(2).At(600).Excluded(),                        // another reason: left out
                 Ov(1).At(650).Value(1535, 2).Speeds(VSpeeds(120, 80, 70)),
                 Ov(7).At(620),                                   // not a listed kind
                 Ov(44).At(630).Value(1.1),                       // a control result only
             }))
            report->Put(km);
        // Excluded with the two reasons that keep an overstep listed.
        auto kept = kmkit::Make(Ov(2).At(550).Value(std::nan("")));
        kept->Exclude(L"Не оценивается");
        auto close = kmkit::Make(Ov(5).At(1500));
        close->Exclude(L"Близкое к предельному");
        auto other = kmkit::Make(Ov(5).At(1400));
        // The trailing blank makes this a different reason. It is not among the two that keep an
        // overstep listed, so the one at 1400 is left out.
        other->Exclude(L"Не оценивается ");
        // A second batch over the same stretch: its overstep at 550 has to come before rows of the
        // first batch, so sorting within one Put would not be enough.
        for (const VRTKmDataPtr& km : kmkit::Process(kmkit::Frames(400, 1990, 10), {close, kept, other}))
            report->Put(km);
        // Two from the first batch (650, 700) and two from the second (550, 1500). Checked while
        // the report still exists.
        ASSERT_EQ(report->GetOverstepCount(), 4u);
        report.reset();

        const VXlsxReadBack book = ReadWorkbook(File("_oversteps.xlsx"));
        EXPECT_EQ(book.zip, "ok");
        std::vector<std::wstring> heading = OVERSTEP_HEADING;
        // The speeds of the categories come first, then their restrictions. Three categories take
        // columns 16 to 18 and 19 to 21, and the radius follows at 22; with two categories it
        // stands at 20.
        for (const std::wstring& name : c.categories)
            heading.push_back(L"Скор. " + name);
        for (const std::wstring& name : c.categories)
            heading.push_back(L"Огр. " + name);
        EXPECT_EQ(book.Row(0), Texts(Join(heading, {L"Радиус", L"Уровень", L"Стрелка", L"Комментарий"})));
        ASSERT_EQ(book.rows, 5);
        // Sorted by coordinate: 550, 650, 700, 1500.
        const int type = 10, norma = 11, value = 12, length = 13, penalty = 15;
        EXPECT_EQ(book.Cell(1, type), S(L"Суж"));
        EXPECT_EQ(book.Cell(2, type), S(L"Уш"));
        EXPECT_EQ(book.Cell(3, type), S(L"Уш"));
        EXPECT_EQ(book.Cell(4, type), S(L"Пр.лв"));
        EXPECT_EQ(book.Cell(1, value), "") << "a value that is no number";
        EXPECT_EQ(book.Cell(2, value), "n:1535");
        EXPECT_EQ(book.Cell(3, value), "n:1536");
        // The 4 is the second argument of Value(1536, 4).
        EXPECT_EQ(book.Cell(3, length), "n:4");
        EXPECT_EQ(book.Cell(3, norma), "n:0");
        EXPECT_EQ(book.Cell(3, penalty), "n:5");
        EXPECT_EQ(book.Cell(3, 8), S(L"4"));
        // 700 - 400, counted from the start of the cut km.
        EXPECT_EQ(book.Cell(3, 9), S(L"300"));
        EXPECT_EQ(book.Cell(3, 14), S(L"2"));
        // The first speed column, with the first figure of VSpeeds(120, 80, 70).
        EXPECT_EQ(book.Cell(2, 16), S(L"120"));
    }
}

// The rows wait in a temporary file, most read back at one go: rows longer
// than that read come back whole, in the order of the coordinate.
TEST_F(OverstepReportXlsx, LongRowsComeBackWhole)
{
    using kmkit::Ov;
    XlsxGround();
    // 40,000 bytes in UTF-8, below a cell's limit of 32,767 characters.
    const std::wstring longComment(20000, L'ж');
    auto report = MakeReport();
    // A long row stands between two short ones both as listed and by coordinate, so a row cut
    // short or run together would also spoil its neighbours. The "!" tells the two long ones
    // apart.
    for (const VRTKmDataPtr& km : XlsxKms({
             Ov(1).At(700).Comment(L"после"),
             Ov(1).At(650).Comment(longComment),
             Ov(1).At(600).Comment(L"до"),
             Ov(1).At(1500).Comment(longComment + L"!"),
         }))
        report->Put(km);
    report.reset();

    const VXlsxReadBack book = ReadWorkbook(File("_oversteps.xlsx"));
    ASSERT_EQ(book.rows, 5);
    // The comment is the last column in every setting, while its number changes with the
    // categories, so it is found from the heading.
    const int comment = static_cast<int>(book.Row(0).size()) - 1;
    EXPECT_EQ(book.Cell(1, comment), S(L"до"));
    EXPECT_EQ(book.Cell(2, comment), S(longComment));
    EXPECT_EQ(book.Cell(3, comment), S(L"после"));
    EXPECT_EQ(book.Cell(4, comment), S(longComment + L"!"));
    EXPECT_EQ(book.Cell(3, 8), S(L"4"));
    EXPECT_EQ(book.Cell(3, 9), S(L"300"));
}

// Thousands of rows listed from the far end of the ride back: every one
// reaches the workbook once, in the order of the coordinate (the rows of one
// metre in any order).
TEST_F(OverstepReportXlsx, RowsListedFromTheFarEndComeBackInOrder)
{
    using kmkit::Ov;
    XlsxGround();
    // At 0.18 m apart the last one, i = 8241, lies at 1987.01 - 1483.38 = 503.63, still within km
    // 4. The rows therefore cover both kms.
    constexpr int count = 8192 + 50;
    std::vector<Ov> oversteps;
    for (int i = 0; i < count; ++i)
        // Never half a metre: the rows of a metre and the metre shown round
        // apart there.
        oversteps.push_back(Ov(1).At(1987.01 - i * 0.18).Comment(std::to_wstring(i)));
    auto report = MakeReport();
    for (const VRTKmDataPtr& km : XlsxKms(oversteps))
        report->Put(km);
    ASSERT_EQ(report->GetOverstepCount(), uint64_t(count));
    report.reset();

    const VXlsxReadBack book = ReadWorkbook(File("_oversteps.xlsx"));
    ASSERT_EQ(book.rows, count + 1);
    const int comment = static_cast<int>(book.Row(0).size()) - 1;
    // The comment of each row is its index in the list, which makes lost, doubled and foreign rows
    // traceable.
    std::vector<bool> seen(count, false);
    // Counted rather than expected row by row: a wrong order would otherwise give thousands of
    // failures.
    int twice = 0, unknown = 0, backwards = 0;
    int before = 0;
    for (int row = 1; row <= count; ++row)
    {
        const std::string text = book.Cell(row, comment);
        // The text after "s:" is the index. An empty or numeric cell becomes -1 and counts as
        // unknown.
        const int i = text.rfind("s:", 0) == 0 ? std::atoi(text.c_str() + 2) : -1;
        if (i < 0 || i >= count)
            ++unknown;
        else if (seen[i])
            ++twice;
        else
            seen[i] = true;
        // The metre along the way: km 4 is [400, 1000), so its 600th metre
        // and km 5's 0th are one place, shown either way.
        const int km = std::atoi(book.Cell(row, 8).c_str() + 2);
        // Turns km and metre back into one coordinate: km 4, metre 104 gives 504. The 2 skips the
        // "s:".
        const int at = (km == 4 ? 400 : 1000) + std::atoi(book.Cell(row, 9).c_str() + 2);
        // Equal metres pass, since several rows share a metre at this spacing.
        if (at < before)
            ++backwards;
        before = at;
    }
    EXPECT_EQ(unknown, 0);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(book.Cell(1, 8), S(L"4"));
    EXPECT_EQ(book.Cell(count, 8), S(L"5"));
}

// Kms put out of the order of the coordinate, as a section's end hands over
// what its detectors held: the workbook merges them by the coordinate, and
// rows of one coordinate keep the order in which they were listed.
TEST_F(OverstepReportXlsx, KmsPutOutOfOrderAreMergedByCoordinate)
{
    using kmkit::Ov;
    XlsxGround();
    // Each call gives two records, km 4 at index 0 and km 5 at index 1, so the three rides overlap
    // and can be put in any mixture.
    const std::vector<VRTKmDataPtr> a =
        XlsxKms({Ov(1).At(700).Comment(L"a700"), Ov(1).At(1500).Comment(L"a1500")});
    const std::vector<VRTKmDataPtr> b =
        XlsxKms({Ov(1).At(700).Comment(L"b700"), Ov(1).At(650).Comment(L"b650"),
                 Ov(1).At(1200).Comment(L"b1200")});
    const std::vector<VRTKmDataPtr> c =
        XlsxKms({Ov(1).At(1500).Comment(L"c1500"), Ov(1).At(600).Comment(L"c600"),
                 Ov(1).At(1300).Comment(L"c1300")});
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    ASSERT_EQ(c.size(), 2u);
    auto report = MakeReport();
    // The record b[1] goes in twice, first and last, and its row is expected twice. The rows add
    // up to 1 + 1 + 2 + 1 + 2 + 1 + 1 = 9.
    for (const VRTKmDataPtr& km : {b[1], a[0], c[1], c[0], b[0], a[1], b[1]})
        report->Put(km);
    ASSERT_EQ(report->GetOverstepCount(), 9u);
    report.reset();

    const VXlsxReadBack book = ReadWorkbook(File("_oversteps.xlsx"));
    ASSERT_EQ(book.rows, 10);
    const int comment = static_cast<int>(book.Row(0).size()) - 1;
    std::vector<std::string> order;
    for (int row = 1; row < book.rows; ++row)
        order.push_back(book.Cell(row, comment));
    // Ties show the order of listing: a700 precedes b700 because a[0] was put before b[0], and
    // c1500 precedes a1500 because c[1] was put before a[1].
    EXPECT_EQ(order, Texts({L"c600", L"b650", L"a700", L"b700", L"b1200", L"b1200", L"c1300",
                            L"c1500", L"a1500"}));
}

// The disk fills while the rows wait in their file (here: the file size
// limit): the rows already in the file stay there, the rest wait in memory,
// and the workbook has every row. Before, the failed write closed the file
// and the rows in it were lost with it.
TEST_F(OverstepReportXlsx, RowsWrittenBeforeTheDiskFilledReachTheWorkbook)
{
    using kmkit::Ov;
    XlsxGround();
    // Longer than the stream's buffer: written to the file at once either way.
    const std::wstring longComment(3000, L'ж');
    const std::vector<VRTKmDataPtr> kms = XlsxKms({
        Ov(1).At(700).Comment(L"после"),
        Ov(1).At(600).Comment(longComment),
        Ov(1).At(1600).Comment(longComment + L"!"),
        Ov(1).At(1500).Comment(L"в памяти"),
    });
    ASSERT_EQ(kms.size(), 2u);
    auto report = MakeReport();
    // Put before the limit is set, so the rows of km 4 can still go to the file.
    report->Put(kms[0]);
    {
        VLogCapture log(VLogCapture::EveryLevel{});
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond
        // the limit fails with an error that the report can handle.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = old;
        // Just the soft limit is lowered. The hard one stays, which lets the process raise the
        // soft one again without privileges.
        full.rlim_cur = 1;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
        report->Put(kms[1]);
        // Lifted before the report ends, as the limit would hold for the workbooks too, and before
        // the signal gets its old action back.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        // The failed write has to be told in the log at level 2.
        bool told = false;
        for (const std::wstring& line : log.At(2))
            told = told || line.find(L"не записан") != std::wstring::npos;
        EXPECT_TRUE(told);
    }
    report.reset();

    const VXlsxReadBack book = ReadWorkbook(File("_oversteps.xlsx"));
    ASSERT_EQ(book.rows, 5);
    const int comment = static_cast<int>(book.Row(0).size()) - 1;
    // Rows 1 and 2 were put before the limit, 3 and 4 under it; sorting mixes the file's rows with
    // those in memory.
    EXPECT_EQ(book.Cell(1, comment), S(longComment));
    EXPECT_EQ(book.Cell(2, comment), S(L"после"));
    EXPECT_EQ(book.Cell(3, comment), S(L"в памяти"));
    EXPECT_EQ(book.Cell(4, comment), S(longComment + L"!"));
}

TEST_F(OverstepReportXlsx, ControlResultsWithTheirDifference)
{
    using kmkit::Ov;
    XlsxGround();
    auto report = MakeReport();
    // Runs against the coordinate, from 520 back to 480.4. The row shows the lower end first, 4;80
    // to 4;120. The difference of 1.1 from 1.0 is given as 10%.
    auto percent = kmkit::Make(Ov(44).At(500).Value(1.1));
    percent->norma = 1.0;
    percent->start = 520;
    percent->end = 480.4;
    // Excluded, and listed all the same: exclusion does not drop a control result. Its start of
    // 1250.5 is shown as metre 251.
    auto plain = kmkit::Make(Ov(29).At(1300).Value(1.1).Excluded());
    plain->norma = 1.0;
    plain->start = 1250.5;
    plain->end = 1350;
    plain->AddComment(L"норма");
    // Its norm is shown as 0, of which no percentage can be taken, so the difference reads "-".
    auto zero = kmkit::Make(Ov(45).At(900).Value(3));
    zero->start = zero->end = 900;
    // An infinite value leaves the cells of value and difference empty, and the row ends with the
    // parameter.
    auto infinite = kmkit::Make(Ov(30).At(950).Value(HUGE_VAL));
    infinite->start = infinite->end = 950;
    for (const VRTKmDataPtr& km : kmkit::Process(kmkit::Frames(400, 1990, 10),
                                                 {plain, percent, infinite, zero}))
        report->Put(km);
    // The coordinates were taken at Put: another section's situation does
    // not change them.
    VSingleton<VSituation>::Instance() = VSituation(VAprinfo(1));
    // Opened just before the report ends, to show that writing under the replaced situation logs
    // no error.
    VLogCapture log(VLogCapture::EveryLevel{});
    report.reset();
    EXPECT_TRUE(log.At(1).empty());

    const VXlsxReadBack book = ReadWorkbook(File("_control.xlsx"));
    EXPECT_EQ(book.zip, "ok");
    ASSERT_EQ(book.rows, 5);
    // The first column numbers the rows after sorting: 500, 900, 950, 1300.
    EXPECT_EQ(book.Row(1), (std::vector<std::string>{"n:1", S(L"4;80"), S(L"4;120"),
                                                     S(L"СКО шаблон"), S(L"1.1/1"), S(L"10%")}));
    EXPECT_EQ(book.Row(2), (std::vector<std::string>{"n:2", S(L"4;500"), S(L"4;500"),
                                                     S(L"СКО уровень"), S(L"3/0"), S(L"-")}));
    EXPECT_EQ(book.Row(3), (std::vector<std::string>{"n:3", S(L"4;550"), S(L"4;550"),
                                                     S(L"МО уровень")}));
    // For this parameter the difference is absolute, 0.1, where the row of 500 has a percentage.
    EXPECT_EQ(book.Row(4),
              (std::vector<std::string>{"n:4", S(L"5;251"), S(L"5;350"), S(L"МО шаблон"),
                                        S(L"1.1/1"), S(L"0.1"), S(L"норма")}));
}

TEST_F(OverstepReportXlsx, KmSummaries)
{
    using kmkit::Ov;
    const struct
    {
        const char* name;
        std::wstring kvlp;
        int32_t policy;
        std::string first; // inspectedKm of the 600 m first km
    } cases[] = {
        {"km weight by the flags", L"Да", 0, "n:0.6"},
        {"km weight by length", L"Нет", 0, "n:1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The setting shows in the cut km alone: 600 m count as 0.6 with "Да" and as 1 with "Нет",
        // while km 5 gives 0.987 in both cases.
        XlsxGround({{L"KM_WEIGHT_KVLP_STYLE", c.kvlp}});
        auto report = MakeReport();
        // The overstep lies in km 5, so km 4 keeps its grade and serves for comparison.
        for (const VRTKmDataPtr& km : XlsxKms({Ov(10035).At(1500)}))
            report->Put(km);
        report.reset();
        const VXlsxReadBack book = ReadWorkbook(File("_km.xlsx"));
        EXPECT_EQ(book.zip, "ok");
        ASSERT_EQ(book.rows, 3);
        EXPECT_EQ(book.Cell(1, 0), "n:4");
        EXPECT_EQ(book.Cell(1, 1), c.first);
        EXPECT_EQ(book.Cell(1, 2), "n:600");
        EXPECT_EQ(book.Cell(1, 3), "n:0");
        EXPECT_EQ(book.Cell(1, 8), S(L"О"));
        EXPECT_EQ(book.Cell(2, 0), "n:5");
        EXPECT_EQ(book.Cell(2, 1), "n:0.987");
        EXPECT_EQ(book.Cell(2, 2), "n:987");
        // The km with "отказ ГРК" is not graded.
        EXPECT_EQ(book.Cell(2, 8), S(L"-"));
        // Checks that the speeds are written as text, whatever they are.
        EXPECT_EQ(book.Cell(2, 6).substr(0, 2), "s:");
    }
}

TEST_F(OverstepReportXlsx, ErrorsLeaveOutOnlyWhatFailed)
{
    XlsxGround();
    const auto kms = XlsxKms({kmkit::Ov(44).At(500).Value(1)});

    auto report = MakeReport();
    // Gets km 5 alone, hence the two rows expected in the km workbook at the end: the heading and
    // one km.
    report->Put(kms.at(1));
    // A missing folder: one error line per workbook, naming its path.
    const std::wstring missing = dir.Wide() + L"/absent";
    {
        // The writers are called one by one here, because their results and the order of their
        // errors are checked.
        VOverstepReportXLSX elsewhere(missing, L"ride");
        elsewhere.Put(kms.at(0));
        VLogCapture log(VLogCapture::EveryLevel{});
        EXPECT_FALSE(elsewhere.WriteOverstepsXlsx());
        EXPECT_FALSE(elsewhere.WriteControlXlsx());
        EXPECT_FALSE(elsewhere.WriteKmXlsx());
        const auto errors = log.At(1);
        ASSERT_EQ(errors.size(), 3u);
        EXPECT_NE(errors[0].find(missing + L"/ride_oversteps.xlsx"), std::wstring::npos);
        EXPECT_NE(errors[1].find(missing + L"/ride_control.xlsx"), std::wstring::npos);
        EXPECT_NE(errors[2].find(missing + L"/ride_km.xlsx"), std::wstring::npos);
    }

    // One workbook blocked by a folder of its name: the others are written.
    std::filesystem::create_directory(File("_control.xlsx"));
    VLogCapture log(VLogCapture::EveryLevel{});
    report.reset();
    // Exactly one error, from the blocked workbook.
    EXPECT_EQ(log.At(1).size(), 1u);
    EXPECT_EQ(ReadWorkbook(File("_oversteps.xlsx")).zip, "ok");
    EXPECT_EQ(ReadWorkbook(File("_km.xlsx")).rows, 2);
}

// Before any ride the situation was never initialised: a fresh process.
TEST(OverstepReportXlsxNoSituation, AKmIsLeftOutAndTheWorkbooksAreStillWritten)
{
    // In this style the child starts the test program anew for this one test, instead of
    // continuing as a copy of a process in which earlier tests may have set the situation.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells what went wrong: 3 for a situation already initialised, 1 for a km that
    // was kept or a log without exactly one error, 2 for an unreadable workbook. The km is built
    // on a local situation so that the singleton stays untouched. The inner block ends the report,
    // and so writes the workbooks, before they are read.
    EXPECT_EXIT(
        {
            if (VSingleton<VSituation>::Instance().IsInitialized())
                std::_Exit(3);
            rtkit::Detect();
            rtkit::Calc();
            VSituation local(sitfix::MakeAprinfo());
            local.SetInitialized();
            auto km = boost::make_shared<VRTKmData>(4, 500.0, local);
            km->AddOverstep(std::make_shared<VBasicOverstep>(44u, 500.0));
            TempFolder dir;
            {
                VOverstepReportXLSX report(dir.Wide(), L"ride");
                VLogCapture log(VLogCapture::EveryLevel{});
                report.Put(km);
                if (log.At(1).size() != 1 || !report.GetKmSummaries().empty() ||
                    !report.GetControlOversteps().empty())
                    std::_Exit(1);
            }
            for (const char* name : {"ride_oversteps.xlsx", "ride_control.xlsx", "ride_km.xlsx"})
                if (ReadWorkbook(dir.File(name)).zip != "ok")
                    std::_Exit(2);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
