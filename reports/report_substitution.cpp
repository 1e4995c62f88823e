// Placeholder substitution in the working document and the setter of the
// template parameters.
#include "reports/xml_report_builder.h"

#include "baselib/exception.h"
#include "dblib/ib_data_handler.h"

#include <boost/algorithm/string/predicate.hpp>

#include <locale>
#include <optional>

namespace
{
// The text in upper case as the process-wide locale classifies it.
std::wstring ReportUpper(const std::wstring& text)
{
    std::wstring upper = text;
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(std::locale());
    ctype.toupper(upper.data(), upper.data() + upper.size());
    return upper;
}

// Every occurrence of the (upper-case) placeholder in text replaced by value,
// left to right, the search going on behind each occurrence in the text as
// it was; upper is the text in upper case. False, text unchanged, when there
// is none.
bool ReportReplaceIn(std::wstring& text, const std::wstring& upper,
                     const std::wstring& placeholderUpper, const std::wstring& value)
{
    if (placeholderUpper.empty() || text.size() < placeholderUpper.size())
        return false;
    size_t at = upper.find(placeholderUpper);
    if (at == std::wstring::npos)
        return false;
    std::wstring result;
    result.reserve(text.size() + value.size());
    size_t from = 0;
    while (at != std::wstring::npos)
    {
        result.append(text, from, at - from);
        result.append(value);
        from = at + placeholderUpper.size();
        at = upper.find(placeholderUpper, from);
    }
    result.append(text, from, std::wstring::npos);
    text.swap(result);
    return true;
}

bool ReportReplace(std::wstring& text, const std::wstring& placeholderUpper,
                   const std::wstring& value)
{
    if (placeholderUpper.empty() || text.size() < placeholderUpper.size())
        return false;
    return ReportReplaceIn(text, ReportUpper(text), placeholderUpper, value);
}

bool ReportContains(const std::wstring& text, const std::wstring& placeholderUpper)
{
    return !placeholderUpper.empty() &&
           ReportUpper(text).find(placeholderUpper) != std::wstring::npos;
}

// An element whose "sql" attribute is a statement: QUERY and graph, in any
// case.
bool ReportHoldsSql(const wxXmlNode* node)
{
    const std::wstring name = node->GetName().ToStdWstring();
    return boost::algorithm::iequals(name, L"QUERY", std::locale()) ||
           boost::algorithm::iequals(name, L"graph", std::locale());
}


// Every text a placeholder may stand in, in pre-order over the subtree and
// without recursion: the attribute values of elements (with whether the
// attribute is a statement) and the content of text and processing-
// instruction nodes. CDATA, comments and names are never visited.
template <class Visit>
void VisitReportTexts(wxXmlNode* node, Visit&& visit)
{
    for (wxXmlNode* n = node; n;)
    {
        switch (n->GetType())
        {
        case wxXML_ELEMENT_NODE:
        {
            const bool sqlHolder = ReportHoldsSql(n);
            for (wxXmlAttribute* a = n->GetAttributes(); a; a = a->GetNext())
                visit(n, a,
                      sqlHolder && boost::algorithm::iequals(a->GetName().ToStdWstring(), L"sql",
                                                             std::locale()));
            break;
        }
        case wxXML_TEXT_NODE:
        case wxXML_PI_NODE:
            visit(n, nullptr, false);
            break;
        default:
            break;
        }
        if (n->GetChildren())
        {
            n = n->GetChildren();
            continue;
        }
        while (n && n != node && !n->GetNext())
            n = n->GetParent();
        if (!n || n == node)
            break;
        n = n->GetNext();
    }
}

std::wstring ReportTextOf(const wxXmlNode* n, const wxXmlAttribute* a)
{
    return (a ? a->GetValue() : n->GetContent()).ToStdWstring();
}

void ReportStore(wxXmlNode* n, wxXmlAttribute* a, const std::wstring& text)
{
    if (a)
        a->SetValue(text);
    else
        n->SetContent(text);
}
} // namespace

void VXMLReportBuilder::SubstituteParameter(wxXmlNode* node, const std::wstring& parameterName,
                                            const std::wstring& value)
{
    SubstituteIn(node, parameterName, value, false);
}

