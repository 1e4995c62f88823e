// The walk over the working document and the PARAMETER elements.
#include "reports/xml_report_builder.h"

#include "baselib/exception.h"
#include "baselib/progress_interface.h"
#include "baselib/text.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/format.hpp>

#include <vector>

namespace
{
// Ignores case, so a template may write "parameter" or "PARAMETER".
bool ReportNameIs(const wxXmlNode* node, const wchar_t* name)
{
    return boost::algorithm::iequals(node->GetName().ToStdWstring(), name, std::locale());
}

// The empty name asks for the locale of the user's environment. The constructor throws when the
// system does not have that locale, and the classic one then keeps the report going.
std::locale ReportUserLocaleForNodes()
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
} // namespace

// Splits "1=Да; 2=Нет" into 1 with "Да" and 2 with "Нет", with the spaces round keys and values
// trimmed. Each entry needs exactly one equals sign, otherwise the whole text is rejected with a
// fault.
VSubstList ParseSubstList(const std::wstring& text)
{
    VSubstList map;
    size_t from = 0;
    // The bound includes the size itself. For "a=1;" the second turn starts at 4, finds an empty
    // entry, skips it and moves to 5, which ends the loop.
    while (from <= text.size())
    {
        size_t end = text.find(L';', from);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring entry = text.substr(from, end - from);
        from = end + 1;
        // Only a truly empty entry is skipped; a blank after the last semicolon counts as an entry
        // without an equals sign and throws.
        if (entry.empty())
            continue;
        const size_t eq = entry.find(L'=');
        if (eq == std::wstring::npos || entry.find(L'=', eq + 1) != std::wstring::npos)
            ThrowFault((boost::format("Ошибка разбора строки: %1%") % ToUtf8(text)).str(),
                       __FILE__, __LINE__);
        map.emplace(boost::algorithm::trim_copy(entry.substr(0, eq)),
                    boost::algorithm::trim_copy(entry.substr(eq + 1)));
    }
    return map;
}

void VXMLReportBuilder::SetNumberLocale(const std::locale& locale)
{
    // Replaces the numeric category alone, so number and date formats can be set in either order
    // without undoing each other.
    valueLocale = std::locale(valueLocale, locale, std::locale::numeric);
}

void VXMLReportBuilder::SetDateTimeLocale(const std::locale& locale)
{
    valueLocale = std::locale(valueLocale, locale, std::locale::time);
}

// Dispatches by element name and goes down into other nodes. A PARAMETER or CHART may be deleted
// during the call, so the caller must not touch the node afterwards.
void VXMLReportBuilder::ProcessNode(wxXmlNode* node)
{
    if (!node)
        ThrowNullPointer(__FILE__, __LINE__);
    if (progress)
    {
        // Checked at every node; the exception leaves the whole build, and no report text is
        // returned.
        if (progress->IsAborted())
            throw VUserException(L"Построение ведомости прервано пользователем");
        progress->Step(0);
    }
    if (ReportNameIs(node, L"PARAMETER"))
    {
        ProcessParameter(node);
        return;
    }
    if (ReportNameIs(node, L"CHART"))
    {
        BuildChart(node);
        return;
    }
    if (ReportNameIs(node, L"QUERY"))
    {
        ProcessQuery(node);
        return;
    }
    // Parameters go first wherever they stand among the children, so that a query or chart written
    // before a parameter still gets its value.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (wxXmlNode* child = node->GetChildren(); child;)
        {
            // Taken beforehand, because processing may delete the child.
            wxXmlNode* next = child->GetNext();
            // In pass 0 the right side is true and only parameters match; in pass 1 it is false
            // and only the other elements do.
            if (child->GetType() == wxXML_ELEMENT_NODE &&
                ReportNameIs(child, L"PARAMETER") == (pass == 0))
                ProcessNode(child);
            child = next;
        }
    }
}

void VXMLReportBuilder::ProcessParameter(wxXmlNode* element)
{
    if (!element)
        ThrowNullPointer(__FILE__, __LINE__);
    wxXmlNode* parent = element->GetParent();
    wxString nameText;
    wxString valueText;
    // Without both attributes nothing is substituted, but the element is still removed below.
    if (element->GetAttribute("name", &nameText) && element->GetAttribute("value", &valueText))
    {
        const std::wstring parameterName = nameText.ToStdWstring();
        std::wstring value = boost::algorithm::trim_copy(valueText.ToStdWstring());
        wxString list;
        const bool fromList = element->GetAttribute("subst_list", &list);
        // With a list, the given value is only a key: it is exchanged for the text the list
        // assigns to it, and an unlisted key stops the build.
        if (fromList)
        {
            const VSubstList map = ParseSubstList(list.ToStdWstring());
            auto it = map.find(value);
            if (it == map.end())
                ThrowFault((boost::format("Значение параметра %1% не найдено в списке подстановки.") %
                            ToUtf8(parameterName))
                               .str(),
                           __FILE__, __LINE__);
            value = it->second;
        }
        if (parent)
        {
            // The value reaches the sibling elements, this one included, but not the rest of the
            // document. The last argument is the mark that BuildReport sets for SQL fragments;
            // here it is set for texts taken from the template's own list.
            for (wxXmlNode* child = parent->GetChildren(); child; child = child->GetNext())
                if (child->GetType() == wxXML_ELEMENT_NODE)
                    SubstituteIn(child, parameterName, value, fromList);
        }
        else
            SubstituteIn(element, parameterName, value, fromList);

        auto is = [&](const wchar_t* special)
        { return boost::algorithm::iequals(parameterName, special, std::locale()); };
        auto valueIs = [&](const wchar_t* word)
        { return boost::algorithm::iequals(value, word, std::locale()); };
        // These names also switch builder settings, besides being substituted. The first two
        // compare "Да" exactly, the format ones ignore case. Unclear words fall differently: dates
        // use the user's locale unless told "Нет", numbers the classic one unless told "Да".
        if (is(L"embed_pictures"))
            embedPictures = value == L"Да";
        else if (is(L"preview"))
            previewEnabled = value == L"Да";
        else if (is(L"system_date_time_format"))
            SetDateTimeLocale(valueIs(L"Нет") ? std::locale::classic() : ReportUserLocaleForNodes());
        else if (is(L"system_floating_point_format"))
            SetNumberLocale(valueIs(L"Да") ? ReportUserLocaleForNodes() : std::locale::classic());
    }
    // A parentless element is a document's root and stays the document's.
    if (parent)
    {
        parent->RemoveChild(element);
        ForgetSqlValues(element);
        delete element;
    }
}
