/*
 * Converts text and numbers into the form that fixed record fields need. ToCp1251 looks characters
 * up in a table built once by decoding each upper byte, and PutTextBytes stores such bytes with
 * zero padding. The number converters clamp instead of overflowing.
 */
#include "rt/net/wire_record.h"

#include "baselib/text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cwchar>
#include <map>

namespace
{
// Code points of the bytes 0x80..0xFF of the code page, taken once from
// iconv; bytes the code page leaves undefined are missing.
const std::map<wchar_t, char>& Cp1251Table()
{
    static const std::map<wchar_t, char> table = []
    {
        std::map<wchar_t, char> t;
        for (int b = 0x80; b <= 0xFF; ++b)
        {
            try
            {
                const std::wstring w = Cp1251ToWide(std::string(1, static_cast<char>(b)));
                if (w.size() == 1)
                    t.emplace(w[0], static_cast<char>(b));
            }
            catch (const std::exception&)
            {
                // undefined in the code page
            }
        }
        return t;
    }();
    return table;
}
} // namespace

std::string ToCp1251(const std::wstring& text)
{
    const auto& table = Cp1251Table();
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
    {
        if (c >= 0 && c < 0x80)
            out.push_back(static_cast<char>(c));
        else
        {
            auto it = table.find(c);
            out.push_back(it == table.end() ? '?' : it->second);
        }
    }
    return out;
}

int32_t TextToInt32(const std::wstring& text)
{
    errno = 0;
    // Base 0 lets the prefix choose: "0x10" gives 16 and "010" gives 8, while "3000000000" is
    // clamped below to 2147483647.
    const long long v = std::wcstoll(text.c_str(), nullptr, 0);
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

int32_t TruncToInt32(double x)
{
    // NaN fails both comparisons below and would reach the cast, where the result is undefined.
    if (std::isnan(x))
        return 0;
    if (x <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    if (x >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(x);
}

namespace wire
{
void PutTextBytes(uint8_t* field, size_t length, const std::string& cp1251)
{
    if (length == 0)
        return;
    // One byte is kept back for the final zero: with length 4, "ABCDE" is stored as A, B, C, 0.
    const size_t n = std::min(cp1251.size(), length - 1);
    std::memcpy(field, cp1251.data(), n);
    std::memset(field + n, 0, length - n);
}
} // namespace wire
