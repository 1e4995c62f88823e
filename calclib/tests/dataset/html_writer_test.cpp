#include "calclib/dataset/html_writer.h"

#include <gtest/gtest.h>

TEST(HtmlWriter, HeadWithTitleAndDefaultStyle)
{
    const std::wstring head = WriteHtmlHead(L"Заголовок", L"", 1);
    const std::wstring start =
        L"<!DOCTYPE html>\n<head>\n<meta http-equiv=\"Content-Type\" "
        L"content=\"text/html; charset=utf-8\">\n<title>Заголовок</title>\n\n";
    ASSERT_EQ(head.substr(0, start.size()), start);
    EXPECT_EQ(head.substr(start.size()), GetDefaultHtmlStyle() + L"</head>\n\n<body>\n");

    const std::wstring& style = GetDefaultHtmlStyle();
    EXPECT_EQ(style.size(), 850u);
    EXPECT_EQ(std::count(style.begin(), style.end(), L'\n'), 17);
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
