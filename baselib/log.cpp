/*
 * Splits log entries into lines, appends them to a file as UTF-8 and keeps a bounded, packed copy
 * in memory. VLogRecords does this work without a lock; VLog wraps it in a mutex for the whole
 * process, while VFileLog uses it bare. VLogMessage collects streamed text and hands it to VLog
 * when flushed or destroyed. Shown records are held as running numbers, which stay valid while old
 * records are dropped from the front.
 */
#include "baselib/log.h"

#include "baselib/text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <stdexcept>

VLogRecord::VLogRecord(std::wstring&& text, int level) : text(std::move(text)), level(level)
{
    time.SetCurrentTime();
}

VLogRecord::VLogRecord(const std::string& text, int level) : text(ToWide(text)), level(level)
{
    time.SetCurrentTime();
}

VLogRecord::VLogRecord(const std::wstring& text, int level) : text(text), level(level)
{
    time.SetCurrentTime();
}

// A null pointer becomes an empty text before the string is built, since std::wstring must not be
// constructed from null.
VLogRecord::VLogRecord(const wchar_t* text, int level)
    : VLogRecord(std::wstring(text ? text : L""), level)
{
}

VLogRecord::VLogRecord(const char* text, int level) : VLogRecord(ToWide(text), level) {}

VLogRecord::VLogRecord(std::wstring text, int level, const VDateTime& time, bool continuation)
    : text(std::move(text)), level(level), time(time), continuation(continuation)
{
}

namespace
{
// The kept form of a text: UTF-8 for every value below U+200000 (surrogates
// and all, one by one), and the values above as 0xF8 and six further bytes
// of six bits each, so that every wchar_t value, negative ones included,
// comes back. Each character has exactly one byte that is not 10xxxxxx.
std::string PackText(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (const wchar_t w : text)
    {
        // The unsigned cast turns a negative wchar_t into a large value, so it takes the
        // seven-byte branch instead of passing as ASCII.
        const auto c = static_cast<uint32_t>(w);
        if (c < 0x80)
        {
            out += static_cast<char>(c);
            continue;
        }
        char bytes[7];
        char* end = bytes;
        if (c < 0x200000)
        {
            end = PutUtf8(bytes, c);
        }
        else
        {
            *end++ = static_cast<char>(0xF8);
            // Six groups of six bits hold all 32 bits; the first group carries only the top two.
            // 0xFFFFFFFF becomes F8 83 and five times BF.
            for (int i = 5; i >= 0; --i)
                *end++ = static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F));
        }
        out.append(bytes, end);
    }
    return out;
}

std::wstring UnpackText(const std::string& bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();)
    {
        const auto lead = static_cast<unsigned char>(bytes[i++]);
        uint32_t c = lead;
        int tail = 0;
        // Leads are tested from the highest down, as each test is only a lower bound. For D0 96
        // the last branch applies: 0x10 shifted by six, or 0x16, gives U+0416.
        if (lead >= 0xF8)
        {
            c = 0;
            tail = 6;
        }
        else if (lead >= 0xF0)
        {
            c = lead & 0x07;
            tail = 3;
        }
        else if (lead >= 0xE0)
        {
            c = lead & 0x0F;
            tail = 2;
        }
        else if (lead >= 0xC0)
        {
            c = lead & 0x1F;
            tail = 1;
        }
        // The size check ends a sequence cut off by the end of the bytes instead of reading past
        // it.
        for (; tail > 0 && i < bytes.size(); --tail)
            c = (c << 6) | (static_cast<unsigned char>(bytes[i++]) & 0x3F);
        out += static_cast<wchar_t>(c);
    }
    return out;
}

// The characters of a kept text.
size_t PackedLength(const std::string& bytes)
{
    // Counting the bytes that are not 10xxxxxx gives the wide length without unpacking, so
    // DropOldest can subtract what Write added.
    return static_cast<size_t>(std::count_if(bytes.begin(), bytes.end(), [](char b)
                                             { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; }));
}
} // namespace

