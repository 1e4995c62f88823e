/*
 * Checks the four option groups, for calculation, detection, reports and export, first as separate
 * objects and then as process-wide singletons. Groups() supplies fresh objects whose registration
 * and saved text are compared with fixed counts and golden files, and table tests set option texts
 * and read the derived answers. The start-up tests go through LoadOptionGroups, ReloadOptionGroups
 * and SaveOptionGroups, which act on the shared singletons. Those tests must end with UnbindAll,
 * since the groups would otherwise stay loaded and tied to the test's files. Folder lookups rely
 * on the test profile being set up before the first use.
 */
#include "calclib/options/option_groups.h"

#include "baselib/folders.h"
#include "baselib/singleton.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/export_options.h"
#include "calclib/options/report_options.h"
#include "calclib/tests/options/options_test_util.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

using namespace optest;

namespace
{
// The user's folders are fixed at their first use in the process: one
// profile for the whole program, made before any test runs.
const std::filesystem::path& optionGroupsProfile = testprofile::Profile();

// SOURCE_ROOT is joined to the path by the compiler, so it must be defined as a string literal.
const std::wstring SHIPPED_DEFAULTS = ToWide(SOURCE_ROOT "/calclib/options/exportoptions.defaults");

// What one group must look like when nothing has been set. The file name serves both for the
// golden file and for the copy saved in the test's folder, and make builds a new object on each
// call, so no test sees values set by another.
struct GroupCase
{
    const char* file;
    std::function<std::unique_ptr<VOptions>()> make;
    uint64_t options;
    uint64_t titles;
};

// Registering or removing an option changes the first number here and the group's golden file; a
// new or dropped title changes the second number as well.
std::vector<GroupCase> Groups()
{
    return {
        {"golden.calcoptions", [] { return std::make_unique<VCalcOptions>(); }, 84, 19},
        {"golden.detectoptions", [] { return std::make_unique<VDetectOptions>(); }, 144, 11},
        {"golden.reportoptions", [] { return std::make_unique<VBuildReportOptions>(); }, 6, 1},
        {"golden.exportoptions",
         [] { return std::make_unique<VExportOptions>(L"", SHIPPED_DEFAULTS); }, 38, 8},
    };
}

// Forgets the file of a singleton so that nothing is written at exit, and
// leaves it not loaded, as the next test of the process expects: an
// assignment keeps the target's initialised flag. (Before, a start-up test
// run after another in the same process found the groups still loaded.)
template <class T> void Unbind(const T& fresh = T())
{
    VSingleton<T>::Instance() = fresh;
    VSingleton<T>::Instance().SetInitialized(false);
}

void UnbindAll()
{
    Unbind<VCalcOptions>();
    Unbind<VDetectOptions>();
    Unbind<VBuildReportOptions>();
    // The export group is passed in ready made, with both its own file and its defaults file left
    // empty, instead of relying on the default argument.
    Unbind(VExportOptions(L"", L""));
}
} // namespace

TEST(OptionGroups, RegistrationCountsTitlesAndUniqueKeys)
{
    for (const auto& g : Groups())
    {
        const auto group = g.make();
        // The state gives the registered options along with the index over them, which the public
        // getters do not show directly.
        const auto state = group->GetState();
        EXPECT_EQ(group->GetCount(), g.options) << g.file;
        EXPECT_EQ(group->GetGroupTitles().size(), g.titles) << g.file;
        // Sets drop duplicates. If one of the 84 calculation keys were registered twice, 83 names
        // would be left and the check below would fail.
        std::set<std::wstring> keys, titles;
        for (const VOption& option : state->options)
        {
            keys.insert(option.GetName());
            titles.insert(option.GetGroup());
            EXPECT_EQ(option.GetValue(), option.GetDefault());
        }
        EXPECT_EQ(keys.size(), g.options) << g.file << ": each key once";
        // An index smaller than the list of options would mean that some option cannot be found by
        // its key.
        EXPECT_EQ(state->index.size(), g.options) << g.file;
        // Titles are counted from the options themselves, so a title that is listed but has no
        // option, or the reverse, shows up as a difference from the earlier count.
        EXPECT_EQ(titles.size(), g.titles) << g.file;
    }
}

