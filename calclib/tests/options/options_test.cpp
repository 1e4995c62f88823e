/*
 * Pins down how options, option groups and the text reader behave. Single options are checked for
 * list matching, hashing and strict number parsing. Groups are checked for lookup by name or hash,
 * for copying, and for pointers that stay valid after later changes. The reading tests feed
 * comment and value line pairs to ReadOptions or Load and look the result up through GetOption;
 * the writing tests go through Save, Export, destruction of a bound group, and a block in a
 * measurement file. Each test builds its own groups and, where files are needed, its own temporary
 * folder.
 */
#include "calclib/options/options.h"

#include "baselib/text.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/export_options.h"
#include "calclib/options/report_options.h"
#include "o5flib/base_data_file.h"
#include "o5flib/data_block.h"
#include "calclib/tests/options/options_test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace optest;

namespace
{
// Falls through to the calculation group for a name it does not know. The table's "calc" rows rely
// on that, and a misspelt name is therefore not reported here.
std::unique_ptr<VOptions> MakeGroup(const std::string& name)
{
    if (name == "report")
        return std::make_unique<VBuildReportOptions>();
    if (name == "export")
        return std::make_unique<VExportOptions>(L"", L"");
    if (name == "detect")
        return std::make_unique<VDetectOptions>();
    return std::make_unique<VCalcOptions>();
}

// Returns the fixed text "no exception" when f finishes normally, so a search for the expected
// message then fails instead of passing by accident. An exception not derived from std::exception
// goes through to the test framework.
std::string Message(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "no exception";
}
} // namespace

