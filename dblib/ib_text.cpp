/*
 * Converts between wide text, UTF-8 and CP1251. The UTF-8 functions copy their view into a string
 * and hand it to the global functions of baselib/text.h, while the CP1251 ones read two lookup
 * tables that iconv fills once, on first use. Decoding indexes an array by byte; encoding looks
 * the character up in a hash map and throws when it isn't there.
 */
#include "dblib/ib_text.h"

#include "baselib/exception.h"
#include "baselib/text.h"

#include <array>
#include <boost/format.hpp>
#include <cerrno>
#include <iconv.h>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace dbtext
{
namespace
{
constexpr wchar_t kReplacement = 0xFFFD;

// Both directions come from the same iconv results. A byte that iconv refuses decodes to U+FFFD
// and gets no toByte entry, so U+FFFD itself can't be encoded.
struct Cp1251Table
{
    std::array<wchar_t, 256> toWide{};
    std::unordered_map<wchar_t, char> toByte;

    Cp1251Table()
    {
        iconv_t cd = iconv_open("WCHAR_T", "CP1251");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv: CP1251 is not available");
        for (int i = 0; i < 256; ++i)
        {
            char in = static_cast<char>(i);
            wchar_t out = 0;
            char* pin = &in;
            size_t nin = 1;
            char* pout = reinterpret_cast<char*>(&out);
            size_t nout = sizeof(out);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &pin, &nin, &pout, &nout) == static_cast<size_t>(-1))
                toWide[i] = kReplacement;
            else
            {
                toWide[i] = out;
                toByte.emplace(out, static_cast<char>(i));
            }
        }
        iconv_close(cd);
    }
};

const Cp1251Table& Table()
{
    static const Cp1251Table table;
    return table;
}
} // namespace

std::wstring Utf8ToWide(std::string_view text)
{
    // The leading :: is needed: without it the call would find this namespace's own function and
    // recurse.
    return ::Utf8ToWide(std::string(text));
}

std::string WideToUtf8(std::wstring_view text)
{
    return ::ToUtf8(std::wstring(text));
}

bool IsUtf8(std::string_view text)
{
    return ::IsUtf8(std::string(text));
}

void StripUtf8Bom(std::string& text)
{
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
}

std::wstring DecodeText(std::string_view text)
{
    std::string bytes(text);
    // CP1251 bytes that happen to form valid UTF-8 are read as UTF-8.
    if (::IsUtf8(bytes))
    {
        StripUtf8Bom(bytes);
        return ::Utf8ToWide(bytes);
    }
    return Cp1251ToWide(text);
}

std::wstring Cp1251ToWide(std::string_view bytes)
{
    const auto& t = Table().toWide;
    std::wstring out(bytes.size(), L'\0');
    // Where char is signed, bytes from 0x80 up would be negative indexes without the cast; 0xC0
    // reads entry 192, U+0410.
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = t[static_cast<unsigned char>(bytes[i])];
    return out;
}

std::string WideToCp1251(std::wstring_view text)
{
    const auto& t = Table().toByte;
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
    {
        wchar_t c = text[i];
        if (c < 0x80)
        {
            out[i] = static_cast<char>(c);
            continue;
        }
        auto it = t.find(c);
        if (it == t.end())
        {
            std::wstring details =
                (boost::wformat(L"U+%04X в позиции %d") % static_cast<unsigned>(c) % i).str();
            V_THROW_SIMPLE(L"Текст не может быть передан в кодировке WIN1251.", details);
        }
        out[i] = it->second;
    }
    return out;
}
} // namespace dbtext
