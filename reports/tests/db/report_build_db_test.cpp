// Building and writing reports against a track database with a fixture of
// master, detail, BLOB and chart tables: QUERY rows and previews, BLOBs,
// charts, the pending and system values and the written files.
#include "reports/tests/db/report_db_kit.h"

#include "reports/report_preview.h"

#include "baselib/exception.h"
#include "baselib/file_name.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/option_groups.h"
#include "calclib/options/report_options.h"
#include "calclib/tests/trackdb/fixture.h"
#include "dblib/ib_data_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
using reporttest::ReadWholeFile;
using reporttest::ReportBuildDb;
using reporttest::ThrownText;
namespace rfs = std::filesystem;

// Output and exit status of a shell command line made by the test itself.
std::pair<std::string, int> RunTool(const std::string& command)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return {"popen failed", -1};
    std::string text;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), n);
    const int rc = pclose(pipe);
    return {text, WIFEXITED(rc) ? WEXITSTATUS(rc) : -1};
}

// The text after `prefix` up to the next quote or '<'.
std::string ValueAfter(const std::string& text, const std::string& prefix)
{
    const size_t at = text.find(prefix);
    if (at == std::string::npos)
        return "";
    const size_t from = at + prefix.size();
    return text.substr(from, text.find_first_of("\"<", from) - from);
}

// Width and height from a PNG's header.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png)
{
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0)
        return {0, 0};
    auto be = [&](size_t at)
    {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    return {be(16), be(20)};
}

// The system's python3 (a version manager's shim costs seconds a call).
std::string Python()
{
    return rfs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// The bytes of Base64 text, decoded by python3.
std::string DecodedByPython(const std::string& base64, const trackdb::TempDir& dir)
{
    const std::string in = dir.File("b64.txt");
    const std::string out = dir.File("b64.bin");
    std::ofstream(in, std::ios::binary) << base64;
    const auto [text, rc] = RunTool(Python() + " -c 'import base64,sys; open(sys.argv[2],\"wb\").write("
                                    "base64.b64decode(open(sys.argv[1]).read(), validate=True))' " +
                                    in + " " + out);
    EXPECT_EQ(rc, 0) << text;
    return ReadWholeFile(out);
}

class ScriptedPreview : public VPreview
{
public:
    bool Preview(const std::wstring& title, const VIBDataHandlerParameter& result,
                 const std::wstring& columns) override
    {
        ++calls;
        shownTitle = title;
        shownColumns = columns;
        shownRows = result.GetRowCount();
        return confirm;
    }
    std::vector<bool> GetSelection() override { return selection; }

    bool confirm = true;
    std::vector<bool> selection;
    int calls = 0;
    std::wstring shownTitle, shownColumns;
    size_t shownRows = 0;
};

} // namespace

