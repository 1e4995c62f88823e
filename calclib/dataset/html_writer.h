// Fragments of HTML pages as wide texts: the start of a page with its head
// and style sheet, and the end of a page.
//
// The texts given are inserted as they are: nothing is escaped, so a caller
// that puts outside text into a page escapes it first.
#pragma once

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
