/*
 * Builds an HTML page piece by piece as wide strings that the caller joins in order: the head
 * first, then rows and cells, then the end. The functions keep no state between calls apart from
 * the constant default style sheet, so nothing here checks that an opened row or cell is closed.
 * The more specific cell functions are built on WriteHtmlCellStart, which alone composes the
 * opening tag.
 */
#include "calclib/dataset/html_writer.h"

const std::wstring& GetDefaultHtmlStyle()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold it.
    static const std::wstring style =
        L"<style>\n"
        L"body { font-family: tahoma, sans-serif; font-size: 10pt; color: black; background: "
        L"white }\n"
        L"table { font-family: tahoma, sans-serif; font-size: 10pt; border-top: solid thin; "
        L"border-left: solid thin; border-collapse: collapse; min-width: 60% }\n"
        L"thead { border-bottom: solid thin }\n"
        L"th, td { font-family: tahoma, sans-serif; font-size: 10pt }\n"
        L"th { border-right: solid thin; border-bottom: solid thin }\n"
        L"td { border-right: solid thin; text-align: right }\n"
        L"tbody { border-bottom: solid thin }\n"
        L"tr { border-bottom: solid thin }\n"
        L"tr.dashed { border-bottom: dashed thin }\n"
        L"tr.clean { border-top: none; border-bottom: none }\n"
        L"tr.selected td, td.selected { background: silver }\n"
        L"tr.bad td, tr.bad th { background: pink }\n"
        L"td.left, th.left { text-align: left }\n"
        L"td.center { text-align: center }\n"
        // The misspelt property is what the pages have always carried.
        L"ul { list-style-type: circle; lis-style-position: outside }\n"
        L"</style>\n";
    return style;
}

std::wstring WriteHtmlHead(const std::wstring& title, const std::wstring& style, int charset)
{
    std::wstring head = L"<!DOCTYPE html>\n<head>\n<meta http-equiv=\"Content-Type\" "
                        L"content=\"text/html; charset=";
    // The selector changes only the declared name. The wide text is not converted here, so whoever
    // writes the page out must encode it to match.
    head += charset == 1 ? L"utf-8\">\n" : L"windows-1251\">\n";
    if (!title.empty())
        head += L"<title>" + title + L"</title>\n";
    head += L"\n";
    // The default sheet brings its own style tags, while a caller's style is bare rules and is
    // wrapped here. Passing the default sheet as the style would nest the tags.
    if (style.empty())
        head += GetDefaultHtmlStyle();
    else
        head += L"<style>\n" + style + L"</style>\n";
    head += L"</head>\n\n<body>\n";
    return head;
}

std::wstring WriteHtmlEnd()
{
    return L"</body>\n</html>\n";
}

std::wstring WriteHtmlRowStart()
{
    return L"<tr>";
}

std::wstring WriteHtmlRowEnd()
{
    return L"</tr>";
}

std::wstring WriteHtmlCellStart(bool header, uint64_t colspan, uint64_t rowspan,
                                const std::wstring& cellClass)
{
    std::wstring cell = header ? L"<th" : L"<td";
    if (!cellClass.empty())
        cell += L" class=\"" + cellClass + L"\"";
    // Zero means that the attribute is left out. A header cell with colspan 2, rowspan 0 and class
    // left gets the class and colspan=2, and no rowspan.
    if (colspan != 0)
        cell += L" colspan=" + std::to_wstring(colspan);
    if (rowspan != 0)
        cell += L" rowspan=" + std::to_wstring(rowspan);
    cell += L">";
    return cell;
}

std::wstring WriteHtmlDataCellStart(const std::wstring& cellClass)
{
    return WriteHtmlCellStart(false, 0, 0, cellClass);
}

std::wstring WriteHtmlCellEnd()
{
    return L"</td>";
}

std::wstring WriteHtmlCell(const std::wstring& text)
{
    return WriteHtmlCellStart(false, 0, 0, std::wstring()) + text + WriteHtmlCellEnd();
}

std::wstring WriteHtmlEmptyCells(uint64_t count)
{
    std::wstring cells;
    for (uint64_t i = 0; i < count; ++i)
        cells += WriteHtmlCell(L"&nbsp;");
    return cells;
}

// Goes over the source once, so the ampersand of an entity just written is not escaped again. Text
// that already went through here would be: call it once per text.
std::wstring EscapeHtmlText(const std::wstring& text)
{
    if (text.find_first_of(L"&<") == std::wstring::npos)
        return text;
    std::wstring out;
    // The extra 8 characters cover two ampersands, each growing by 4; with more of them the string
    // simply grows.
    out.reserve(text.size() + 8);
    for (wchar_t c : text)
    {
        if (c == L'&')
            out += L"&amp;";
        else if (c == L'<')
            out += L"&lt;";
        else
            out += c;
    }
    return out;
}
