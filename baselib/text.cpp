/*
 * Converts texts between wide strings and UTF-8, UTF-16 and code page 1251, replacing what cannot
 * be converted except in the iconv path, which throws. The two UTF-8 readers share DecodeOne but
 * step over bad input differently: ToWide moves on by one byte, Utf8ToWide by all the bytes
 * DecodeOne reports. DecodeText picks a decoder by testing the bytes with IsUtf8. The functions
 * keep no state between calls; several size their output for the worst case first and trim it
 * afterwards, so those size bounds must hold whenever an encoding branch changes.
 */
#include "baselib/text.h"

#include "baselib/exception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <new>
#include <ostream>
#include <vector>

namespace
{
constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// Values above 0x10FFFF also cover a negative wchar_t, which turns into a large number when cast
// to char32_t.
bool IsScalar(char32_t c)
{
    return c <= 0x10FFFF && !IsSurrogate(c);
}

bool IsContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Expects a value that passed IsScalar, as ToNarrow ensures; there is no check here. The lead byte
// carries the length mark and the top bits, each later byte six more bits.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
    {
        out += static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the sequence that a lead byte starts, 0 for a byte that cannot
// start one (a continuation byte or F8..FF).
int SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    return 0;
}

// Smallest value that needs a sequence of this length; anything lower is an overlong form. C0 80,
// for example, decodes to 0, below 0x80, and is refused. Meant for lengths 2 to 4 only.
char32_t MinimumForLength(int length)
{
    return length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
}

enum class DecodeStatus
{
    Ok,
    Invalid,    // not a character; 'used' bytes belong to it
    Incomplete, // the text ends inside a well-begun sequence
};

// Decodes one character at text[pos]; 'used' is the number of bytes taken.
// Invalid: 'used' covers the lead, its continuation bytes and an
// interrupting byte, if any.
DecodeStatus DecodeOne(const std::string& text, size_t pos, char32_t& out, size_t& used)
{
    // The caller must pass pos below text.size(). 'out' is written only when the result is Ok.
    const auto lead = static_cast<unsigned char>(text[pos]);
    const int length = SequenceLength(lead);
    if (length == 1)
    {
        out = lead;
        used = 1;
        return DecodeStatus::Ok;
    }
    if (length == 0)
    {
        used = 1;
        return DecodeStatus::Invalid;
    }
    // Keeps the payload bits of the lead byte: the mask is 0x1F for length 2, 0x0F for 3 and 0x07
    // for 4.
    char32_t c = lead & (0xFF >> (length + 1));
    for (int i = 1; i < length; ++i)
    {
        // Tested before each read, so a cut sequence takes just the bytes that are left: E2 82 at
        // the end gives used = 2.
        if (pos + i >= text.size())
        {
            used = text.size() - pos;
            return DecodeStatus::Incomplete;
        }
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if (!IsContinuation(b))
        {
            // Counts the interrupting byte too: for E2 41 the loop stops at i = 1 and used is 2.
            used = i + 1;
            return DecodeStatus::Invalid;
        }
        c = (c << 6) | (b & 0x3F);
    }
    used = length;
    // Only the finished value shows an overlong form, an encoded surrogate or a value beyond
    // U+10FFFF. 'used' is already the full length, so a caller can skip the whole sequence.
    if (c < MinimumForLength(length) || !IsScalar(c))
        return DecodeStatus::Invalid;
    out = c;
    return DecodeStatus::Ok;
}
} // namespace

std::string ToNarrow(const std::wstring& text)
{
    std::string out;
    // Four bytes is the longest UTF-8 form, so the appends below need no reallocation.
    out.reserve(text.size() * 4);
    for (wchar_t w : text)
    {
        const auto c = static_cast<char32_t>(w);
        if (IsScalar(c))
            AppendUtf8(out, c);
        else
            out += '?';
    }
    return out;
}

std::string ToNarrow(const wchar_t* text)
{
    // A null pointer gives an empty text. This overload stops at the first NUL, while the string
    // overload carries embedded NULs through.
    return text ? ToNarrow(std::wstring(text)) : std::string();
}

