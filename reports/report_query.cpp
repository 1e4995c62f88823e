// QUERY elements: a pattern repeated for every row of a statement, with the
// row's columns in place of their placeholders and BLOB columns embedded as
// Base64 text or written to files beside the report.
#include "reports/xml_report_builder.h"

#include "baselib/exception.h"
#include "baselib/file_name.h"
#include "baselib/progress_interface.h"
#include "baselib/text.h"
#include "dblib/ib_blob.h"
#include "dblib/ib_data_handler.h"
#include "dblib/ib_database.h"
#include "reports/report_preview.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <locale>
#include <memory>

namespace
{
// Maps character by character, so the result has the length of the input and a position found in
// it is valid in the original text too.
std::wstring QueryUpper(const std::wstring& text)
{
    std::wstring upper = text;
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(std::locale());
    ctype.toupper(upper.data(), upper.data() + upper.size());
    return upper;
}

// One recorded placeholder: its upper-case form and the value.
struct QueryPlaceholder
{
    std::wstring upper;
    const std::wstring* value;
};

// The placeholder that starts at `at` of the upper-case text, the longest
// when several do; null when none.
const QueryPlaceholder* QueryMatchAt(const std::wstring& upper, size_t at,
                                     const std::vector<QueryPlaceholder>& placeholders)
{
    // Names may themselves hold a percent sign: with A and A%B recorded, "%a%b%" has to match the
    // second, so the caller sorts the list by falling length.
    for (const QueryPlaceholder& p : placeholders) // longest first
        if (upper.compare(at, p.upper.size(), p.upper) == 0)
            return &p;
    return nullptr;
}

// A marker that stands where a text literal (or part of one) stood: a text
// of the value's length, so that the server knows its type anywhere.
std::wstring QueryTextMarker(const std::wstring& value)
{
    // The longest text the server takes as a parameter; a longer value is
    // refused when it is bound.
    constexpr size_t longest = 32765;
    // An empty value still needs a length of 1, as VARCHAR(0) is no valid type; "abc" gives CAST(?
    // AS VARCHAR(3)).
    const size_t length = std::clamp<size_t>(value.size(), 1, longest);
    return L"CAST(? AS VARCHAR(" + std::to_wstring(length) + L"))";
}
} // namespace

// Scans the statement once from left to right, turning placeholders into markers and collecting
// their values. A marker and its value are appended in the same step, so the nth marker belongs to
// the nth value, and a name used twice gives two of each. For "a = %id%" with 7 recorded, the text
// is "a = ?" and the only value "7".
VReportStatement MakeReportStatement(const std::wstring& sql, const VSubstList& values)
{
    VReportStatement out;
    if (values.empty())
    {
        out.text = sql;
        return out;
    }
    std::vector<QueryPlaceholder> placeholders;
    for (const auto& [key, value] : values)
        placeholders.push_back({QueryUpper(L"%" + key + L"%"), &value});
    std::stable_sort(placeholders.begin(), placeholders.end(),
                     [](const QueryPlaceholder& a, const QueryPlaceholder& b)
                     { return a.upper.size() > b.upper.size(); });

    const std::wstring upper = QueryUpper(sql);
    const size_t n = sql.size();
    std::wstring& text = out.text;
    text.reserve(n);
    size_t i = 0;
    // Copies up to (not including) `end` and moves on.
    auto copyTo = [&](size_t end)
    {
        text.append(sql, i, end - i);
        i = end;
    };
    while (i < n)
    {
        const wchar_t c = sql[i];
        if (c == L'\'')
        {
            // A text literal, '' standing for one quote inside it.
            size_t end = i + 1;
            while (end < n)
            {
                if (sql[end] == L'\'' && end + 1 < n && sql[end + 1] == L'\'')
                    end += 2;
                else if (sql[end] == L'\'')
                    break;
                else
                    ++end;
            }
            if (end >= n)
            {
                // Unterminated: the server reports it as it stands.
                copyTo(n);
                break;
            }
            // Pieces of the literal's content: texts (as written, quotes
            // doubled) and markers.
            std::vector<std::wstring> pieces;
            bool marked = false;
            size_t from = i + 1;
            for (size_t k = i + 1; k < end;)
            {
                const QueryPlaceholder* p =
                    sql[k] == L'%' ? QueryMatchAt(upper, k, placeholders) : nullptr;
                // A match that would run over the closing quote is not taken.
                if (!p || k + p->upper.size() > end)
                {
                    ++k;
                    continue;
                }
                if (k > from)
                    pieces.push_back(L"'" + sql.substr(from, k - from) + L"'");
                pieces.push_back(QueryTextMarker(*p->value));
                out.values.push_back(*p->value);
                marked = true;
                k += p->upper.size();
                from = k;
            }
            if (!marked)
            {
                copyTo(end + 1);
                continue;
            }
            if (end > from)
                pieces.push_back(L"'" + sql.substr(from, end - from) + L"'");
            // The literal '%%name%%' with "abc" becomes ('%' || CAST(? AS VARCHAR(3)) || '%'). The
            // parentheses keep the joined pieces one operand, as the literal was; a single piece
            // needs none.
            if (pieces.size() > 1)
                text += L"(";
            for (size_t k = 0; k < pieces.size(); ++k)
                text += (k ? L" || " : L"") + pieces[k];
            if (pieces.size() > 1)
                text += L")";
            i = end + 1;
        }
        else if (c == L'"')
        {
            // A quoted identifier stays as written.
            size_t end = i + 1;
            // A doubled quote belongs to the name, so the scan steps over both characters and
            // stops only at a single one or at the end of the text.
            while (end < n && !(sql[end] == L'"' && (end + 1 >= n || sql[end + 1] != L'"')))
                end += sql[end] == L'"' ? 2 : 1;
            copyTo(std::min(n, end + 1));
        }
        else if (c == L'-' && i + 1 < n && sql[i + 1] == L'-')
        {
            // A question mark put into a comment would be no marker for the server, and the values
            // would no longer match in number. The newline itself is left to the next round.
            const size_t end = sql.find(L'\n', i);
            copyTo(end == std::wstring::npos ? n : end);
        }
        else if (c == L'/' && i + 1 < n && sql[i + 1] == L'*')
        {
            // Searched from behind the opening pair, so that its star cannot also serve as the
            // closing one.
            const size_t end = sql.find(L"*/", i + 2);
            copyTo(end == std::wstring::npos ? n : end + 2);
        }
        else if (c == L'%')
        {
            if (const QueryPlaceholder* p = QueryMatchAt(upper, i, placeholders))
            {
                // Outside a literal the marker gets no CAST; its type comes from the place it
                // stands in.
                text += L"?";
                out.values.push_back(*p->value);
                i += p->upper.size();
            }
            else
                copyTo(i + 1);
        }
        else
            copyTo(i + 1);
    }
    return out;
}

