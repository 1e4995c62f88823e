// Loading a report template and the accessors of its report element and
// parameters.
#include "reports/xml_report_builder.h"

#include "baselib/exception.h"
#include "baselib/text.h"
#include "dblib/dbfunc.h"
#include "dblib/ib_database.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>

#include <wx/log.h>
#include <wx/mstream.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace
{
// Deepest element nesting a template may have: the document's tree is freed
// and walked recursively, so a deeper one could overflow the stack.
constexpr int REPORT_MAX_DEPTH = 2000;

std::locale ReportUserLocale()
{
    try
    {
        return std::locale("");
    }
    catch (const std::runtime_error&)
    {
        return std::locale::classic();
    }
}

// The user's locale and the value locale (the user's with classic numbers)
// of a new builder. Making them is a fifth of loading a small template, and
// a tree loads hundreds: they are made once and made again only when one of
// the variables that name the user's locale has changed since.
struct VReportLocales
{
    std::locale user;
    std::locale value;
};

VReportLocales CurrentReportLocales()
{
    static const char* const variables[] = {"LC_ALL",      "LC_CTYPE",    "LC_NUMERIC",
                                            "LC_TIME",     "LC_COLLATE",  "LC_MONETARY",
                                            "LC_MESSAGES", "LANG",        "LOCPATH"};
    std::string key;
    for (const char* variable : variables)
    {
        // "\1" marks an unset variable apart from an empty one.
        const char* v = std::getenv(variable);
        key += v != nullptr ? v : "\1";
        key += '\0';
    }
    static std::mutex lock;
    static std::string madeFor;
    static std::optional<VReportLocales> made;
    const std::lock_guard<std::mutex> guard(lock);
    if (!made || key != madeFor)
    {
        const std::locale user = ReportUserLocale();
        made = VReportLocales{user, std::locale(user, std::locale::classic(), std::locale::numeric)};
        madeFor = std::move(key);
    }
    return *made;
}

[[noreturn]] void ReportLoadError(const std::wstring& path, const char* file, int line)
{
    ThrowFault((boost::format("Ошибка загрузки XML: %1%") % ToUtf8(path)).str(), file, line);
}

// The element nesting of the text, counted over start and end tags with
// comments, CDATA sections, processing instructions and declarations
// skipped; stops counting once past the limit.
int ReportNestingDepth(const std::string& text)
{
    int depth = 0;
    int deepest = 0;
    const size_t n = text.size();
    auto skipTo = [&](size_t from, const char* end) -> size_t
    {
        const size_t at = text.find(end, from);
        return at == std::string::npos ? n : at + std::char_traits<char>::length(end);
    };
    size_t i = 0;
    while (i < n && deepest <= REPORT_MAX_DEPTH)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0)
            i = skipTo(i + 4, "-->");
        else if (text.compare(i, 9, "<![CDATA[") == 0)
            i = skipTo(i + 9, "]]>");
        else if (text.compare(i, 2, "<?") == 0)
            i = skipTo(i + 2, "?>");
        else if (text.compare(i, 2, "<!") == 0)
        {
            // A declaration, with an internal subset in brackets.
            int brackets = 0;
            for (++i; i < n; ++i)
            {
                if (text[i] == '[')
                    ++brackets;
                else if (text[i] == ']')
                    --brackets;
                else if (text[i] == '>' && brackets <= 0)
                    break;
            }
            ++i;
        }
        else if (text.compare(i, 2, "</") == 0)
        {
            --depth;
            i = skipTo(i + 2, ">");
        }
        else
        {
            // A start tag: quoted values may hold '>'.
            char quote = 0;
            size_t j = i + 1;
            for (; j < n; ++j)
            {
                const char c = text[j];
                if (quote)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            if (j >= n || text[j - 1] != '/')
                deepest = std::max(deepest, ++depth);
            i = j + 1;
        }
    }
    return deepest;
}

std::wstring ReportAttribute(const wxXmlNode* node, const char* attribute, bool& present)
{
    wxString value;
    present = node->GetAttribute(attribute, &value);
    return value.ToStdWstring();
}
} // namespace

VXMLReportBuilder::VXMLReportBuilder(bool protect) : protect(protect)
{
    VReportLocales locales = CurrentReportLocales();
    systemLocale = std::move(locales.user);
    valueLocale = std::move(locales.value);
}

