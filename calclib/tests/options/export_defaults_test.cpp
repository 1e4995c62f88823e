// The export options' site defaults come from "exportoptions.defaults",
// which the build puts beside every program that reads them.
#include "baselib/text.h"
#include "calclib/options/export_options.h"
#include "calclib/tests/options/options_test_util.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace
{
const wchar_t* const MISSING_DEFAULTS = L"Не найден файл настроек экспорта по умолчанию: ";

// The site defaults of the export group as the site's file gives them: the
// operator's FTP server, its web service for oversteps and the accounts.
const std::vector<std::pair<std::wstring, std::wstring>>& SiteDefaults()
{
    static const std::vector<std::pair<std::wstring, std::wstring>> values = {
        {L"RAILS_FTP_ADDRESS", L"127.0.0.1"},
        {L"RAILS_FTP_USER", L"HVBTRE4718"},
        {L"RAILS_FTP_PASSWORD", L"7315KQTWLR"},
        {L"OVERSTEPS_HTTP_ADDRESS", L"http://127.0.0.1:7080/services/PVP"},
        {L"OVERSTEPS_FTP_ADDRESS", L"127.0.0.1"},
        {L"OVERSTEPS_FTP_USER", L"PVP"},
        {L"OVERSTEPS_FTP_PASSWORD", L"Lw9tQem"},
        {L"PU32_FTP_ADDRESS", L"127.0.0.1"},
        {L"PU32_FTP_USER", L"PVP"},
        {L"PU32_FTP_PASSWORD", L"Lw9tQem"},
        {L"CURVE_WEAR_FTP_ADDRESS", L"127.0.0.1"},
        {L"CURVE_WEAR_FTP_USER", L"QUINDERA"},
        {L"CURVE_WEAR_FTP_PASSWORD", L"TRAVELUM8461"},
        {L"LAVESTA_HTTP_ADDRESS", L"http://127.0.0.1:7080/services/PVP"},
        {L"LAVESTA_FTP_ADDRESS", L"127.0.0.1"},
        {L"LAVESTA_FTP_USER", L"PVP"},
        {L"LAVESTA_FTP_PASSWORD", L"Lw9tQem"},
    };
    return values;
}

std::filesystem::path ProgramFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

size_t CountMissingWarnings(const optest::LogMark& log, std::wstring* text = nullptr)
{
    size_t n = 0;
    for (const auto& [level, line] : log.Lines())
        if (line.find(MISSING_DEFAULTS) != std::wstring::npos)
        {
            EXPECT_EQ(level, 2) << ToNarrow(line);
            if (text)
                *text = line;
            ++n;
        }
    return n;
}
} // namespace

TEST(ExportDefaults, BesideTheProgramGiveTheSiteValues)
{
    const std::filesystem::path beside = ProgramFolder() / "exportoptions.defaults";
    ASSERT_TRUE(std::filesystem::exists(beside)) << beside;
    EXPECT_EQ(GetExportDefaultsPath(), beside.wstring());
    optest::LogMark log;
    const VExportOptions options;
    for (const auto& [key, value] : SiteDefaults())
    {
        EXPECT_EQ(options.GetOption(key)->GetValue(), value) << ToNarrow(key);
        EXPECT_EQ(options.GetOption(key)->GetDefault(), value) << ToNarrow(key);
    }
    EXPECT_EQ(CountMissingWarnings(log), 0u);
}

