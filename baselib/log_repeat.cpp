/*
 * Turns raw bytes into printable log text and limits how many messages of one kind reach the log.
 * LogSafeText copies printable UTF-8 characters and writes other bytes as hex escapes. VLogRepeat
 * passes a burst of messages per interval, counts the rest and reports them in one summary line.
 * There is no timer: the summary comes with the first message after the interval, an explicit
 * Flush or destruction.
 */
#include "baselib/log_repeat.h"

#include "baselib/log.h"
#include "baselib/text.h"

#include <algorithm>
#include <cwchar>

namespace
{
// The length of the UTF-8 sequence at text[at] and its character, or 0
// when the bytes there are no valid sequence of a printable character.
size_t PrintableSequence(const std::string& text, size_t at, char32_t& c)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length;
    if (lead < 0x80)
    {
        c = lead;
        length = 1;
    }
    else if (lead >= 0xC2 && lead <= 0xDF)
    {
        c = lead & 0x1F;
        length = 2;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        c = lead & 0x0F;
        length = 3;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        c = lead & 0x07;
        length = 4;
    }
    else
        return 0;
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // is rejected.
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past the last one.
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // The table is indexed by sequence length: E0 80 80 decodes to 0, below the 0x800 that three
    // bytes need, and is refused.
    if (c < least[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return 0;
    // Control characters include the line feed, at which the log would split the entry into
    // several lines.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF)
        return 0;
    return length;
}
} // namespace

std::wstring LogSafeText(const std::string& bytes, size_t limit)
{
    const size_t shown = std::min(bytes.size(), limit);
    std::wstring out;
    out.reserve(shown);
    for (size_t at = 0; at < shown;)
    {
        char32_t c = 0;
        const size_t length = PrintableSequence(bytes, at, c);
        // A character crossing the limit is escaped too: with limit 3, "ab" followed by D0 96 ends
        // in \xD0. Only one byte is consumed, so decoding resumes at the very next one.
        if (length == 0 || at + length > shown)
        {
            wchar_t hex[8];
            std::swprintf(hex, 8, L"\\x%02X",
                          static_cast<unsigned>(static_cast<unsigned char>(bytes[at])));
            out += hex;
            ++at;
            continue;
        }
        // Doubling the backslash keeps a literal "\x41" in the input distinct from an escaped
        // byte.
        if (c == U'\\')
            out += L"\\\\";
        else
            out += static_cast<wchar_t>(c);
        at += length;
    }
    if (bytes.size() > shown)
        out += L"… (всего " + std::to_wstring(bytes.size()) + L" байт)";
    return out;
}

std::wstring LogSafeText(const std::wstring& text, size_t limit)
{
    // The limit therefore counts UTF-8 bytes, not wide characters: ten Cyrillic letters take 20.
    return LogSafeText(ToUtf8(text), limit);
}

VLogRepeat::VLogRepeat(int level, std::wstring kind, size_t burst,
                       std::chrono::milliseconds interval, Clock clock, Sink sink)
    : level(level), kind(std::move(kind)), burst(std::max<size_t>(burst, 1)), interval(interval),
      clock(std::move(clock)), sink(std::move(sink))
{
}

VLogRepeat::~VLogRepeat()
{
    try
    {
        Flush();
    }
    catch (...)
    {
        // A destructor must not throw; the summary is lost.
    }
}

std::chrono::steady_clock::time_point VLogRepeat::Now() const
{
    return clock ? clock() : std::chrono::steady_clock::now();
}

void VLogRepeat::Put(const std::wstring& text) const
{
    if (sink)
        sink(level, text);
    else
        VLog::Instance().Write(VLogRecord(text, level));
}

void VLogRepeat::Write(const std::wstring& text)
{
    if (Admit())
        Put(text);
}

bool VLogRepeat::Admit()
{
    ++total;
    const auto now = Now();
    // An interval starts with the message that opens it, not on a fixed grid. With burst 2 and 10
    // s, messages at 0, 1, 2, 3 and 12 s pass at 0 and 1, are held at 2 and 3, and at 12 a summary
    // of 2 over 12 s precedes the message.
    if (!begun || now - intervalStart >= interval)
    {
        // Must run before intervalStart moves, because the summary measures its seconds from the
        // old start.
        Flush();
        begun = true;
        intervalStart = now;
        writtenInInterval = 0;
    }
    if (writtenInInterval >= burst)
    {
        ++held;
        return false;
    }
    ++writtenInInterval;
    return true;
}

void VLogRepeat::Flush()
{
    if (held == 0)
        return;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Now() - intervalStart).count();
    Put(kind + L": ещё " + std::to_wstring(held) + L" таких же сообщений за " +
        std::to_wstring(seconds) + L" с");
    // Reset only after Put returns, so a sink that throws leaves the count for the next Flush.
    held = 0;
}