TEST(Fnv1aHash, HashesUtf16CodeUnits)
{
    // No code unit means no step, so the offset basis comes back unchanged.
    EXPECT_EQ(Fnv1aHash(L""), 0xcbf29ce484222325ULL);
    // Published 64-bit FNV-1a values of the same bytes.
    EXPECT_EQ(Fnv1aHash(L"a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(Fnv1aHash(L"foobar"), 0x85944171f73967e8ULL);
    // Д is U+0414 and is mixed in by one step: XOR with the whole 16-bit unit, then one
    // multiplication by the prime. Hashing its two bytes separately would take two steps and give
    // another value.
    EXPECT_EQ(Fnv1aHash(L"Д"), (0xcbf29ce484222325ULL ^ 0x0414ULL) * 0x100000001b3ULL);
    // A character above U+FFFF counts as its surrogate pair.
    const uint64_t pair = Fnv1aStep(Fnv1aStep(FNV1A_OFFSET_BASIS, 0xD83D), 0xDE00);
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give 0xD83D and its lower ten bits
    // 0x200 give 0xDE00. Where wchar_t has 32 bits the hash has to make this split itself, or the
    // same text would hash differently per platform.
    EXPECT_EQ(Fnv1aHash(L"\U0001F600"), pair);
    static_assert(Fnv1aHash(L"") == FNV1A_OFFSET_BASIS, "usable at compile time");
}

TEST(VOption, ListedValuesFallBackToTheDefaultAndHashesFollow)
{
    // The last argument is the list of allowed values, separated by semicolons; the default "b" is
    // its second item, hence index 1.
    VOption option(OPTION_TEXT, L"MODE", L"b", L"Группа", L"Режим", L"a;b;c");
    ASSERT_EQ(option.GetListSize(), 3u);
    EXPECT_EQ(option.GetValueIndex(), 1u);
    option.SetValue(L"c");
    EXPECT_TRUE(option.Is(L"c"));
    EXPECT_TRUE(option.Is(std::wstring(L"c")));
    EXPECT_TRUE(option.Is(Fnv1aHash(L"c")));
    // An unlisted value does not leave the earlier "c" in place: the option goes back to its
    // default "b".
    option.SetValue(L"C");
    EXPECT_EQ(option.GetValue(), L"b") << "compared exactly";
    // Setting by index has to renew the stored hash as well, since comparison by hash would
    // otherwise still answer for the old value.
    option.SetValueIndex(0);
    EXPECT_EQ(option.GetValue(), L"a");
    EXPECT_EQ(option.GetValueHash(), Fnv1aHash(L"a"));
    // Three items allow indexes 0 to 2, so 3 is the first one refused, both for setting and for
    // reading.
    EXPECT_THROW(option.SetValueIndex(3), std::out_of_range);
    EXPECT_THROW(option.GetListItem(3), std::out_of_range);

    // Without a list there is nothing to match against, so free text is kept as given, outer
    // blanks included.
    VOption free(OPTION_TEXT, L"F", L"", L"Группа", L"Текст");
    free.SetValue(L" any text ");
    EXPECT_EQ(free.GetValue(), L" any text ");
    EXPECT_EQ(free.GetValueIndex(), 0u) << "the list size";

    // The list is filled after construction here, and the default given earlier must still count
    // as the current value.
    VOption yes(OPTION_TEXT, L"Y", L"Да", L"Группа", L"Флаг");
    yes.AddListItem(L"Да").AddListItem(L"Нет");
    EXPECT_TRUE(yes.IsYes());
    yes.SetValue(L"Нет");
    EXPECT_TRUE(yes.IsNo());
    EXPECT_FALSE(yes.IsYes());
}

TEST(VOption, GetFloatTakesOnlyAWholeNumberWithAPoint)
{
    // The option has no list on purpose: a listed one would replace the bad texts below by its
    // default and they would not reach the number parser.
    VOption option(OPTION_TEXT, L"X", L"", L"Группа", L"Порог");
    option.SetValue(L"2.5");
    EXPECT_EQ(option.GetFloat(), 2.5f);
    EXPECT_EQ(option.GetDouble(), 2.5);
    option.SetValue(L"-1e3");
    EXPECT_EQ(option.GetDouble(), -1000.0);
    // The whole text must be a number. A parser that stops at the first foreign character would
    // take 2 from "2,5" or 1 from "1e" and hide the mistake.
    for (const wchar_t* bad : {L"2,5", L" 2.5", L"2.5 ", L"1e", L"", L"abc"})
    {
        option.SetValue(bad);
        // The message carries the rejected text and the option's title, Порог, not its name X.
        const std::string what = Message([&] { option.GetFloat(); });
        EXPECT_NE(what.find("Некорректное значение " + ToNarrow(bad) + " параметра Порог"),
                  std::string::npos)
            << what;
        EXPECT_THROW(option.GetDouble(), std::runtime_error);
    }
}

TEST(VOptions, LookupByNameOrHashAndItsErrors)
{
    VBuildReportOptions group;
    EXPECT_EQ(group.GetOption(L"SAVE_MODE")->GetValue(), L"В пользовательскую папку");
    EXPECT_EQ(group.GetOption(Fnv1aHash(L"REPORT_FILE_FORMAT"))->GetValue(), L"HTML");
    EXPECT_NE(Message([&] { group.GetOption(L"NO_SUCH"); })
                  .find("Переменная NO_SUCH отсутствует в списке."),
              std::string::npos);
    // A lookup by hash has no name to print, so its message is the shorter one.
    EXPECT_NE(Message([&] { group.GetOption(Fnv1aHash(L"NO_SUCH")); })
                  .find("Переменная отсутствует в списке."),
              std::string::npos);
    // The group has six options, so index 5 is the last and 6 is out of range.
    EXPECT_EQ(group.GetOptionAt(5)->GetName(), L"REPORT_FILE_FORMAT");
    EXPECT_THROW(group.GetOptionAt(6), std::out_of_range);
    // An unknown name and a bad list index raise different exception types, so callers can tell
    // them apart.
    EXPECT_THROW(group.SetValue(L"NO_SUCH", L"x"), std::runtime_error);
    EXPECT_THROW(group.SetValueIndex(L"SAVE_MODE", 3), std::out_of_range);
}

TEST(VOptions, AHeldOptionOutlivesLaterChanges)
{
    VBuildReportOptions group;
    // Taken while the command is still empty. Setting, resetting and replacing the group must
    // neither alter nor free the option this pointer refers to.
    const VOptionPtr held = group.GetOption(L"OPEN_COMMAND");
    group.SetValue(L"OPEN_COMMAND", L"viewer %f");
    group.SetDefaults();
    group = VBuildReportOptions();
    EXPECT_EQ(held->GetValue(), L"") << "the reader keeps the state it found";
    group.SetValue(L"OPEN_COMMAND", L"viewer %f");
    EXPECT_EQ(group.GetOption(L"OPEN_COMMAND")->GetValue(), L"viewer %f");
    group.SetDefaults();
    EXPECT_EQ(group.GetOption(L"OPEN_COMMAND")->GetValue(), L"");
}

// Lookups go through a small per-thread cache of states; a group built
// where a destroyed one stood, a change on the same thread, and more groups
// than the cache holds must all show the current values, and a held option
// must outlive its state's eviction from the cache.
TEST(VOptions, LookupsFollowEveryChangeAndEveryNewGroupAtTheSameAddress)
{
    // The optional gives each new group the same storage, so a cache that recognised a group by
    // its address alone would hand out the state of the destroyed one.
    std::optional<VBuildReportOptions> group;
    VOptionPtr first;
    for (int i = 0; i < 20; ++i)
    {
        group.emplace();
        // Must show the empty default and not the command of the previous round. The lookup also
        // brings this state into the cache before the change below.
        EXPECT_EQ(group->GetOption(L"OPEN_COMMAND")->GetValue(), L"");
        const std::wstring command = L"viewer " + std::to_wstring(i) + L" %f";
        // The state looked up just before is now out of date; the next lookup has to notice that
        // on the same thread.
        group->SetValue(L"OPEN_COMMAND", command);
        EXPECT_EQ(group->GetOption(L"OPEN_COMMAND")->GetValue(), command);
        EXPECT_EQ(group->GetState()->options[group->GetCount() - 1].GetName(),
                  L"REPORT_FILE_FORMAT");
        // Held from round 0 on, while its group is destroyed and 19 more groups pass through the
        // cache.
        if (i == 0)
            first = group->GetOption(L"OPEN_COMMAND");
        group.reset();
    }
    EXPECT_EQ(first->GetValue(), L"viewer 0 %f");
}

// One row: text is read into a fresh group of the given kind, then the option named key must hold
// expected.
struct ReadCase
{
    const char* name;
    // Passed to MakeGroup, so a kind other than "report", "export" and "detect" gives the
    // calculation group.
    const char* group;
    std::string text;
    const wchar_t* key;
    const wchar_t* expected;
};

TEST(ReadOptions, ValueLinesTable)
{
    // The reader takes lines in pairs, a comment and then a value, which is why OptionText puts a
    // comment before each value line. Without comments "OPEN_COMMAND=one" is used up as the
    // comment and "two" wins. Empty lines do not count towards the pairing. The first equals sign
    // splits the line, so "a=b=c" is a value, and a blank before the sign becomes part of the
    // name, which then matches nothing. A value outside an option's list gives the default, as PDF
    // gives HTML.
    const ReadCase cases[] = {
        {"listed value not allowed", "report", OptionText({"REPORT_FILE_FORMAT=PDF"}),
         L"REPORT_FILE_FORMAT", L"HTML"},
        {"allowed value", "report", OptionText({"REPORT_FILE_FORMAT=XML"}), L"REPORT_FILE_FORMAT",
         L"XML"},
        {"equals sign alone", "report", OptionText({"SAVE_FOLDER=/x", "SAVE_FOLDER="}),
         L"SAVE_FOLDER", L""},
        {"value holding =", "report", OptionText({"OPEN_COMMAND=a=b=c"}), L"OPEN_COMMAND",
         L"a=b=c"},
        {"blanks around =", "report", OptionText({"OPEN_COMMAND = x"}), L"OPEN_COMMAND", L""},
        {"blanks kept in the value", "report", OptionText({"OPEN_COMMAND= x "}), L"OPEN_COMMAND",
         L" x "},
        {"repeated name", "report", OptionText({"OPEN_COMMAND=first", "OPEN_COMMAND=second"}),
         L"OPEN_COMMAND", L"second"},
        {"auto stays", "export", OptionText({"UPLOAD_PREVIEW=авто"}), L"UPLOAD_PREVIEW", L"авто"},
        {"case counts", "export", OptionText({"UPLOAD_PREVIEW=Авто"}), L"UPLOAD_PREVIEW", L"Да"},
        {"non-number kept", "export", OptionText({"MAX_EXPORT_FILE_SIZE=много"}),
         L"MAX_EXPORT_FILE_SIZE", L"много"},
        {"norm outside list", "detect", OptionText({"LST_ANP_NORMA=0.8"}), L"LST_ANP_NORMA",
         L"0.7"},
        {"wear source not listed", "detect", OptionText({"WEAR_SOURCE=стандарт"}), L"WEAR_SOURCE",
         L"ППР по рабочей грани"},
        {"diff width 11", "calc", OptionText({"MAX_DIFF_WIDTH=11"}), L"MAX_DIFF_WIDTH",
         L"ЦДИ-436/р"},
        {"diff width 2.5", "calc", OptionText({"MAX_DIFF_WIDTH=2.5"}), L"MAX_DIFF_WIDTH",
         L"ЦДИ-436/р"},
        {"diff width 7", "calc", OptionText({"MAX_DIFF_WIDTH=7"}), L"MAX_DIFF_WIDTH", L"7"},
        {"LF only", "report", "// c\nOPEN_COMMAND=lf\n", L"OPEN_COMMAND", L"lf"},
        {"last line without end", "report", "// c\r\nOPEN_COMMAND=end", L"OPEN_COMMAND", L"end"},
        {"empty lines skipped, pairing goes on", "report",
         "\r\n// c\r\n\r\n\nOPEN_COMMAND=after\r\n\r\n// c\r\nSAVE_FOLDER=/f\r\n", L"SAVE_FOLDER",
         L"/f"},
        {"value lines without comments lose every second", "report",
         "OPEN_COMMAND=one\r\nOPEN_COMMAND=two\r\n", L"OPEN_COMMAND", L"two"},
    };
    for (const auto& c : cases)
    {
        // A new group per row keeps a value read by one row from satisfying the next.
        auto group = MakeGroup(c.group);
        std::istringstream in(c.text);
        ReadOptions(in, *group);
        EXPECT_EQ(group->GetOption(c.key)->GetValue(), c.expected) << c.name;
    }
}

TEST(ReadOptions, UnknownNamesChangeNothing)
{
    // The text of the whole group is compared, so a change to an option the test does not name
    // would show too. INSTRUCTION is a real name, but without an equals sign it must not touch the
    // value.
    VDetectOptions group;
    const std::string before = group.GetText();
    std::istringstream in(OptionText({"NO_SUCH_OPTION=1", "INSTRUCTION", "", "=Да"}));
    ReadOptions(in, group);
    EXPECT_EQ(group.GetText(), before);
}

TEST(ReadOptions, Cp1251FileReadsLikeItsUtf8TwinAndUndefinedBytesBecomeQuestionMarks)
{
    TempDir dir;
    const std::string utf8 = OptionText({"VPS=Вагон-лаборатория №1", "CHIEF=Иванов И.И.",
                                         "INSTRUCTION=ЦП-617", "PASSPORT=кривые ДИ"});
    WriteAll(dir.File("utf8"), utf8);
    // Needs the iconv command on the path; a status other than zero ends the test here.
    ASSERT_EQ(
        std::system(
            ("iconv -f UTF-8 -t CP1251 " + dir.File("utf8") + " > " + dir.File("cp1251")).c_str()),
        0);
    // If the conversion had left the bytes alone, the comparison below would only set a UTF-8 file
    // against itself.
    ASSERT_NE(ReadAll(dir.File("cp1251")), utf8);
    VDetectOptions fromUtf8, fromCp1251;
    // Load is told nothing about the encoding, so it has to recognise it from the bytes of the
    // file.
    fromUtf8.Load(dir.WFile("utf8"));
    fromCp1251.Load(dir.WFile("cp1251"));
    EXPECT_EQ(fromCp1251.GetText(), fromUtf8.GetText());
    EXPECT_TRUE(fromCp1251.IsInstruction617());
    EXPECT_EQ(fromCp1251.GetOption(L"CHIEF")->GetValue(), L"Иванов И.И.");

    // 0x98 has no character in code page 1251; the lines after it still load.
    std::string broken = OptionText({"CHIEF=\xC8\x98\xC2", "VPS=\xC2\xE0\xE3\xEE\xED"});
    WriteAll(dir.File("broken"), broken);
    VDetectOptions group;
    group.Load(dir.WFile("broken"));
    // In code page 1251 the bytes 0xC8 and 0xC2 are И and В, so just the undefined byte between
    // them is replaced.
    EXPECT_EQ(group.GetOption(L"CHIEF")->GetValue(), L"И?В");
    EXPECT_EQ(group.GetOption(L"VPS")->GetValue(), L"Вагон");
}

TEST(VOptions, LoadOfAMissingFileKeepsValuesAndLogsAtDebugLevel)
{
    TempDir dir;
    LogMark mark;
    VBuildReportOptions group;
    // Moved away from the empty default, so that a reset during the failed load would be noticed.
    group.SetValue(L"OPEN_COMMAND", L"kept");
    EXPECT_NO_THROW(group.Load(dir.WFile("missing")));
    EXPECT_EQ(group.GetOption(L"OPEN_COMMAND")->GetValue(), L"kept");
    EXPECT_TRUE(
        mark.Holds(L"Не удалось открыть файл конфигурации " + dir.WFile("missing") + L".", 4));
    EXPECT_TRUE(group.GetFileName().empty()) << "Load does not bind the group";
}

TEST(VOptions, SaveReplacesTheFileWholeAndThrowsWhenItCannot)
{
    TempDir dir;
    VBuildReportOptions group;
    group.SetValue(L"OPEN_COMMAND", L"a;b]\nc");
    group.Save(dir.WFile("out"));
    const std::string saved = ReadAll(dir.File("out"));
    // The line feed inside the value is written as CR LF like the ends of the lines, while the
    // semicolon and the bracket go out unchanged.
    EXPECT_NE(saved.find("OPEN_COMMAND=a;b]\r\nc\r\n"), std::string::npos) << "nothing escaped";
    // Searching backwards from position 0 can match just at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(saved.rfind("\xEF\xBB\xBF", 0), std::string::npos) << "no byte-order mark";

    // A path under a regular file cannot be created, not even by root.
    const std::wstring underFile = dir.WFile("out") + L"/x";
    EXPECT_NE(Message([&] { group.Save(underFile); })
                  .find("Не удалось записать файл конфигурации " + ToNarrow(underFile)),
              std::string::npos);
    EXPECT_THROW(group.Export(underFile), std::runtime_error);
    // Missing parent folders are not created; saving into them is an error.
    EXPECT_THROW(group.Save(dir.WFile("no/such/folder")), std::runtime_error);

    // A target that cannot be replaced (a folder) stays as it was, and no
    // temporary file is left behind.
    std::filesystem::create_directory(dir.path / "target");
    // The file inside makes the folder non-empty, so it cannot be replaced by a file, and it shows
    // afterwards that the contents were left alone.
    WriteAll(dir.File("target/inside"), "old");
    EXPECT_THROW(group.Save(dir.WFile("target")), std::runtime_error);
    EXPECT_EQ(ReadAll(dir.File("target/inside")), "old");
    // The iterator does not go into subfolders, so target/inside is not counted; a forgotten
    // temporary file would be a third entry.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path))
        ++entries;
    EXPECT_EQ(entries, 2u) << "out and target only";
}

TEST(VOptions, DestroyingAGroupBoundToAnUnwritableFileThrowsNothing)
{
    TempDir dir;
    WriteAll(dir.File("file"), "x");
    LogMark mark;
    {
        // A group constructed with a file name is bound to it and writes itself there when
        // destroyed. The path lies under a regular file, so that write must fail.
        auto group = std::make_unique<VBuildReportOptions>(dir.WFile("file") + L"/options");
        // An exception leaving a destructor would normally end the program, so the failure has to
        // go to the log, at level 1.
        EXPECT_NO_THROW(group.reset());
    }
    EXPECT_TRUE(mark.Holds(L"Не удалось записать файл конфигурации", 1));
}

TEST(VOptions, AssignmentCopiesEverythingButTheInitialisedFlag)
{
    // Declared before the groups and so destroyed after them: a group bound to a file still writes
    // on destruction and needs the folder to exist.
    TempDir dir;
    WriteAll(dir.File("f"), OptionText({"OPEN_COMMAND=cmd"}));
    VBuildReportOptions loaded(dir.WFile("f"));
    VBuildReportOptions target;
    // The two flags are set to opposite values, because a copied flag could not be seen if they
    // were equal.
    target.SetInitialized(true);
    loaded.SetInitialized(false);
    target = loaded;
    EXPECT_TRUE(target.IsInitialized());
    // The binding is copied along with the values, so both groups now refer to the same file.
    EXPECT_EQ(target.GetFileName(), dir.WFile("f"));
    EXPECT_EQ(target.GetOption(L"OPEN_COMMAND")->GetValue(), L"cmd");
    EXPECT_EQ(target.GetGroupTitles(), std::vector<std::wstring>{L"Ведомости"});
    VBuildReportOptions copy(loaded);
    EXPECT_FALSE(copy.IsInitialized());
    EXPECT_EQ(copy.GetText(), loaded.GetText());
}

TEST(VOptions, LoadFromBlockReadsTheOptionsBlockOfAMeasurementFile)
{
    TempDir dir;
    VDetectOptions stored;
    stored.SetValue(L"VPS", L"ДС-1");
    stored.SetValue(L"INSTRUCTION", L"ЦП-617");
    const std::string text = stored.GetText();
    // A block holds LF line ends, unlike a saved file with its CR LF; the reader accepts both.
    ASSERT_EQ(text.find('\r'), std::string::npos) << "LF alone in a block";
    {
        VBaseDataFile file;
        file.Open(dir.WFile("ride.o5f"), 3);
        VDataBlock block;
        ASSERT_TRUE(block.Allocate(BLOCK_TYPE_OPTIONS, VALUE_CHAR, text.size(), text.size(), 1, 0,
                                   false, true));
        uint64_t offset = 0;
        ASSERT_TRUE(block.WriteBytes(text.data(), text.size(), offset));
        ASSERT_TRUE(block.Save(file));
        // Closed before it is opened again, so that the block is read back from the file and not
        // from the writing object.
        file.Close();
    }
    VBaseDataFile file;
    file.Open(dir.WFile("ride.o5f"), 1);
    VDetectOptions group;
    ASSERT_TRUE(group.LoadFromBlock(file, BLOCK_TYPE_OPTIONS));
    // An empty status stands for success; a failed load leaves its reason there.
    EXPECT_EQ(group.GetStatus(), L"");
    EXPECT_TRUE(group.IsInstruction617());
    EXPECT_EQ(group.GetOption(L"VPS")->GetValue(), L"ДС-1");

    VDetectOptions other;
    other.SetValue(L"VPS", L"kept");
    // The file has no block of this type. The load reports that through its result and the status,
    // and the values stay as they were.
    EXPECT_FALSE(other.LoadFromBlock(file, 222));
    EXPECT_EQ(other.GetStatus(), L"Отсутствует блок данных в файле");
    EXPECT_EQ(other.GetOption(L"VPS")->GetValue(), L"kept");
    other.ResetStatus();
    EXPECT_EQ(other.GetStatus(), L"Загрузка не производилась");

    VBaseDataFile closed;
    // A file that was not opened is also answered with false and a reason, not with an exception.
    EXPECT_FALSE(other.LoadFromBlock(closed, BLOCK_TYPE_OPTIONS));
    EXPECT_FALSE(other.GetStatus().empty());
}
