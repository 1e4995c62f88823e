/*
 * Finds a word bounded by whitespace or the text's ends; punctuation does not bound it.
 */
#include "baselib/words.h"

namespace
{
bool IsCLocaleSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}
} // namespace

bool ContainsWord(const std::wstring& text, const std::wstring& word)
{
    if (word.empty())
        return false;
    // Advancing by one keeps overlapping matches: "a a" in "xa a a" fails at 1, succeeds at 3.
    for (size_t at = text.find(word); at != std::wstring::npos; at = text.find(word, at + 1))
    {
        const size_t after = at + word.size();
        if ((at == 0 || IsCLocaleSpace(text[at - 1])) &&
            (after == text.size() || IsCLocaleSpace(text[after])))
            return true;
    }
    return false;
}
