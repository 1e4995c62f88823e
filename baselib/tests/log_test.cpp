#include "baselib/log.h"

#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "lavesta_log_XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Stamp(const VLogRecord& r) { return r.GetTime().IsoDateTimeA(3); }

    fs::path dir;
};
} // namespace

TEST_F(LogTest, FileLinesAndViewerRecords)
{
    const fs::path file = dir / "lavesta_test.log";
    VLog log;
    log.Open(file.wstring(), 3);
    EXPECT_EQ(ReadFileBytes(file), "\xEF\xBB\xBF");

    log.Write(VLogRecord(L"Начало работы", 1));
    log.Write(VLogRecord(L"a\n\nb", 2));
    log.Write(VLogRecord(L"скрыто", 4));
    log.Write(VLogRecord(L"", 1));
    log.Write(VLogRecord(L"\n\n", 1));
    log.Write(VLogRecord(L"seven", 7));

    // Level 4 and 7 are above the shown level 3; empty entries leave no record.
    ASSERT_EQ(log.GetRecordCount(), 3u);
    const VLogRecord first = log.GetRecord(0);
    const VLogRecord a = log.GetRecord(1);
    const VLogRecord b = log.GetRecord(2);
    EXPECT_EQ(first.GetText(), L"Начало работы");
    EXPECT_EQ(a.GetText(), L"a");
    EXPECT_FALSE(a.IsContinuation());
    EXPECT_EQ(b.GetText(), L"b");
    EXPECT_TRUE(b.IsContinuation());
    EXPECT_EQ(a.GetTime(), b.GetTime()); // one stamp for the whole entry
    EXPECT_EQ(b.GetLevel(), 2);

    log.SetLevel(4);
    ASSERT_EQ(log.GetRecordCount(), 4u);
    const VLogRecord hidden = log.GetRecord(3);
    EXPECT_EQ(hidden.GetText(), L"скрыто");
    EXPECT_EQ(log.GetMaxLevel(), 4);
    log.SetLevel(10);
    ASSERT_EQ(log.GetRecordCount(), 5u);
    const VLogRecord seven = log.GetRecord(4);

    const std::string expected =
        "\xEF\xBB\xBF" + Stamp(first) + " [  1|error]  Начало работы\r\n" + Stamp(a) +
        " [  2| warn]  a\r\n" + Stamp(b) + " [  2| warn>  b\r\n" + Stamp(hidden) +
        " [  4|debug]  скрыто\r\n" + Stamp(seven) + " [  7|     ]  seven\r\n";
    EXPECT_EQ(ReadFileBytes(file), expected);

    // Reopening an existing file keeps its bytes.
    VLog again;
    again.Open(file.wstring(), 3);
    EXPECT_EQ(ReadFileBytes(file), expected);
}

TEST_F(LogTest, StampFormat)
{
    VDateTime t;
    t.year = 2026;
    t.month = 2;
    t.day = 2;
    t.hour = 8;
    t.minute = 5;
    t.second = 3;
    t.millisecond = 7;
    EXPECT_EQ(FormatLogLine(VLogRecord(L"first", 3, t, false)),
              "2026-02-02 08:05:03.007 [  3| info]  first");
    EXPECT_EQ(FormatLogLine(VLogRecord(L"second", 3, t, true)),
              "2026-02-02 08:05:03.007 [  3| info>  second");
    EXPECT_EQ(FormatLogLine(VLogRecord(L"x\r", 4, t, false)),
              "2026-02-02 08:05:03.007 [  4|debug]  x\r");
}

TEST_F(LogTest, RecordIndexPastTheEnd)
{
    VLog log;
    EXPECT_THROW(log.GetRecord(0), std::out_of_range);
    log.Write(VLogRecord("one", 3));
    log.Write(VLogRecord("two", 3));
    EXPECT_EQ(log.GetRecord(log.GetRecordCount() - 1).GetText(), L"two");
    EXPECT_THROW(log.GetRecord(log.GetRecordCount()), std::out_of_range);
    EXPECT_THROW(log.GetRecord(UINT64_MAX), std::out_of_range);
}

TEST_F(LogTest, UnwritableFileKeepsRecordsInMemory)
{
    VLog log;
    // A missing folder: nothing is thrown and nothing is created.
    const fs::path missing = dir / "missing" / "a.log";
    ASSERT_NO_THROW(log.Open(missing.wstring(), 3));
    ASSERT_NO_THROW(log.Write(VLogRecord(L"kept", 1)));
    EXPECT_EQ(log.GetRecordCount(), 1u);
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // A path that is a folder cannot be opened for appending.
    VLog folderLog;
    ASSERT_NO_THROW(folderLog.Open(dir.wstring(), 3));
    ASSERT_NO_THROW(folderLog.Write(VLogRecord(L"kept too", 1)));
    EXPECT_EQ(folderLog.GetRecordCount(), 1u);

    // A device that takes no bytes.
    if (fs::exists("/dev/full"))
    {
        VLog full;
        ASSERT_NO_THROW(full.Open(L"/dev/full", 3));
        ASSERT_NO_THROW(full.Write(VLogRecord(L"lost for the file", 1)));
        EXPECT_EQ(full.GetRecordCount(), 1u);
    }
}