std::wstring LogLevelName(int level)
{
    switch (level)
    {
    case 1:
        return L"error";
    case 2:
        return L"warn";
    case 3:
        return L"info";
    case 4:
        return L"debug";
    default:
        return std::wstring();
    }
}

std::string FormatLogLine(const VLogRecord& record)
{
    char prefix[64];
    // The padding keeps the columns aligned: level 3 gives " [  3| info]  ", and "error" fills the
    // five places exactly.
    std::snprintf(prefix, sizeof(prefix), " [%3i|%5s%s  ", record.GetLevel(),
                  ToNarrow(LogLevelName(record.GetLevel())).c_str(),
                  record.IsContinuation() ? ">" : "]");
    return record.GetTime().IsoDateTimeA(3) + prefix + ToUtf8(record.GetText());
}

void VLogRecords::Write(const VLogRecord& record, const std::wstring& path)
{
    std::ofstream file;
    if (!path.empty())
        file.open(ToNarrow(path), std::ios::binary | std::ios::app);

    const std::wstring& text = record.GetText();
    bool first = true;
    size_t start = 0;
    // The last part ends at text.size(), which moves start one past it and ends the loop. "a\n\nb"
    // gives "a", an empty part that is skipped, and "b".
    while (start <= text.size())
    {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
        {
            // The limit applies to the original characters and the note comes on top: a line of
            // 2500 keeps its first 2000 and names 2500.
            std::wstring part = text.substr(start, std::min(end - start, LOG_LINE_LIMIT));
            if (end - start > LOG_LINE_LIMIT)
                part += L"… (строка обрезана, всего символов: " + std::to_wstring(end - start) +
                        L")";
            // The flag follows the first line that is not empty, so a text starting with a line
            // feed still opens with a first-line record.
            VLogRecord line(std::move(part), record.GetLevel(), record.GetTime(), !first);
            first = false;
            if (file.is_open())
            {
                // This local hides the member of the same name within the block; the sum after the
                // block means the member.
                const std::string bytes = FormatLogLine(line) + "\r\n";
                file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                file.flush();
            }
            bytes += line.GetText().size() * sizeof(wchar_t);
            all.push_back(Kept{PackText(line.GetText()), line.GetTime(), line.GetLevel(),
                               line.IsContinuation()});
            // The record was just pushed, so its number is that of the last element: with
            // firstNumber 5 and three records it is 7. This must come before the dropping below,
            // which expects every kept record at or below the level to be listed in shown.
            if (line.GetLevel() <= shownLevel)
                shown.push_back(firstNumber + all.size() - 1);
            // The byte bound spares the last record, so one line larger than the whole bound is
            // still kept. The record bound makes no such exception.
            while (all.size() > kept || (bytes > keptBytes && all.size() > 1))
                DropOldest();
        }
        start = end + 1;
    }
    // A failed write or close loses the lines for the file only; the records
    // are kept above, and logging must never stop the program.
}

void VLogRecords::DropOldest()
{
    // The oldest kept record is the oldest shown one when shown.
    if (all.front().level <= shownLevel)
        shown.pop_front();
    // The length has to be taken before the record is popped.
    bytes -= PackedLength(all.front().text) * sizeof(wchar_t);
    all.pop_front();
    // Positions in all shift down by one here, and raising firstNumber by one keeps the numbers
    // stored in shown pointing at the same records.
    ++firstNumber;
}

void VLogRecords::SetLevel(int level)
{
    shownLevel = level;
    shown.clear();
    for (size_t i = 0; i < all.size(); ++i)
    {
        if (all[i].level <= level)
            shown.push_back(firstNumber + i);
    }
}

VLogRecord VLogRecords::GetShown(uint64_t index) const
{
    if (index >= shown.size())
        throw std::out_of_range("log record index " + std::to_string(index) + " out of range (" +
                                std::to_string(shown.size()) + " records)");
    // With firstNumber 10, a shown number 12 means all[2]. The subtraction cannot wrap, because a
    // dropped record leaves shown as well.
    const Kept& kept = all[shown[index] - firstNumber];
    return VLogRecord(UnpackText(kept.text), kept.level, kept.time, kept.continuation);
}

