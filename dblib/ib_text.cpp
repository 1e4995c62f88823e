#include "dblib/ib_text.h"

#include "baselib/exception.h"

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

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when invalid.
size_t DecodeOne(std::string_view text, size_t i, char32_t& cp)
{
    auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = b(i);
    size_t n;
    char32_t min;
    if (c < 0x80)
    {
        cp = c;
        return 1;
    }
    else if ((c & 0xE0) == 0xC0)
        n = 2, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0)
        n = 3, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0)
        n = 4, cp = c & 0x07, min = 0x10000;
    else
        return 0;
    if (i + n > text.size())
        return 0;
    for (size_t k = 1; k < n; ++k)
    {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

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
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        char32_t cp;
        size_t n = DecodeOne(text, i, cp);
        if (n == 0)
        {
            out.push_back(kReplacement);
            ++i;
        }
        else
        {
            out.push_back(static_cast<wchar_t>(cp));
            i += n;
        }
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text)
    {
        char32_t c = static_cast<char32_t>(wc);
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            c = kReplacement;
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else if (c < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool IsUtf8(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        return true;
    for (size_t i = 0; i < text.size();)
    {
        char32_t cp;
        size_t n = DecodeOne(text, i, cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

void StripUtf8Bom(std::string& text)
{
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
}

std::wstring DecodeText(std::string_view text)
{
    std::string_view body = text;
    if (body.substr(0, 3) == "\xEF\xBB\xBF")
        body.remove_prefix(3);
    bool valid = true;
    for (size_t i = 0; i < body.size() && valid;)
    {
        char32_t cp;
        size_t n = DecodeOne(body, i, cp);
        valid = n != 0;
        i += n;
    }
    return valid ? Utf8ToWide(body) : Cp1251ToWide(text);
}

std::wstring Cp1251ToWide(std::string_view bytes)
{
    const auto& t = Table().toWide;
    std::wstring out(bytes.size(), L'\0');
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