TEST(OptionGroups, SavedDefaultsEqualTheGoldenFiles)
{
    TempDir dir;
    for (const auto& g : Groups())
    {
        // Nothing was set, so the file holds the defaults of every option.
        g.make()->Save(dir.WFile(g.file));
        const std::string saved = ReadAll(dir.File(g.file));
        // The comparison is byte for byte, line ends included, so an editor that converts CRLF in
        // a golden file breaks the test.
        EXPECT_EQ(saved, ReadAll(std::string(TEST_DATA_DIR "/") + g.file)) << g.file;
        EXPECT_EQ(saved.rfind("\xEF\xBB\xBF", 0), std::string::npos);
    }
    // Spells out the file format at its start: a comment line with the title, the option's label
    // and the allowed values in brackets, then KEY=value, both ended by CRLF.
    EXPECT_EQ(ReadAll(dir.File("golden.detectoptions"))
                  .rfind("// Режимы расшифровки : Инструкция [ЦДИ-436/р;ЦП-617]\r\n"
                         "INSTRUCTION=ЦДИ-436/р\r\n",
                         0),
              0u);
    EXPECT_NE(ReadAll(dir.File("golden.exportoptions"))
                  .find("// Экспорт в СДМИ : Игнорировать отступления, не поддерживаемые СДМИ "
                        "[Да;Нет]\r\n"),
              std::string::npos);
}

// WIDTH_SOURCE selects which of the flags decides. The rows for a named source set the selected
// flag against the other three, so reading the wrong one gives the opposite answer. For "авто", Да
// in the standard and PPR flags is not enough when the back flag is Нет, and Нет in those two does
// no harm when front and back are both Да.
TEST(VDetectOptions, UseWidthTable)
{
    struct Case
    {
        const wchar_t* source;
        const wchar_t* standard;
        const wchar_t* front;
        const wchar_t* back;
        const wchar_t* ppr;
        bool expected;
    };
    const Case cases[] = {
        {L"стандарт", L"Да", L"Нет", L"Нет", L"Нет", true},
        {L"стандарт", L"Нет", L"Да", L"Да", L"Да", false},
        {L"спереди", L"Нет", L"Да", L"Нет", L"Нет", true},
        {L"сзади", L"Да", L"Да", L"Нет", L"Да", false},
        {L"ППР", L"Нет", L"Нет", L"Нет", L"Да", true},
        {L"авто", L"Да", L"Да", L"Нет", L"Да", false},
        {L"авто", L"Нет", L"Да", L"Да", L"Нет", true},
    };
    for (const auto& c : cases)
    {
        VDetectOptions group;
        group.SetValues({{L"WIDTH_SOURCE", c.source},
                         {L"USE_WIDTH", c.standard},
                         {L"USE_WIDTH_FRONT", c.front},
                         {L"USE_WIDTH_BACK", c.back},
                         {L"USE_WIDTH_PPR", c.ppr}});
        EXPECT_EQ(group.UseWidth(), c.expected)
            << ToNarrow(c.source) << " " << ToNarrow(c.standard) << ToNarrow(c.front)
            << ToNarrow(c.back) << ToNarrow(c.ppr);
    }
}

// WEAR_SOURCE chooses between the working face flag and the profile flag. In the first row
// "стандарт" is refused, so the face flag, Нет, gives false although the standard flag is Да.
TEST(VDetectOptions, UseWearTable)
{
    struct Case
    {
        const wchar_t* source;
        const wchar_t* standard;
        const wchar_t* face;
        const wchar_t* profile;
        bool expected;
    };
    const Case cases[] = {
        // "стандарт" is not allowed: the default, working face, stands.
        {L"стандарт", L"Да", L"Нет", L"Да", false},
        {L"стандарт", L"Нет", L"Да", L"Нет", true},
        {L"ППР по рабочей грани", L"Да", L"Да", L"Нет", true},
        {L"ППР", L"Да", L"Да", L"Нет", false},
        {L"ППР", L"Нет", L"Нет", L"Да", true},
    };
    for (const auto& c : cases)
    {
        VDetectOptions group;
        // Both rails get the same three values, so one expected column serves both getters.
        group.SetValues({{L"WEAR_SOURCE", c.source},
                         {L"USE_WEAR_LEFT", c.standard},
                         {L"USE_WEAR_INT_LEFT_PPR", c.face},
                         {L"USE_WEAR_LEFT_PPR", c.profile},
                         {L"USE_WEAR_RIGHT", c.standard},
                         {L"USE_WEAR_INT_RIGHT_PPR", c.face},
                         {L"USE_WEAR_RIGHT_PPR", c.profile}});
        EXPECT_EQ(group.UseWearLeft(), c.expected) << ToNarrow(c.source);
        EXPECT_EQ(group.UseWearRight(), c.expected) << ToNarrow(c.source);
    }
}

