// Escaping of texts that go into JSON string values and XML text, for the
// messages that the car's other programs parse. Texts from control messages
// travel back in them, so a quotation mark or a backslash must not end or
// change a value.
#pragma once

#include <string>

// JSON string content: '"' and '\' get a backslash, control characters
// (below U+0020) become \u00XX. Everything else stays as it is.
std::wstring JsonEscape(const std::wstring& text);
// XML character data: '&', '<' and '>' become entity references, CR a
// character reference; the control characters that XML 1.0 cannot carry
// (all below U+0020 but tab, LF and CR) become U+FFFD.
std::wstring XmlEscape(const std::wstring& text);
// The same for a value between double quotes: '"' also becomes an entity
// reference.
std::wstring XmlAttributeEscape(const std::wstring& text);
