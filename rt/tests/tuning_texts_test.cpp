/*
 * Checks how a text value is read from a settings file and how the image server address and the
 * overlay request reach the log. The cases write a file into a temporary directory and build a
 * value object on it, so the process-wide value is not involved.
 */
#include "rt/tuning_texts.h"
#include "rt_test_util.h"

#include <gtest/gtest.h>

using namespace rttest;

namespace
{
std::string Text(const TempDir& dir, const std::string& fileText)
{
    // The text goes to disk before the value object is built, because .value is taken from it
    // straight after construction.
    WriteAll(dir.File(".rtdebug"), fileText);
    return VDebugText(std::string(), "ZV_IMAGE_SERVER", dir.File(".rtdebug")).value;
}
} // namespace

TEST(DebugText, LinesThatCountForTheKey)
{
    TempDir dir;
    const struct
    {
        const char* file;
        const char* value;
    } cases[] = {
        {"ZV_IMAGE_SERVER = 10.1.2.3\n", "10.1.2.3"},
        {"ZV_IMAGE_SERVER = 10.1.2.3 10.1.2.4\n", "10.1.2.3"},
        {"ZV_IMAGE_SERVER\t=\thost:8080\r\n", "host:8080"},
        {"  ZV_IMAGE_SERVER = 10.1.2.3\n", ""},
        {"ZV_IMAGE_SERVER_2 = 10.1.2.3\nZV_IMAGE = 1\n", ""},
        {"ZV_IMAGE_SERVER = first\nZV_IMAGE_SERVER = second\n", "first"},
        {"ZV_IMAGE_SERVER =\nZV_IMAGE_SERVER = later\n", "later"},
        {"ZV_IMAGE_SERVER=\n", ""},
        {"", ""},
    };
    // The rows have no names, so a failure prints the file text that caused it.
    for (const auto& c : cases)
        EXPECT_EQ(Text(dir, c.file), c.value) << c.file;
    EXPECT_EQ(VDebugText(std::string(), "ZV_IMAGE_SERVER", dir.File("missing/.rtdebug")).value, "");
}

TEST(ImageServerAddress, LoggedOnlyWhenSet)
{
    TempDir dir;
    WriteAll(dir.File(".rtdebug"), "ZV_IMAGE_SERVER = 192.168.1.7:81\n");
    {
        LogMark log;
        const VDebugText set(std::string(), "ZV_IMAGE_SERVER", dir.File(".rtdebug"));
        EXPECT_EQ(GetImageServerAddress(set), L"192.168.1.7:81");
        EXPECT_EQ(log.At(3), std::vector<std::wstring>{L"Адрес сервера изображений: 192.168.1.7:81"});
    }
    {
        // A new mark per block keeps the address logged above out of the check for an empty log.
        LogMark log;
        const VDebugText missing(std::string(), "ZV_IMAGE_SERVER", dir.File("none/.rtdebug"));
        EXPECT_EQ(GetImageServerAddress(missing), L"");
        EXPECT_TRUE(log.Lines().empty());
    }
}

TEST(ImageServerAddress, OverlayRequestLine)
{
    LogMark log;
    LogOverlayImageRequest(L"host", 1234, -1);
    LogOverlayImageRequest(L"host", 1234, 1);
    // Empty address, then zero coordinate, each with the other argument usable, so each condition
    // is proved separately.
    LogOverlayImageRequest(L"", 1234, 1);
    LogOverlayImageRequest(L"host", 0, -1);
    EXPECT_EQ(log.Lines(),
              (LogLines{{4, L"Запрос изображения накладки: системная координата 1234; сторона лев."},
                        {4, L"Запрос изображения накладки: системная координата 1234; сторона прав."}}));
}
