// The report builder without the database: template loading, substitution,
// PARAMETER elements, output settings, the checksum and the XSLT step.
#include "reports/xml_report_builder.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/progress_interface.h"
#include "baselib/sha1.h"
#include "baselib/text.h"

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <wx/init.h>
#include <wx/sstream.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Starts the wxWidgets library before the first test and closes it after the last, since the
// builder's documents are wxXmlDocument objects.
class WxEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE(wxInitialize()); }
    void TearDown() override { wxUninitialize(); }
};
// The initialiser registers the environment before main runs the tests. GoogleTest takes ownership
// of the object and deletes it, so nothing here does.
const auto* const wxEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// A new directory for one test, removed with all its contents when the object ends. Paths returned
// by Write are good for that long.
class Folder
{
public:
    Folder()
    {
        // mkdtemp replaces the six X in place and returns the same buffer, so the pattern has to
        // be a writable string that lives until the path is copied.
        std::string pattern = (fs::temp_directory_path() / "reports_XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
    // Binary mode keeps the bytes as given, which the tests of broken encodings and of sizes need.
    // The stream closes on return, so the caller can load the file at once; a file of the same
    // name is replaced.
    fs::path Write(const std::string& name, const std::string& text) const
    {
        std::ofstream out(path / name, std::ios::binary);
        out << text;
        return path / name;
    }
    fs::path path;
};

// Gives the message of the exception, or "" if none came. A search for an expected message
// therefore fails in both cases, a wrong message and no exception. Exceptions not derived from
// std::exception pass through to GoogleTest.
std::string Thrown(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "";
}

// The text of the document as the toolkit writes it.
std::string Saved(wxXmlDocument& doc)
{
    // Without indentation no blanks are added between elements, so the tests can look for a
    // stretch of several elements as one string.
    wxStringOutputStream out;
    doc.Save(out, wxXML_NO_INDENTATION);
    return out.GetString().ToStdString(wxConvUTF8);
}

// A builder loaded from the text.
struct Loaded
{
    // Declared first, so the folder exists before the constructor writes into it and is removed
    // after the builder has ended.
    Folder folder;
    VXMLReportBuilder builder{false};
    fs::path file;
    explicit Loaded(const std::string& text, const std::string& name = "t.xml")
    {
        file = folder.Write(name, text);
        builder.LoadTemplate(file.wstring());
    }
};

// Pastes attributes and body as they are: the caller escapes them and keeps the result
// well-formed, unless a test wants otherwise.
std::string Report(const std::string& attributes, const std::string& body = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report " + attributes + ">" + body +
           "</report>";
}
} // namespace

TEST(ReportTemplate, ReportAttributesAndDefaults)
{
    {
        // No attributes at all: name and short name fall back to the path of the file, the others
        // to fixed defaults.
        Loaded t(Report(""));
        EXPECT_EQ(t.builder.GetName(), t.file.wstring());
        EXPECT_EQ(t.builder.GetShortName(), t.file.wstring());
        EXPECT_EQ(t.builder.GetGroup(), L"Остальные");
        EXPECT_EQ(t.builder.GetFilter(), L"main;station;repair;database");
        EXPECT_EQ(t.builder.GetOrder(), 0);
        EXPECT_EQ(t.builder.GetOutFile(), L"report.xml");
        EXPECT_EQ(t.builder.GetVersion(), L"1");
        EXPECT_FALSE(t.builder.HasSystemMarks());
    }
    {
        // An attribute that is present but empty is taken as such: filter="" gives an empty
        // filter, not the default list of four.
        Loaded t(Report("name=\"Ведомость\" group=\"Г\" filter=\"\" out_file=\"\" version=\"2\""));
        EXPECT_EQ(t.builder.GetName(), L"Ведомость");
        EXPECT_EQ(t.builder.GetShortName(), L"Ведомость");
        EXPECT_EQ(t.builder.GetGroup(), L"Г");
        EXPECT_EQ(t.builder.GetFilter(), L"");
        EXPECT_EQ(t.builder.GetOutFile(), L"");
        EXPECT_EQ(t.builder.GetVersion(), L"2");
    }
    // "order": the decimal 32-bit integer with an optional sign, nothing else.
    const std::pair<const char*, int> good[] = {{"+5", 5}, {"-5", -5}, {"2147483647", 2147483647}};
    for (const auto& [text, value] : good)
    {
        Loaded t(Report(std::string("order=\"") + text + "\""));
        EXPECT_EQ(t.builder.GetOrder(), value) << text;
    }
    // A trailing blank, one more than the largest 32-bit integer, and an empty value. The empty
    // one differs from a missing attribute, which gives 0.
    for (const char* bad : {"5 ", "2147483648", ""})
    {
        Folder folder;
        VXMLReportBuilder b(false);
        const fs::path f = folder.Write("t.xml", Report(std::string("order=\"") + bad + "\""));
        EXPECT_THROW(b.LoadTemplate(f.wstring()), boost::bad_lexical_cast) << bad;
    }
}

// A new builder takes the user's locale as the variables name it at its
// construction, also after they change in a running program; the value
// locale is the user's with classic numbers.
TEST(ReportTemplate, LocalesFollowTheVariablesAtConstruction)
{
    // Copied into a string, since the pointer from getenv may not outlive the setenv calls below.
    // The optional tells an unset variable from an empty one when it is restored.
    std::optional<std::string> savedAll;
    if (const char* v = std::getenv("LC_ALL"))
        savedAll = v;
    struct Case
    {
        const char* lcAll;
        wchar_t userPoint;
        const char* month; // of the user's time formats
    };
    // The first setting returns as the third, which shows that a builder follows a change back as
    // well. With nullptr the variable is unset and the rest of the environment decides, so the
    // point is computed below and the month is skipped.
    const Case cases[] = {{"ru_RU.UTF-8", L',', "дек"}, {"C.UTF-8", L'.', "Dec"},
                          {"ru_RU.UTF-8", L',', "дек"}, {nullptr, L'.', nullptr}};
    for (const Case& c : cases)
    {
        if (c.lcAll)
            setenv("LC_ALL", c.lcAll, 1);
        else
            unsetenv("LC_ALL");
        // Built after the variable has changed, as the locale is taken at construction.
        const VXMLReportBuilder b(false);
        const std::string label = c.lcAll ? c.lcAll : "unset";
        // std::locale("") reads the environment at this moment and so names the same locale as the
        // builder, as long as the variable has not changed in between.
        EXPECT_EQ(b.GetSystemLocale().name(), std::locale("").name()) << label;
        EXPECT_EQ(std::use_facet<std::numpunct<wchar_t>>(b.GetSystemLocale()).decimal_point(),
                  c.lcAll ? c.userPoint
                          : std::use_facet<std::numpunct<wchar_t>>(std::locale("")).decimal_point())
            << label;
        // A dot in every case, also where the user's own locale has a comma.
        EXPECT_EQ(std::use_facet<std::numpunct<wchar_t>>(b.GetValueLocale()).decimal_point(), L'.')
            << label;
        if (c.month)
        {
            // December in the value locale's time formats: the user's.
            std::tm when{};
            // Months count from 0 here.
            when.tm_mon = 11;
            when.tm_year = 126;
            when.tm_mday = 14;
            std::ostringstream out;
            out.imbue(b.GetValueLocale());
            out << std::put_time(&when, "%b");
            // Searches for a part of the name, so an abbreviation written with a dot after it
            // passes as well.
            EXPECT_NE(out.str().find(c.month), std::string::npos) << label << ": " << out.str();
        }
    }
    // Puts the variable back, or unsets it again, so that later tests see the environment they
    // started with.
    if (savedAll)
        setenv("LC_ALL", savedAll->c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(ReportTemplate, ReportElementParametersAndMarks)
{
    // Inside a style sheet; parameters in pre-order; "%#" in a comment.
    Loaded t("<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version=\"1.0\">"
             "<!-- %#X% --><xsl:template match=\"/\"><report name=\"R\">"
             "<parameter name=\"a\" value=\"1\" description=\"Первый\">"
             "<parameter name=\"b\" value=\"2\" avail_list=\"x; y;;z\"/></parameter>"
             "<PARAMETER name=\"c\" value=\"3\"/>"
             "<parameter value=\"4\"/></report></xsl:template></xsl:stylesheet>");
    // The root is the style sheet: the report element is found further down the tree.
    EXPECT_EQ(t.builder.GetName(), L"R");
    // The only mark stands in a comment, and it still counts.
    EXPECT_TRUE(t.builder.HasSystemMarks());
    // The nested "b" is counted and the upper-case PARAMETER is not. Index 2 is thus the element
    // without a name.
    ASSERT_EQ(t.builder.GetParameterCount(), 3u);
    EXPECT_EQ(t.builder.GetParameterName(0), L"a");
    EXPECT_EQ(t.builder.GetParameterName(1), L"b");
    EXPECT_EQ(t.builder.GetParameterDescription(0), L"Первый");
    // Without a description the name is shown.
    EXPECT_EQ(t.builder.GetParameterDescription(1), L"b");
    // Split at semicolons with the blanks trimmed; the empty entry between two semicolons is kept
    // as a value.
    EXPECT_EQ(t.builder.GetParameterValues(1, nullptr),
              (std::list<std::wstring>{L"x", L"y", L"", L"z"}));
    EXPECT_TRUE(t.builder.GetParameterValues(0, nullptr).empty());
    // The missing name is no error on loading. It is reported when something asks for that
    // parameter.
    EXPECT_NE(Thrown([&] { t.builder.GetParameterDescription(2); })
                  .find("Неправильно составлен шаблон. Не указано имя параметра"),
              std::string::npos);
    // Index 3 is one past the end, and the access is refused by an exception.
    EXPECT_NE(Thrown([&] { t.builder.GetParameterValue(3); }).find("Out of bounds "),
              std::string::npos);
}

TEST(ReportTemplate, RefusedFilesFailAtOnce)
{
    Folder folder;
    const fs::path fifo = folder.path / "fifo.xml";
    // Opening a pipe for reading normally waits until somebody opens it for writing. Nobody does
    // here, so a loader that simply opened the file would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path big = folder.path / "big.xml";
    {
        std::ofstream out(big, std::ios::binary);
        out << "<report>";
        // The padding alone is as large as the limit. The two tags add 8 + 9 = 17 bytes and take
        // the file just above it.
        out << std::string(VXMLReportBuilder::MAX_TEMPLATE_SIZE, ' ');
        out << "</report>";
    }
    // Well-formed, but with 100000 levels: code that walks the tree by recursion would need a
    // stack frame for each.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    deep += "<report/>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    const std::pair<const char*, fs::path> cases[] = {
        {"missing", folder.path / "none.xml"},
        {"folder", folder.path},
        {"fifo", fifo},
        {"over 16 MiB", big},
        {"not well-formed", folder.Write("bad.xml", "<report><a></report>")},
        {"bytes invalid in UTF-8", folder.Write("bytes.xml", "<report name=\"\xff\xfe\"/>")},
        {"nested 100000 deep", folder.Write("deep.xml", deep)},
    };
    for (const auto& c : cases)
    {
        const char* what = c.first;
        const fs::path& path = c.second;
        VXMLReportBuilder b(false);
        // Each refusal starts with the same words and the path. The rfind from position 0 accepts
        // the text at the very start and nowhere else.
        const std::string error = Thrown([&] { b.LoadTemplate(path.wstring()); });
        EXPECT_EQ(error.rfind("Ошибка загрузки XML: " + path.string(), 0), 0u) << what << ": " << error;
        // The path is kept after a failed load, while no parameters are left.
        EXPECT_EQ(b.GetTemplateFile(), path.wstring());
        EXPECT_EQ(b.GetParameterCount(), 0u);
    }
    // Element names are case-sensitive in this check: "Report" is well-formed XML but no report
    // element, and the error differs from that of a file that cannot be loaded.
    VXMLReportBuilder b(false);
    EXPECT_NE(Thrown([&] { b.LoadTemplate(folder.Write("r.xml", "<Report/>").wstring()); })
                  .find("Файл не является шаблоном ведомости: "),
              std::string::npos);
}

TEST(ReportTemplate, EntityAmplificationIsRefused)
{
    std::string lol = "<?xml version=\"1.0\"?><!DOCTYPE report [<!ENTITY a \"aaaaaaaaaa\">";
    char prev = 'a';
    // Every entity from b to k names the one before it ten times. With 10 characters in a, b
    // stands for 100 and k for 10 to the power of 11, although the file itself is small.
    for (char e = 'b'; e <= 'k'; ++e)
    {
        lol += std::string("<!ENTITY ") + e + " \"";
        for (int i = 0; i < 10; ++i)
            lol += std::string("&") + prev + ";";
        lol += "\">";
        prev = e;
    }
    lol += "]><report name=\"&k;\"/>";
    Folder folder;
    VXMLReportBuilder b(false);
    const fs::path f = folder.Write("lol.xml", lol);
    // Looks for the general loading error and leaves the parser's own wording open.
    EXPECT_NE(Thrown([&] { b.LoadTemplate(f.wstring()); }).find("Ошибка загрузки XML"),
              std::string::npos);
}

TEST(ReportSubstitution, CasesOfOnePass)
{
    Loaded t(Report("", "<a x=\"%name%\" y=\"%A%%A%\">%NaMe% <![CDATA[%name%]]><!--%name%-->"
                        "<?pi %name%?></a><QUERY sql=\"select %NAME% from t\" title=\"%name%\"/>"));
    wxXmlNode* report = t.builder.GetTemplateDocument().GetRoot();
    // Placeholders are matched in any case: %name%, %NaMe% and %NAME% are one name.
    t.builder.SubstituteParameter(report, L"NAME", L"v");
    // The value looks like its own placeholder. Inserted text is not searched again within the
    // pass, so "%A%%A%" comes out unchanged and the substitution ends.
    t.builder.SubstituteParameter(report, L"A", L"%A%");
    // No placeholder of this name is left in the attributes and texts, so this pass changes
    // nothing there. For the statement the value recorded first stays.
    t.builder.SubstituteParameter(report, L"NAME", L"second");
    const std::string text = Saved(t.builder.GetTemplateDocument());
    // Attributes, texts and processing instructions are substituted, CDATA sections and comments
    // are left as written.
    EXPECT_NE(text.find("<a x=\"v\" y=\"%A%%A%\">v <![CDATA[%name%]]><!--%name%--><?pi v?></a>"),
              std::string::npos)
        << text;
    // The statement keeps its placeholder; the first value is recorded.
    EXPECT_NE(text.find("<QUERY sql=\"select %NAME% from t\" title=\"v\"/>"), std::string::npos)
        << text;
    const wxXmlNode* query = VXMLReportBuilder::FindNode(report, "QUERY");
    EXPECT_EQ(t.builder.GetSqlValues(query), (VSubstList{{L"NAME", L"v"}}));
    // Values are recorded with the node that holds the statement, so the parent has none.
    EXPECT_TRUE(t.builder.GetSqlValues(report).empty());
    EXPECT_THROW(t.builder.SubstituteParameter(nullptr, L"A", L"b"), std::runtime_error);
}

TEST(ReportSubstitution, SetParameterValue)
{
    Loaded t(Report("", "<parameter value=\"1\" name=\"p\"/>"));
    const std::string before = Saved(t.builder.GetTemplateDocument());
    // Setting the value that is already there leaves the document alone and does not mark it as
    // modified.
    t.builder.SetParameterValue(0, L"1");
    EXPECT_EQ(Saved(t.builder.GetTemplateDocument()), before);
    EXPECT_FALSE(t.builder.IsModified());
    t.builder.SetParameterValue(0, L"2");
    EXPECT_TRUE(t.builder.IsModified());
    // The attribute is written anew at the end: "value" stood before "name" in the template and
    // follows it now.
    EXPECT_NE(Saved(t.builder.GetTemplateDocument()).find("<parameter name=\"p\" value=\"2\"/>"),
              std::string::npos);
    EXPECT_NE(Thrown([&] { t.builder.SetParameterValue(1, L"x"); }).find("Out of bounds "),
              std::string::npos);
    // Loading the file again brings back the template as it is on disk and clears the mark.
    t.builder.LoadTemplate(t.file.wstring());
    EXPECT_FALSE(t.builder.IsModified());
}

namespace
{
// Counts the steps of a build and asks for its end once abortAfter is reached. Both fields are
// open so that one object can serve several runs.
class CountingProgress : public VProgressInterface
{
public:
    void SetRange(uint64_t, int32_t) override {}
    void SetPosition(uint64_t, int32_t) override {}
    void Step(uint64_t gauge) override
    {
        // The builder is expected to report its steps on the first gauge.
        EXPECT_EQ(gauge, 0u);
        ++steps;
    }
    void SetMessage(uint64_t, const wchar_t*) override {}
    void SetTitle(const wchar_t*) override {}
    // Stays true after the limit is reached, so it does not matter at which later point the
    // builder asks.
    bool IsAborted() override { return steps >= abortAfter; }
    bool Update() override { return true; }
    int steps = 0;
    // Far above the number of nodes in these templates: without a change by the test the build
    // runs to its end.
    int abortAfter = 1 << 30;
};

// Loads the body under a report element and processes it from the root. The folder is gone on
// return, but the document lives in the builder, so the caller can go on inspecting it. The
// k="%km%" on the root shows that a PARAMETER leaves its parent's attributes alone.
std::string Processed(VXMLReportBuilder& b, const std::string& body)
{
    Folder folder;
    b.LoadTemplate(folder.Write("t.xml", Report("k=\"%km%\"", body)).wstring());
    wxXmlDocument& doc = b.GetTemplateDocument();
    b.ProcessNode(doc.GetRoot());
    return Saved(doc);
}
} // namespace

TEST(ReportNodes, ParameterCases)
{
    struct Case
    {
        const char* body;
        const char* expected; // a part of the processed document
    };
    // In the first case " 5 " is trimmed to 5 and reaches the graph, though that stands before the
    // PARAMETER; its sql keeps the placeholder, to be filled as a value later. With a subst_list
    // the PARAMETER's value is a key: b is looked up in "a = 1;b= two ;b=3" and gives "two", as
    // the later b=3 does not count.
    const Case cases[] = {
        // The PARAMETER is handled before its siblings; the parent's own
        // attributes and texts stay.
        {"<e><graph sql=\"%km%\" t=\"%km%\"/>x%km%<PARAMETER name=\"km\" value=\" 5 \"/>"
         "<b>%KM%</b></e>",
         "<e><graph sql=\"%km%\" t=\"5\"/>x%km%<b>5</b></e>"},
        // The second value takes the first's.
        {"<e><Parameter name=\"a\" value=\"1\"/><parameter name=\"b\" value=\"%a%2\"/>"
         "<i>%b%</i></e>",
         "<e><i>12</i></e>"},
        // Only below its parent.
        {"<e v=\"%a%\"><f><PARAMETER name=\"a\" value=\"1\"/></f><g>%a%</g></e>",
         "<e v=\"%a%\"><f/><g>%a%</g></e>"},
        // A longer name is no PARAMETER; a PARAMETER without value does nothing.
        {"<e><parameters name=\"a\" value=\"1\"/><PARAMETER name=\"a\"/><i>%a%</i></e>",
         "<e><parameters name=\"a\" value=\"1\"/><i>%a%</i></e>"},
        // Substitution lists: trimmed, the first key wins, empty values allowed.
        {"<e><PARAMETER name=\"s\" value=\"b\" subst_list=\"; a = 1;b= two ;b=3;c=;\"/>"
         "<i>%s%</i></e>",
         "<e><i>two</i></e>"},
        {"<e><PARAMETER name=\"s\" value=\"c\" subst_list=\"c=\"/><i>[%s%]</i></e>",
         "<e><i>[]</i></e>"},
    };
    for (const Case& c : cases)
    {
        // A new builder for each case, so nothing recorded in one can show up in the next.
        VXMLReportBuilder b(false);
        const std::string text = Processed(b, c.body);
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.body << "\n" << text;
        EXPECT_NE(text.find("k=\"%km%\""), std::string::npos);
    }
    VXMLReportBuilder b(false);
    // (A graph outside a chart holds a statement that the walk leaves alone.)
    Processed(b, "<e><graph sql=\"select %km%\"/><PARAMETER name=\"KM\" value=\"1' or '1\"/></e>");
    // The PARAMETER is gone from the document by now; what it left for the statement is recorded
    // at the graph node.
    const wxXmlNode* query = VXMLReportBuilder::FindNode(b.GetTemplateDocument().GetRoot(), "graph");
    // The quotes in the value arrive unchanged. The statement's text does not contain them, as the
    // value is kept apart from it.
    EXPECT_EQ(b.GetSqlValues(query), (VSubstList{{L"KM", L"1' or '1"}}));
    // A substitution list's result is the template's own text: pasted.
    VXMLReportBuilder lb(false);
    // The key b gives "k + 2", an expression and not a plain value, so it has to stand in the
    // statement's text to work.
    EXPECT_NE(Processed(lb, "<e><graph sql=\"where k = %s%\"/>"
                            "<PARAMETER name=\"s\" value=\"b\" subst_list=\"a=1;b=k + 2\"/></e>")
                  .find("<graph sql=\"where k = k + 2\"/>"),
              std::string::npos);
    // What was pasted is not recorded as well, or it would count twice.
    EXPECT_TRUE(lb.GetSqlValues(VXMLReportBuilder::FindNode(lb.GetTemplateDocument().GetRoot(),
                                                            "graph"))
                    .empty());

    // An entry with two equals signs cannot be parsed, and a key that the list lacks has no
    // result. Both end the processing with an error.
    const std::pair<const char*, const char*> failing[] = {
        {"<PARAMETER name=\"s\" value=\"x\" subst_list=\"a=b=c\"/>",
         "Ошибка разбора строки: a=b=c"},
        {"<PARAMETER name=\"s\" value=\"x\" subst_list=\"a=b\"/>",
         "Значение параметра s не найдено в списке подстановки."},
    };
    for (const auto& f : failing)
    {
        const char* body = f.first;
        const char* error = f.second;
        VXMLReportBuilder fb(false);
        EXPECT_NE(Thrown([&] { Processed(fb, body); }).find(error), std::string::npos) << body;
    }
}

TEST(ReportNodes, SpecialNamesProgressAndCancel)
{
    VXMLReportBuilder b(false);
    // The names work in any case, the value does not: "да" leaves pictures out, "Да" switches the
    // preview on.
    Processed(b, "<PARAMETER name=\"EMBED_PICTURES\" value=\"да\"/>"
                 "<PARAMETER name=\"Preview\" value=\"Да\"/>");
    EXPECT_FALSE(b.GetEmbedPictures());
    EXPECT_TRUE(b.GetPreviewEnabled());
    // The same builder with another template: the settings follow the new parameters, and an empty
    // value switches off what was on.
    Processed(b, "<PARAMETER name=\"embed_pictures\" value=\"Да\"/>"
                 "<PARAMETER name=\"preview\" value=\"\"/>");
    EXPECT_TRUE(b.GetEmbedPictures());
    EXPECT_FALSE(b.GetPreviewEnabled());

    CountingProgress progress;
    b.SetProgress(&progress);
    Processed(b, "<a><b/><c><d/></c></a>");
    // One step for each element, the root included.
    EXPECT_EQ(progress.steps, 5); // report, a, b, c, d
    progress.steps = 0;
    // The root and "a" take the two steps. The builder then finds the request and throws before
    // "b" is counted, so the number stays at 2.
    progress.abortAfter = 2;
    try
    {
        Processed(b, "<a><b/><c/></a>");
        ADD_FAILURE() << "not cancelled";
    }
    catch (const VUserException& e)
    {
        EXPECT_EQ(e.GetReason(), L"Построение ведомости прервано пользователем");
    }
    EXPECT_EQ(progress.steps, 2);
}

TEST(ReportOutput, SettingsAndTidying)
{
    VXMLReportBuilder b(false);
    Folder folder;
    b.LoadTemplate(folder.Write("t.xml", "<?xml version=\"1.0\"?><!-- prolog --><report "
                                         "out_file=\"a/b:c.xml\" protect=\" +1\" remove_empty=\"td;;tr\" "
                                         "ftp_password=\"secret\"><!-- c --><table><tr><td> </td></tr>"
                                         "<tr><td>x</td><th/></tr></table><p><![CDATA[  ]]></p>"
                                         "</report>")
                       .wstring());
    wxXmlDocument& doc = b.GetTemplateDocument();
    b.ReadOutputSettings(doc.GetRoot());
    // The slash and the colon become underscores, so the name is one file name and not a path.
    EXPECT_EQ(b.GetOutFile(), L"a_b_c.xml");
    EXPECT_TRUE(b.GetProtect());
    EXPECT_TRUE(b.GetRemoveEmpty());
    // The empty entry between the two semicolons is dropped; otherwise the list might read as one
    // without limits.
    EXPECT_EQ(b.GetRemoveEmptyNames(), (std::set<std::wstring>{L"td", L"tr"}));
    // Started at the document node rather than the root element, because the comment in the prolog
    // stands beside the root.
    b.RemoveComments(doc.GetDocumentNode());
    // Works from the inside out: the cell with a blank goes first, which leaves its row empty, and
    // the row goes too. The empty "th" and the "p" stay because their names are not listed.
    b.RemoveEmptyElements(doc.GetRoot());
    const std::string text = Saved(doc);
    EXPECT_EQ(text.find("<!--"), std::string::npos) << text;
    EXPECT_NE(text.find("<table><tr><td>x</td><th/></tr></table><p><![CDATA[  ]]></p>"),
              std::string::npos)
        << text;

    // Read as a number: signs, leading zeros and a blank at the end do not matter. Zero, words and
    // an empty value switch protection off.
    const std::pair<const char*, bool> protect[] = {{"1", true},    {"01", true}, {"+1", true},
                                                    {"1 ", true},   {"0", false}, {"yes", false},
                                                    {"", false}};
    for (const auto& [value, on] : protect)
    {
        // Constructed with the opposite of the expected value, so that a result left over from the
        // constructor cannot pass for the attribute's.
        VXMLReportBuilder p(!on);
        p.LoadTemplate(folder.Write("p.xml", Report(std::string("protect=\"") + value + "\"")).wstring());
        p.ReadOutputSettings(p.GetTemplateDocument().GetRoot());
        EXPECT_EQ(p.GetProtect(), on) << value;
    }

    // An empty remove_empty removes every empty element, the CDATA of blanks
    // included, and never the root.
    VXMLReportBuilder e(false);
    e.LoadTemplate(folder.Write("e.xml", Report("remove_empty=\"\"",
                                                "<table><tr><td/></tr></table><p><![CDATA[ ]]></p>"))
                       .wstring());
    e.ReadOutputSettings(e.GetTemplateDocument().GetRoot());
    e.RemoveEmptyElements(e.GetTemplateDocument().GetRoot());
    // The removal climbs from cell to row to table until the bare root is left.
    EXPECT_NE(Saved(e.GetTemplateDocument()).find("<report remove_empty=\"\"/>"), std::string::npos)
        << Saved(e.GetTemplateDocument());

    // The part after the last dot is replaced: "a.b.c" becomes "a.b.html". A name without a dot
    // gets the extension added, and so does one whose single dot is its first character.
    const std::pair<const wchar_t*, const wchar_t*> extensions[] = {
        {L"report.xml", L"report.html"}, {L"report", L"report.html"},
        {L".hidden", L".hidden.html"},   {L"a.b.c", L"a.b.html"}};
    for (const auto& [name, expected] : extensions)
    {
        VXMLReportBuilder x(false);
        x.LoadTemplate(folder.Write("x.xml", Report("out_file=\"" + ToUtf8(name) + "\"")).wstring());
        x.SetOutFileExtension(L"html");
        EXPECT_EQ(x.GetOutFile(), expected);
    }
}

TEST(ReportOutput, ChecksumOverValuesOnly)
{
    // Builds a report around the body and returns the digest from its "cs" instruction, so the
    // assertions below can compare whole documents by one string.
    auto checksum = [](const std::string& body)
    {
        Folder folder;
        VXMLReportBuilder b(true);
        b.LoadTemplate(folder.Write("c.xml", Report("a=\"1\"", body)).wstring());
        wxXmlDocument& doc = b.GetTemplateDocument();
        // Comes before the checksum, and the order of the two instructions is checked below.
        // Without a database the identifier is empty.
        AppendDatabaseId(doc, nullptr);
        b.AppendChecksum(doc);
        const std::string text = Saved(doc);
        const size_t at = text.find("<?cs ");
        EXPECT_NE(text.find("<?db_id ?>"), std::string::npos) << text;
        EXPECT_LT(text.find("<?db_id"), at);
        // The 5 is the length of the opening "<?cs "; the digest runs from there to the closing
        // "?>".
        return text.substr(at + 5, text.find("?>", at) - at - 5);
    };
    // The values in document order are 1 from the root's attribute, 2 from b and 3 from the text.
    // The CDATA section is left out, and so is the instruction with the database identifier.
    const std::string base = checksum("<x b=\"2\">3<![CDATA[c]]></x>");
    // SHA-1 over the key and the values "1", "2", "3".
    SHA1 plain;
    // The last three characters are the values; what precedes them is the key.
    for (char c : std::string("Lv5RepCheckKey16123"))
        plain.Update(static_cast<uint8_t>(c));
    EXPECT_EQ(base, plain.Final());
    // Other names for the element and the attribute, and no CDATA: the same values give the same
    // digest.
    EXPECT_EQ(checksum("<y c=\"2\">3</y>"), base);
    // A single changed text is enough for another digest.
    EXPECT_NE(checksum("<x b=\"2\">4</x>"), base);
}

TEST(ReportXslt, TransformsLikeTheLibrary)
{
    // One text serves as style sheet and as document. Its template "data" is called by nobody: it
    // carries the report, whose rows the main template finds through "//row" in the document.
    const std::string report =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:output method=\"html\" encoding=\"UTF-8\"/>"
        "<xsl:template name=\"data\"><report><row v=\"Один\"/><row v=\"2\"/></report>"
        "</xsl:template>"
        "<xsl:template match=\"/\"><html><body><xsl:for-each select=\"//row\"><p>"
        "<xsl:value-of select=\"@v\"/></p></xsl:for-each></body></html></xsl:template>"
        "</xsl:stylesheet>";
    VLog::Instance().SetLevel(4);
    // Marks the end of the log before the run, so a failure prints just the library messages that
    // belong to it.
    const size_t first = VLog::Instance().GetRecordCount();
    std::string html;
    try
    {
        html = VXMLReportBuilder::TransformXslt(report, report);
    }
    catch (const std::exception& e)
    {
        std::string lines;
        for (size_t i = first; i < VLog::Instance().GetRecordCount(); ++i)
            lines += ToUtf8(VLog::Instance().GetRecord(i).GetText()) + "\n";
        FAIL() << e.what() << "\n" << lines;
    }
    // The line breaks between the paragraphs come from the html output method, which indents.
    EXPECT_NE(html.find("<body>\n<p>Один</p>\n<p>2</p>\n</body>"), std::string::npos) << html;

    VLog::Instance().SetLevel(4);
    const size_t before = VLog::Instance().GetRecordCount();
    // Well-formed, but no style sheet. The caller gets the general message, and the log must have
    // grown by the details.
    const std::string plainDoc = "<report><row/></report>";
    EXPECT_NE(Thrown([&] { VXMLReportBuilder::TransformXslt(plainDoc, plainDoc); })
                  .find("Не удалось сформировать html-документ."),
              std::string::npos);
    EXPECT_GT(VLog::Instance().GetRecordCount(), before);
    // Text that is not even XML ends in the same message as a style sheet that fails.
    EXPECT_NE(Thrown([&] { VXMLReportBuilder::TransformXslt("<a", report); })
                  .find("Не удалось сформировать html-документ."),
              std::string::npos);

    // A report element standing directly in the style sheet, in no
    // namespace, is no valid style sheet: refused, and the log says why.
    std::string direct = report;
    // The 26 and, on the next line, the 24 are the lengths of the texts cut out. Without the
    // wrapping template the report becomes a direct child of the style sheet.
    direct.replace(direct.find("<xsl:template name=\"data\">"), 26, "");
    direct.replace(direct.find("</report></xsl:template>"), 24, "</report>");
    const size_t mark = VLog::Instance().GetRecordCount();
    EXPECT_NE(Thrown([&] { VXMLReportBuilder::TransformXslt(direct, direct); })
                  .find("Не удалось сформировать html-документ."),
              std::string::npos);
    // The message of the exception is general, so the cause is looked up among the records added
    // since the mark.
    std::string lines;
    for (size_t i = mark; i < VLog::Instance().GetRecordCount(); ++i)
        lines += ToUtf8(VLog::Instance().GetRecord(i).GetText()) + "\n";
    EXPECT_NE(lines.find("report with null namespace"), std::string::npos) << lines;
}

TEST(ReportXslt, StylesheetCannotWriteOrReadFiles)
{
    Folder folder;
    const fs::path secret = folder.Write("secret.txt", "SECRET");
    const fs::path written = folder.path / "out.html";
    const std::string writer =
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
        "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
        "<xsl:template match=\"/\"><exsl:document href=\"" +
        written.string() + "\"><x/></exsl:document><r/></xsl:template></xsl:stylesheet>";
    // Two things are required: the run ends in an exception, and no file appears at the path that
    // the style sheet names.
    EXPECT_THROW(VXMLReportBuilder::TransformXslt(writer, writer), std::runtime_error);
    EXPECT_FALSE(fs::exists(written));

    // The entity points to the other file. If it were loaded, its text would stand between the
    // brackets of the output.
    const std::string entity = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY s SYSTEM \"" +
                               secret.string() +
                               "\">]><xsl:stylesheet version=\"1.0\" "
                               "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                               "<xsl:output method=\"text\"/><xsl:template match=\"/\">[&s;]"
                               "</xsl:template></xsl:stylesheet>";
    // Either outcome is accepted, an exception or a result without the file's text. After an
    // exception the string is still empty and the check below passes.
    std::string out;
    try
    {
        out = VXMLReportBuilder::TransformXslt(entity, entity);
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(out.find("SECRET"), std::string::npos) << out;
}

TEST(ReportXslt, ErrorHandlerRendersItsArguments)
{
    VLog::Instance().SetLevel(4);
    const size_t before = VLog::Instance().GetRecordCount();
    // Called as the library calls it, with a printf format and its arguments. The line break at
    // the end does not reach the log record.
    XsltErrorHandler(nullptr, "элемент %s в строке %d\n", "xsl:foo", 42);
    // Asserted, because the record at this index is read next and has to exist.
    ASSERT_EQ(VLog::Instance().GetRecordCount(), before + 1);
    const VLogRecord r = VLog::Instance().GetRecord(before);
    EXPECT_EQ(r.GetText(), L"элемент xsl:foo в строке 42");
    EXPECT_EQ(r.GetLevel(), 1);
}

TEST(ReportOutput, ChecksumAsAnOutsideReaderComputesIt)
{
    // The written report read back by python3's minidom: key, then the
    // attribute values and texts of the root's tree in pre-order, CDATA left
    // out; the digest words in hexadecimal without leading zeros.
    Folder folder;
    // An independent reckoning of the same digest: a mismatch points to a difference in which
    // values count, in their order or in their encoding. Each of the five words is printed with
    // "%x", so a word 0000ab12 contributes "ab12".
    const fs::path script = folder.Write("cs.py", R"(import hashlib, struct, sys
from xml.dom import minidom
doc = minidom.parse(sys.argv[1])
data = bytearray(b"Lv5RepCheckKey16")
def walk(node):
    if node.nodeType == node.ELEMENT_NODE:
        for i in range(node.attributes.length):
            data.extend(node.attributes.item(i).value.encode("utf-8"))
    elif node.nodeType == node.TEXT_NODE:
        data.extend(node.data.encode("utf-8"))
    for child in node.childNodes:
        walk(child)
walk(doc.documentElement)
words = struct.unpack(">5I", hashlib.sha1(bytes(data)).digest())
print("".join("%x" % w for w in words))
)");
    // The first body has an escaped character, an empty attribute, blanks between elements and a
    // CDATA section; the second has a character reference, a comment and text after the last
    // element.
    const std::string bodies[] = {
        "<t a=\"Один &amp; два\" b=\"\">\n  <r x=\"1\">текст<![CDATA[не входит]]></r>\n"
        "  <r x=\"2\"/>\n</t>",
        "<row v=\"&#1071;\"/><!-- comment -->tail",
    };
    for (const std::string& body : bodies)
    {
        VXMLReportBuilder b(true);
        b.LoadTemplate(folder.Write("t.xml", Report("name=\"Отчет\"", body)).wstring());
        wxXmlDocument& doc = b.GetTemplateDocument();
        // Done before the checksum, so the digest is taken over the document in its final form.
        b.RemoveComments(doc.GetDocumentNode());
        AppendDatabaseId(doc, nullptr);
        b.AppendChecksum(doc);
        const fs::path out = folder.path / "out.xml";
        // Indentation would add texts of blanks to the file, which the reader would count and the
        // builder did not.
        ASSERT_TRUE(doc.Save(out.string(), wxXML_NO_INDENTATION));
        const std::string text = Saved(doc);
        const size_t at = text.find("<?cs ");
        ASSERT_NE(at, std::string::npos);
        const std::string cs = text.substr(at + 5, text.find("?>", at) - at - 5);

        const std::string command = "python3 " + script.string() + " " + out.string();
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[128] = {};
        const bool read = fgets(line, sizeof line, pipe) != nullptr;
        // A status of 0 means that the script ran to its end, so the line read is its result and
        // not the remains of a failure.
        ASSERT_EQ(pclose(pipe), 0);
        ASSERT_TRUE(read);
        std::string expected = line;
        // print ends its line with a break, which is no part of the digest.
        while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r'))
            expected.pop_back();
        EXPECT_EQ(cs, expected) << body;
    }
}

TEST(ReportXslt, SameBytesAsXsltproc)
{
    // Fixture reports transformed here and by xsltproc (the same library's
    // command-line tool), each report being its own style sheet.
    const std::string reports[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:output method=\"html\" encoding=\"UTF-8\"/>"
        "<xsl:template name=\"data\"><report name=\"Ведомость\"><row km=\"1\" v=\"2,5\"/>"
        "<row km=\"2\" v=\"&lt;3&gt;\"/></report></xsl:template>"
        "<xsl:template match=\"/\"><html><head><title><xsl:value-of select=\"//report/@name\"/>"
        "</title></head><body><table><xsl:for-each select=\"//row\"><tr><td>"
        "<xsl:value-of select=\"@km\"/></td><td><xsl:value-of select=\"@v\"/></td></tr>"
        "</xsl:for-each></table></body></html></xsl:template></xsl:stylesheet>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:output method=\"xml\" indent=\"yes\" encoding=\"UTF-8\"/>"
        "<xsl:template match=\"/\"><out><xsl:for-each select=\"//xsl:template\">"
        "<t><xsl:value-of select=\"position()\"/></t></xsl:for-each></out></xsl:template>"
        "</xsl:stylesheet>",
    };
    Folder folder;
    for (const std::string& report : reports)
    {
        const fs::path file = folder.Write("r.xml", report);
        // The style sheet comes first on the command line, the document second; here both are the
        // same file.
        const std::string command = "xsltproc " + file.string() + " " + file.string();
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string expected;
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            expected.append(buffer, n);
        // Checked before comparing: after a failed run the output would be no measure.
        ASSERT_EQ(pclose(pipe), 0) << "xsltproc failed";
        // The whole output is compared, down to blanks and the last line break. The first report
        // covers html with escaped signs, the second indented xml.
        EXPECT_EQ(VXMLReportBuilder::TransformXslt(report, report), expected);
    }
}

TEST(ReportStatement, RecordedPlaceholdersBecomeMarkers)
{
    struct Case
    {
        const wchar_t* sql;
        const wchar_t* text;
        std::vector<std::wstring> values;
    };
    // "KM" begins the name "KMX", and "#KM" ends in it: the list is made so that a match by part
    // of a name would pick the wrong value.
    const VSubstList values{{L"KM", L"12"}, {L"NAME", L"O'Brien"}, {L"#KM", L"12,0"},
                            {L"KMX", L"long"}};
    // Outside a literal the marker is a bare "?". Inside one it becomes a cast to text whose
    // length is that of the value, 7 for O'Brien and 2 for 12. Pieces of a split literal are
    // joined with "||" in parentheses, so that they remain one operand: 'a''%KM%%' gives 'a''',
    // the marker and '%'.
    const Case cases[] = {
        // Outside literals, in any case; the longer name where both match.
        {L"where km = %km% or k = %KMX%", L"where km = ? or k = ?", {L"12", L"long"}},
        // A whole literal becomes a text marker; a quote in the value stays a value.
        {L"where n = '%name%'", L"where n = CAST(? AS VARCHAR(7))", {L"O'Brien"}},
        // Inside a longer literal the literal is split; doubled quotes stay.
        {L"like 'a''%KM%%'", L"like ('a''' || CAST(? AS VARCHAR(2)) || '%')", {L"12"}},
        {L"'%km%%km%'", L"(CAST(? AS VARCHAR(2)) || CAST(? AS VARCHAR(2)))", {L"12", L"12"}},
        // The user's form under its own name.
        {L"select %#km%, %km%", L"select ?, ?", {L"12,0", L"12"}},
        // Unknown placeholders, identifiers and comments stay as written.
        {L"select \"%KM%\", %other% -- %km%\n/* %km% */ '%x%'",
         L"select \"%KM%\", %other% -- %km%\n/* %km% */ '%x%'",
         {}},
        // An unterminated literal goes to the server as it stands.
        {L"select '%km%", L"select '%km%", {}},
    };
    for (const Case& c : cases)
    {
        const VReportStatement s = MakeReportStatement(c.sql, values);
        EXPECT_EQ(s.text, c.text) << ToUtf8(c.sql);
        // One value for each marker, in the order of the markers; a placeholder used twice puts
        // its value in twice.
        EXPECT_EQ(s.values, c.values) << ToUtf8(c.sql);
    }
    // Without recorded values the statement comes back as it was.
    EXPECT_EQ(MakeReportStatement(L"where k = %km%", {}).text, L"where k = %km%");
}
