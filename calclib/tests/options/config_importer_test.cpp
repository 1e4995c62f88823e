/*
 * Imports settings files into a key tree and saves them back, checking both the bytes on disk and
 * the log. Each test writes a file into a temporary folder, builds an importer on it, looks at the
 * tree and then calls Save. A failed import leaves an error message in the tree, and Save then
 * refuses to write.
 */
#include "calclib/options/config_importer.h"

#include "calclib/tests/options/options_test_util.h"

#include <gtest/gtest.h>

using namespace optest;

TEST(VConfigImporter, MissingFileGivesNoSettingsAndNoError)
{
    TempDir dir;
    LogMark mark;
    VConfigImporter importer(dir.WFile(".lavesta"));
    EXPECT_FALSE(importer.GetTree().Contains(MULTIDATA_ERROR_MESSAGE));
    // The tree may hold the import's own marker key but nothing else, and that key must not reach
    // the saved file.
    for (const auto& key : importer.GetTree().GetKeys())
        EXPECT_EQ(key, MULTIDATA_FORMAT_IMPORTED) << "no settings";
    EXPECT_TRUE(mark.Holds(L"Импорт конфигурации из файла " + dir.WFile(".lavesta"), 4));
    for (const auto& record : mark.Since())
        EXPECT_NE(record.GetLevel(), 1) << ToNarrow(record.GetText());
    // Only the import's own entry: the written file holds no line.
    ASSERT_TRUE(importer.Save());
    // These three bytes are the UTF-8 byte order mark, written even when there are no settings.
    EXPECT_EQ(ReadAll(dir.File(".lavesta")), "\xEF\xBB\xBF");
}

TEST(VConfigImporter, BrokenSectionLineIsLoggedAndTheFileIsNeverOverwritten)
{
    TempDir dir;
    WriteAll(dir.File(".databases"), "[broken\r\nk=v\r\n");
    LogMark mark;
    VConfigImporter importer(dir.WFile(".databases"));
    ASSERT_TRUE(importer.GetTree().Contains(MULTIDATA_ERROR_MESSAGE));
    // The text kept in the tree must be the same one that was logged, at level 1.
    const std::wstring message = importer.GetTree().GetString(MULTIDATA_ERROR_MESSAGE);
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(
        mark.Holds(L"Ошибка импорта файла " + dir.WFile(".databases") + L": " + message, 1));
    EXPECT_FALSE(importer.Save());
    EXPECT_EQ(ReadAll(dir.File(".databases")), "[broken\r\nk=v\r\n");
}

TEST(VConfigImporter, SectionKeysComeBackFlatAndReadTheSameAgain)
{
    TempDir dir;
    WriteAll(dir.File(".lavesta"), "\xEF\xBB\xBFtop=1\r\n[s]\r\nk = v\r\nz=последний\r\n");
    {
        // The block ends this importer's life before the file is read back.
        VConfigImporter importer(dir.WFile(".lavesta"));
        EXPECT_EQ(importer.GetTree().GetString(L"s/k"), L"v");
        importer.GetTree().SetString(L"a/new", L"x y");
        ASSERT_TRUE(importer.Save());
    }
    // Sections become key prefixes, lines come out in key order and the blanks around "=" are
    // gone, while the blank inside "x y" stays.
    EXPECT_EQ(ReadAll(dir.File(".lavesta")), "\xEF\xBB\xBF"
                                             "a/new=x y\r\ns/k=v\r\ns/z=последний\r\ntop=1\r\n");
    VConfigImporter again(dir.WFile(".lavesta"));
    EXPECT_EQ(again.GetTree().GetString(L"s/k"), L"v");
    EXPECT_EQ(again.GetTree().GetString(L"s/z"), L"последний");
    EXPECT_EQ(again.GetTree().GetString(L"top"), L"1");
}

TEST(VConfigImporter, SaveToAnUnwritablePathAnswersFalse)
{
    TempDir dir;
    WriteAll(dir.File("file"), "x");
    WriteAll(dir.File(".lavesta"), "k=v\r\n");
    VConfigImporter importer(dir.WFile(".lavesta"));
    // Shows that saving works in this folder, so the failure below comes from the path alone.
    ASSERT_TRUE(importer.Save());
    // "file" is a regular file, so nothing can be created beneath it.
    VConfigImporter under(dir.WFile("file") + L"/.lavesta");
    under.GetTree().SetString(L"k", L"v");
    EXPECT_FALSE(under.Save());
}
