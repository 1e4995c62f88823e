// The HTML table form of a key tree.
#include "calclib/options/multi_data.h"

#include "baselib/text.h"
#include "baselib/utf8_writer.h"
#include "baselib/way_texts.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/dataset/html_writer.h"

#include <cstdio>

namespace
{
// "<" and ">" only: keys, texts and picture names never land in an attribute.
std::wstring EscapeHtml(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text)
    {
        if (c == L'<')
            out += L"&lt;";
        else if (c == L'>')
            out += L"&gt;";
        else
            out += c;
    }
    return out;
}

std::wstring FixedSix(double value)
{
    // The longest double in this form has a sign, 309 digits, a point and 6 decimals, 317
    // characters in all, so 512 never cuts a value short.
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), "%.6f", value);
    return ToWide(buffer);
}

std::wstring TimeText(const VDateTime& t)
{
    // Ordinary fields fill 19 characters, as in "2024-03-05 07:08:09". The field widths are
    // minimums, so a larger number makes the text longer.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%04i-%02i-%02i %02i:%02i:%02i", int(t.year),
                  int(t.month), int(t.day), int(t.hour), int(t.minute), int(t.second));
    return ToWide(buffer);
}

// Returns the inside of two cells joined by "</td><td>": ToHtml opens the first cell and closes
// the second. The text "a<b" gives "std::wstring</td><td>a&lt;b".
std::wstring ValueCells(const VMultiData::Value& v)
{
    switch (v.kind)
    {
    case VMultiData::DOUBLE:
        return L"double</td><td>" + FixedSix(v.number);
    case VMultiData::INTEGER:
        return L"int64_t</td><td>" + std::to_wstring(v.integer);
    case VMultiData::TEXT:
        return L"std::wstring</td><td>" + EscapeHtml(v.text);
    case VMultiData::SPEEDS:
        return L"VSpeeds</td><td>" + v.speeds.ToLongString();
    case VMultiData::TIME:
        return L"VTime</td><td>" + TimeText(v.time);
    case VMultiData::WAY_COORD:
        return L"VWayCoord</td><td>" + WayCoordToString(v.coord);
    case VMultiData::PICTURE:
        // Only the MIME type and the size in bytes are shown, never the picture itself: 2048 bytes
        // of image/png read "image/png; 2048 байт".
        return L"VPicture</td><td class=left>" + EscapeHtml(v.picture.GetMimeType()) + L"; " +
               std::to_wstring(v.picture.data.size()) + L" байт";
    default:
        return L"&mdash;</td><td>Значение не определено";
    }
}
} // namespace

std::string VMultiData::ToHtml(const std::wstring& title, int32_t dataType, bool withPage) const
{
    VUtf8Writer out;
    // The same flag decides head and end, so without it the result is a fragment that can be put
    // into a larger page. The title is used only in the head.
    if (withPage)
        out << WriteHtmlHead(title, L"", 1);
    // Type 0 leaves the heading out; the table follows in either case.
    if (dataType != 0)
        out << L"<h3>" << GetDataTypeName(dataType) << L"</h3>" << VNewLines(1);
    out << L"<table><thead><tr><th>Тэг</th><th>Тип<br>данных</th><th>Значение</th></tr></thead>"
        << VNewLines(2);
    for (const auto& [key, value] : entries)
    {
        out << L"<tr><th class=left>" << EscapeHtml(key) << L"</th>" << VNewLines(1)
            << L"<td class=\"left\">" << ValueCells(value) << L"</td></tr>" << VNewLines(1);
    }
    out << L"</table>" << VNewLines(1);
    if (withPage)
        out << WriteHtmlEnd();
    out.Flush();
    return out.GetBytes();
}
