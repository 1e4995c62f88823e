// The program log.
//
// An entry is a wide text at a level (1 error, 2 warning, 3 information,
// 4 debug). VLog::Write splits it into lines, appends each line to the log
// file and keeps one record per line in memory: every record in "all", and
// those at or below the shown level in "shown", the list that the log viewer
// reads by index. Memory keeps the newest LOG_KEPT_RECORDS records (the
// oldest go first, from both lists); the file receives every line. A kept
// record holds its text in a compact multi-byte form and the shown list only
// refers to kept records: a record read back is made anew, equal to the
// one written. The file
// is opened, appended to and closed for every entry,
// so other programs may read, copy or move it between entries; when it cannot
// be opened (no path yet, a missing or read-only folder) the records still go
// to memory and nothing is reported.
//
// File lines (UTF-8, CR LF; a new file starts with the byte-order mark):
//   2026-02-02 08:05:03.007 [  3| info]  first line of an entry
//   2026-02-02 08:05:03.007 [  3| info>  its further lines
#pragma once

#include "baselib/date_time.h"
#include "baselib/text.h" // narrow texts inserted into a VLogMessage

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>

// The records a log keeps in memory: a long ride logging per message or
// per frame must not grow the process without bound, and the viewer needs
// only the recent past (the file holds the rest).
constexpr size_t LOG_KEPT_RECORDS = 100000;
// The same for the text of the kept records, in bytes of their wide
// characters (whatever form memory holds them in): long lines must not make
// the records' bound a gigabyte.
constexpr size_t LOG_KEPT_BYTES = 16 * 1024 * 1024;
// A longer line is cut here and ends in a note of its full length.
constexpr size_t LOG_LINE_LIMIT = 2000;

// One line of the log.
class VLogRecord
{
public:
    // The time is taken now; the record is the first line of its entry.
    VLogRecord(std::wstring&& text, int level);
    VLogRecord(const std::string& text, int level);
    VLogRecord(const std::wstring& text, int level);
    VLogRecord(const wchar_t* text, int level);
    VLogRecord(const char* text, int level);
    // A line of an entry, with the entry's time.
    VLogRecord(std::wstring text, int level, const VDateTime& time, bool continuation);

    const std::wstring& GetText() const { return text; }
    int GetLevel() const { return level; }
    const VDateTime& GetTime() const { return time; }
    bool IsContinuation() const { return continuation; }

private:
    std::wstring text;
    int level;
    VDateTime time;
    bool continuation = false;
};

// "error", "warn", "info", "debug" for 1..4, empty otherwise.
std::wstring LogLevelName(int level);
// The line as the file holds it, without the line end.
std::string FormatLogLine(const VLogRecord& record);

// The records of one log and the writing of its lines; no lock of its own.
class VLogRecords
{
public:
    explicit VLogRecords(int shownLevel, size_t kept = LOG_KEPT_RECORDS,
                         size_t keptBytes = LOG_KEPT_BYTES)
        : shownLevel(shownLevel), kept(kept), keptBytes(keptBytes)
    {
    }

    // Splits the record's text at line feeds, skips empty lines, cuts lines
    // longer than LOG_LINE_LIMIT, keeps the rest and appends them to the
    // file at 'path' (nothing when it is empty or cannot be opened). Past
    // either bound (records or bytes) the oldest records are dropped.
    void Write(const VLogRecord& record, const std::wstring& path);
    // Refills the shown records, in order, from the kept records up to 'level'.
    void SetLevel(int level);
    int GetLevel() const { return shownLevel; }
    size_t GetShownCount() const { return shown.size(); }
    // A copy of a shown record; throws std::out_of_range past the end.
    VLogRecord GetShown(uint64_t index) const;
    size_t GetAllCount() const { return all.size(); }
    // The bytes of the kept records' texts, counted as wide characters.
    size_t GetKeptBytes() const { return bytes; }

private:
    // A kept line. A long ride keeps tens of thousands of them: the text is
    // held as UTF-8 (any wide value, even one that is no character, comes
    // back as it was written), a quarter of the wide form for Latin text and
    // half of it for Cyrillic.
    struct Kept
    {
        std::string text;
        VDateTime time;
        int level;
        bool continuation;
    };

    void DropOldest();

    // all[i] is the record numbered firstNumber + i; shown holds the numbers
    // of the records of all at or below shownLevel, in order.
    std::deque<Kept> all;
    std::deque<uint64_t> shown;
    uint64_t firstNumber = 0;
    int shownLevel;
    size_t kept;
    size_t keptBytes;
    size_t bytes = 0;
};

// The process-wide program log. Any thread may write to it.
class VLog
{
public:
    static VLog& Instance();

    // Separate logs serve tests and tools; the program uses Instance().
    explicit VLog(size_t kept = LOG_KEPT_RECORDS, size_t keptBytes = LOG_KEPT_BYTES);
    VLog(const VLog&) = delete;
    VLog& operator=(const VLog&) = delete;

    // Sets the file and the shown level. A new file gets the byte-order mark;
    // an existing one keeps its bytes and is appended to. Throws the
    // file-system error when the file's existence cannot be queried (access
    // to the folder denied); a folder that is missing is not an error.
    void Open(const std::wstring& path, int shownLevel);
    void Write(const VLogRecord& record);
    size_t GetRecordCount() const;
    // The bytes of the texts of every record kept in memory.
    size_t GetKeptBytes() const;
    // A copy of a shown record (0 = oldest); std::out_of_range past the end.
    VLogRecord GetRecord(uint64_t index) const;
    int GetMaxLevel() const { return maxLevel.load(); }
    void SetLevel(int level);
    const std::wstring& GetPath() const { return path; }
    // The bytes of the log file as they stand between two entries (read
    // under the lock, so no line is cut); false when it cannot be read.
    bool ReadFileBytes(std::string& bytes) const;

private:
    // Guards path and records; taken by every writer thread and by the
    // viewer on the GUI thread. Nothing under it calls back into the log.
    mutable std::mutex lock;
    std::wstring path;
    VLogRecords records;
    // The shown level, also readable without the lock.
    std::atomic<int> maxLevel;
};

// An entry composed with stream operators and written to VLog::Instance() by
// Flush or at destruction: VLogMessage(3) << L"Скорость " << v;
// Numbers print in fixed notation with two decimals.
class VLogMessage : public std::wstringstream
{
public:
    explicit VLogMessage(int level);
    ~VLogMessage() override;

    // Writes the text collected so far (nothing when empty) and empties it.
    void Flush();
    int GetLevel() const { return level; }

private:
    int level;
};

// A log of its own in a file of its own (the export keeps one), in the line
// format of VLog. No lock: one thread uses it at a time.
class VFileLog
{
public:
    // Makes sure the file exists (no byte-order mark is written).
    explicit VFileLog(const std::wstring& path);

    // Writes the text at the log's current level.
    void AddMessage(const std::wstring& text);
    void Write(const VLogRecord& record);
    void SetLevel(int level);
    int GetLevel() const { return level; }
    size_t GetRecordCount() const { return records.GetShownCount(); }
    VLogRecord GetRecord(uint64_t index) const { return records.GetShown(index); }

private:
    std::wstring path;
    VLogRecords records{4};
    int level = 4;
};

// Writes one record to the program's log from a place that must not throw
// (destructors): a log that cannot be written loses the line.
void WriteLogNoThrow(const wchar_t* text, int level) noexcept;

// The level-1 warning "<class>: Необработанные данные..." of a chain
// processor destroyed while it still holds items it never passed on.
void LogUnprocessedData(const char* className, bool holdsItems);
