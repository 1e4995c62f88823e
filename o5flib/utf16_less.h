// Ordering of wide texts by their UTF-16 code units, as files written
// elsewhere order their keys: a character above U+FFFF sorts as its high
// surrogate, below U+E000..U+FFFF.
#pragma once

#include <string>

struct VUtf16Less
{
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};
