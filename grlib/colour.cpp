/*
 * Packs colour components into one 32-bit value and reads such values from hexadecimal text. The
 * wide overloads convert to UTF-8 and share the narrow parser, and a list is cut at its semicolons
 * and parsed piece by piece.
 */
#include "grlib/colour.h"

#include "baselib/text.h"

#include <algorithm>
#include <cctype>

VColour MakeColourRGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    // Clamping comes before the shifts: a green of 256 would otherwise spill into red.
    const auto clamp = [](uint32_t v) { return std::min<uint32_t>(v, 255); };
    return (clamp(r) << 24) | (clamp(g) << 16) | (clamp(b) << 8) | clamp(a);
}

VColour MakeColourRGB(uint32_t r, uint32_t g, uint32_t b)
{
    return MakeColourRGBA(r, g, b, 255);
}

// Reading stops at the first character that is no hex digit. Short texts fill from the alpha end:
// "FF0000" gives 0x00FF0000, a green with alpha 0.
VColour ParseColour(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        i += 2;
    uint64_t value = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i)
    {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        value = value * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        // More digits than a colour holds read as the largest colour, as a
        // number that overflows does.
        if (value > 0xFFFFFFFFu)
            value = 0x1FFFFFFFFull;
    }
    return static_cast<VColour>(std::min<uint64_t>(value, 0xFFFFFFFFu));
}

VColour ParseColour(const std::wstring& text)
{
    return ParseColour(ToUtf8(text));
}

VColourList ParseColourList(const std::string& text)
{
    VColourList result;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        // "FF;;80" gives two colours, 0xFF and 0x80.
        if (end > start)
            result.push_back(ParseColour(text.substr(start, end - start)));
        start = end + 1;
    }
    return result;
}

VColourList ParseColourList(const std::wstring& text)
{
    return ParseColourList(ToUtf8(text));
}
