#include "baselib/key_line.h"
#include "baselib/text.h"
#include "baselib/utf8_writer.h"

#include "baselib/tests/peer_tool.h"
#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "lavesta_text_XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};
} // namespace

TEST(Utf8, EncodesWideTexts)
{
    struct Case
    {
        std::wstring wide;
        std::string utf8;
    } cases[] = {
        {L"", ""},
        {L"abc", "abc"},
        {L"Ж", "\xD0\x96"},
        {L"\x20AC", "\xE2\x82\xAC"},
        {L"\x1F600", "\xF0\x9F\x98\x80"},
        {std::wstring{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"}, // a UTF-16 pair
        {std::wstring{0xDC00}, "\xEF\xBF\xBD"},             // lone low surrogate
        {std::wstring{0xD83D}, "\xEF\xBF\xBD"},             // high surrogate at the end
        {std::wstring{0xD83D, 0x41}, "\xEF\xBF\xBD"},       // the unit after it goes too
        {std::wstring{0x110000}, "\xEF\xBF\xBD"},
        {std::wstring{L'a', 0, L'b'}, std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToUtf8(c.wide), c.utf8) << c.utf8;
}

TEST(Utf8, DecodesStrictlyWithReplacement)
{
    const wchar_t R = 0xFFFD;
    struct Case
    {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"\xEF\xBB\xBF"
         "A",
         L"\xFEFF"
         "A"},
        {"\xD0\x96\xF0\x9F\x98\x80", L"Ж\x1F600"},
        {"\x80z", std::wstring{R, L'z'}},      // stray continuation
        {"\xC0\x80z", std::wstring{R, L'z'}},  // overlong NUL
        {"\xE0\x80\xAF", std::wstring{R}},     // overlong '/'
        {"\xF0\x82\x82\xAC", std::wstring{R}}, // overlong euro
        {"\xED\xA0\x80", std::wstring{R}},     // encoded surrogate
        {"\xF4\x90\x80\x80", std::wstring{R}}, // above U+10FFFF
        {"\xF8z", std::wstring{R, L'z'}},      // no such lead byte
        {"\xE2\x82", std::wstring{R}},         // truncated at the end
        {"\xE2"
         "Az",
         std::wstring{R, L'z'}}, // interrupting byte consumed
        {std::string("a\0b", 3), std::wstring{L'a', 0, L'b'}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
}

TEST(Utf8, NarrowInterfaceTexts)
{
    struct Case
    {
        std::string narrow;
        std::wstring wide;
    } toWide[] = {
        {"", L""},
        {"путь/файл.o5f", L"путь/файл.o5f"},
        {std::string("ab\0cd", 5), L"ab"}, // the first NUL ends the text
        {"a\xFF"
         "b",
         L"a?b"},              // invalid byte
        {"a\xC0\x80", L"a??"}, // overlong: each byte invalid
        {"a\xE2\x82", L"a"},   // incomplete at the end dropped
        {"\xE2"
         "A",
         L"?A"}, // only the bad byte is replaced
    };
    for (const auto& c : toWide)
        EXPECT_EQ(ToWide(c.narrow), c.wide) << c.narrow;
    EXPECT_EQ(ToWide(static_cast<const char*>(nullptr)), L"");

    EXPECT_EQ(ToNarrow(L"Ошибка"), "Ошибка");
    EXPECT_EQ(ToNarrow(std::wstring{L'a', 0xD83D, 0xDE00, L'b'}), "a??b");
    EXPECT_EQ(ToNarrow(L"\x1F600"), "\xF0\x9F\x98\x80");
}

TEST(Utf8, Utf16Edges)
{
    const std::wstring text = L"Жa\x1F600";
    const std::u16string units = ToUtf16(text);
    EXPECT_EQ(units, (std::u16string{0x416, u'a', 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToWide(units), text);
    EXPECT_EQ(Utf16ToWide(std::u16string{0xDC00, u'x'}), (std::wstring{0xFFFD, L'x'}));
}

TEST(IsUtf8, AcceptsSequencesAndBom)
{
    struct Case
    {
        std::string text;
        bool utf8;
    } cases[] = {
        {"", true},
        {"abc", true},
        {"\xD0\x96", true},
        {"\xC3", false},
        {"\xE9", false},
        {"\xE2\x82", false},
        {"\xC0\x80", true}, // overlong forms pass this test
        {"\xEF\xBB\xBF\xFF\xFF", true},
        {"\xF8\x80\x80\x80", false},
        {"\xCF\xF0\xE8\xE2\xE5\xF2", false}, // "Привет" in CP1251
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUtf8(c.text), c.utf8) << c.text;
}

TEST(DecodeText, Utf8OrCp1251)
{
    EXPECT_EQ(DecodeText("\xEF\xBB\xBF"
                         "A"),
              L"\xFEFF"
              "A");
    EXPECT_EQ(DecodeText("\xE9"), L"\x0439");
    EXPECT_EQ(DecodeText("\xCF\xF0\xE8\xE2\xE5\xF2"), L"Привет");
    EXPECT_EQ(DecodeText("Привет"), L"Привет");
}

// Every byte is run through the iconv command as an independent oracle: a
// byte it converts must convert to the same text here, a byte it rejects
// must raise our conversion error.
TEST(Cp1251, EveryByteAsTheIconvToolMapsIt)
{
    std::vector<std::string> bytes;
    for (int b = 1; b < 256; ++b)
        bytes.emplace_back(1, static_cast<char>(b));
    const auto converted = RunToolOnEach("iconv -f CP1251 -t UTF-8", bytes);
    int defined = 0;
    for (int b = 1; b < 256; ++b)
    {
        const std::string& byte = bytes[b - 1];
        if (converted[b - 1])
        {
            ++defined;
            EXPECT_EQ(ToUtf8(Cp1251ToWide(byte)), *converted[b - 1]) << "byte " << b;
        }
        else
        {
            EXPECT_THROW(Cp1251ToWide(byte), std::runtime_error) << "byte " << b;
        }
    }
    // The oracle itself must have worked: the code page defines all but 0x98.
    EXPECT_EQ(defined, 254);
}

TEST(Cp1251, ErrorsAndNul)
{
    try
    {
        Cp1251ToWide("ab\x98");
        FAIL() << "no error for an undefined byte";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("iconv error text.cpp:", 0), 0u) << e.what();
    }
    EXPECT_EQ(Cp1251ToWide(std::string("\xC0\0\xC1", 3)), L"А");
    EXPECT_EQ(Cp1251ToWide(""), L"");
    // Large enough that a buffer sized for 2-byte characters would overflow.
    const std::string many(10000, '\xFF');
    EXPECT_EQ(Cp1251ToWide(many), std::wstring(10000, L'я'));
}

TEST(NarrowInsertion, WidensIntoWideStreams)
{
    std::wstringstream s;
    s << std::string("Путь ") << "файл" << 1 << std::string("ё") << "ж";
    EXPECT_EQ(s.str(), L"Путь файл1ёж");
}

TEST(Utf8Writer, CollectsUtf8AndSavesWithBomAndCrLf)
{
    TempDir dir;
    VUtf8Writer w;
    w << L"Ж" << VNewLines(2);
    EXPECT_EQ(w.GetBytes(), "\xD0\x96\n\n");

    const fs::path file = dir.path / "report.html";
    std::ofstream(file) << "old content";
    ASSERT_TRUE(w.SaveToFile(file.wstring()));
    EXPECT_EQ(ReadFileBytes(file), "\xEF\xBB\xBF\xD0\x96\r\n\r\n");
    // Nothing but the target is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

    // The collected text stays; appending adds it without a byte-order mark.
    ASSERT_TRUE(w.AppendToFile(file.wstring()));
    EXPECT_EQ(ReadFileBytes(file), "\xEF\xBB\xBF\xD0\x96\r\n\r\n\xD0\x96\r\n\r\n");
    ASSERT_TRUE(w.AppendToFile((dir.path / "new.txt").wstring()));
    EXPECT_EQ(ReadFileBytes(dir.path / "new.txt"), "\xD0\x96\r\n\r\n");
}

TEST(Utf8Writer, FormatsValues)
{
    VUtf8Writer w;
    w << 12 << L" " << 3u << L" " << -7L << L" " << 3.5f << L" " << 1234567.0f << L" "
      << VWayCoord(12, 345.5f);
    EXPECT_EQ(w.GetBytes(), "12 3 -7 3.5 1.23457e+06 12 км 346 м");
    std::ostringstream out;
    w.WriteTo(out);
    EXPECT_EQ(out.str(), w.GetBytes());
    w.Clear();
    EXPECT_EQ(w.GetBytes(), "");
}

TEST(Utf8Writer, FailuresAreReported)
{
    TempDir dir;
    VUtf8Writer w;
    w << L"text";
    // A missing folder: nothing to open.
    EXPECT_FALSE(w.SaveToFile((dir.path / "missing" / "a.txt").wstring()));
    EXPECT_FALSE(w.AppendToFile((dir.path / "missing" / "a.txt").wstring()));
    // The target is a folder: the rename fails, and no temporary file stays.
    fs::create_directory(dir.path / "busy");
    fs::create_directory(dir.path / "busy" / "keep");
    EXPECT_FALSE(w.SaveToFile((dir.path / "busy").wstring()));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
    // A device that takes no bytes: the write fails, which was once taken as success.
    if (fs::exists("/dev/full"))
    {
        EXPECT_FALSE(w.AppendToFile(L"/dev/full"));
    }
}

TEST(FindKeyLine, MatchesWholeKeyLines)
{
    const std::vector<std::string> lines = {
        "# comment",
        "XACCELERATION_LENGTH = 5",
        "ACCELERATION_LENGTH =",
        "ACCELERATION_LENGTH\t=\t7",
        "ACCELERATION_LENGTH = 5",
    };
    auto found = FindKeyLine(lines.begin(), lines.end(), "ACCELERATION_LENGTH");
    ASSERT_NE(found, lines.end());
    EXPECT_EQ(*found, "ACCELERATION_LENGTH\t=\t7");

    struct Case
    {
        std::string line;
        bool matches;
    } cases[] = {
        {"ACCELERATION_LENGTH = 5", true},   {"ACCELERATION_LENGTH=5", true},
        {"ACCELERATION_LENGTH = 5\r", true}, // read from a CR LF file
        {"ACCELERATION_LENGTH =", false},    {"ACCELERATION_LENGTH =\r", false},
        {"XACCELERATION_LENGTH = 5", false}, {"ACCELERATION_LENGTH_2 = 5", false},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> one{c.line};
        EXPECT_EQ(FindKeyLine(one.begin(), one.end(), "ACCELERATION_LENGTH") != one.end(),
                  c.matches)
            << c.line;
    }
}

TEST(SaveErrorText, NamesThePath)
{
    EXPECT_EQ(SaveErrorText(L"/tmp/a.xml"), L"Не удалось сохранить файл: /tmp/a.xml");
    std::ostringstream out;
    WriteUtf8Bom(out);
    EXPECT_EQ(out.str(), "\xEF\xBB\xBF");
}
