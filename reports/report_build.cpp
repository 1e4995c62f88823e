// Building a report from the loaded template (pending and system values,
// node processing, output settings, stamps) and writing it as XML or HTML.
#include "reports/xml_report_builder.h"

#include "baselib/exception.h"
#include "baselib/file_name.h"
#include "baselib/folders.h"
#include "baselib/log.h"
#include "baselib/platform/file_system.h"
#include "baselib/profile_scope.h"
#include "baselib/progress_interface.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/version.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/option_groups.h"
#include "calclib/options/report_options.h"
#include "dblib/ib_database.h"

#include <boost/format.hpp>

#include <wx/mstream.h>

#include <ctime>
#include <filesystem>

namespace
{
// Put into the template wherever it asks for DEFAULT_CSS. The row and cell colours apply on screen
// only; the print block is empty, so paper gets just the collapsed borders and the font size.
const wchar_t* const ReportDefaultCss =
    L"table { border-collapse: collapse; } tr    { font-size:10pt; } @media screen { tr.a   { "
    L"background-color: #deb887; color: black; } tr.b   { background-color: #FFCC99; color: "
    L"black; } tr.c   { background-color: #FFE4E1; color: black; } tr.d   { background-color: "
    L"#FFDAB9; color: black; } td.b   { background-color: #FFCC99; color: black; } td.c   { "
    L"background-color: #FFE4E1; color: black; } a:link    { color: blue; } a:visited { color: "
    L"blue; } a:hover   { color: red; } }  @media print {}";

// The same screen rules as the default style, with print rules added: A4 landscape pages, and each
// image starting a new page at no more than 80% of its height and width.
const wchar_t* const ReportPrintLandscapeCss =
    L"table  { border-collapse: collapse; } tr     { font-size:10pt; } @media screen { tr.a   { "
    L"background-color: #deb887; color: black; } tr.b   { background-color: #FFCC99; color: "
    L"black; } tr.c   { background-color: #FFE4E1; color: black; } tr.d   { background-color: "
    L"#FFDAB9; color: black; } td.b   { background-color: #FFCC99; color: black; } td.c   { "
    L"background-color: #FFE4E1; color: black; } a:link    { color: blue; } a:visited { color: "
    L"blue; } a:hover   { color: red; } } @media print { @page  { size: A4 landscape; } img { "
    L"padding: 0; display: block; margin: 0 auto; max-height: 80%; max-width: 80%; "
    L"page-break-before: always; } }";

// localtime_r fills the caller's structure instead of the shared buffer that localtime uses, so
// another thread's time call cannot change the result.
std::tm ReportLocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Looks the option up at each call and caches nothing, so a build takes the values in force at
// that moment.
std::wstring ReportOption(const wchar_t* optionName)
{
    auto& options =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
    return options.GetOption(optionName)->GetValue();
}

// Line feeds as CR LF, the line ends of reports read by people.
std::string ReportWithCrLf(const std::string& text)
{
    // Expects bare line feeds: "a\nb" becomes "a\r\nb", but a carriage return already present
    // would be kept and doubled. The reserve leaves room for one line feed in 32 characters; more
    // of them only cost a reallocation.
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (char c : text)
    {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}
} // namespace

// The first value given for a name stays; a later one for the same name is ignored until a build
// has consumed the pending set.
void VXMLReportBuilder::AddSubstitution(const std::wstring& parameterName,
                                        const std::wstring& value)
{
    pendingSubstitutions.emplace(parameterName, value);
}

// The name is marked as SQL only if its value was really stored. Otherwise an earlier plain value
// under that name would wrongly be treated as a piece of SQL.
void VXMLReportBuilder::AddSqlFragment(const std::wstring& parameterName, const std::wstring& sql)
{
    if (pendingSubstitutions.emplace(parameterName, sql).second)
        pendingFragments.insert(parameterName);
}

// Fills a copy of the template and returns it as XML text. The order matters: pending values,
// system values, the node walk that runs parameters, queries and charts, then output settings,
// clean-up and stamps. The database and transaction must be in place before the walk, since charts
// are drawn from them.
std::string VXMLReportBuilder::BuildReport(const std::wstring& defaultFolder,
                                           const std::wstring& defaultCommand,
                                           std::shared_ptr<VIBDatabase> db,
                                           std::shared_ptr<VIBTransaction> tr,
                                           VProgressInterface* p)
{
    const VProfileScope scope(
        ToNarrow((boost::wformat(L"Формирование ведомости: %1%") % name).str()),
        [](const std::string& line) { VLog::Instance().Write(VLogRecord(line, 4)); });
    defaultOutFolder = defaultFolder;
    defaultOpenCommand = defaultCommand;
    progress = p;
    if (progress)
    {
        progress->SetMessage(0, name.c_str());
        progress->Step(0);
        progress->Update();
    }
    database = std::move(db);
    transaction = std::move(tr);

    sqlValues.clear();
    // The loaded template itself stays untouched, so the same builder can build again.
    workDocument = templateDocument;
    wxXmlNode* document = workDocument.GetDocumentNode();
    if (!document || !workDocument.GetRoot())
        ThrowNullPointer(__FILE__, __LINE__);
    RemoveComments(document);

    // Taken out first: a failing substitution still consumes them.
    const std::map<std::wstring, std::wstring> pending = std::move(pendingSubstitutions);
    const std::set<std::wstring> fragments = std::move(pendingFragments);
    // A moved-from container is valid but its content is unspecified; clearing makes sure that the
    // next build starts with none.
    pendingSubstitutions.clear();
    pendingFragments.clear();
    // Runs in the order of the names, not of the Add calls, and before the system values, which
    // therefore work on the document as these leave it.
    for (const auto& [key, value] : pending)
        SubstituteIn(document, key, value, fragments.contains(key));

    // A clock set on the builder replaces the local time for all the date stamps below.
    const auto clock = [this] { return reportClock ? reportClock() : ReportLocalNow(); };
    auto system = [&](const wchar_t* key, const std::wstring& value)
    { SubstituteParameter(document, key, value); };
    system(L"SOFTWARE_VERSION", GetVersionDateString());
    system(L"SOFTWARE_REVISION", GetVersionString());
    {
        // Local calendar time as seconds, daylight saving off.
        std::tm now = clock();
        now.tm_isdst = 0;
        // mktime gives -1 for a time it cannot represent, and the postfix is then empty.
        // Present-day counts, about 1.7 thousand million seconds, take six base-36 digits, as they
        // lie between 36^5 (60466176) and 36^6 (2176782336).
        const std::time_t seconds = std::mktime(&now);
        system(L"POSTFIX", seconds > 0 ? ToBase36(static_cast<uint64_t>(seconds)) : std::wstring());
    }
    for (const wchar_t* key : {L"CHIEF", L"VPS_NUMBER", L"VPS_FORSAT", L"VPS_VENDOR", L"VPS_MODEL"})
        system(key, ReportOption(key));
    // The tm structure counts years from 1900 and months from 0: for January 2024 it holds 124 and
    // 0, which give "2024" and "1". Months and days get no leading zero.
    system(L"YY", std::to_wstring(clock().tm_year + 1900));
    system(L"MM", std::to_wstring(clock().tm_mon + 1));
    system(L"DD", std::to_wstring(clock().tm_mday));
    const VFolders& folders = VFolders::Instance();
    system(L"REPORT_TEMPLATE_FOLDER", folders.GetProgramTemplateFolder().GetFullPath());
    system(L"USER_REPORT_TEMPLATE_FOLDER", folders.GetTemplateFolder().GetFullPath());
    system(L"EXPORT_TEMPLATE_FOLDER", folders.GetProgramExportFolder().GetFullPath());
    system(L"USER_EXPORT_TEMPLATE_FOLDER", folders.GetExportFolder().GetFullPath());
    system(L"REPORT_NAME", name);
    system(L"REPORT_SHORT_NAME", shortName);
    system(L"DEFAULT_CSS", ReportDefaultCss);
    system(L"PRINT_LANDSCAPE_CSS", ReportPrintLandscapeCss);

    // Numbers chart files from 0 again in each build.
    objectCounter = 0;
    ProcessNode(workDocument.GetRoot());
    // Read after the walk, so that the settings are taken with the parameter values already filled
    // in.
    ReadOutputSettings(workDocument.GetRoot());

    wxXmlNode* root = workDocument.GetRoot();
    // The mere presence of the "service" attribute counts, whatever its value. Such an element has
    // served its purpose once the settings are read, and it is dropped with all its content.
    if (wxXmlNode* report = FindNode(root, "report"); report && report->HasAttribute("service"))
    {
        // The root must be detached through the document, which would otherwise keep a pointer to
        // the deleted node. Detaching and RemoveChild both only unlink, so the node is deleted
        // here in either case.
        if (report == root)
            delete workDocument.DetachRoot();
        else
        {
            report->GetParent()->RemoveChild(report);
            delete report;
        }
    }
    // The root may have just been removed as a service element, hence the second check.
    if (removeEmpty && workDocument.GetRoot())
        RemoveEmptyElements(workDocument.GetRoot());
    AppendDatabaseId(workDocument, database);
    // Comes after every other change to the nodes; a step that alters content must go before it,
    // or the checksum would not match the saved document.
    if (protect)
        AppendChecksum(workDocument);

    // The text is UTF-8 whatever the template's declaration said.
    workDocument.SetFileEncoding("UTF-8");
    wxMemoryOutputStream out;
    // Without indentation, saving adds no white space of its own to the built content.
    if (!workDocument.Save(out, wxXML_NO_INDENTATION))
        ThrowFault("Не удалось сформировать документ.", __FILE__, __LINE__);
    std::string text(out.GetLength(), '\0');
    out.CopyTo(text.data(), text.size());
    return text;
}

// Only mode 1 looks at the report format option; in any other mode the result is written as XML.
void VXMLReportBuilder::WriteReport(const std::wstring& defaultFolder,
                                    const std::wstring& defaultCommand,
                                    std::shared_ptr<VIBDatabase> db,
                                    std::shared_ptr<VIBTransaction> tr, VProgressInterface* p,
                                    int mode)
{
    bool html = false;
    if (mode == 1)
    {
        const auto& options = VSingleton<VBuildReportOptions>::CheckInitialized(
            VSingleton<VBuildReportOptions>::Instance());
        html = options.GetOption(L"REPORT_FILE_FORMAT")->Is(L"HTML");
    }
    std::string text = BuildReport(defaultFolder, defaultCommand, std::move(db), std::move(tr), p);
    if (html)
    {
        SetOutFileExtension(L"html");
        // The built document is passed as both arguments, so it has to carry its own stylesheet.
        // The result replaces the text only after the call has returned.
        text = TransformXslt(text, text);
    }
    // Worked out only now, because the build reads the output settings and the HTML branch changes
    // the extension.
    const std::filesystem::path path = std::filesystem::path(GetOutFolder()) / outFile;
    // Written whole beside the target and renamed over it: an earlier
    // report of that name stays until the new one is complete.
    if (!platform::ReplaceFile(path, {ReportWithCrLf(text)}))
        ThrowFault((boost::format("Не удалось открыть файл (%1%)") % ToUtf8(path.wstring())).str(),
                   __FILE__, __LINE__);
}
