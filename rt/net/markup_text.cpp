/*
 * Makes texts fit for JSON strings and XML by copying them character by character and replacing
 * what the format reserves, the two XML functions sharing one loop that differs only for the
 * quotation mark.
 */
#include "rt/net/markup_text.h"

std::wstring JsonEscape(const std::wstring& text)
{
    static const wchar_t HEX[] = L"0123456789ABCDEF";
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text)
    {
        if (c == L'"' || c == L'\\')
        {
            out += L'\\';
            out += c;
        }
        else if (c >= 0 && c < 0x20)
        {
            out += L"\\u00";
            out += HEX[(c >> 4) & 0xF];
            out += HEX[c & 0xF];
        }
        else
            out += c;
    }
    return out;
}

namespace
{
// A single pass over the source, so the ampersands it inserts are not escaped again: "<" gives
// "&lt;", not "&amp;lt;". The input must be unescaped text.
std::wstring EscapeMarkup(const std::wstring& text, bool attribute)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text)
    {
        switch (c)
        {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        case L'"':
            if (attribute)
                out += L"&quot;";
            else
                out += c;
            break;
        case L'\r':
            // A raw CR would reach the reader as a LF.
            out += L"&#13;";
            break;
        case L'\t':
        case L'\n':
            out += c;
            break;
        default:
            // XML 1.0 has no form at all for the other control characters.
            out += (c >= 0 && c < 0x20) ? L'\uFFFD' : c;
        }
    }
    return out;
}
} // namespace

std::wstring XmlEscape(const std::wstring& text)
{
    return EscapeMarkup(text, false);
}

std::wstring XmlAttributeEscape(const std::wstring& text)
{
    return EscapeMarkup(text, true);
}
