// Output settings of the report element, tidying of the working document
// and the "db_id" and "cs" stamps of its prolog.
#include "reports/xml_report_builder.h"

#include "baselib/exception.h"
#include "baselib/file_name.h"
#include "baselib/log.h"
#include "baselib/sha1.h"
#include "calclib/options/debug_value.h"
#include "dblib/dbfunc.h"
#include "dblib/ib_database.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <cwchar>
#include <type_traits>
#include <vector>

namespace
{
// The key fed to the checksum before the report's values. Readers of the
// checksum use the same key, so a changed key only suits a changed reader.
V_DECLARE_DEBUG_VALUE(REPORT_CHECKSUM_KEY, std::string, "Lv5RepCheckKey16", DEBUG_FILE_NAME);

constexpr const char* ReportDefaultChecksumKey = "Lv5RepCheckKey16";

// The key in use: the tuning value when it is 16 ASCII characters, else
// the default (the key itself is never logged).
const std::string& ReportChecksumKey()
{
    // Filled once, at the first call: a tuning value changed later has no effect in this process,
    // and the log record below is written at most once.
    static const std::string key = []
    {
        const std::string& set = REPORT_CHECKSUM_KEY::Instance().value;
        // Only 0x21 to 0x7e pass, so a space or a control character also sends the choice to the
        // default.
        bool ascii = set.size() == 16;
        for (unsigned char c : set)
            ascii = ascii && c >= 0x21 && c < 0x7f;
        if (ascii)
            return set;
        VLog::Instance().Write(VLogRecord(
            L"REPORT_CHECKSUM_KEY: нужны 16 символов ASCII; используется ключ по умолчанию", 2));
        return std::string(ReportDefaultChecksumKey);
    }();
    return key;
}

bool ReportBlank(const wxString& text)
{
    for (wxUniChar c : text)
        if (!std::iswspace(static_cast<wint_t>(c.GetValue())))
            return false;
    return true;
}

// No element child, and nothing but white space in the other children.
bool ReportIsEmpty(const wxXmlNode* element)
{
    // Attributes are not looked at, so a childless element with attributes counts as empty. A
    // comment with text counts as content, so RemoveComments has to run first if such elements are
    // to go.
    for (const wxXmlNode* c = element->GetChildren(); c; c = c->GetNext())
    {
        if (c->GetType() == wxXML_ELEMENT_NODE)
            return false;
        if (!ReportBlank(c->GetContent()))
            return false;
    }
    return true;
}

// The text's UTF-8 bytes into the digest, encoded on the way (no copy of
// the text is made: the checksum walks every value of the report).
void ReportFeed(const wxString& text, SHA1& digest)
{
    static_assert(std::is_same_v<wxStringCharType, wchar_t>, "wide wxString storage expected");
    const wchar_t* const begin = text.wx_str();
    for (const wchar_t* p = begin, *end = begin + text.length(); p != end; ++p)
    {
        const wchar_t wc = *p;
        uint32_t c = static_cast<uint32_t>(wc);
        // Surrogate codes and values above 0x10FFFF have no UTF-8 form; U+FFFD goes in for them,
        // as the bytes EF BF BD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80)
            digest.Update(static_cast<uint8_t>(c));
        else if (c < 0x800)
        {
            // U+0416 gives D0 96: 0x416 >> 6 is 0x10, and the low six bits are 0x16.
            digest.Update(static_cast<uint8_t>(0xC0 | (c >> 6)));
            digest.Update(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            digest.Update(static_cast<uint8_t>(0xE0 | (c >> 12)));
            digest.Update(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
            digest.Update(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        }
        else
        {
            digest.Update(static_cast<uint8_t>(0xF0 | (c >> 18)));
            digest.Update(static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F)));
            digest.Update(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
            digest.Update(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        }
    }
}
} // namespace

void VXMLReportBuilder::ReadOutputSettings(wxXmlNode* root)
{
    if (!root)
        ThrowNullPointer(__FILE__, __LINE__);
    wxXmlNode* report = FindNode(root, "report");
    if (!report)
        return;
    wxString value;
    // Tells whether the attribute is there. An absent one leaves the member as it was, an empty
    // one clears it.
    auto read = [&](const char* attribute, std::wstring& member)
    {
        if (!report->GetAttribute(attribute, &value))
            return false;
        member = value.ToStdWstring();
        return true;
    };
    if (read("out_file", outFile))
        MakeValidFileName(outFile);
    read("out_folder", outFolder);
    read("open_command", openCommand);
    read("http_address", httpAddress);
    read("ftp_address", ftpAddress);
    read("ftp_directory", ftpDirectory);
    // The FTP login is not used by this system; a password is kept nowhere.
    std::wstring protectText;
    // wcstol reads the leading number, so "1" and "01" set protect, while "2", "yes" and an empty
    // text clear it; without the attribute it keeps its value.
    if (read("protect", protectText))
        protect = std::wcstol(protectText.c_str(), nullptr, 10) == 1;
    std::wstring names;
    if (read("remove_empty", names))
    {
        // The attribute's presence alone switches the removal on; while no names are set,
        // RemoveEmptyElements takes elements of every name.
        removeEmpty = true;
        if (!names.empty())
        {
            std::vector<std::wstring> parts;
            // Runs of separators count as one, "a;;b" giving a and b, but a separator at either
            // end still leaves an empty name, which matches no element.
            boost::algorithm::split(parts, names, boost::algorithm::is_any_of(L";"),
                                    boost::algorithm::token_compress_on);
            removeEmptyNames = std::set<std::wstring>(parts.begin(), parts.end());
        }
    }
}

void VXMLReportBuilder::SetOutFileExtension(const std::wstring& extension)
{
    // With "html", "list.v1.xml" becomes "list.v1.html", "list" becomes "list.html" and ".list"
    // becomes ".list.html", since a dot in first place starts a name, not an extension. The
    // extension is passed without its dot.
    const size_t dot = outFile.rfind(L'.');
    const bool hasExtension =
        dot != std::wstring::npos && dot != 0 && outFile != L"." && outFile != L"..";
    if (hasExtension)
        outFile.erase(dot);
    outFile += L"." + extension;
}

void VXMLReportBuilder::RemoveComments(wxXmlNode* node)
{
    if (!node)
        ThrowNullPointer(__FILE__, __LINE__);
    for (wxXmlNode* child = node->GetChildren(); child;)
    {
        wxXmlNode* next = child->GetNext();
        RemoveComments(child);
        if (child->GetType() == wxXML_COMMENT_NODE)
        {
            // RemoveChild only unlinks the node, so it has to be deleted here; its next sibling
            // was fetched beforehand for that reason.
            node->RemoveChild(child);
            delete child;
        }
        child = next;
    }
}

// Works from the leaves up, so an element left empty by the removal of its children goes in the
// same pass, if the name list admits it. The node passed in is never removed itself.
void VXMLReportBuilder::RemoveEmptyElements(wxXmlNode* node)
{
    if (!node)
        ThrowNullPointer(__FILE__, __LINE__);
    if (node->GetType() != wxXML_ELEMENT_NODE)
        return;
    for (wxXmlNode* child = node->GetChildren(); child;)
    {
        wxXmlNode* next = child->GetNext();
        RemoveEmptyElements(child);
        if (child->GetType() == wxXML_ELEMENT_NODE && ReportIsEmpty(child) &&
            (removeEmptyNames.empty() ||
             removeEmptyNames.contains(child->GetName().ToStdWstring())))
        {
            node->RemoveChild(child);
            delete child;
        }
        child = next;
    }
}

void VXMLReportBuilder::AppendChecksum(wxXmlDocument& document)
{
    SHA1 digest;
    for (char c : ReportChecksumKey())
        digest.Update(static_cast<uint8_t>(c));
    // Without a root the digest covers the key alone. The prolog is not covered, and values
    // changed after this call no longer agree with the stamp.
    if (document.GetRoot())
        HashReportNode(document.GetRoot(), digest);
    document.AppendToProlog(new wxXmlNode(wxXML_PI_NODE, "cs", wxString::FromUTF8(digest.Final())));
}

void AppendDatabaseId(wxXmlDocument& document, const std::shared_ptr<VIBDatabase>& database)
{
    // The instruction is written even without a connection, then with an empty id.
    const std::wstring id =
        database && database->IsConnected() ? GetDatabaseId(*database) : std::wstring();
    document.AppendToProlog(new wxXmlNode(wxXML_PI_NODE, "db_id", id));
}

// Feeds the values in document order, an element's attributes before its children; names, CDATA,
// comments and processing instructions stay out. The walk climbs by parent links instead of
// recursing, so deep documents cost no stack.
void HashReportNode(const wxXmlNode* node, SHA1& digest)
{
    if (!node)
        ThrowNullPointer(__FILE__, __LINE__);
    for (const wxXmlNode* n = node; n;)
    {
        if (n->GetType() == wxXML_ELEMENT_NODE)
        {
            for (const wxXmlAttribute* a = n->GetAttributes(); a; a = a->GetNext())
                ReportFeed(a->GetValue(), digest);
        }
        else if (n->GetType() == wxXML_TEXT_NODE)
            ReportFeed(n->GetContent(), digest);
        if (n->GetChildren())
        {
            n = n->GetChildren();
            continue;
        }
        // Climbs until an ancestor has a next sibling, but never past the start node, whose own
        // siblings do not belong to the subtree.
        while (n && n != node && !n->GetNext())
            n = n->GetParent();
        if (!n || n == node)
            break;
        n = n->GetNext();
    }
}