// Every choice except "нет" counts as using a passport, and at most one of the four specific tests
// may hold for a choice.
TEST(VDetectOptions, PassportAndInstructionTests)
{
    struct Case
    {
        const wchar_t* passport;
        bool use, automatic, ortex, forsat, di;
    };
    const Case cases[] = {
        {L"нет", false, false, false, false, false},
        {L"автоматический выбор", true, true, false, false, false},
        {L"кривые ОРТЕКС-5", true, false, true, false, false},
        {L"кривые ФОРСАТ", true, false, false, true, false},
        {L"кривые ДИ", true, false, false, false, true},
    };
    for (const auto& c : cases)
    {
        VDetectOptions group;
        group.SetValue(L"PASSPORT", c.passport);
        EXPECT_EQ(group.UsePassport(), c.use) << ToNarrow(c.passport);
        EXPECT_EQ(group.IsPassportAuto(), c.automatic);
        EXPECT_EQ(group.IsPassportOrtex5(), c.ortex);
        EXPECT_EQ(group.IsPassportForsat(), c.forsat);
        EXPECT_EQ(group.IsPassportDi(), c.di);
    }
    // A fresh group follows instruction 436. Setting a text outside the allowed list brings back
    // that default; it does not keep the ЦП-617 set just before.
    VDetectOptions group;
    EXPECT_TRUE(group.IsInstruction436p());
    group.SetValue(L"INSTRUCTION", L"ЦП-617");
    EXPECT_TRUE(group.IsInstruction617());
    group.SetValue(L"INSTRUCTION", L"ЦП-515");
    EXPECT_TRUE(group.IsInstruction436p()) << "outside the list: the default";
    // Two groups asked in turn on one thread each answer for themselves.
    VDetectOptions other;
    other.SetValue(L"INSTRUCTION", L"ЦП-617");
    // The second pass repeats the questions after both groups have answered, so an answer
    // remembered in common for the thread would turn up as the other group's.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(other.IsInstruction617());
        EXPECT_FALSE(group.IsInstruction617());
        EXPECT_FALSE(other.IsInstruction436p());
        EXPECT_TRUE(group.IsInstruction436p());
    }
    EXPECT_FALSE(group.UseCoordinatesCorrectionGps());
    group.SetValue(L"COORDINATES_CORRECTION_GPS", L"Да");
    EXPECT_TRUE(group.UseCoordinatesCorrectionGps());
}

// One SCALE option drives three getters. "дополнительный 1" and "дополнительный 2" agree on the
// extra and main scales, 10 and 20, and differ only in the general one, 20 against 40.
TEST(VDetectOptions, ScaleGettersTable)
{
    struct Case
    {
        const wchar_t* scale;
        double scaleAll, extra, main;
    };
    const Case cases[] = {
        {L"основной", 40, 20, 40},
        {L"дополнительный 1", 20, 10, 20},
        {L"дополнительный 2", 40, 10, 20},
    };
    for (const auto& c : cases)
    {
        VDetectOptions group;
        group.SetValue(L"SCALE", c.scale);
        EXPECT_EQ(GetGraphScale(group), c.scaleAll) << ToNarrow(c.scale);
        EXPECT_EQ(GetGraphScaleExtra(group), c.extra) << ToNarrow(c.scale);
        EXPECT_EQ(GetGraphScaleMain(group), c.main) << ToNarrow(c.scale);
    }
}

// Thresholds are free texts that are turned into numbers on reading. "широко" is therefore
// accepted and stored as it stands, and the error comes only from the getter, so callers must
// expect an exception there.
TEST(VDetectOptions, ExpressThresholdsAreReadAsNumbersWhenUsed)
{
    VDetectOptions group;
    EXPECT_EQ(group.GetExpressWidenThreshold(), 1548.0f);
    EXPECT_EQ(group.GetExpressNarrowThreshold(), 1510.0f);
    EXPECT_EQ(group.GetExpressWearThreshold(), 18.0f);
    EXPECT_EQ(group.GetExpressZazorThreshold(), 26.0f);
    group.SetValue(L"EXPRESS_WIDEN_THRESHOLD", L"широко");
    EXPECT_EQ(group.GetOption(L"EXPRESS_WIDEN_THRESHOLD")->GetValue(), L"широко");
    EXPECT_THROW(group.GetExpressWidenThreshold(), std::runtime_error);
}