std::wstring VXMLReportBuilder::GetFileExtension(const std::wstring& mimeType)
{
    if (mimeType == L"image/png")
        return L"png";
    if (mimeType == L"image/jpeg")
        return L"jpeg";
    if (mimeType == L"image/svg+xml")
        return L"svg";
    return std::wstring();
}

std::wstring VXMLReportBuilder::MakeFileReference(const std::wstring& path)
{
    const std::string bytes = ToUtf8(std::filesystem::absolute(path).lexically_normal().wstring());
    static const char hex[] = "0123456789ABCDEF";
    std::wstring reference = L"file://";
    for (unsigned char c : bytes)
    {
        // strchr also finds the terminating zero of its list, hence the test of c before it.
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || (c && std::strchr("-._~/", c));
        if (unreserved)
            reference += static_cast<wchar_t>(c);
        else
        {
            reference += L'%';
            reference += static_cast<wchar_t>(hex[c >> 4]);
            reference += static_cast<wchar_t>(hex[c & 15]);
        }
    }
    return reference;
}

// The values are filed under node addresses. The entries of a subtree have to go when it is
// deleted, or a new node that gets the same address would inherit them.
void VXMLReportBuilder::ForgetSqlValues(const wxXmlNode* subtree)
{
    if (sqlValues.empty() || !subtree)
        return;
    for (const wxXmlNode* n = subtree; n;)
    {
        sqlValues.erase(n);
        if (n->GetChildren())
        {
            n = n->GetChildren();
            continue;
        }
        while (n && n != subtree && !n->GetNext())
            n = n->GetParent();
        if (!n || n == subtree)
            break;
        n = n->GetNext();
    }
}

void VXMLReportBuilder::RunReportStatement(const wxXmlNode* element, const std::wstring& sql,
                                           VIBDataHandlerParameter& result)
{
    if (!database || !transaction)
        ThrowNullPointer(__FILE__, __LINE__);
    // The values were recorded for this element during substitution, while its sql attribute kept
    // the placeholders; here they become parameters in the order of the markers.
    const VReportStatement statement = MakeReportStatement(sql, GetSqlValues(element));
    if (statement.values.empty())
        database->ExecuteQuery(*transaction, statement.text, result);
    else
        database->ExecuteQuery(*transaction, statement.text,
                               VIBValues(statement.values.begin(), statement.values.end()), result);
}

