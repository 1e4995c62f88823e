// Text conversion between the program's wide texts and the narrow encodings
// it meets: the narrow texts of the system interfaces (UTF-8 here), UTF-8
// in files, UTF-16 at the edges of files, records and hashes defined on it,
// and code page 1251 in older files.
//
// Wide strings hold one code point per wchar_t. A wide text that came from a
// UTF-16 source may still carry surrogate pairs: ToUtf8 combines them.
//
// Nothing here throws except Cp1251ToWide: the others replace what they
// cannot convert ('?' for the narrow interfaces, U+FFFD for UTF-8).
#pragma once

#include <iosfwd>
#include <sstream>
#include <string>

// Narrow text of the system interfaces (file paths, standard exceptions).
// A character that cannot be represented (a lone surrogate, a value above
// U+10FFFF) becomes '?'.
std::string ToNarrow(const std::wstring& text);
std::string ToNarrow(const wchar_t* text);
// Wide text from a narrow one. An invalid byte becomes '?'; an incomplete
// character at the end is dropped; the first NUL byte ends the text.
std::wstring ToWide(const std::string& text);
std::wstring ToWide(const char* text);

// UTF-8 bytes. Surrogate pairs are combined; a lone surrogate or a value
// above U+10FFFF becomes U+FFFD (a high surrogate followed by anything but a
// low one takes that unit with it).
std::string ToUtf8(const std::wstring& text);
// Writes the UTF-8 form of one value below U+200000 (one to four bytes) at
// p and returns the end; a surrogate or a value above U+10FFFF is written
// in the same pattern, unchecked. The one encoder of ToUtf8 and of the
// log's kept texts.
char* PutUtf8(char* p, char32_t c);
// Strict UTF-8 decoding; a leading byte-order mark stays as U+FEFF. Invalid
// input (stray continuation, C0/C1/F5..FF, truncated or interrupted
// sequence, overlong form, encoded surrogate, value above U+10FFFF) gives
// U+FFFD; an interrupting byte is consumed with its sequence.
std::wstring Utf8ToWide(const std::string& text);

// UTF-16 code units, for the edges where a format or hash is defined on them.
std::u16string ToUtf16(const std::wstring& text);
// Pairs are combined into one code point; a lone surrogate becomes U+FFFD.
std::wstring Utf16ToWide(const std::u16string& text);

// True when the text starts with the byte-order mark (and is longer than two
// bytes), or its bytes form lead/continuation sequences of UTF-8 (overlong
// forms and encoded surrogates pass this test).
bool IsUtf8(const std::string& text);
// Text read from a file: UTF-8 when IsUtf8 holds, otherwise code page 1251.
std::wstring DecodeText(const std::string& text);
// Code page 1251 through iconv. Throws std::runtime_error "iconv_open error"
// or "iconv error" (a byte the code page leaves undefined, such as 0x98) in
// the "%1% %2%:%3%" shape. A NUL byte ends the text.
std::wstring Cp1251ToWide(const std::string& text);

// Every line feed becomes CR LF, as files for people and peers store them.
std::string ToCrLf(const std::string& text);

// Writes EF BB BF.
void WriteUtf8Bom(std::ostream& stream);
// "Не удалось сохранить файл: " and the path.
std::wstring SaveErrorText(const std::wstring& path);

// Narrow texts inserted into a wide stream are widened with ToWide (byte by
// byte widening, the standard behaviour, would garble UTF-8). Declared for any
// wide stream so that they also work in the middle of a chain of insertions.
std::wostream& operator<<(std::wostream& stream, const std::string& text);
std::wostream& operator<<(std::wostream& stream, const char* text);
