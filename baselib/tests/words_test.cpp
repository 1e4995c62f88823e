/*
 * Checks ContainsWord over a table of texts: a word counts only where spaces, tabs or the ends of
 * the text bound it.
 */
#include "baselib/words.h"

#include <gtest/gtest.h>

TEST(Words, ContainsWordMatchesWholeTokensOnly)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* word;
        bool found;
    };
    // The t+ rows show that punctuation can be part of a word; an empty word is not found.
    const Case cases[] = {
        {L"ис", L"ис", true},
        {L"дз ис", L"ис", true},
        {L"ис\tм", L"ис", true},
        {L"исх", L"ис", false},
        {L"исх ис", L"ис", true}, // the second occurrence counts
        {L"нис", L"ис", false},
        {L"a t+ b", L"t+", true},
        {L"t+1", L"t+", false},
        {L"", L"ис", false},
        {L"ис", L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContainsWord(c.text, c.word), c.found) << c.text << L" / " << c.word;
}