// The getter gives a bound 10 below or above the configured angle: 30 becomes 20 with lower set
// and 40 without it, and 12.5 becomes 2.5.
TEST(VCalcOptions, GetMinCurveAngleTable)
{
    struct Case
    {
        const wchar_t* angle;
        bool lower;
        double expected;
    };
    const Case cases[] = {{L"30", true, 20.0}, {L"30", false, 40.0}, {L"12.5", true, 2.5}};
    for (const auto& c : cases)
    {
        VCalcOptions group;
        group.SetValue(L"MIN_CURVE_ANGLE", c.angle);
        EXPECT_EQ(group.GetMinCurveAngle(c.lower), c.expected);
    }
    VCalcOptions group;
    // The whole text must be a number. The trailing mark is not skipped, so the getter throws and
    // does not read 30.
    group.SetValue(L"MIN_CURVE_ANGLE", L"30'");
    EXPECT_THROW(group.GetMinCurveAngle(true), std::runtime_error);
}

// OPEN_MODE decides the command, and OPEN_COMMAND counts only for "Произвольная команда". The
// built-in viewer gives an empty command even though one is set. An unlisted mode gives the same
// command as "Определяется ОС". The %f stays in the result for the caller to replace.
TEST(VBuildReportOptions, OpenCommandTable)
{
    struct Case
    {
        const wchar_t* mode;
        const wchar_t* command;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"Определяется ОС", L"", L"xdg-open \"%f\""},
        {L"В Microsoft Internet Explorer", L"", L"x-www-browser \"%f\""},
        {L"В Microsoft Word", L"", L"libreoffice --writer \"%f\""},
        {L"В Microsoft Excel", L"", L"libreoffice --calc \"%f\""},
        {L"Встроенный просмотр", L"viewer %f", L""},
        {L"Произвольная команда", L"viewer --x \"%f\"", L"viewer --x \"%f\""},
        {L"Произвольная команда", L"", L""},
        {L"В Microsoft Edge", L"", L"xdg-open \"%f\""},
    };
    for (const auto& c : cases)
    {
        VBuildReportOptions group;
        group.SetValue(L"OPEN_MODE", c.mode);
        group.SetValue(L"OPEN_COMMAND", c.command);
        EXPECT_EQ(group.GetOpenCommand(), c.expected) << ToNarrow(c.mode);
    }
    VBuildReportOptions group;
    // "svg" is not among the allowed formats, so the option holds its default and no error is
    // raised.
    group.SetValue(L"CHART_IMAGE_FORMAT", L"svg");
    EXPECT_EQ(group.GetOption(L"CHART_IMAGE_FORMAT")->GetValue(), L"PNG");
}

// Certain export options take their defaults from a separate file given to the constructor. The
// value read there becomes the option's default as well as its current value.
TEST(VExportOptions, SiteDefaultsComeFromTheInstalledFile)
{
    TempDir dir;
    const VExportOptions shipped(L"", SHIPPED_DEFAULTS);
    EXPECT_EQ(shipped.GetOption(L"LAVESTA_HTTP_ADDRESS")->GetValue(),
              L"http://127.0.0.1:7080/services/PVP");
    EXPECT_EQ(shipped.GetOption(L"RAILS_FTP_ADDRESS")->GetValue(), L"127.0.0.1");
    EXPECT_EQ(shipped.GetOption(L"LAVESTA_FTP_USER")->GetDefault(), L"PVP");

    // This file names one option that accepts a site default and one that does not. FTP_USER stays
    // empty although the file has a line for it, and an option without a line is left empty
    // instead of taking the shipped value.
    WriteAll(dir.File("defaults"), OptionText({"LAVESTA_FTP_USER=site", "FTP_USER=ignored"}));
    const VExportOptions site(L"", dir.WFile("defaults"));
    EXPECT_EQ(site.GetOption(L"LAVESTA_FTP_USER")->GetValue(), L"site");
    EXPECT_EQ(site.GetOption(L"LAVESTA_FTP_PASSWORD")->GetValue(), L"") << "missing line";
    EXPECT_EQ(site.GetOption(L"FTP_USER")->GetValue(), L"") << "not a site default";

    // A defaults file that does not exist is no error; the options it would have filled are empty.
    const VExportOptions none(L"", dir.WFile("missing"));
    EXPECT_EQ(none.GetOption(L"OVERSTEPS_HTTP_ADDRESS")->GetValue(), L"");
}

