// The a-priori information report: a full fixture against golden files, read
// back by python3's html.parser and xmllint; the header, the sections and the
// tables case by case; bad input.
#include "reports/aprinfo_report.h"

#include "baselib/text.h"
#include "calclib/tests/aprinfo/samples.h"
#include "reports/tests/aprinfo_report_check.h"
#include "reports/tests/aprinfo_report_fixture.h"
#include "reports/repair_statement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The bytes as the writer holds them, not as saved: the tests match them with bare line feeds and
// expect a fragment to begin with its first tag, whereas the saved file has a byte order mark and
// CR LF.
std::string AprText(const VUtf8Writer& writer)
{
    return writer.GetBytes();
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Binary mode keeps CR LF and the byte order mark for the comparison. A file that cannot be opened
// reads as an empty string, so a missing golden file shows up as a difference.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process id in the folder name keeps test processes that run at the same time from
// overwriting each other's pages. An existing folder is no error, so every call may create it.
fs::path AprScratch(const std::string& name)
{
    const fs::path dir = fs::temp_directory_path() / ("apr_report_" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir / name;
}

// The report saved as the ride saves it, compared with its golden file
// (LAVESTA_UPDATE_GOLDEN=1 rewrites the golden file instead).
void ExpectGolden(VUtf8Writer& writer, const std::string& golden, fs::path& saved)
{
    // Set before the first ASSERT, because a failed ASSERT leaves only this function: the calling
    // test goes on to read the page back from this path.
    saved = AprScratch(golden);
    ASSERT_TRUE(writer.SaveToFile(ToWide(saved.string())));
    const fs::path expected = fs::path(TEST_DATA_DIR) / golden;
    // Any value of the variable counts, even 0 or an empty one, since only its presence is tested.
    // The comparison below still runs and then passes, as both files hold the same bytes.
    if (std::getenv("LAVESTA_UPDATE_GOLDEN"))
        fs::copy_file(saved, expected, fs::copy_options::overwrite_existing);
    const std::string bytes = ReadAll(saved);
    ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF"));
    // The first line feed must directly follow a carriage return: with CR at 18 and LF at 19 both
    // sides are 19. A page without line ends fails too, as npos + 1 wraps to 0. Later line ends
    // are covered by the comparison with the golden file.
    EXPECT_EQ(bytes.find("\n"), bytes.find("\r\n") + 1) << "line ends are CR LF";
    // Comparing inside EXPECT_TRUE makes a failure name the golden file instead of printing two
    // whole pages.
    EXPECT_TRUE(bytes == ReadAll(expected)) << "differs from " << expected;
}

} // namespace

TEST(AprinfoReport, FullFixtureEqualsItsGoldenFileAndReadsBack)
{
    const VAprinfo a = aprfixture::FullAprinfo();
    // Both flags are needed: the golden file is a full page, and the whole read-back expects the
    // list marked default as well.
    VUtf8Writer writer = WriteAprinfoHtml(a, true, true);
    fs::path saved;
    ExpectGolden(writer, "aprinfo_report.html", saved);
    aprcheck::ExpectReadBack(saved, a, true);
}

TEST(AprinfoReport, RepairVariantEqualsItsGoldenFileAndReadsBack)
{
    VAprinfo a = aprfixture::FullAprinfo();
    // The read-back still expects exactly the rows of the container, so the project's own tables
    // must not appear as further anchored sections.
    a.repairProject = aprfixture::FullRepairProject();
    VUtf8Writer writer = WriteAprinfoHtml(a, true, true);
    fs::path saved;
    ExpectGolden(writer, "aprinfo_repair.html", saved);
    aprcheck::ExpectReadBack(saved, a, true);
    const std::string text = AprText(writer);
    // Taken after the page was saved, so this also relies on SaveToFile leaving the writer's own
    // bytes with bare line feeds.
    EXPECT_TRUE(Has(text, "<a name=top></a><h3>Информация об априорных данных (Оценка ремонта)</h3>\n"
                          "<p><b>Направление/путь:</b> "));
    EXPECT_FALSE(Has(text, "<strong>Путь:</strong>"));
}

namespace
{

// One run of the report: setup alters a fresh HeaderBase, page and defaults become the second and
// third arguments of WriteAprinfoHtml, and the text is then searched for the present and absent
// parts. The parts are matched byte for byte, so adjoining lines in one part also pin their order
// and that nothing stands between them.
struct VHeaderCase
{
    const char* name;
    std::function<void(VAprinfo&)> setup;
    bool page;
    bool defaults;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

// The lists are left empty, so contents links and sections come only from what a case adds or from
// the default-lists flag.
VAprinfo HeaderBase()
{
    VAprinfo a;
    a.dirCode = L"10801";
    a.dirName = L"Москва - Рязань";
    a.dirType = 0;
    a.wayName = L"2";
    // The fraction is there for the rounding: 99.6 m is expected as 100 m in the way line.
    a.section = VWaySection(VWayCoord(1, 0.0f), VWayCoord(4, 99.6f));
    // Cleared so that a warning or error line can come only from a case that sets a message.
    a.message.clear();
    return a;
}

} // namespace

TEST(AprinfoReport, HeaderAndFrameCases)
{
    const std::string way = "<strong>Путь:</strong> 2 [1 км 0 м - 4 км 100 м]<br>\n";
    // The end of a header whose correction date is not set. Its closing tag is expected even when
    // no direction or station opened the paragraph.
    const std::string emptyEnd = "<strong>Дата корректировки паспортных данных:</strong> Не указано<br>\n"
                                 "</p>\n";
    const std::vector<VHeaderCase> cases = {
        {"ordinary, page", [](VAprinfo&) {}, true, false,
         {"<!DOCTYPE html>", "<title>Информация об априорных данных</title>",
          "<body>\n<a name=top></a><h3>Информация об априорных данных</h3>\n<p><strong>Направление:</strong> 10801 [Москва - Рязань]<br>\n"
          "<strong>Тип направления:</strong> 0 [Направление]<br>\n" + way +
              "<strong>Источник данных:</strong> Не указано<br>\n" + emptyEnd + "\n</body>\n</html>\n"},
         {"Оценка ремонта", "<a href=", "<h4>"}},
        {"park", [](VAprinfo& a) { a.dirType = 2; }, false, false, {" [Парк]<br>\n"}, {}},
        {"type -1", [](VAprinfo& a) { a.dirType = -1; }, false, false, {"-1 [Не определен]<br>\n"}, {}},
        {"type 3", [](VAprinfo& a) { a.dirType = 3; }, false, false, {"3 [Не определен]<br>\n"}, {}},
        {"station",
         [](VAprinfo& a) {
             // An empty direction code together with a station code selects the station lines. The
             // direction name stays set from HeaderBase and must not bring the direction line
             // back; with both codes empty neither form is written.
             a.dirCode.clear();
             a.stCode = L"2201";
             a.stName = L"Рыбное";
             a.parkName = L"Чётный";
         },
         false, false,
         {"<p><strong>Станция:</strong> Рыбное [2201]<br>\n<strong>Парк:</strong> Чётный<br>\n" + way},
         {"Направление:"}},
        {"no codes: no <p>, the </p> kept",
         [](VAprinfo& a) { a.dirCode.clear(); }, false, false,
         {"</h3>\n" + way, emptyEnd + "\n"}, {"<p>"}},
        {"repair identifier 0",
         [](VAprinfo& a) { a.repairProject = VAprinfoRepairProject(0); }, false, false,
         {"<h3>Информация об априорных данных (Оценка ремонта)</h3>\n<p><b>Направление/путь:</b> -"
          " ()<br>\n",
          "<b>ID ремонта в базе данных:</b> 0</p>\n\n<h4>Проектные скорости</h4>",
          "</tbody></table>\n\n</p>\n\n<strong>Источник данных:</strong>"},
         {"<strong>Путь:</strong>", "Направление:</strong>"}},
        {"warning message",
         [](VAprinfo& a) { a.message = L" Нет кривых\nНет скоростей & <пусто>\n"; }, false, false,
         {"<strong>Предупреждение:</strong> Нет кривых<br>Нет скоростей &amp; &lt;пусто><br>\n"}, {}},
        {"error message", [](VAprinfo& a) { a.message = L"Ошибка"; a.error = true; }, false, false,
         {"<strong>Ошибка:</strong> Ошибка<br>\n"}, {}},
        {"blank message", [](VAprinfo& a) { a.message = L" \t\n \r\n\v\f"; }, false, false, {},
         {"Предупреждение", "Ошибка"}},
        {"versions",
         [](VAprinfo& a) {
             // The header is expected to show 4.9, which is the greatest of the three in text
             // order because '9' sorts after '1'. Comparing the parts as numbers would give 4.10
             // and fail this case.
             for (const wchar_t* v : {L"4.10", L"4.9", L""})
             {
                 auto d = aprsample::Dist();
                 d.forsatVer = v;
                 a.pchList.Add(d);
             }
         },
         false, false, {"<strong>Версия базы ФОРСАТ:</strong> 4.9<br>\n"}, {}},
        {"source, date and curve source",
         [](VAprinfo& a) {
             // Of the markup characters, & and < are expected as entities while > stays as it is.
             a.mode = L"База <ДИ>";
             // Only the hour is passed; the 17 minutes and 5 seconds in the expected text come
             // from the sample helper.
             a.dateComp = aprsample::Time(2024, 3, 1, 12);
             a.crvPassport.dataSource = L"АСУ & П";
         },
         false, false,
         {"<strong>Источник данных:</strong> База &lt;ДИ><br>\n"
          "<strong>Дата корректировки паспортных данных:</strong> 01.03.2024 12:17:05<br>\n"
          "<strong>Источник паспортных кривых:</strong> АСУ &amp; П<br>\n"},
         {}},
        {"empty container with the default-lists flag", [](VAprinfo&) {}, false, true,
         {emptyEnd + "<a href=\"#rfid\">Метки RFID</a><br>\n<a href=\"#gnss\">Метки ГНСС</a><br>\n\n"
                     "<h4>[<a name=rfid href=\"#top\">&uArr;</a>] Метки RFID</h4>\n"
                     "<table><thead><tr><th>Координата<th>Имя</th></tr></thead><tbody>\n"
                     "</tbody></table>\n\n<h4>[<a name=gnss"},
         {"nstkm"}},
        {"empty container without it", [](VAprinfo&) {}, false, false, {}, {"<a href", "<h4>"}},
        {"default list shown only with the flag",
         [](VAprinfo& a) {
             a.holeList.Add(aprsample::Coded(0, 100, 36));
             a.holeList.isDefault = true;
         },
         false, true, {"<a href=\"#holes\">"}, {}},
        {"default list left out without the flag",
         [](VAprinfo& a) {
             // The absent part is the bare anchor name, so neither the contents link nor the
             // section heading may be left.
             a.holeList.Add(aprsample::Coded(0, 100, 36));
             a.holeList.isDefault = true;
         },
         false, false, {}, {"holes"}},
    };
    for (const VHeaderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no setup can influence the next one.
        VAprinfo a = HeaderBase();
        c.setup(a);
        const std::string text = AprText(WriteAprinfoHtml(a, c.page, c.defaults));
        for (const std::string& part : c.present)
            EXPECT_TRUE(Has(text, part)) << part << "\n--- in ---\n" << text;
        for (const std::string& part : c.absent)
            EXPECT_FALSE(Has(text, part)) << part;
        // Without the page frame the text is a fragment to be placed in another page: it begins at
        // once with the top anchor and ends with an empty line, whatever sections the case has.
        if (!c.page)
        {
            EXPECT_TRUE(text.starts_with("<a name=top></a>"));
            EXPECT_TRUE(text.ends_with("\n\n"));
        }
    }
    // Without the default-lists flag an empty container ends right after
    // the contents' empty line.
    EXPECT_TRUE(AprText(WriteAprinfoHtml(HeaderBase(), false, false)).ends_with("</p>\n\n"));
}
