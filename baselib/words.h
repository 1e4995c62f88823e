// Whole-word search in texts (comment lists and similar short texts, where a
// word stands between blanks).
#pragma once

#include <string>

// The word occurs in the text as a whole token: it starts the text or
// follows a blank, tab, line end, vertical tab or form feed (the white space
// of the "C" locale), and ends the text or is followed by one. An empty
// word is never found.
bool ContainsWord(const std::wstring& text, const std::wstring& word);