TEST(VExportOptions, FilesHoldingPasswordsAreWrittenForTheOwnerOnly)
{
    TempDir dir;
    LogMark mark;
    {
        // The block ends the group's life before its file is examined. No line in it saves to
        // .exportoptions by name, so the file checked below has to come from the group itself.
        VExportOptions group(dir.WFile(".exportoptions"), SHIPPED_DEFAULTS);
        group.SetValue(L"FTP_PASSWORD", L"S3cr3t-pw");
        group.Export(dir.WFile("exported"));
        // "exported" is a regular file by now, so nothing can be created beneath it and Save must
        // throw. This failure and the load of a missing file are provoked before the log is
        // searched for the password.
        EXPECT_THROW(group.Save(dir.WFile("exported") + L"/x"), std::runtime_error);
        group.Load(dir.WFile("missing"));
    }
    // The keyword struct is needed because a function of the same name hides the type. The empty
    // braces zero the structure.
    struct stat st
    {
    };
    ASSERT_EQ(stat(dir.File(".exportoptions").c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type; 0600 is read and write for the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir.File("exported").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(ReadAll(dir.File(".exportoptions")).find("FTP_PASSWORD=S3cr3t-pw"),
              std::string::npos);
    // A group without secrets keeps the usual mode.
    VBuildReportOptions().Save(dir.WFile("report"));
    ASSERT_EQ(stat(dir.File("report").c_str(), &st), 0);
    // At least one of the read bits for group and others must be set. A umask such as 077 clears
    // both and would fail this check.
    EXPECT_NE(st.st_mode & 0044, 0u);
    for (const auto& record : mark.Since())
    {
        EXPECT_EQ(record.GetText().find(L"S3cr3t-pw"), std::wstring::npos);
        EXPECT_EQ(record.GetText().find(L"Lw9tQem"), std::wstring::npos);
    }
}

TEST(OptionGroups, StartUpWritesEveryFileAndInitialisesTheGroups)
{
    TempDir dir;
    // Holds only while no earlier test in the process has left the groups loaded, which is why the
    // start-up tests call UnbindAll. GetGraphScale without an argument depends on the same
    // singleton and throws as well.
    EXPECT_THROW(
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance()),
        std::runtime_error);
    EXPECT_THROW(GetGraphScale(), std::runtime_error);
    // Only the report file exists beforehand, with a single option. Loading must take over that
    // value, fill in the rest from the defaults and create the files of the other groups.
    WriteAll(dir.File(".reportoptions"),
             "// Ведомости : Сохранять ведомости в ...\r\nSAVE_MODE=В произвольную папку\r\n");

    LoadOptionGroups(dir.Wide());

    for (const char* name : {".calcoptions", ".detectoptions", ".reportoptions", ".exportoptions"})
        EXPECT_TRUE(std::filesystem::exists(dir.path / name)) << name;
    EXPECT_NO_THROW(
        VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance()));
    EXPECT_NO_THROW(
        VSingleton<VExportOptions>::CheckInitialized(VSingleton<VExportOptions>::Instance()));
    auto& report = VSingleton<VBuildReportOptions>::CheckInitialized(
        VSingleton<VBuildReportOptions>::Instance());
    EXPECT_EQ(report.GetOption(L"SAVE_MODE")->GetValue(), L"В произвольную папку");
    // Reading the file into a second group and comparing the texts shows that the file on disk and
    // the group in memory agree.
    VBuildReportOptions reread(L"");
    reread.Load(dir.WFile(".reportoptions"));
    EXPECT_EQ(reread.GetText(), report.GetText());
    const std::string reportText = report.GetText();
    // Six options with two lines each, the comment and the value, make 12 line ends.
    EXPECT_EQ(std::count(reportText.begin(), reportText.end(), '\n'), 12);
    EXPECT_EQ(GetGraphScale(), 40.0);

    // A reload keeps what the file does not name; the report group is not re-read.
    auto& detect = VSingleton<VDetectOptions>::Instance();
    // This value is set in memory only. The file written next names just INSTRUCTION, so Петров
    // can survive the reload only if options missing from the file are left alone.
    detect.SetValue(L"CHIEF", L"Петров");
    WriteAll(dir.File(".detectoptions"), OptionText({"INSTRUCTION=ЦП-617"}));
    WriteAll(dir.File(".reportoptions"), OptionText({"SAVE_MODE=Спрашивать при сохранении"}));
    ReloadOptionGroups();
    EXPECT_TRUE(detect.IsInstruction617());
    EXPECT_EQ(detect.GetOption(L"CHIEF")->GetValue(), L"Петров");
    // The report file was changed on disk too, yet the group keeps the value read at start-up.
    EXPECT_EQ(report.GetOption(L"SAVE_MODE")->GetValue(), L"В произвольную папку");

    // At exit every group writes its file.
    SaveOptionGroups();
    EXPECT_NE(ReadAll(dir.File(".detectoptions")).find("CHIEF=Петров\r\n"), std::string::npos);
    // Must come before the test ends, as the singletons outlive it and are still tied to files in
    // this test's folder.
    UnbindAll();
}