TEST_F(ReportBuildDb, QueryCases)
{
    struct Case
    {
        const char* body;
        const char* expected; // part of the report
        const char* absent;   // must not appear (null: no check)
    };
    const Case cases[] = {
        // No rows: no trace.
        {"<p>a</p><QUERY sql=\"select name from rep_master where id &lt; 0\"><r>%name%</r>"
         "</QUERY><p>b</p>",
         "<p>a</p><p>b</p></report>", "<r>"},
        // Copies after the following siblings, in row order; text inside
        // the QUERY dropped.
        {"<p>1</p><QUERY sql=\"select id from rep_master order by id\">junk<r>%id%</r></QUERY>"
         "<p>2</p>",
         "<p>1</p><p>2</p><r>1</r><r>2</r><r>3</r></report>", "junk"},
        // Master and detail: the inner statement runs per outer row with
        // that row's value, by number and by a name holding a quote.
        {"<QUERY sql=\"select id, name from rep_master order by id\"><m n=\"%name%\">"
         "<QUERY sql=\"select val from rep_detail where master_id = %id% order by val\">"
         "<d>%val%</d></QUERY><QUERY sql=\"select count(*) as c from rep_detail "
         "where master_name = '%name%'\"><c>%c%</c></QUERY></m></QUERY>",
         "<m n=\"Alpha\"><d>a1</d><d>a2</d><c>2</c></m><m n=\"O'Brien\"><d>b1</d><c>1</c></m>"
         "<m n=\"Gamma\"><c>0</c></m>",
         nullptr},
        // A value is only a text: a quote in it cannot widen the condition.
        {"<PARAMETER name=\"n\" value=\"1' or '1'='1\"/>"
         "<QUERY sql=\"select id from rep_master where name = '%n%'\"><r>%id%</r></QUERY>",
         "<report name=\"R\"/>", "<r>"},
        {"<PARAMETER name=\"n\" value=\"Gam\"/>"
         "<QUERY sql=\"select id from rep_master where name like '%n%%'\"><r>%id%</r></QUERY>",
         "<r>3</r>", nullptr},
    };
    for (const Case& c : cases)
    {
        VXMLReportBuilder b(false);
        Load(b, c.body);
        const std::string text = Build(b);
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.body << "\n" << text;
        if (c.absent)
        {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << c.body << "\n" << text;
        }
    }

    // A fragment of the program's own SQL is pasted as SQL.
    VXMLReportBuilder f(false);
    Load(f, "<QUERY sql=\"select name from rep_master where %SQL_IDS% order by id\">"
            "<r>%name%</r></QUERY>");
    f.AddSqlFragment(L"SQL_IDS", L"id in (1, 3)");
    f.AddSqlFragment(L"SQL_IDS", L"id = 2");
    EXPECT_NE(Build(f).find("<r>Alpha</r><r>Gamma</r></report>"), std::string::npos);
}

TEST_F(ReportBuildDb, QueryPreview)
{
    const std::string body =
        "<QUERY sql=\"select id, name from rep_master order by id\" preview=\"NAME=Имя\" "
        "preview_title=\"Выбор\"%s><r>%id%</r></QUERY>"
        "<QUERY sql=\"select id from rep_master where id &lt; 0\" preview=\"ID=№\"/>";
    auto withAttribute = [&](const std::string& attribute)
    {
        std::string text = body;
        text.replace(text.find("%s"), 2, attribute);
        return text;
    };
    auto preview = std::make_shared<ScriptedPreview>();
    preview->selection = {true, false, true};
    VXMLReportBuilder b(false);
    b.SetPreview(preview);
    Load(b, withAttribute(""));
    EXPECT_NE(Build(b).find("<r>1</r><r>3</r></report>"), std::string::npos);
    // Shown once: the empty result is not previewed.
    EXPECT_EQ(preview->calls, 1);
    EXPECT_EQ(preview->shownTitle, L"Выбор");
    EXPECT_EQ(preview->shownColumns, L"NAME=Имя");
    EXPECT_EQ(preview->shownRows, 3u);

    // "do_preview" other than "Да": no preview, every row.
    Load(b, withAttribute(" do_preview=\"Нет\""));
    EXPECT_NE(Build(b).find("<r>1</r><r>2</r><r>3</r></report>"), std::string::npos);
    EXPECT_EQ(preview->calls, 1);
    EXPECT_FALSE(b.GetPreviewEnabled());

    // A cancelled preview ends the build; no file is written.
    Load(b, withAttribute(" do_preview=\"Да\""));
    preview->confirm = false;
    EXPECT_THROW(Write(b, 0), VUserException);
    EXPECT_EQ(preview->calls, 2);
    EXPECT_FALSE(rfs::exists(OutPath("report.xml")));
}

TEST_F(ReportBuildDb, QueryErrorsLeaveTheFileAlone)
{
    rfs::create_directories(OutPath(""));
    std::ofstream(OutPath("report.xml"), std::ios::binary) << "old";
    const std::pair<const char*, const char*> cases[] = {
        {"<QUERY><r/></QUERY>", "Неправильно составлен шаблон. Атрибут sql обязателен"},
        {"<QUERY sql=\"select nothing from rep_nowhere\"/>", "REP_NOWHERE"},
        // A text compared with a number: the server's conversion error.
        {"<PARAMETER name=\"n\" value=\"abc\"/><QUERY sql=\"select id from rep_master "
         "where id = %n%\"/>",
         "conversion error"},
    };
    for (const auto& [body, error] : cases)
    {
        VXMLReportBuilder b(false);
        Load(b, body);
        EXPECT_NE(ThrownText([&] { Write(b, 0); }).find(error), std::string::npos) << body;
        EXPECT_EQ(ReadWholeFile(OutPath("report.xml")), "old");
    }
    EXPECT_EQ(std::distance(rfs::directory_iterator(OutPath("")), rfs::directory_iterator()), 1);
}