void VXMLReportBuilder::SubstituteIn(wxXmlNode* node, const std::wstring& parameterName,
                                     const std::wstring& value, bool pasteInSql)
{
    if (!node)
        ThrowNullPointer(__FILE__, __LINE__);
    const std::wstring placeholder = ReportUpper(L"%" + parameterName + L"%");
    VisitReportTexts(node,
                     [&](wxXmlNode* n, wxXmlAttribute* a, bool sql)
                     {
                         std::wstring text = ReportTextOf(n, a);
                         if (sql && !pasteInSql)
                         {
                             // The statement keeps its placeholder; the value
                             // goes with the element, to be bound when the
                             // query runs.
                             if (ReportContains(text, placeholder))
                                 sqlValues[n].emplace(parameterName, value);
                         }
                         else if (ReportReplace(text, placeholder, value))
                             ReportStore(n, a, text);
                     });
}

void VXMLReportBuilder::SubstituteField(wxXmlNode* node, const std::wstring& fieldName,
                                        const VIBField& field)
{
    if (!node)
        ThrowNullPointer(__FILE__, __LINE__);
    const std::wstring placeholder = ReportUpper(L"%" + fieldName + L"%");
    const std::wstring systemName = L"#" + fieldName;
    const std::wstring systemPlaceholder = ReportUpper(L"%" + systemName + L"%");
    // Each column text is formed once, at the first text that needs it.
    std::optional<std::wstring> valueText;
    std::optional<std::wstring> systemText;
    auto formatted = [&](std::optional<std::wstring>& text, const std::locale& locale)
        -> const std::wstring&
    {
        if (!text)
            text = GetFieldWString(field, locale);
        return *text;
    };
    VisitReportTexts(
        node,
        [&](wxXmlNode* n, wxXmlAttribute* a, bool sql)
        {
            std::wstring text = ReportTextOf(n, a);
            if (sql)
            {
                // Row values are bound like parameter values; "%#" ones under
                // the name with its "#".
                if (ReportContains(text, placeholder))
                    sqlValues[n].emplace(fieldName, formatted(valueText, valueLocale));
                if (systemMarks && ReportContains(text, systemPlaceholder))
                    sqlValues[n].emplace(systemName, formatted(systemText, systemLocale));
                return;
            }
            // The plain pass cannot touch a "%#" placeholder: its "%" is
            // followed by "#".
            std::wstring upper = ReportUpper(text);
            bool changed = false;
            if (upper.find(placeholder) != std::wstring::npos)
            {
                changed = ReportReplaceIn(text, upper, placeholder,
                                          formatted(valueText, valueLocale));
                if (systemMarks)
                    upper = ReportUpper(text);
            }
            if (systemMarks && upper.find(systemPlaceholder) != std::wstring::npos)
                changed |= ReportReplaceIn(text, upper, systemPlaceholder,
                                           formatted(systemText, systemLocale));
            if (changed)
                ReportStore(n, a, text);
        });
}

const VSubstList& VXMLReportBuilder::GetSqlValues(const wxXmlNode* element) const
{
    static const VSubstList none;
    auto it = sqlValues.find(element);
    return it == sqlValues.end() ? none : it->second;
}

void VXMLReportBuilder::CopySqlValues(const wxXmlNode* from, const wxXmlNode* to)
{
    const wxXmlNode* a = from;
    const wxXmlNode* b = to;
    while (a && b)
    {
        auto it = sqlValues.find(a);
        if (it != sqlValues.end())
        {
            // Copy first: inserting may move the map's nodes, not the values.
            const VSubstList values = it->second;
            sqlValues[b] = values;
        }
        if (a->GetChildren() && b->GetChildren())
        {
            a = a->GetChildren();
            b = b->GetChildren();
            continue;
        }
        while (a && b && a != from && !a->GetNext())
        {
            a = a->GetParent();
            b = b->GetParent();
        }
        if (!a || !b || a == from)
            break;
        a = a->GetNext();
        b = b->GetNext();
    }
}

void VXMLReportBuilder::SetParameterValue(uint64_t index, const std::wstring& value)
{
    wxXmlNode* parameter = ParameterAt(index, __FILE__, __LINE__);
    const wxString current = parameter->GetAttribute("value", wxString());
    if (current.ToStdWstring() == value)
        return;
    parameter->DeleteAttribute("value");
    parameter->AddAttribute("value", value);
    modified = true;
}
