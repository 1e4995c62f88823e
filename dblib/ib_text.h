// Text conversions at the database edge.
//
// Inside the program texts are wide; narrow texts are UTF-8. Everything that
// travels to or from the server (statements, values, text columns, BLOBs,
// scripts) is in CP1251, the connection's character set, and is converted
// here explicitly. A character that CP1251 cannot hold is an error raised
// before anything is sent.
#pragma once

#include <string>
#include <string_view>

// The UTF-8 forms are those of baselib/text.h; the CP1251 forms here are
// tolerant on the way in (server data never throws) and strict on the way out.
namespace dbtext
{
// UTF-8 -> wide; an invalid sequence becomes U+FFFD.
std::wstring Utf8ToWide(std::string_view text);
// wide -> UTF-8; a surrogate code point becomes U+FFFD.
std::string WideToUtf8(std::wstring_view text);
// True when the bytes begin with the UTF-8 byte-order mark or are valid UTF-8.
bool IsUtf8(std::string_view text);
// Drops a leading UTF-8 byte-order mark.
void StripUtf8Bom(std::string& text);
// UTF-8 when valid (a leading byte-order mark dropped), otherwise CP1251.
std::wstring DecodeText(std::string_view text);

// CP1251 -> wide; the one undefined byte (0x98) becomes U+FFFD.
std::wstring Cp1251ToWide(std::string_view bytes);
// wide -> CP1251. A character outside CP1251 raises VSimpleException
// "Текст не может быть передан в кодировке WIN1251." naming the character.
std::string WideToCp1251(std::wstring_view text);
} // namespace dbtext