void VXMLReportBuilder::LoadTemplate(const std::wstring& path)
{
    templateFile = path;
    parameters.clear();
    pendingSubstitutions.clear();
    pendingFragments.clear();
    modified = false;

    // Only a regular file of bounded size is read: a folder, a device or a
    // FIFO would block or never end.
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file(path);
    if (!fs::is_regular_file(file, error) || error)
        ReportLoadError(path, __FILE__, __LINE__);
    const std::uintmax_t size = fs::file_size(file, error);
    if (error || size > MAX_TEMPLATE_SIZE)
        ReportLoadError(path, __FILE__, __LINE__);
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            ReportLoadError(path, __FILE__, __LINE__);
        // Whole blocks into room for the size just seen; a file grown since
        // is read on to its end or until it is too large.
        text.reserve(static_cast<size_t>(size));
        char block[16384];
        std::streamsize got = 0;
        while (text.size() <= MAX_TEMPLATE_SIZE &&
               (got = in.rdbuf()->sgetn(block, sizeof block)) > 0)
            text.append(block, static_cast<size_t>(got));
        if (text.size() > MAX_TEMPLATE_SIZE)
            ReportLoadError(path, __FILE__, __LINE__);
    }
    if (ReportNestingDepth(text) > REPORT_MAX_DEPTH)
        ReportLoadError(path, __FILE__, __LINE__);
    {
        // The toolkit reports its parse errors through its own log; the
        // load's error says what failed.
        wxLogNull quiet;
        wxMemoryInputStream stream(text.data(), text.size());
        if (!templateDocument.Load(stream, "UTF-8", wxXMLDOC_KEEP_WHITESPACE_NODES) ||
            !templateDocument.GetRoot())
            ReportLoadError(path, __FILE__, __LINE__);
    }

    wxXmlNode* report = FindNode(templateDocument.GetRoot(), "report");
    if (!report)
        ThrowFault((boost::format("Файл не является шаблоном ведомости: %1%") % ToUtf8(path)).str(),
                   __FILE__, __LINE__);

    name = path;
    order = 0;
    group = L"Остальные";
    filter = L"main;station;repair;database";
    bool present = false;
    std::wstring value = ReportAttribute(report, "name", present);
    if (present)
        name = value;
    value = ReportAttribute(report, "short_name", present);
    shortName = present ? value : name;
    value = ReportAttribute(report, "order", present);
    if (present)
        order = boost::lexical_cast<int32_t>(value);
    auto read = [&](const char* attribute, std::wstring& member)
    {
        const std::wstring v = ReportAttribute(report, attribute, present);
        if (present)
            member = v;
    };
    read("group", group);
    read("filter", filter);
    read("out_file", outFile);
    read("out_folder", outFolder);
    read("open_command", openCommand);
    read("version", version);

    CollectNodes(templateDocument.GetRoot(), "parameter", parameters);
    systemMarks = text.find("%#") != std::string::npos;
}

const std::wstring& VXMLReportBuilder::GetOutFolder() const
{
    return outFolder.empty() ? defaultOutFolder : outFolder;
}

const std::wstring& VXMLReportBuilder::GetOpenCommand() const
{
    return openCommand.empty() ? defaultOpenCommand : openCommand;
}

wxXmlNode* VXMLReportBuilder::ParameterAt(uint64_t index, const char* file, int line) const
{
    if (index >= parameters.size())
        ThrowOutOfBounds(file, line);
    return parameters[index];
}

std::wstring VXMLReportBuilder::GetParameterName(uint64_t index) const
{
    wxString value;
    if (!ParameterAt(index, __FILE__, __LINE__)->GetAttribute("name", &value))
        ThrowFault("Неправильно составлен шаблон. Не указано имя параметра", __FILE__, __LINE__);
    return value.ToStdWstring();
}

std::wstring VXMLReportBuilder::GetParameterValue(uint64_t index) const
{
    wxString value;
    if (!ParameterAt(index, __FILE__, __LINE__)->GetAttribute("value", &value))
        ThrowFault("Неправильно составлен шаблон. Не указано значение параметра", __FILE__,
                   __LINE__);
    return value.ToStdWstring();
}

std::wstring VXMLReportBuilder::GetParameterDescription(uint64_t index) const
{
    wxString value;
    if (ParameterAt(index, __FILE__, __LINE__)->GetAttribute("description", &value))
        return value.ToStdWstring();
    return GetParameterName(index);
}

std::list<std::wstring>
VXMLReportBuilder::GetParameterValues(uint64_t index,
                                      const std::shared_ptr<VIBDatabase>& db) const
{
    const wxXmlNode* parameter = ParameterAt(index, __FILE__, __LINE__);
    std::list<std::wstring> values;
    wxString text;
    if (parameter->GetAttribute("avail_query", &text))
    {
        if (!db)
            ThrowNullPointer(__FILE__, __LINE__);
        VIBTransaction t;
        db->StartTransaction(t);
        try
        {
            QuerySingleValue(db, t, text.ToStdWstring(), values);
        }
        catch (...)
        {
            db->RollbackTransaction(t);
            throw;
        }
        db->CommitTransaction(t);
    }
    else if (parameter->GetAttribute("avail_list", &text))
    {
        const std::wstring list = text.ToStdWstring();
        size_t from = 0;
        while (true)
        {
            const size_t at = list.find(L';', from);
            values.push_back(boost::algorithm::trim_copy(list.substr(from, at - from)));
            if (at == std::wstring::npos)
                break;
            from = at + 1;
        }
    }
    return values;
}

wxXmlNode* VXMLReportBuilder::FindNode(wxXmlNode* start, const wxString& elementName)
{
    // Depth first in document order, without recursion.
    for (wxXmlNode* node = start; node;)
    {
        if (node->GetType() == wxXML_ELEMENT_NODE && node->GetName() == elementName)
            return node;
        if (node->GetChildren())
        {
            node = node->GetChildren();
            continue;
        }
        while (node && node != start && !node->GetNext())
            node = node->GetParent();
        if (!node || node == start)
            return nullptr;
        node = node->GetNext();
    }
    return nullptr;
}

void VXMLReportBuilder::CollectNodes(wxXmlNode* start, const wxString& elementName,
                                     std::deque<wxXmlNode*>& nodes)
{
    for (wxXmlNode* node = start; node;)
    {
        if (node->GetType() == wxXML_ELEMENT_NODE && node->GetName() == elementName)
            nodes.push_back(node);
        if (node->GetChildren())
        {
            node = node->GetChildren();
            continue;
        }
        while (node && node != start && !node->GetNext())
            node = node->GetParent();
        if (!node || node == start)
            return;
        node = node->GetNext();
    }
}