std::wstring ToWide(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size() && text[pos] != '\0')
    {
        char32_t c = 0;
        size_t used = 0;
        switch (DecodeOne(text, pos, c, used))
        {
        case DecodeStatus::Ok:
            out += static_cast<wchar_t>(c);
            pos += used;
            break;
        case DecodeStatus::Invalid:
            out += L'?';
            // Ignores 'used' and retries from the next byte, so an interrupting character
            // survives: E2 41 gives "?A". Each stray continuation byte then gets a '?' of its own.
            ++pos;
            break;
        case DecodeStatus::Incomplete:
            // A partial character at the very end of the text is dropped.
            return out;
        }
    }
    return out;
}

std::wstring ToWide(const char* text)
{
    return text ? ToWide(std::string(text)) : std::wstring();
}

// The caller provides the room, up to four bytes; no terminator is written.
char* PutUtf8(char* p, char32_t c)
{
    if (c < 0x80)
    {
        *p++ = static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        *p++ = static_cast<char>(0xF0 | (c >> 18));
        *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return p;
}

std::string ToUtf8(const std::wstring& text)
{
    // Written through a pointer into room for the longest form (four bytes
    // a unit): page and report writing converts every text it saves.
    std::string out(text.size() * 4, '\0');
    // The size bound holds for pairs as well: two units reserve eight bytes and write four. A
    // replacement takes three bytes for its one unit.
    char* p = out.data();
    auto put = [&p](char32_t c) { p = PutUtf8(p, c); };
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<char32_t>(text[i]);
        if (c < 0x80)
        {
            *p++ = static_cast<char>(c);
        }
        else if (c >= 0xD800 && c <= 0xDBFF)
        {
            if (i + 1 < text.size())
            {
                const auto next = static_cast<char32_t>(text[i + 1]);
                ++i; // the following unit goes with the high surrogate
                if (next >= 0xDC00 && next <= 0xDFFF)
                {
                    // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 +
                    // 0x200 = 0x1F600.
                    put(0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
                    continue;
                }
            }
            // Reached when the high surrogate ends the text or when the unit after it is not a low
            // one; that unit has already been skipped.
            put(kReplacement);
        }
        else
        {
            // A low surrogate with no high one before it lands here and is replaced.
            put(IsScalar(c) ? c : kReplacement);
        }
    }
    out.resize(static_cast<size_t>(p - out.data()));
    return out;
}

std::wstring Utf8ToWide(const std::string& text)
{
    // Written through a pointer into room for the longest form (one unit a
    // byte), ASCII bytes without the decoder: every datagram of the network
    // inputs is converted.
    std::wstring out(text.size(), L'\0');
    wchar_t* p = out.data();
    const size_t size = text.size();
    size_t pos = 0;
    while (pos < size)
    {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80)
        {
            *p++ = static_cast<wchar_t>(byte);
            ++pos;
            continue;
        }
        char32_t c = 0;
        size_t used = 0;
        if (DecodeOne(text, pos, c, used) == DecodeStatus::Ok)
            *p++ = static_cast<wchar_t>(c);
        else
            *p++ = static_cast<wchar_t>(kReplacement);
        // Moves past everything DecodeOne took, so a broken sequence gives one U+FFFD: E2 41
        // becomes a single U+FFFD, without the A. 'used' is at least 1 in each outcome, which
        // keeps the loop advancing and the output within one unit per byte.
        pos += used;
    }
    out.resize(static_cast<size_t>(p - out.data()));
    return out;
}

std::u16string ToUtf16(const std::wstring& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text)
    {
        const auto c = static_cast<char32_t>(w);
        if (c >= 0x10000 && c <= 0x10FFFF)
        {
            // The offset above 0x10000 is split into two ten-bit halves: U+1F600 leaves 0xF600,
            // giving D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else if (c < 0x10000)
        {
            // Surrogates already in the text pass through as the units they are.
            out += static_cast<char16_t>(c);
        }
        else
        {
            out += static_cast<char16_t>(kReplacement);
        }
    }
    return out;
}