// Replaces the element by copies of its element children, one set per chosen row, and deletes it,
// so a caller must not touch it afterwards and has to fetch its next sibling beforehand.
void VXMLReportBuilder::ProcessQuery(wxXmlNode* element)
{
    if (!element)
        ThrowNullPointer(__FILE__, __LINE__);
    wxXmlNode* parent = element->GetParent();
    if (!parent)
        ThrowNullPointer(__FILE__, __LINE__);
    const std::wstring previewColumns = element->GetAttribute("preview", wxString()).ToStdWstring();
    const std::wstring previewTitle =
        element->GetAttribute("preview_title", L"Предварительный просмотр").ToStdWstring();
    wxString text;
    // The switch is a member: it holds for later QUERY elements until another one sets it, and any
    // text but this one turns it off.
    if (element->GetAttribute("do_preview", &text))
        previewEnabled = text.ToStdWstring() == L"Да";
    if (!element->GetAttribute("sql", &text))
        ThrowFault("Неправильно составлен шаблон. Атрибут sql обязателен", __FILE__, __LINE__);

    VIBDataHandlerParameter result;
    RunReportStatement(element, text.ToStdWstring(), result);
    const size_t rows = result.GetRowCount();
    const size_t columns = result.GetColumnCount();

    std::vector<bool> selection;
    // Without a preview the selection stays empty, which lets every row through below.
    if (!previewColumns.empty() && preview && previewEnabled && rows > 0)
    {
        if (!preview->Preview(previewTitle, result, previewColumns))
            throw VUserException(L"Построение ведомости прервано пользователем");
        selection = preview->GetSelection();
    }

    // Column names and BLOB kinds are the same in every row.
    std::vector<std::wstring> names(columns);
    std::vector<bool> blobs(columns);
    // Names and kinds are read from the first row, so an empty result must not enter the loop.
    for (size_t c = 0; rows > 0 && c < columns; ++c)
    {
        const VIBField& field = result.GetField(0, c);
        names[c] = GetFieldName(field);
        // The lowest bit of the type marks a nullable column: 520 and 521 both stand for SQL_BLOB.
        blobs[c] = (GetFieldType(field) & ~1) == SQL_BLOB;
    }
    const bool hasMime = result.HasField(L"mime_type");

    // Held here until all rows are done: an exception or a cancelled build frees the copies and
    // leaves the tree as it was.
    std::vector<std::unique_ptr<wxXmlNode>> copies;
    for (size_t row = 0; row < rows; ++row)
    {
        if (progress && row % 10 == 0)
        {
            if (progress->IsAborted())
                throw VUserException(L"Построение ведомости прервано пользователем");
            progress->Step(0);
        }
        // A preview that answers fewer flags than rows chose none of the rest.
        if (!selection.empty() && previewEnabled && (row >= selection.size() || !selection[row]))
            continue;
        // Text and comments directly under the QUERY are not repeated; inside its element children
        // they are copied along.
        for (const wxXmlNode* child = element->GetChildren(); child; child = child->GetNext())
        {
            if (child->GetType() != wxXML_ELEMENT_NODE)
                continue;
            auto copy = std::make_unique<wxXmlNode>(*child);
            // The copy has other addresses, so the recorded values have to be filed for it anew.
            // This comes before the row's columns, because CopySqlValues replaces a node's whole
            // list while SubstituteField adds to it.
            CopySqlValues(child, copy.get());
            for (size_t c = 0; c < columns; ++c)
            {
                const VIBField& field = result.GetField(row, c);
                if (!blobs[c])
                {
                    SubstituteField(copy.get(), names[c], field);
                    continue;
                }
                // A NULL BLOB reads as an empty one.
                VIBBlob blob;
                const std::string_view id = field.Data();
                // Data too short to hold a BLOB id is treated like NULL. The id is copied out with
                // memcpy because the field's bytes need not be aligned for ISC_QUAD.
                if (!IsFieldNull(field) && id.size() >= sizeof(ISC_QUAD))
                {
                    ISC_QUAD quad;
                    std::memcpy(&quad, id.data(), sizeof(quad));
                    database->ReadBlob(*transaction, quad, blob);
                }
                const std::wstring extension =
                    hasMime ? GetFileExtension(GetFieldWString(result.GetField(row, L"mime_type"),
                                                               std::locale::classic()))
                            : std::wstring(L"blb");
                EmbedBlob(copy.get(), names[c], blob, extension);
            }
            copies.push_back(std::move(copy));
        }
    }
    for (auto& copy : copies)
    {
        // AddChild takes ownership and puts the copy behind the parent's last child. Processing
        // comes after, as a nested QUERY needs a parent to put its own rows into.
        wxXmlNode* added = copy.release();
        parent->AddChild(added);
        ProcessNode(added);
    }
    parent->RemoveChild(element);
    // Walks the subtree, so it has to run before the delete.
    ForgetSqlValues(element);
    delete element;
}

// Puts an empty text, the Base64 text or a reference to a written file in place of the
// placeholder. In the last case the file is written whether or not the element holds the
// placeholder.
void VXMLReportBuilder::EmbedBlob(wxXmlNode* element, const std::wstring& placeholderName,
                                  const VIBBlob& blob, const std::wstring& extension)
{
    if (!element)
        ThrowNullPointer(__FILE__, __LINE__);
    if (blob.GetBytes().empty())
    {
        SubstituteParameter(element, placeholderName, std::wstring());
        return;
    }
    if (embedPictures)
    {
        const std::string base64 = blob.ToBase64();
        SubstituteParameter(element, placeholderName, std::wstring(base64.begin(), base64.end()));
        return;
    }
    const std::filesystem::path folder = std::filesystem::path(GetOutFolder()) / L"blob";
    CreateDirectories(folder.wstring());
    // Counter 3 and extension png give blob3.png in the folder blob.
    const std::wstring file =
        (folder / (L"blob" + std::to_wstring(objectCounter) + L"." + extension)).wstring();
    // Raised before the write, so a failed write does not leave its number to the next file.
    ++objectCounter;
    blob.SaveToFile(file);
    SubstituteParameter(element, placeholderName, MakeFileReference(file));
}