TEST_F(ReportBuildDb, BlobsEmbeddedOrWritten)
{
    VXMLReportBuilder e(false);
    Load(e, "<QUERY sql=\"select id, data from rep_blob where id in (1, 4, 5) order by id\">"
            "<b id=\"%id%\">%data%</b></QUERY>");
    const std::string text = Build(e);
    // Bare Base64 of the stored bytes; empty and NULL BLOBs give empty texts.
    EXPECT_EQ(DecodedByPython(ValueAfter(text, "<b id=\"1\">"), dir),
              std::string("\x89PNG\r\n\x1a\n\0", 9));
    EXPECT_NE(text.find("<b id=\"4\"></b><b id=\"5\"></b>"), std::string::npos) << text;

    VXMLReportBuilder w(false);
    Load(w, "<PARAMETER name=\"embed_pictures\" value=\"Нет\"/>"
            "<QUERY sql=\"select id, mime_type, data from rep_blob where id in (1, 2, 3, 4, 6) "
            "order by id\"><b id=\"%id%\">%data%</b></QUERY>");
    const std::string files = Build(w);
    const rfs::path blob = OutPath("blob");
    const std::pair<const char*, std::string> written[] = {
        {"1", "blob0.png"}, {"2", "blob1.jpeg"}, {"3", "blob2."}, {"6", "blob3."}};
    for (const auto& [id, name] : written)
    {
        const std::string reference = ValueAfter(files, std::string("<b id=\"") + id + "\">");
        EXPECT_EQ(reference, "file://" + (blob / name).string()) << files;
        EXPECT_TRUE(rfs::is_regular_file(blob / name)) << name;
    }
    EXPECT_EQ(ReadWholeFile(blob / "blob1.jpeg"), "\xFF\xD8\xFF\xE0");
    EXPECT_NE(files.find("<b id=\"4\"></b>"), std::string::npos);
    // The empty BLOB wrote nothing; "../x" stayed inside "blob".
    EXPECT_EQ(std::distance(rfs::directory_iterator(blob), rfs::directory_iterator()), 4);
    EXPECT_EQ(std::distance(rfs::directory_iterator(OutPath("")), rfs::directory_iterator()), 1);

    // No "mime_type" column: ".blb"; two children: two files per row; the
    // counter starts again at 0 with each build.
    Load(w, "<PARAMETER name=\"embed_pictures\" value=\"Нет\"/>"
            "<QUERY sql=\"select data from rep_blob where id in (1, 2) order by id\">"
            "<b>%data%</b><c/></QUERY>");
    Build(w);
    EXPECT_EQ(w.GetObjectCounter(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(rfs::exists(blob / ("blob" + std::to_string(i) + ".blb"))) << i;
    EXPECT_EQ(ReadWholeFile(blob / "blob3.blb"), "\xFF\xD8\xFF\xE0");
}

TEST_F(ReportBuildDb, ChartsAsPngAndSvg)
{
    // A bare chart with one graph: 800 x 600, PNG by default.
    VXMLReportBuilder b(false);
    Load(b, "<CHART>see <img src=\"%chart%\"/><GRAPH sql=\"select x, y from rep_chart order by x\"/>"
            "<graph type=\"LINE\"/></CHART><p/>");
    std::string text = Build(b);
    const std::string pngPrefix = "<img src=\"data:image/png;base64,";
    ASSERT_NE(text.find(pngPrefix), std::string::npos) << text.substr(0, 300);
    EXPECT_EQ(PngSize(DecodedByPython(ValueAfter(text, pngPrefix), dir)),
              (std::pair<uint32_t, uint32_t>(800, 600)));
    // The content copied after the following siblings, texts and graphs too.
    EXPECT_NE(text.find("<p/>see <img"), std::string::npos) << text.substr(0, 300);
    EXPECT_NE(text.find("<GRAPH sql="), std::string::npos);

    // SVG: a document that xmllint parses and rsvg-convert renders at
    // 800 x 600 in more than one colour (the drawing's units are points).
    VSingleton<VBuildReportOptions>::Instance().SetValue(L"CHART_IMAGE_FORMAT", L"SVG");
    text = Build(b);
    const std::string svgPrefix = "<img src=\"data:image/svg+xml;base64,";
    ASSERT_NE(text.find(svgPrefix), std::string::npos);
    const std::string svg = DecodedByPython(ValueAfter(text, svgPrefix), dir);
    std::ofstream(dir.File("c.svg"), std::ios::binary) << svg;
    const auto [lint, lintRc] = RunTool("xmllint --noout " + dir.File("c.svg"));
    EXPECT_EQ(lintRc, 0) << lint;
    const auto [convert, convertRc] =
        RunTool("rsvg-convert --dpi-x 72 --dpi-y 72 -o " + dir.File("c.png") + " " + dir.File("c.svg"));
    ASSERT_EQ(convertRc, 0) << convert;
    EXPECT_EQ(PngSize(ReadWholeFile(dir.File("c.png"))), (std::pair<uint32_t, uint32_t>(800, 600)));
    const auto [colours, coloursRc] = RunTool(
        Python() + " -c 'import zlib,struct,sys\n"
        "d=open(sys.argv[1],\"rb\").read(); i=8; idat=b\"\"\n"
        "while i < len(d):\n"
        "  n=struct.unpack(\">I\",d[i:i+4])[0]; t=d[i+4:i+8]\n"
        "  if t==b\"IDAT\": idat+=d[i+8:i+8+n]\n"
        "  i+=12+n\n"
        "raw=zlib.decompress(idat); w=800*4+1\n"
        "print(len({raw[r*w+1+c*4:r*w+5+c*4] for r in range(0,600,7) for c in range(0,800,7)}))' " +
        dir.File("c.png"));
    EXPECT_EQ(coloursRc, 0) << colours;
    EXPECT_GT(std::atoi(colours.c_str()), 1) << colours;
}

TEST_F(ReportBuildDb, ChartFilesAndErrors)
{
    // Written as a file after two BLOB files: "blob2.png" in the output
    // folder itself.
    VXMLReportBuilder b(false);
    Load(b, "<PARAMETER name=\"embed_pictures\" value=\"Нет\"/>"
            "<QUERY sql=\"select data from rep_blob where id in (1, 2) order by id\"><b>%data%</b>"
            "</QUERY><e><CHART width=\"300\" height=\"200\" show_x_lines=\"1\" show_y_coord=\"true\">"
            "<i src=\"%chart%\"/><graph sql=\"select x, y from rep_chart order by x\" "
            "type=\"STICK\" color=\"0x3333ffff\" legend=\"L\"/></CHART></e>");
    rfs::create_directories(OutPath(""));
    const std::string text = Build(b);
    EXPECT_EQ(ValueAfter(text, "<i src=\""), "file://" + OutPath("blob2.png").string());
    EXPECT_EQ(PngSize(ReadWholeFile(OutPath("blob2.png"))), (std::pair<uint32_t, uint32_t>(300, 200)));

    const std::pair<const char*, const char*> cases[] = {
        // "GRAPH" is a graph too.
        {"<CHART><GRAPH sql=\"select x, y from rep_chart\" type=\"PIE\"/></CHART>",
         "Тип графика PIE не поддерживается"},
        {"<CHART width=\"abc\"/>", "bad lexical cast"},
        {"<CHART width=\"0\"/>", "Недопустимый размер графика 0x600"},
        {"<CHART width=\"800\" height=\"10001\"/>", "Недопустимый размер графика 800x10001"},
        {"<CHART width=\"100000\" height=\"100000\"/>", "Недопустимый размер графика 100000x100000"},
    };
    for (const auto& [body, error] : cases)
    {
        VXMLReportBuilder e(false);
        Load(e, body);
        EXPECT_NE(ThrownText([&] { Build(e); }).find(error), std::string::npos) << body;
    }
    // A missing output folder for a chart file.
    VXMLReportBuilder m(false);
    Load(m, "<PARAMETER name=\"embed_pictures\" value=\"Нет\"/><CHART><graph sql=\"select x, y "
            "from rep_chart order by x\"/></CHART>", "out_folder=\"" +
                dir.File("missing") + "\"");
    EXPECT_NE(ThrownText([&] { Build(m); }).find("Не удалось записать BLOB в файл."),
              std::string::npos);
}

namespace
{
std::tm ReportTestFebruary5()
{
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 1;
    t.tm_mday = 5;
    t.tm_hour = 10;
    return t;
}
} // namespace

TEST_F(ReportBuildDb, PendingAndSystemValues)
{
    VXMLReportBuilder b(false);
    b.SetClock(ReportTestFebruary5);
    Load(b, "<v a=\"%A%\" n=\"%N%\" y=\"%YY%-%MM%-%DD%\" p=\"%POSTFIX%\" c=\"%CHIEF%\" "
            "s=\"%REPORT_SHORT_NAME%\"/><css>%DEFAULT_CSS%</css>",
            "short_name=\"S\"");
    b.AddSubstitution(L"A", L"first");
    b.AddSubstitution(L"A", L"second");
    b.AddSubstitution(L"N", L"%REPORT_NAME% x");
    const int shownLevel = VLog::Instance().GetMaxLevel();
    VLog::Instance().SetLevel(4);
    const trackdb::LogLines log;
    std::string text = Build(b);
    // The build's timing at the debug level.
    const std::vector<std::wstring> debug = log.Level(4);
    VLog::Instance().SetLevel(shownLevel);
    const auto scopeLine =
        std::find(debug.begin(), debug.end(), L"Profile scope: Формирование ведомости: R");
    EXPECT_NE(scopeLine, debug.end());
    EXPECT_TRUE(std::any_of(scopeLine, debug.end(), [](const std::wstring& line)
                            { return line.rfind(L"Complete in ", 0) == 0; }));
    std::tm local = ReportTestFebruary5();
    const std::time_t seconds = std::mktime(&local);
    EXPECT_NE(text.find("<v a=\"first\" n=\"R x\" y=\"2026-2-5\" p=\"" +
                        ToUtf8(ToBase36(static_cast<uint64_t>(seconds))) +
                        "\" c=\"Петров\" s=\"S\"/>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<css>table { border-collapse: collapse; } tr    { font-size:10pt; } "
                        "@media screen { tr.a   { background-color: #deb887; color: black; } "
                        "tr.b   { background-color: #FFCC99; color: black; } tr.c   { "
                        "background-color: #FFE4E1; color: black; } tr.d   { background-color: "
                        "#FFDAB9; color: black; } td.b   { background-color: #FFCC99; color: "
                        "black; } td.c   { background-color: #FFE4E1; color: black; } a:link    "
                        "{ color: blue; } a:visited { color: blue; } a:hover   { color: red; } }  "
                        "@media print {}</css>"),
              std::string::npos);
    // Pending values are consumed by the build.
    text = Build(b);
    EXPECT_NE(text.find("a=\"%A%\""), std::string::npos);

    // Pending names in ascending order: a value inserted by an earlier name
    // is searched by a later one, not the other way round.
    Load(b, "<v a=\"%A%\" b=\"%B%\" c=\"%C%\"/>");
    b.AddSubstitution(L"C", L"%A%");
    b.AddSubstitution(L"A", L"%B%");
    b.AddSubstitution(L"B", L"y");
    EXPECT_NE(Build(b).find("<v a=\"y\" b=\"y\" c=\"%A%\"/>"), std::string::npos);

    // A report element with "service", whatever its value, is not written.
    const std::string path = dir.File("service.xml");
    std::ofstream(path, std::ios::binary)
        << "<doc><x/><report name=\"S\" service=\"0\"><a/></report><b/></doc>";
    VXMLReportBuilder s(false);
    s.LoadTemplate(rfs::path(path).wstring());
    EXPECT_NE(Build(s).find("<doc><x/><b/></doc>"), std::string::npos);
}

TEST_F(ReportBuildDb, WrittenAsXmlOrHtml)
{
    const std::string stylesheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:output method=\"html\"/>"
        "<xsl:template name=\"data\"><report name=\"H\">"
        "<QUERY sql=\"select val from rep_detail order by val\"><row>%val%</row></QUERY>"
        "</report></xsl:template>"
        "<xsl:template match=\"/\"><html><body><table>"
        "<xsl:for-each select=\"//row\"><tr><td><xsl:value-of select=\".\"/></td></tr>"
        "</xsl:for-each></table></body></html></xsl:template></xsl:stylesheet>";
    const std::string path = dir.File("html.xml");
    std::ofstream(path, std::ios::binary) << stylesheet;
    rfs::create_directories(OutPath(""));

    VSingleton<VBuildReportOptions>::Instance().SetValue(L"REPORT_FILE_FORMAT", L"HTML");
    VXMLReportBuilder h(true);
    h.LoadTemplate(rfs::path(path).wstring());
    Write(h, 1);
    EXPECT_EQ(h.GetOutFile(), L"report.html");
    EXPECT_EQ(h.GetOutFolder(), Out());
    EXPECT_FALSE(rfs::exists(OutPath("report.xml")));
    const std::string html = ReadWholeFile(OutPath("report.html"));
    EXPECT_NE(html.find("\r\n"), std::string::npos);
    const auto [cells, rc] = RunTool(
        Python() + " -c 'import sys, html.parser\n"
        "class P(html.parser.HTMLParser):\n"
        "  cells=[]; on=False\n"
        "  def handle_starttag(self, t, a): self.on = t == \"td\"\n"
        "  def handle_data(self, d):\n"
        "    if self.on: self.cells.append(d); self.on=False\n"
        "p=P(); p.feed(open(sys.argv[1]).read()); print(\",\".join(p.cells))' " +
        OutPath("report.html").string());
    EXPECT_EQ(rc, 0) << cells;
    EXPECT_EQ(cells, "a1,a2,b1\n");
    // The name stays ".html" for the next build.
    Write(h, 1);
    EXPECT_EQ(h.GetOutFile(), L"report.html");

    // Mode 0, or the option "XML": the name kept, the stamps in the text.
    for (int mode : {0, 1})
    {
        VSingleton<VBuildReportOptions>::Instance().SetValue(L"REPORT_FILE_FORMAT",
                                                              mode ? L"XML" : L"HTML");
        VXMLReportBuilder x(true);
        x.LoadTemplate(rfs::path(path).wstring());
        Write(x, mode);
        EXPECT_EQ(x.GetOutFile(), L"report.xml");
        const std::string xml = ReadWholeFile(OutPath("report.xml"));
        EXPECT_NE(xml.find("<?db_id TRACKDB-SYNTHETIC?>"), std::string::npos) << xml;
        EXPECT_NE(xml.find("<?cs "), std::string::npos) << xml;
        EXPECT_NE(xml.find("<row>a1</row><row>a2</row><row>b1</row>"), std::string::npos) << xml;
        EXPECT_NE(xml.find("\r\n"), std::string::npos);
        EXPECT_EQ(xml.find_first_of('\n'), xml.find("\r\n") + 1);
        rfs::remove(OutPath("report.xml"));
    }

    // HTML from a report that is no style sheet: an error, the old file
    // intact, no other file left.
    VSingleton<VBuildReportOptions>::Instance().SetValue(L"REPORT_FILE_FORMAT", L"HTML");
    VXMLReportBuilder n(false);
    Load(n, "<p/>");
    std::ofstream(OutPath("report.html"), std::ios::binary) << "old";
    EXPECT_NE(ThrownText([&] { Write(n, 1); }).find("Не удалось сформировать html-документ."),
              std::string::npos);
    EXPECT_EQ(ReadWholeFile(OutPath("report.html")), "old");
    EXPECT_EQ(std::distance(rfs::directory_iterator(OutPath("")), rfs::directory_iterator()), 1);

    // A missing output folder.
    VXMLReportBuilder m(false);
    Load(m, "<p/>", "out_folder=\"" + dir.File("missing") + "\"");
    EXPECT_NE(ThrownText([&] { Write(m, 0); })
                  .find("Не удалось открыть файл (" + dir.File("missing") + "/report.xml)"),
              std::string::npos);
}