std::wstring Utf16ToWide(const std::u16string& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char32_t c = text[i];
        // The next unit is consumed only if it completes the pair. Unlike in ToUtf8, D83D 0041
        // gives U+FFFD and then A.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            out += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        }
        else
        {
            out += static_cast<wchar_t>(IsSurrogate(c) ? kReplacement : c);
        }
    }
    return out;
}

bool IsUtf8(const std::string& text)
{
    // With a byte-order mark the rest of the text is not examined.
    if (text.size() > 2 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return true;
    // Checks only the pattern of lead and continuation bytes. Empty and pure ASCII texts pass,
    // while the code page 1251 bytes C4 E0 fail, because E0 is no continuation of C4.
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80)
            continue;
        int following = 0;
        if ((b & 0xE0) == 0xC0)
            following = 1;
        else if ((b & 0xF0) == 0xE0)
            following = 2;
        else if ((b & 0xF8) == 0xF0)
            following = 3;
        else
            return false;
        for (int k = 0; k < following; ++k)
        {
            if (++i >= text.size() || !IsContinuation(static_cast<unsigned char>(text[i])))
                return false;
        }
    }
    return true;
}

std::wstring DecodeText(const std::string& text)
{
    // An embedded NUL is kept on the UTF-8 path but ends the text on the code page path.
    return IsUtf8(text) ? Utf8ToWide(text) : Cp1251ToWide(text);
}

std::wstring Cp1251ToWide(const std::string& text)
{
    // The descriptor is a plain handle with no owner object, so each way out below has to close
    // it, before any throw.
    iconv_t cd = iconv_open("WCHAR_T", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1))
        ThrowFault("iconv_open error", __FILE__, __LINE__);

    std::vector<char> input;
    std::vector<wchar_t> output;
    try
    {
        // The terminating NUL is converted too, so the output ends in one.
        input.assign(text.begin(), text.end());
        // Gives the wstring constructor at the end its terminator; that constructor also stops at
        // an earlier NUL in the text.
        input.push_back('\0');
        // One wide character per input byte (wchar_t is 4 bytes wide), plus one.
        output.assign(input.size() + 1, L'\0');
    }
    catch (const std::bad_alloc&)
    {
        iconv_close(cd);
        ThrowBadAllocation(__FILE__, __LINE__);
    }

    char* in = input.data();
    size_t inLeft = input.size();
    char* out = reinterpret_cast<char*>(output.data());
    // iconv counts room in bytes, not in wide characters.
    size_t outLeft = output.size() * sizeof(wchar_t);
    // iconv advances both pointers and lowers both counts itself, so another pass would continue
    // where the last one stopped.
    while (inLeft > 0)
    {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
        {
            iconv_close(cd);
            ThrowFault("iconv error", __FILE__, __LINE__);
        }
    }
    // Closed before the result is built, since building it allocates and may throw.
    iconv_close(cd);
    return std::wstring(output.data());
}

std::string ToCrLf(const std::string& text)
{
    // One extra byte per line feed makes the size exact, so nothing is trimmed later: "a\nb" needs
    // 3 + 1 = 4 bytes. A carriage return already in the text is copied as it is, and the line feed
    // after it still gains another.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    std::string out(text.size() + lines, '\0');
    char* p = out.data();
    const char* from = text.data();
    const char* const end = from + text.size();
    while (from < end)
    {
        const char* eol = static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(end - from)));
        const char* stop = eol ? eol : end;
        std::memcpy(p, from, static_cast<size_t>(stop - from));
        p += stop - from;
        // The last piece has no line feed and gets no line ending added.
        if (!eol)
            break;
        *p++ = '\r';
        *p++ = '\n';
        from = eol + 1;
    }
    return out;
}

void WriteUtf8Bom(std::ostream& stream)
{
    stream.write("\xEF\xBB\xBF", 3);
}

std::wstring SaveErrorText(const std::wstring& path)
{
    return L"Не удалось сохранить файл: " + path;
}

std::wostream& operator<<(std::wostream& stream, const std::string& text)
{
    stream << ToWide(text);
    return stream;
}

std::wostream& operator<<(std::wostream& stream, const char* text)
{
    // A null pointer inserts an empty text, because ToWide turns it into one.
    stream << ToWide(text);
    return stream;
}
