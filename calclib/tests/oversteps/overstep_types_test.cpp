/*
 * Checks the lookups between overstep type codes, short names, export codes and modifier texts.
 * One test walks a tab-separated data file, compares its rows with the tables and also goes back
 * from name to code. The other pins chosen answers, among them those for unknown codes and names,
 * and for codes with modifier bits set.
 */
#include "calclib/oversteps/overstep_types.h"

#include "baselib/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

// overstep_types.tsv lists every short name and every export pair of the
// type tables, typed apart from the code: kind, type code (decimal or 0x
// hexadecimal) and text, tab-separated.
TEST(OverstepTypes, EveryRowOfTheTables)
{
    std::ifstream in(TEST_DATA_DIR "/overstep_types.tsv", std::ios::binary);
    ASSERT_TRUE(in.is_open());
    std::string line;
    size_t names = 0;
    size_t exports = 0;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab1 = line.find('\t');
        const size_t tab2 = line.find('\t', tab1 + 1);
        // One check covers both tabs: without a first tab, tab1 is npos, tab1 + 1 wraps to 0 and
        // the second search finds nothing either.
        ASSERT_NE(tab2, std::string::npos) << line;
        const std::string kind = line.substr(0, tab1);
        // Base 0 takes decimal and 0x codes alike, but a decimal code with a leading zero would be
        // read as octal.
        const uint32_t code =
            static_cast<uint32_t>(std::stoul(line.substr(tab1 + 1, tab2 - tab1 - 1), nullptr, 0));
        const std::wstring text = Utf8ToWide(line.substr(tab2 + 1));
        if (kind == "name")
        {
            ++names;
            EXPECT_EQ(GetOverstepShortName(code), text) << code;
            // Shared names answer with their smallest code.
            const uint32_t byName = GetOverstepTypeByShortName(text);
            EXPECT_LE(byName, code);
            EXPECT_EQ(GetOverstepShortName(byName), text);
        }
        else
        {
            ASSERT_EQ(kind, "export");
            ++exports;
            EXPECT_EQ(GetOverstepExportCode(code), text) << code;
        }
    }
    // A shortened data file would pass the loop with fewer rows, so the totals are pinned; rows
    // added to the file must be counted here too.
    EXPECT_EQ(names, 203u);
    EXPECT_EQ(exports, 54u);
}

TEST(OverstepTypes, LookupsOutsideTheTablesAndTheirQuirks)
{
    // A modifier the table does not list falls back to code 0.
    EXPECT_EQ(GetOverstepShortName(0x4000005), L"");
    EXPECT_EQ(GetOverstepShortName(7777), L"");
    EXPECT_EQ(GetOverstepShortName(0x1000005), L"Пр.лв.");
    EXPECT_EQ(GetOverstepShortName(5), L"Пр.лв");
    // The escape makes it visible that this letter is the Latin A.
    EXPECT_EQ(GetOverstepShortName(10083), L"Доп.\x0041нп");
    EXPECT_EQ(GetOverstepShortName(20001), L"Pde");

    EXPECT_EQ(GetOverstepExportCode(101), L" 090004000316");
    EXPECT_EQ(GetOverstepExportCode(40), L"090004015839");
    EXPECT_EQ(GetOverstepExportCode(77), GetOverstepExportCode(82));
    EXPECT_EQ(GetOverstepExportCode(7), L"");
    EXPECT_EQ(GetOverstepExportCode(0), L"");
    // Equal addresses: codes without an export text share one empty string, returned by reference.
    EXPECT_EQ(&GetOverstepExportCode(7), &GetOverstepExportCode(0xFFFFFFFF));

    EXPECT_EQ(GetOverstepModifierText(0x7000000), L"м ис гр ");
    EXPECT_EQ(GetOverstepModifierText(0x3000005), L"м ис ");
    // Neither the top bit nor bits 16 to 23 have a text.
    EXPECT_EQ(GetOverstepModifierText(0x80FF0005), L"");
    EXPECT_EQ(GetOverstepBaseType(0x500000B), 11);

    EXPECT_EQ(GetOverstepTypeByShortName(L"Пр ис"), 88u);
    EXPECT_EQ(GetOverstepTypeByShortName(L"Пр.лв."), 0x1000005u);
    EXPECT_EQ(GetOverstepTypeByShortName(L"Пу.л"), 79u);
    EXPECT_EQ(GetOverstepTypeByShortName(L"нет такого"), 0u);
    EXPECT_EQ(GetOverstepTypeByShortName(L"Доп.Анп"), 0u); // Cyrillic А
}