// The program is linked into a folder of its own, without the file, and run
// there: /proc/self/exe then names that folder.
TEST(ExportDefaults, MissingFileIsReportedOnceWithItsPath)
{
    const auto folder = ProgramFolder() / ("no_defaults_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    const auto program = folder / self.filename();
    std::error_code linked;
    std::filesystem::create_hard_link(self, program, linked);
    if (linked)
        std::filesystem::copy_file(self, program);
    const auto profile = testprofile::MakeTempFolder("profile");
    EXPECT_EQ(testprofile::RunChildTest("ExportDefaultsChild.DISABLED_WithoutTheFile", profile,
                                        program),
              0);
    std::filesystem::remove_all(profile);
    std::filesystem::remove_all(folder);
}

TEST(ExportDefaultsChild, DISABLED_WithoutTheFile)
{
    const std::filesystem::path expected = ProgramFolder() / "exportoptions.defaults";
    ASSERT_FALSE(std::filesystem::exists(expected));
    optest::LogMark log;
    // Every group object reads the defaults: start-up, reload, dialog.
    const VExportOptions first;
    const VExportOptions second;
    std::wstring text;
    EXPECT_EQ(CountMissingWarnings(log, &text), 1u);
    EXPECT_EQ(text, MISSING_DEFAULTS + expected.wstring());
    for (const auto& [key, value] : SiteDefaults())
    {
        EXPECT_EQ(first.GetOption(key)->GetValue(), L"") << ToNarrow(key);
        EXPECT_EQ(second.GetOption(key)->GetValue(), L"") << ToNarrow(key);
    }
    // Another path missing is reported for itself.
    const VExportOptions other(L"", (ProgramFolder() / "other.defaults").wstring());
    EXPECT_EQ(CountMissingWarnings(log), 2u);
    testprofile::MarkChildRan();
}

// A start reads ".exportoptions" into a group bound to it and lets the group
// write the file back. Before, a start without the site's file wrote every
// site option back empty, and a later start with the file kept them empty.
TEST(ExportDefaults, StartWithoutTheFileKeepsSavedSettings)
{
    optest::TempDir dir;
    const std::wstring path = dir.WFile(".exportoptions");
    const std::wstring missing = dir.WFile("missing.defaults");
    const std::wstring site = (ProgramFolder() / "exportoptions.defaults").wstring();
    optest::WriteAll(dir.File(".exportoptions"),
                     optest::OptionText({"LAVESTA_FTP_ADDRESS=10.0.0.7", "LAVESTA_FTP_USER=",
                                         "SAVE_FOLDER=/srv/export"}));
    auto start = [&](const std::wstring& defaults) { VExportOptions loaded(path, defaults); };
    auto read = [&](const std::wstring& defaults)
    {
        auto group = std::make_unique<VExportOptions>(L"", defaults);
        group->Load(path);
        return group;
    };

    start(missing);
    const std::string first = optest::ReadAll(dir.File(".exportoptions"));
    for (const char* kept : {"\nLAVESTA_FTP_ADDRESS=10.0.0.7\r\n", "\nLAVESTA_FTP_USER=\r\n",
                             "\nSAVE_FOLDER=/srv/export\r\n", "\nHTTP_SERVER=\r\n",
                             "\nRAILS_FTP_DIRECTORY=GAPS\r\n"})
        EXPECT_NE(first.find(kept), std::string::npos) << kept;
    for (const auto& [key, value] : SiteDefaults())
        if (key != L"LAVESTA_FTP_ADDRESS" && key != L"LAVESTA_FTP_USER")
            EXPECT_EQ(first.find("\n" + ToUtf8(key) + "="), std::string::npos) << ToNarrow(key);

    // The dialog writes every field back: a field left as shown stays out
    // of the file, one given a value goes in, and so does one read back.
    auto shown = read(missing);
    EXPECT_EQ(shown->GetOption(L"LAVESTA_FTP_PASSWORD")->GetValue(), L"");
    shown->SetValue(L"LAVESTA_FTP_PASSWORD", L"");
    shown->SetValue(L"OVERSTEPS_FTP_USER", L"operator");
    shown->Save(dir.WFile("dialog"));
    const std::string dialog = optest::ReadAll(dir.File("dialog"));
    EXPECT_EQ(dialog.find("\nLAVESTA_FTP_PASSWORD="), std::string::npos);
    EXPECT_NE(dialog.find("\nOVERSTEPS_FTP_USER=operator\r\n"), std::string::npos);
    EXPECT_NE(dialog.find("\nLAVESTA_FTP_USER=\r\n"), std::string::npos);
    shown->SetDefaults();
    EXPECT_EQ(shown->GetText().find("\nOVERSTEPS_FTP_USER="), std::string::npos);

    // A later start with the site's file: the saved values stay, the rest
    // takes the site's defaults, and every option is written.
    start(site);
    const auto later = read(site);
    EXPECT_EQ(later->GetOption(L"LAVESTA_FTP_ADDRESS")->GetValue(), L"10.0.0.7");
    EXPECT_EQ(later->GetOption(L"LAVESTA_FTP_USER")->GetValue(), L"");
    EXPECT_EQ(later->GetOption(L"SAVE_FOLDER")->GetValue(), L"/srv/export");
    for (const auto& [key, value] : SiteDefaults())
        if (key != L"LAVESTA_FTP_ADDRESS" && key != L"LAVESTA_FTP_USER")
            EXPECT_EQ(later->GetOption(key)->GetValue(), value) << ToNarrow(key);
    const std::string second = optest::ReadAll(dir.File(".exportoptions"));
    for (uint64_t i = 0; i < later->GetCount(); ++i)
        EXPECT_NE(second.find("\n" + ToUtf8(later->GetOptionAt(i)->GetName()) + "="),
                  std::string::npos)
            << ToNarrow(later->GetOptionAt(i)->GetName());
}
