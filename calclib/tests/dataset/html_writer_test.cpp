/*
 * Compares the HTML writer's output with exact expected strings, so a changed space, newline or
 * attribute order fails here. The two head tests cover the page frame, and the fragment test runs
 * a table of calls through one loop.
 */
#include "calclib/dataset/html_writer.h"

#include <gtest/gtest.h>

TEST(HtmlWriter, HeadWithTitleAndDefaultStyle)
{
    const std::wstring head = WriteHtmlHead(L"Заголовок", L"", 1);
    const std::wstring start =
        L"<!DOCTYPE html>\n<head>\n<meta http-equiv=\"Content-Type\" "
        L"content=\"text/html; charset=utf-8\">\n<title>Заголовок</title>\n\n";
    ASSERT_EQ(head.substr(0, start.size()), start);
    // An empty style argument selects the built-in style, while a given one is wrapped in its own
    // style element, as the next test shows.
    EXPECT_EQ(head.substr(start.size()), GetDefaultHtmlStyle() + L"</head>\n\n<body>\n");

    const std::wstring& style = GetDefaultHtmlStyle();
    EXPECT_EQ(style.size(), 850u);
    EXPECT_EQ(std::count(style.begin(), style.end(), L'\n'), 17);
    // The last rule is 60 characters long and starts at 850 - 69 = 781, which leaves nine
    // characters for the closing style tag and its newline.
    EXPECT_EQ(style.rfind(L"ul { list-style-type: circle; lis-style-position: outside }\n"),
              style.size() - 69);
}

TEST(HtmlWriter, HeadWithoutTitleOwnStyleAndOtherCharset)
{
    EXPECT_EQ(WriteHtmlHead(L"", L"p {}", 2),
              L"<!DOCTYPE html>\n<head>\n<meta http-equiv=\"Content-Type\" "
              L"content=\"text/html; charset=windows-1251\">\n\n<style>\np {}</style>\n"
              L"</head>\n\n<body>\n");
    EXPECT_EQ(WriteHtmlEnd(), L"</body>\n</html>\n");
}

TEST(HtmlWriter, RowAndCellFragments)
{
    // A zero span or an empty class leaves the attribute out. Cell content goes in as markup,
    // unescaped; escaping is a separate call that replaces the ampersand and the less-than sign
    // but keeps quotes and the greater-than sign.
    const struct
    {
        std::wstring got;
        std::wstring expected;
    } cases[] = {
        {WriteHtmlRowStart(), L"<tr>"},
        {WriteHtmlRowEnd(), L"</tr>"},
        {WriteHtmlCellStart(true, 3, 0, L"left"), L"<th class=\"left\" colspan=3>"},
        {WriteHtmlCellStart(false, 0, 0, L""), L"<td>"},
        {WriteHtmlCellStart(false, 2, 4, L"c"), L"<td class=\"c\" colspan=2 rowspan=4>"},
        {WriteHtmlCellStart(true, 0, 18446744073709551615ull, L""),
         L"<th rowspan=18446744073709551615>"},
        {WriteHtmlDataCellStart(L"left"), L"<td class=\"left\">"},
        {WriteHtmlCellEnd(), L"</td>"},
        {WriteHtmlCell(L"<b>1</b>&nbsp;"), L"<td><b>1</b>&nbsp;</td>"},
        {WriteHtmlCell(L""), L"<td></td>"},
        {WriteHtmlEmptyCells(0), L""},
        {WriteHtmlEmptyCells(2), L"<td>&nbsp;</td><td>&nbsp;</td>"},
        {EscapeHtmlText(L"ПЧ-12 \"Тула\""), L"ПЧ-12 \"Тула\""},
        {EscapeHtmlText(L"A&B <i>"), L"A&amp;B &lt;i>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}