TEST(OptionGroups, StartUpWithUnwritableFilesStillInitialises)
{
    TempDir dir;
    // A regular file stands where the folder should be. No file can be created below it, not even
    // by root, whereas removed write permission would not stop root.
    WriteAll(dir.File("file"), "x");
    LogMark mark;
    EXPECT_NO_THROW(LoadOptionGroups(dir.Wide() + L"/file"));
    EXPECT_NO_THROW(VSingleton<VBuildReportOptions>::CheckInitialized(
        VSingleton<VBuildReportOptions>::Instance()));
    // The failure to write is logged and not thrown, so the program can start with its defaults.
    // Saving later behaves the same way.
    EXPECT_TRUE(mark.Holds(L"Не удалось записать файл конфигурации", 1));
    EXPECT_NO_THROW(SaveOptionGroups());
    UnbindAll();
}

TEST(VBuildReportOptions, SaveFolderTable)
{
    // The folders are fixed at their first use in the process: the user's
    // folder is the process's test profile's.
    const std::wstring reportFolder = VFolders::Instance().GetReportFolder().GetFullPath();
    // An empty report folder would let the first row pass on an empty answer, so it is ruled out
    // beforehand.
    ASSERT_FALSE(reportFolder.empty());
    struct Case
    {
        const wchar_t* mode;
        const wchar_t* folder;
        std::wstring expected;
    };
    // The user's folder mode ignores SAVE_FOLDER. The other two return it unchanged, and an empty
    // one stays empty without falling back to the report folder.
    const Case cases[] = {
        {L"В пользовательскую папку", L"/elsewhere", reportFolder},
        {L"В произвольную папку", L"/elsewhere", L"/elsewhere"},
        {L"В произвольную папку", L"", L""},
        {L"Спрашивать при сохранении", L"/start", L"/start"},
    };
    for (const auto& c : cases)
    {
        VBuildReportOptions group;
        group.SetValues({{L"SAVE_MODE", c.mode}, {L"SAVE_FOLDER", c.folder}});
        EXPECT_EQ(group.GetSaveFolder(), c.expected) << ToNarrow(c.mode);
    }
}

TEST(OptionGroups, StartUpWithoutAFolderUsesTheConfigurationFolder)
{
    // The configuration folder is the test profile's, which lives as long
    // as the process. (Before, each test set a profile of its own that went
    // with the test, and the folders stayed fixed on whichever came first.)
    LoadOptionGroups();
    // The folder is asked of VFolders, the same source the tests use for the report folder, so the
    // check does not depend on where the profile lies.
    const std::string config = ToNarrow(VFolders::Instance().GetConfigFolder().GetFullPath());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(config) / ".detectoptions"));
    // The group must also remember the full path it was loaded from, since that is where it will
    // be saved later.
    EXPECT_EQ(VSingleton<VCalcOptions>::Instance().GetFileName(),
              ToWide((std::filesystem::path(config) / ".calcoptions").string()));
    UnbindAll();
}