TEST_F(LogTest, OpenReportsAFolderThatCannotBeQueried)
{
    // A loop of links cannot be resolved: unlike a missing folder, that is an
    // error the caller has to see.
    fs::create_symlink(dir / "a", dir / "b");
    fs::create_symlink(dir / "b", dir / "a");
    VLog log;
    EXPECT_THROW(log.Open((dir / "a" / "x.log").wstring(), 3), fs::filesystem_error);
}

TEST_F(LogTest, RemovedFileIsCreatedAgainWithoutBom)
{
    const fs::path file = dir / "a.log";
    VLog log;
    log.Open(file.wstring(), 3);
    fs::remove(file);
    log.Write(VLogRecord(L"x", 3));
    const std::string bytes = ReadFileBytes(file);
    EXPECT_EQ(bytes.substr(23), " [  3| info]  x\r\n");
}

TEST_F(LogTest, ConcurrentWritersKeepWholeLines)
{
    const fs::path file = dir / "threads.log";
    VLog log;
    log.Open(file.wstring(), 3);
    constexpr int threads = 4, entries = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
    {
        writers.emplace_back(
            [&log, t]
            {
                for (int i = 0; i < entries; ++i)
                    log.Write(VLogRecord(L"thread " + std::to_wstring(t) + L" line\nmore", 3));
            });
    }
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(log.GetRecordCount(), static_cast<size_t>(threads * entries * 2));
    // Every first line is followed at once by its own continuation.
    for (size_t i = 0; i < log.GetRecordCount(); i += 2)
    {
        ASSERT_FALSE(log.GetRecord(i).IsContinuation());
        ASSERT_TRUE(log.GetRecord(i + 1).IsContinuation());
    }
    std::ifstream in(file, std::ios::binary);
    std::string line;
    size_t lines = 0;
    while (std::getline(in, line))
    {
        ++lines;
        ASSERT_EQ(line.back(), '\r');
    }
    EXPECT_EQ(lines, static_cast<size_t>(threads * entries * 2));
}

TEST_F(LogTest, MessagesGoToTheProgramLog)
{
    VLog& log = VLog::Instance();
    const fs::path file = dir / "program.log";
    log.Open(file.wstring(), 3);
    const size_t before = log.GetRecordCount();
    VLogMessage(3) << L"Скорость " << 3.14159 << L" км/ч, кадр " << 42 << std::string(" файл");
    {
        VLogMessage message(1);
        message << L"первая";
        message.Flush();
        message << L"вторая";
    }
    VLogMessage(2); // an empty message writes nothing
    ASSERT_EQ(log.GetRecordCount(), before + 3);
    EXPECT_EQ(log.GetRecord(before).GetText(), L"Скорость 3.14 км/ч, кадр 42 файл");
    EXPECT_EQ(log.GetRecord(before + 1).GetText(), L"первая");
    EXPECT_EQ(log.GetRecord(before + 2).GetText(), L"вторая");
    EXPECT_EQ(log.GetRecord(before + 2).GetLevel(), 1);
    log.Open(std::wstring(), 3);
}

TEST_F(LogTest, FileLogOfItsOwn)
{
    const fs::path file = dir / "export.log";
    VFileLog log(file.wstring());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(ReadFileBytes(file), "");

    log.AddMessage(L"debug entry");
    log.SetLevel(3);
    log.AddMessage(L"Выгрузка\nзавершена");
    ASSERT_EQ(log.GetRecordCount(), 2u); // the debug entry is no longer shown
    const VLogRecord done = log.GetRecord(0);
    EXPECT_EQ(done.GetLevel(), 3);
    const std::string bytes = ReadFileBytes(file);
    EXPECT_NE(bytes.find(" [  4|debug]  debug entry\r\n"), std::string::npos);
    EXPECT_NE(bytes.find(Stamp(done) + " [  3| info]  Выгрузка\r\n" + Stamp(done) +
                         " [  3| info>  завершена\r\n"),
              std::string::npos);
    EXPECT_EQ(LogLevelName(0), L"");
}