VLog& VLog::Instance()
{
    // A function-local static is built on first use, and the language guarantees one construction
    // even when threads race for it.
    static VLog log;
    return log;
}

VLog::VLog(size_t kept, size_t keptBytes) : records(3, kept, keptBytes), maxLevel(3) {}

void VLog::Open(const std::wstring& newPath, int shownLevel)
{
    std::lock_guard<std::mutex> guard(lock);
    // Path and level are set before the file system is asked, so they stay in force if exists()
    // throws.
    path = newPath;
    records.SetLevel(shownLevel);
    maxLevel = shownLevel;
    const std::filesystem::path file(ToNarrow(path));
    if (!std::filesystem::exists(file))
    {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        if (out)
            WriteUtf8Bom(out);
    }
}

void VLog::Write(const VLogRecord& record)
{
    // Held for the whole entry, so the lines of two threads' entries do not mix in the file or in
    // memory.
    std::lock_guard<std::mutex> guard(lock);
    records.Write(record, path);
}

size_t VLog::GetRecordCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return records.GetShownCount();
}

size_t VLog::GetKeptBytes() const
{
    std::lock_guard<std::mutex> guard(lock);
    return records.GetKeptBytes();
}

VLogRecord VLog::GetRecord(uint64_t index) const
{
    std::lock_guard<std::mutex> guard(lock);
    return records.GetShown(index);
}

bool VLog::ReadFileBytes(std::string& bytes) const
{
    std::lock_guard<std::mutex> guard(lock);
    std::ifstream in(std::filesystem::path(ToNarrow(path)), std::ios::binary);
    // On this failure the caller's bytes are left as they were.
    if (path.empty() || !in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void VLog::SetLevel(int level)
{
    std::lock_guard<std::mutex> guard(lock);
    records.SetLevel(level);
    maxLevel = level;
}

VLogMessage::VLogMessage(int level) : level(level)
{
    // The classic locale fixes the point as decimal sign and omits digit grouping, whatever the
    // global locale: 1234.5 prints as 1234.50.
    imbue(std::locale::classic());
    setf(std::ios::fixed, std::ios::floatfield);
    precision(2);
}

VLogMessage::~VLogMessage()
{
    try
    {
        Flush();
    }
    catch (...)
    {
        // A destructor must not throw; the entry is lost, the program goes on.
    }
}

void VLogMessage::Flush()
{
    // The text is taken out and the stream emptied before writing, so a write that throws is not
    // repeated by the destructor. clear() also lifts an error state that would block later
    // insertions.
    std::wstring text = str();
    str(std::wstring());
    clear();
    if (!text.empty())
        VLog::Instance().Write(VLogRecord(std::move(text), level));
}

VFileLog::VFileLog(const std::wstring& path) : path(path)
{
    // Append mode creates a missing file and leaves the content of an existing one alone.
    std::ofstream touch(ToNarrow(path), std::ios::binary | std::ios::app);
}

void VFileLog::AddMessage(const std::wstring& text)
{
    Write(VLogRecord(text, level));
}

void VFileLog::Write(const VLogRecord& record)
{
    records.Write(record, path);
}

void VFileLog::SetLevel(int newLevel)
{
    // One level serves both as the level of AddMessage texts and as the shown limit, so texts
    // added after a change are shown.
    level = newLevel;
    records.SetLevel(newLevel);
}

void LogUnprocessedData(const char* className, bool holdsItems)
{
    // The temporary message is written when it is destroyed at the end of this statement.
    if (holdsItems)
        VLogMessage(1) << className << L": Необработанные данные...";
}

void WriteLogNoThrow(const wchar_t* text, int level) noexcept
{
    try
    {
        // The record is built inside the try as well, since copying the text may throw, and an
        // exception leaving a noexcept function ends the program.
        VLog::Instance().Write(VLogRecord(text, level));
    }
    catch (...)
    {
    }
}
