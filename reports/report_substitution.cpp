// Placeholder substitution in the working document and the setter of the
// template parameters.
#include "reports/xml_report_builder.h"

#include "baselib/exception.h"

#include <boost/algorithm/string/predicate.hpp>

#include <locale>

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
// it was. False, text unchanged, when there is none.
bool ReportReplace(std::wstring& text, const std::wstring& placeholderUpper,
                   const std::wstring& value)
{
    if (placeholderUpper.empty() || text.size() < placeholderUpper.size())
        return false;
    const std::wstring upper = ReportUpper(text);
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
} // namespace

void VXMLReportBuilder::SubstituteParameter(wxXmlNode* node, const std::wstring& parameterName,
                                            const std::wstring& value)
{
    if (!node)
        ThrowNullPointer(__FILE__, __LINE__);
    const std::wstring placeholder = ReportUpper(L"%" + parameterName + L"%");
    // Pre-order over the subtree, without recursion.
    for (wxXmlNode* n = node; n;)
    {
        switch (n->GetType())
        {
        case wxXML_ELEMENT_NODE:
        {
            const bool sqlHolder = ReportHoldsSql(n);
            for (wxXmlAttribute* a = n->GetAttributes(); a; a = a->GetNext())
            {
                std::wstring text = a->GetValue().ToStdWstring();
                if (sqlHolder && boost::algorithm::iequals(a->GetName().ToStdWstring(), L"sql",
                                                           std::locale()))
                {
                    // The statement keeps its placeholder; the value goes
                    // with the element, to be bound when the query runs.
                    if (ReportContains(text, placeholder))
                        sqlValues[n].emplace(parameterName, value);
                    continue;
                }
                if (ReportReplace(text, placeholder, value))
                    a->SetValue(text);
            }
            break;
        }
        case wxXML_TEXT_NODE:
        case wxXML_PI_NODE:
        {
            std::wstring text = n->GetContent().ToStdWstring();
            if (ReportReplace(text, placeholder, value))
                n->SetContent(text);
            break;
        }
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