// Every record stayed in memory for the life of the process before.
TEST_F(LogTest, MemoryKeepsTheNewestRecordsAndTheFileEveryLine)
{
    const fs::path file = dir / "bounded.log";
    VLog log(5);
    log.Open(file.wstring(), 3);
    // Levels 3,4,3,4,...: twelve lines, the last entry two lines long.
    for (int i = 0; i < 10; ++i)
        log.Write(VLogRecord(L"r" + std::to_wstring(i), 3 + i % 2));
    log.Write(VLogRecord(L"r10\nr11", 3));

    auto texts = [&log]
    {
        std::vector<std::wstring> out;
        for (uint64_t i = 0; i < log.GetRecordCount(); ++i)
            out.push_back(log.GetRecord(i).GetText());
        return out;
    };
    // Kept: r7..r11; shown at level 3: the level-3 ones among them.
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"r8", L"r10", L"r11"}));
    log.SetLevel(4);
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"r7", L"r8", L"r9", L"r10", L"r11"}));
    log.Write(VLogRecord(L"r12", 4));
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"r8", L"r9", L"r10", L"r11", L"r12"}));
    log.SetLevel(3);
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"r8", L"r10", L"r11"}));

    const std::string bytes = ReadFileBytes(file);
    for (int i = 0; i <= 12; ++i)
    {
        if (i != 11)
        {
            EXPECT_NE(bytes.find("]  r" + std::to_string(i) + "\r\n"), std::string::npos) << i;
        }
    }
    EXPECT_NE(bytes.find(">  r11\r\n"), std::string::npos);
}

// The memory bound counted lines only: 100,000 lines of 300-digit numbers
// held hundreds of megabytes.
TEST_F(LogTest, MemoryIsBoundedInBytesAndLongLinesAreCut)
{
    const fs::path file = dir / "bytes.log";
    VLog log(LOG_KEPT_RECORDS, 16 * 1024);
    log.Open(file.wstring(), 3);
    const std::wstring line(1000, L'7');
    for (int i = 0; i < 100; ++i)
        log.Write(VLogRecord(line + L" " + std::to_wstring(i), 3));
    EXPECT_LE(log.GetKeptBytes(), 16u * 1024u);
    EXPECT_GE(log.GetKeptBytes(), 12u * 1024u);
    // The newest are kept.
    EXPECT_EQ(log.GetRecordCount(), 4u);
    const std::wstring last = log.GetRecord(log.GetRecordCount() - 1).GetText();
    EXPECT_EQ(last.substr(last.size() - 3), L" 99");

    log.Write(VLogRecord(std::wstring(LOG_LINE_LIMIT + 500, L'x'), 3));
    const std::wstring cut = log.GetRecord(log.GetRecordCount() - 1).GetText();
    EXPECT_EQ(cut, std::wstring(LOG_LINE_LIMIT, L'x') + L"… (строка обрезана, всего символов: " +
                       std::to_wstring(LOG_LINE_LIMIT + 500) + L")");
    EXPECT_NE(ReadFileBytes(file).find("всего символов: 2500)\r\n"), std::string::npos);
}

// Memory keeps the texts in a multi-byte form of their own: every wide
// value, whether a character or not, must come back as it was written, and
// the byte bound must keep the same records as when they were held wide.
TEST_F(LogTest, KeptTextsComeBackAsWrittenAndTheByteBoundCountsWideCharacters)
{
    const std::vector<std::wstring> texts{
        L"Путь 12001-1, км 17",
        std::wstring(L"рельс \U0001F686 \U0010FFFF конец"),
        std::wstring{L'a', static_cast<wchar_t>(0x7F), static_cast<wchar_t>(0x80),
                     static_cast<wchar_t>(0x7FF), static_cast<wchar_t>(0x800),
                     static_cast<wchar_t>(0xFFFF), static_cast<wchar_t>(0x10000)},
        // A lone surrogate, values past U+10FFFF and a negative one.
        std::wstring{static_cast<wchar_t>(0xD800), L'x', static_cast<wchar_t>(0x1FFFFF),
                     static_cast<wchar_t>(0x200000), static_cast<wchar_t>(0x7FFFFFFF),
                     static_cast<wchar_t>(-1)},
    };
    VLog log;
    log.SetLevel(4);
    for (const std::wstring& text : texts)
        log.Write(VLogRecord(text, 3));
    ASSERT_EQ(log.GetRecordCount(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(log.GetRecord(i).GetText(), texts[i]) << i;

    // Cyrillic lines of 100 characters count 400 bytes each, as wide ones
    // did: a bound of 1,000 keeps the newest two, at both levels.
    VLog bounded(LOG_KEPT_RECORDS, 1000);
    for (int i = 0; i < 5; ++i)
        bounded.Write(VLogRecord(std::wstring(98, L'ж') + L" " + std::to_wstring(i), 3 + i % 2));
    EXPECT_EQ(bounded.GetKeptBytes(), 800u);
    ASSERT_EQ(bounded.GetRecordCount(), 1u);
    EXPECT_EQ(bounded.GetRecord(0).GetText(), std::wstring(98, L'ж') + L" 4");
    bounded.SetLevel(4);
    ASSERT_EQ(bounded.GetRecordCount(), 2u);
    EXPECT_EQ(bounded.GetRecord(0).GetText(), std::wstring(98, L'ж') + L" 3");
    EXPECT_EQ(bounded.GetRecord(0).GetLevel(), 4);
}
