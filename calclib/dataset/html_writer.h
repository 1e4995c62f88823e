// Fragments of HTML pages as wide texts: the start of a page with its head
// and style sheet, the end of a page, and the rows and cells of tables.
//
// The texts given are inserted as they are: nothing is escaped, so a caller
// that puts outside text into a page escapes it first.
#pragma once

#include <cstdint>
#include <string>

// "<!DOCTYPE html>", the head with the character set (selector 1 gives
// utf-8, any other windows-1251), the title element when the title is not
// empty, the style sheet (the default one when the style is empty), and the
// opening body tag.
std::wstring WriteHtmlHead(const std::wstring& title, const std::wstring& style, int charset);
// "</body>\n</html>\n"
std::wstring WriteHtmlEnd();
// The style block used when a page names none.
const std::wstring& GetDefaultHtmlStyle();

// "<tr>" and "</tr>".
std::wstring WriteHtmlRowStart();
std::wstring WriteHtmlRowEnd();
// The opening tag of a cell: "<th" or "<td", then class="..." when the class
// is not empty, colspan=N and rowspan=N (unquoted) when not 0, then ">".
std::wstring WriteHtmlCellStart(bool header, uint64_t colspan, uint64_t rowspan,
                                const std::wstring& cellClass);
// WriteHtmlCellStart of a data cell without spans.
std::wstring WriteHtmlDataCellStart(const std::wstring& cellClass);
// "</td>"; header cells are closed by the callers' own markup.
std::wstring WriteHtmlCellEnd();
// "<td>", the text as it is, "</td>".
std::wstring WriteHtmlCell(const std::wstring& text);
// count cells "<td>&nbsp;</td>", one after another.
std::wstring WriteHtmlEmptyCells(uint64_t count);
// Outside text (database names, options, frame values) made safe to put
// into a page: "&" and "<" become entities, everything else stays.
std::wstring EscapeHtmlText(const std::wstring& text);
